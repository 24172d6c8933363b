// Shader parts drawn by the frame driver on a real headless GL: the header's values
// pixel for pixel, channels (feedback, "below", buffers feeding each other), uniforms
// from settings, keys and tracks, and the errors a maker sees. Shaders are written here.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "demo/demo_file.h"
#include "parts/shader_part.h"
#include "parts/spectrum.h"
#include "platform/audio_decode.h"
#include "platform/audio_encode.h"
#include "tests/support/part_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Takes shader parts the way a demo takes them: a test writes shader files into a temporary
// folder, Load turns demo text into parts, Frame runs the frame driver at a moment and the pixels
// are read back and compared. The folder, the registry and the setup are shared by these steps, so
// files and setup changes have to be in place before Load. Some tests go round the drawing and
// look at the error text, or at the exception a shader that does not compile raises. The tests at
// the end need no picture: they check the shader text's reading and the spectrum's numbers
// directly.
struct ShaderPartTest : PartFixture {
  TTempDir dir{"dw_shader"};
  TPartRegistry registry;
  TDemoParts parts;

  void SetUp() override {
    PartFixture::SetUp();
    RegisterScheduleClasses(registry);
    setup.DataFolder = dir.Path().string();
  }

  // The stream is a temporary, closed at the end of the statement, so the text is on disk before a
  // following Load reads it.
  void Write(const std::string& name, const std::string& text) const { std::ofstream(dir.File(name)) << text; }

  // Reads `partsText` ([[part]] tables) as a demo file beside the shaders and makes its parts.
  void Load(const std::string& partsText) {
    TDemoDescription demo;
    std::string error;
    // The part tables come after the demo's own keys, because in TOML a key after a table header
    // belongs to that table.
    const std::string text = "[demo]\nsoundtrack = \"\"\nend = 100\n" + partsText;
    // ASSERT_TRUE returns from Load alone: after a failure here the calling test goes on with the
    // parts it had before.
    ASSERT_TRUE(ReadDemoText(text, dir.File("demo.toml"), registry, {.AssetFolder = dir.Path().string()}, demo, error))
        << error;
    parts = CreateDemoParts(registry, demo, setup);
  }
  std::string LoadError(const std::string& partsText) {
    TDemoDescription demo;
    std::string error;
    const std::string text = "[demo]\nsoundtrack = \"\"\nend = 100\n" + partsText;
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value. The bare name "demo.toml" keeps the temporary folder out of the positions in the
    // messages.
    EXPECT_FALSE(ReadDemoText(text, "demo.toml", registry, {.AssetFolder = dir.Path().string()}, demo, error));
    return error;
  }
  // A whole-picture shader part of `body` (mainImage's), from 0 to 100 s.
  static std::string Part(const std::string& id, const std::string& file, const std::string& more = "") {
    // The extra settings come last and must end in a newline, because tests join several tables by
    // plain concatenation.
    return "[[part]]\nid = \"" + id + "\"\nkind = \"shader\"\nstart = 0\nend = 100\nfile = \"" + file + "\"\n" + more;
  }
  // The driver counts in hundredths of a second: Frame(0.5) runs moment 50.
  void Frame(double seconds) { RunSlotsFrame(seconds * 100, parts); }
};

std::string MainImage(const std::string& body, const std::string& declarations = "") {
  return declarations + "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n  " + body + "\n}\n";
}

// The pixel is packed as 0xRRGGBB. One step of difference is let through for rounding to 8 bits:
// 0.5 of full is 127.5, which may land on 127 or 128.
void ExpectRgb(uint32_t rgb, int r, int g, int b, const std::string& what) {
  const int got[3] = {int(rgb >> 16) & 255, int(rgb >> 8) & 255, int(rgb) & 255};
  const int want[3] = {r, g, b};
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 1) << what << " channel " << c;
}

// One shader each, drawn at a moment, one pixel checked (x, y from the bottom left).
struct THeaderCase {
  const char* What;
  std::string Shader;
  // Lines of TOML added to the part's table; empty leaves the part with its defaults.
  std::string Settings;
  std::vector<double> Frames;  // seconds; the pixel is read after the last
  int X, Y;
  int R, G, B;
};

TEST_F(ShaderPartTest, HeaderValuesSettingsAndBlendingAsDrawn) {
  // The picture is 640 by 480 and holds (17, 33, 204) before the part draws. So "add" gives 17 +
  // 0.4 · 0.5 · 255 = 68 in red, and an even mix with white gives (17 + 255) / 2 = 136. The rect
  // starts at x = 320 and is 160 wide: pixel 325 is its column 5, and 160 / 640 of full is 64.
  const std::vector<THeaderCase> cases = {
      {"fragCoord counts pixels from the bottom left", MainImage("fragColor = vec4(floor(fragCoord) / 255.0, 0.0, 1.0);"),
       "", {0.5}, 10, 20, 10, 20, 0},
      {"iResolution is the picture's", MainImage("fragColor = vec4(iResolution.x / 1280.0, iResolution.y / 960.0, iResolution.z, 1.0);"),
       "", {0.5}, 0, 0, 128, 128, 255},
      {"in a rect, fragCoord and iResolution are the rect's",
       MainImage("fragColor = vec4(floor(fragCoord) / 255.0, iResolution.x / 640.0, 1.0);"),
       "rect = [0.5, 0.5, 0.25, 0.5]\n", {0.5}, 325, 7, 5, 7, 64},
      {"outside the rect the picture is as it was", MainImage("fragColor = vec4(1.0);"),
       "rect = [0.5, 0.5, 0.25, 0.5]\n", {0.5}, 100, 100, 17, 33, 204},
      {"iTime counts from the origin", MainImage("fragColor = vec4(iTime / 10.0, 0.0, 0.0, 1.0);"),
       "origin = -2\n", {1.5}, 1, 1, 89, 0, 0},
      {"iFrame counts the part's frames from 0", MainImage("fragColor = vec4(float(iFrame) / 255.0, 0.0, 0.0, 1.0);"),
       "", {0.1, 0.2, 0.3}, 1, 1, 2, 0, 0},
      {"iTimeDelta is the frame's duration", MainImage("fragColor = vec4(iTimeDelta * 10.0, iChannelResolution[0].x, 0.0, 1.0);"),
       "", {0.5}, 1, 1, 102, 0, 0},
      {"a uniform without a setting has its default",
       MainImage("fragColor = vec4(level, shift.y, on ? 1.0 : 0.0, 1.0);",
                 "uniform float level; // default 0.4\nuniform vec2 shift; // default [0.1, 0.8]\nuniform bool on;\n"),
       "", {0.5}, 1, 1, 102, 204, 0},
      {"a uniform's setting", MainImage("fragColor = vec4(level, float(count) / 255.0, on ? 1.0 : 0.0, 1.0);",
                                        "uniform float level; // default 0.4\nuniform int count;\nuniform bool on;\n"),
       "level = 0.2\ncount = 7\non = true\n", {0.5}, 1, 1, 51, 7, 255},
      {"a uniform follows its keys",
       MainImage("fragColor = vec4(level, 0.0, 0.0, 1.0);", "uniform float level;\n"),
       "level = { keys = [[0, 0.0, \"linear\"], [1, 1.0]] }\n", {0.4}, 1, 1, 102, 0, 0},
      {"add adds the colour times the opacity", MainImage("fragColor = vec4(0.4, 0.0, 0.0, 1.0);"),
       "blend = \"add\"\nopacity = 0.5\n", {0.5}, 1, 1, 68, 33, 204},
      {"alpha blends by the shader's alpha", MainImage("fragColor = vec4(1.0, 1.0, 1.0, 0.5);"),
       "blend = \"alpha\"\n", {0.5}, 1, 1, 136, 144, 230},
      {"replace under an opacity mixes by it alone", MainImage("fragColor = vec4(1.0, 1.0, 1.0, 0.0);"),
       "opacity = 0.5\n", {0.5}, 1, 1, 136, 144, 230},
  };
  for (const THeaderCase& c : cases) {
    SCOPED_TRACE(c.What);
    Write("case.frag", c.Shader);
    Load(Part("case", "case.frag", c.Settings));
    // In seconds. The iTimeDelta case multiplies it by 10, so 0.4 of full gives 102.
    device->Timing->LastFrameTime = 0.04f;
    for (double t : c.Frames) Frame(t);
    ExpectRgb(Rgb(c.X, c.Y), c.R, c.G, c.B, c.What);
    // Lets this case's parts go before the next ones are made; the assignment in Load alone would
    // drop them after the new ones exist.
    parts = {};
  }
}

TEST_F(ShaderPartTest, FeedbackAccumulatesEveryFrameAndHoldsWhilePaused) {
  Write("grow.frag", MainImage("fragColor = texelFetch(iChannel0, ivec2(fragCoord), 0) + vec4(1.0 / 255.0);"));
  Load(Part("grow", "grow.frag", "channel0 = \"previous\"\n"));
  // The fifth frame falls on 0.2, the very moment the paused frames below repeat. Each step of
  // time adds 1/255 to the part's own last picture, which starts out black.
  for (int i = 1; i <= 5; ++i) Frame(0.04 * i);
  ExpectRgb(Rgb(300, 200), 5, 5, 5, "after 5 frames");
  for (int i = 0; i < 3; ++i) Frame(0.2);  // paused: the same moment drawn again
  ExpectRgb(Rgb(300, 200), 5, 5, 5, "paused");
  Frame(0.24);
  ExpectRgb(Rgb(300, 200), 6, 6, 6, "going on");
  // Rewinding also clears the picture fed back, so the next frame counts from 0 again and shows 1,
  // not 7.
  parts.Owned[0]->Rewind();
  Frame(0.04);
  ExpectRgb(Rgb(300, 200), 1, 1, 1, "rewound");
}

TEST_F(ShaderPartTest, BelowPostProcessesWhatThePartsUnderItDrew) {
  Write("paint.frag", MainImage("fragColor = vec4(fragCoord.x < 320.0 ? 0.2 : 0.6, 0.4, 0.6, 1.0);"));
  Write("invert.frag", MainImage("fragColor = vec4(1.0 - texelFetch(iChannel0, ivec2(fragCoord), 0).rgb, 1.0);"));
  // The inverting part sits on the higher layer, so "below" already holds the painted picture:
  // 0.2, 0.4, 0.6 on the left becomes 0.8, 0.6, 0.4, which is 204, 153, 102.
  Load(Part("paint", "paint.frag", "layer = 0\n") + Part("invert", "invert.frag", "layer = 1\nchannel0 = \"below\"\n"));
  Frame(0.5);
  ExpectRgb(Rgb(100, 100), 204, 153, 102, "left");
  ExpectRgb(Rgb(500, 100), 102, 153, 102, "right");
}

TEST_F(ShaderPartTest, BuffersFeedEachOtherWithTheFrameDelayOfTheirOrder) {
  // a reads b's last frame (drawn after it), b reads a's of this frame: a = b' + 1, b = 2a.
  Write("a.frag", MainImage("fragColor = texelFetch(iChannel0, ivec2(fragCoord), 0) + vec4(1.0 / 255.0);"));
  // Both buffers are 64 by 48, so fragCoord of one addresses the same texel of the other. The part
  // that shows them is larger and has to go by the fraction of the picture instead.
  Write("b.frag", MainImage("fragColor = texelFetch(iChannel0, ivec2(fragCoord), 0) * 2.0;"));
  Write("show.frag", MainImage("fragColor = vec4(texture(iChannel0, fragCoord / iResolution.xy).rgb, 1.0);"));
  // The layers set the order of drawing and with it the delay: a is 1, 3, 7 and b is 2, 6, 14.
  // With b below a, b would read a's last frame and reach 6 on the third frame.
  Load(Part("a", "a.frag", "layer = 0\ntarget = \"buffer\"\nchannel0 = \"b\"\nsize = [64, 48]\n") +
       Part("b", "b.frag", "layer = 1\ntarget = \"buffer\"\nchannel0 = \"a\"\nsize = [64, 48]\n") +
       Part("show", "show.frag", "layer = 2\nchannel0 = \"b\"\nchannel0_filter = \"nearest\"\n"));
  Frame(0.04), Frame(0.08), Frame(0.12);
  ExpectRgb(Rgb(320, 240), 14, 14, 14, "b after three frames: 2, 6, 14");
}

TEST_F(ShaderPartTest, AUniformFollowsASyncTrack) {
  struct TConstantSource : TValueSource {
    std::optional<double> ValueAt(double) const override { return 0.8; }
  };
  Write("level.frag", MainImage("fragColor = vec4(level, 0.0, 0.0, 1.0);", "uniform float level; // default 0.1\n"));
  Load(Part("level", "level.frag"));
  // The search takes the part's description as well as its kind, since "level" comes from this
  // part's shader file and not from the kind.
  const TParamDef* param = FindPartParam(*registry.Find("shader"), parts.Descriptions[0], "level");
  ASSERT_TRUE(param && param->BindTracks && param->Keyable);
  const std::shared_ptr<const TValueSource> track = std::make_shared<TConstantSource>();
  // Bound before the first frame. The track's 0.8 must win over the default 0.1: 204 in red
  // instead of about 26.
  param->BindTracks(*parts.Parts[0], std::span(&track, 1));
  Frame(0.5);
  ExpectRgb(Rgb(1, 1), 204, 0, 0, "tracked");
}

TEST_F(ShaderPartTest, AnImageChannelWithShadertoysSamplerSettings) {
  DW_REQUIRE_DATA();
  // tst.jpg of the generated data: its top row is at the top of the picture with vflip
  // (the default) and at the bottom without.
  std::filesystem::copy_file(std::filesystem::path(DataDir()) / "tst.jpg", dir.File("tst.jpg"));
  Write("pic.frag", MainImage("fragColor = texture(iChannel0, fragCoord / iResolution.xy);"));
  // Nearest filtering keeps neighbouring rows from being mixed in, so the two pixels can be
  // compared exactly.
  Load(Part("up", "pic.frag", "channel0 = \"tst.jpg\"\nchannel0_filter = \"nearest\"\n"));
  Frame(0.5);
  const uint32_t upright = Rgb(320, 470);
  parts = {};
  Load(Part("down", "pic.frag", "channel0 = \"tst.jpg\"\nchannel0_filter = \"nearest\"\nchannel0_vflip = false\n"));
  Frame(0.5);
  // Row 470 from the bottom is 9 rows under the top one (479 − 470), so its mirror image is row 9.
  EXPECT_EQ(Rgb(320, 9), upright);
}

TEST_F(ShaderPartTest, ACompilerErrorNamesTheMakersLine) {
  Write("broken.frag", "// a comment\n\nvoid mainImage(out vec4 c, in vec2 p) {\n  c = vec4(nothing, 1.0);\n}\n");
  try {
    // A shader that does not compile leaves Load as an exception, unlike the mistakes in the demo
    // text, which ReadDemoText returns as a string.
    Load(Part("broken", "broken.frag"));
    FAIL() << "a broken shader loaded";
  } catch (const std::runtime_error& e) {
    // rfind from position 0 finds the text at the very start or not at all, so this tests the
    // prefix.
    EXPECT_EQ(std::string(e.what()).rfind("broken.frag:4: ", 0), 0u) << e.what();
    EXPECT_NE(std::string(e.what()).find("nothing"), std::string::npos) << e.what();
  }
}

TEST_F(ShaderPartTest, ARebuildKeepsTheLastGoodProgram) {
  Write("swap.frag", MainImage("fragColor = vec4(1.0, 0.0, 0.0, 1.0);"));
  Load(Part("swap", "swap.frag"));
  // The cast holds because Part writes kind "shader" and this is the first part loaded.
  auto& part = static_cast<TShaderPart&>(*parts.Parts[0]);
  std::string error;
  EXPECT_FALSE(part.Rebuild(MainImage("fragColor = vec4(oops);"), error));
  EXPECT_EQ(error.rfind("swap.frag:2: ", 0), 0u) << error;
  Frame(0.5);
  ExpectRgb(Rgb(1, 1), 255, 0, 0, "the last good program");
  EXPECT_TRUE(part.Rebuild(MainImage("fragColor = vec4(0.0, 1.0, 0.0, 1.0);"), error)) << error;
  // A later moment than the frame before, so this is a new frame and not a paused one drawn again.
  Frame(0.54);
  ExpectRgb(Rgb(1, 1), 0, 255, 0, "the new program");
}

TEST_F(ShaderPartTest, DemoFileMistakesAreRefusedAtTheirLine) {
  Write("one.frag", MainImage("fragColor = vec4(zoom);", "uniform float zoom; // default 1.5\n"));
  Write("plain.frag", MainImage("fragColor = vec4(1.0);"));
  Write("baddefault.frag", MainImage("fragColor = vec4(1.0);", "\nuniform vec2 at; // default 1\n"));
  const struct {
    std::string Parts;
    std::string Expected;
  } cases[] = {
      {Part("a", "one.frag", "zom = 2\n"), "demo.toml:10:1: kind shader has no parameter \"zom\"; did you mean \"zoom\"?"},
      {Part("a", "one.frag", "channel0 = \"spectrun\"\n"), "demo.toml:10:12: \"channel0\" links to \"spectrun\", which no part is; did you mean \"spectrum\"?"},
      {Part("a", "one.frag", "channel0 = \"gone.png\"\n"), "demo.toml:10:12: part \"a\": channel0: no such file"},
      {Part("a", "one.frag", "target = \"buffer\"\nchannel0 = \"a\"\n"), "demo.toml:11:12: \"channel0\": a part cannot draw itself"},
      {Part("a", "one.frag", "channel0 = \"b\"\n") + Part("b", "plain.frag"),
       "demo.toml:10:12: \"channel0\": part \"b\" (shader): a channel shows a shader part with target = \"buffer\""},
      {Part("a", "baddefault.frag"), "baddefault.frag:2: the default of at needs 2 numbers for a vec2"},
      {Part("a", "none.frag"), "demo.toml:9:8: part \"a\": file: no such file"},
  };
  for (const auto& c : cases) {
    const std::string error = LoadError(c.Parts);
    // A search and not a comparison, so a message may hold more than the expected text.
    EXPECT_NE(error.find(c.Expected), std::string::npos) << error << "\n  expected: " << c.Expected;
  }
}

// The example of the README's "Shader parts", as written there, over a loud tone at bin 10
// of the spectrum (where the shader reads its bass): the tone lights the waves.
constexpr const char* kReadmePart = R"(
[[part]]
id = "waves"
kind = "shader"
start = 0.0
end = 20.0
file = "waves.frag"
channel0 = "spectrum"                       # the soundtrack, as Shadertoy's audio texture
zoom = { keys = [[0.0, 1.0, "smooth"], [8.0, 2.5]] }   # uniform float zoom; in waves.frag
)";
// At a crest v is 1 and the blue is 0.4 + bass. In a row of 512 bins, as in Shadertoy's audio
// texture, x = 0.02 is bin 10.24, the one WriteTone sounds; y = 0.25 is the middle of the first of
// the two rows, the spectrum, with the waveform above it.
constexpr const char* kReadmeShader = R"(// waves.frag
uniform float zoom;  // default 1.5
void mainImage(out vec4 fragColor, in vec2 fragCoord) {
  vec2 uv = fragCoord / iResolution.xy;
  float bass = texture(iChannel0, vec2(0.02, 0.25)).x;
  float v = 0.5 + 0.5 * sin(uv.x * 10.0 * zoom + iTime * 2.0);
  fragColor = vec4(v * vec3(0.2, 0.5, 1.0) * (0.4 + bass), 1.0);
}
)";

// Four seconds of a loud tone at bin 10.24 of the spectrum, rising in loudness, as tune.wav.
void WriteTone(const std::string& path) {
  // Four seconds at 44100 frames a second, two samples to a frame.
  std::vector<int16_t> tone(44100 * 4 * 2);
  // A bin is 44100 / 2048 Hz wide, about 21.5, so this is 220.5 Hz.
  const double frequency = 10.24 * 44100.0 / 2048.0;
  // The amplitude climbs from 5000 to about 22640 at the last frame and so stays within 16 bits.
  // The rise also makes moments differ in loudness.
  for (size_t i = 0; i < tone.size() / 2; ++i)
    tone[2 * i] = tone[2 * i + 1] = int16_t(std::lround(
        (5000 + double(i) / 10) * std::sin(2 * M_PI * frequency * double(i) / 44100.0)));
  std::string error;
  ASSERT_TRUE(AudioWriteWavFile(path, tone.data(), tone.size() / 2, 44100, 2, error)) << error;
}

TEST_F(ShaderPartTest, TheReadmeExamplePlaysWithTheMusic) {
  WriteTone(dir.File("tune.wav"));
  Write("waves.frag", kReadmeShader);
  // Set before Load, which hands the setup to the parts it makes.
  setup.Soundtrack = "tune.wav";
  Load(kReadmePart);
  for (int i = 1; i <= 25; ++i) Frame(1.0 + 0.04 * i);  // a second of frames: the smoothing settles
  // Where the wave is brightest the blue is (0.4 + bass) of full: the bass is loud.
  int brightest = 0;
  // Where the crests fall depends on time and zoom, so the row is searched. With zoom at 1 or more
  // the sine runs through at least 10 radians across the picture, more than a full turn, so a
  // crest is on it.
  for (int x = 0; x < 640; x += 3) brightest = std::max(brightest, int(Rgb(x, 240) & 255));
  // 102 is the blue without any bass, 0.4 of 255; the bass has to add more than 60 to it.
  EXPECT_GT(brightest, 102 + 60) << "the spectrum's bass lights the waves";
}

// A jump replays the frames before it without drawing them (AdvanceDraw): the spectrum's
// smoothing and iFrame arrive where drawing every frame brings them.
TEST_F(ShaderPartTest, AReplayedMomentShowsWhatDrawingEveryFrameShows) {
  WriteTone(dir.File("tune.wav"));
  // Red shows the spectrum along the row and green the frame count, so one row of pixels carries
  // both states that a replay must bring back.
  Write("meter.frag", MainImage("fragColor = vec4(texture(iChannel0, vec2(fragCoord.x / iResolution.x, 0.25)).x, "
                                "float(iFrame) / 255.0, 0.0, 1.0);"));
  setup.Soundtrack = "tune.wav";
  Load(Part("meter", "meter.frag", "channel0 = \"spectrum\"\n"));
  for (int i = 1; i <= 30; ++i) Frame(0.04 * i);
  const std::vector<uint8_t> drawn = ReadRect(0, 10, 640, 1);
  parts.Owned[0]->Rewind();
  // Stops one short of 30: these 29 frames take numbers 0 to 28, and the frame drawn after them is
  // number 29, as in the first run.
  for (int i = 1; i < 30; ++i) {
    // The time is set first, in hundredths: 4.0 · i is the moment that Frame(0.04 · i) ran.
    SetTime(4.0 * i);
    parts.Owned[0]->AdvanceDraw();
  }
  Frame(0.04 * 30);
  EXPECT_EQ(ReadRect(0, 10, 640, 1), drawn);
  // Two black rows would be equal too, so the row must also be shown to hold the tone. The step of
  // 4 bytes picks the red of each pixel.
  int loudest = 0;
  for (size_t i = 0; i < drawn.size(); i += 4) loudest = std::max(loudest, int(drawn[i]));
  EXPECT_GT(loudest, 100) << "the spectrum shows the tone";
  EXPECT_EQ(drawn[1], 29) << "iFrame";
}

// ---- the text side and the spectrum, without GL ------------------------------------------

TEST(ShaderSourceTest, CompilerMessagesOfMesaAndOfBrowsersBecomeTheMakersLines) {
  const TShaderSource source = ShadertoyProgramSource("line 1\nline 2\nline 3\n");
  const int h = source.HeaderLines;
  const struct {
    std::string Log;
    std::string Expected;
  } cases[] = {
      {"0:" + std::to_string(h + 2) + "(7): error: `foo' undeclared\n", "wave.frag:2: error: `foo' undeclared"},
      {"ERROR: 0:" + std::to_string(h + 3) + ": 'foo' : undeclared identifier\nERROR: 1 compilation errors.",
       "wave.frag:3: 'foo' : undeclared identifier\nwave.frag: ERROR: 1 compilation errors."},
      {"0:" + std::to_string(h + 9) + "(1): error: no function with name 'mainImage'",
       "wave.frag: error: no function with name 'mainImage'"},
      {"error: linking failed\n\n", "wave.frag: error: linking failed"},
  };
  for (const auto& c : cases) EXPECT_EQ(MakerMessages(c.Log, "wave.frag", source), c.Expected) << c.Log;
}

TEST(ShaderSourceTest, UniformsBeyondTheHeaderWithTheirDefaults) {
  std::vector<TShaderUniform> uniforms;
  std::string error;
  ASSERT_TRUE(ReadShaderUniforms("uniform float iTime;\n/* uniform float hidden; */\n"
                                 "uniform highp vec3 tint; // default 1, 0.5, 0.25\n"
                                 "uniform int steps, count; // default: 4\n"
                                 "uniform sampler2D extra;\nuniform float weights[3];\n"
                                 "uniform bool on; // default true\n",
                                 "u.frag", uniforms, error))
      << error;
  ASSERT_EQ(uniforms.size(), 4u);
  EXPECT_EQ(uniforms[0].Name, "tint");
  EXPECT_EQ(uniforms[0].Line, 3);
  // A vec3 fills three of the four places and the last stays 0.
  EXPECT_EQ(uniforms[0].Default, (std::array<double, 4>{1, 0.5, 0.25, 0}));
  EXPECT_EQ(uniforms[1].Name, "steps");
  EXPECT_EQ(uniforms[2].Name, "count");
  EXPECT_EQ(uniforms[2].Default[0], 4);
  EXPECT_EQ(uniforms[3].Type, TUniformType::Bool);
  EXPECT_EQ(uniforms[3].Default[0], 1);
  EXPECT_FALSE(ReadShaderUniforms("\nuniform int n; // default 2.5\n", "u.frag", uniforms, error));
  EXPECT_EQ(error, "u.frag:2: the default of n: 2.5 is not a whole number");
}

TEST(SpectrumTest, ASinePeaksAtItsBinAndTheWaveformRowHoldsItsSamples) {
  // Bin 40 of a 2048-point transform at 44.1 kHz, half loud, on both channels.
  const double frequency = 40.0 * 44100.0 / 2048.0;
  // One second of sound, so the window that ends at 0.5 s lies wholly inside it.
  std::vector<int16_t> stereo(44100 * 2);
  for (size_t i = 0; i < stereo.size() / 2; ++i)
    stereo[2 * i] = stereo[2 * i + 1] = int16_t(std::lround(16384 * std::sin(2 * M_PI * frequency * double(i) / 44100.0)));
  TSpectrum spectrum(stereo);
  spectrum.Advance(0.5);
  const auto& texels = spectrum.Texels();
  // The first SpectrumWidth texels are the spectrum and the waveform follows them; searching
  // further could find a loud sample instead of the peak.
  const auto peak = std::max_element(texels.begin(), texels.begin() + SpectrumWidth);
  EXPECT_EQ(peak - texels.begin(), 40);
  EXPECT_GT(*peak, 200);
  EXPECT_LT(texels[200], 60);
  // The window ends at the moment shown, so its first sample is SpectrumWindow frames earlier.
  const int64_t first = int64_t(AudioFrameAt(0.5)) - SpectrumWindow;
  for (int i = 0; i < SpectrumWidth; i += 37) {
    const double x = double(stereo[size_t(2 * (first + i))]) / 32768.0;
    // Silence is 128 and the wave swings about it: a sample of 0.5 gives 192 and one of −0.5 gives
    // 64.
    EXPECT_EQ(texels[size_t(SpectrumWidth + i)], uint8_t(std::floor(128 * (1 + x)))) << i;
  }
  // Smoothing: the same moment again brings the peak nearer to its settled value.
  const uint8_t once = *peak;
  spectrum.Advance(0.5);
  EXPECT_GE(spectrum.Texels()[40], once);
  // Without the reset the smoothing would carry part of the old peak over into the silence, and
  // bin 40 would not be 0.
  spectrum.Reset();
  spectrum.Advance(0.0);  // before the music: silence
  EXPECT_EQ(spectrum.Texels()[40], 0);
  EXPECT_EQ(spectrum.Texels()[SpectrumWidth + 3], 128);
}

}  // namespace
