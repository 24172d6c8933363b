// Demo files that direct their 3D: the camera kind, a scene file's own camera and lights,
// and models that fit, tint and fade. Scenes are read from demo-file text and drawn by
// the runner's frame driver on a headless context; the scene files are made here: a
// white square of 2 × 2 units facing the viewer, with a camera node and a light node.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>

#include "formats/y3d_writer.h"
#include "demo/demo_file.h"
#include "parts/model_part.h"
#include "scene/primitive.h"
#include "tests/support/part_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kSquare = 1, kMaterial = 2, kCameraNode = 3, kLightNode = 4, kBack = 5;

// A square in the file's z-up space that the model part stands facing the viewer:
// file (x, 0, z) is world (x, z, 0), its normal file -y is world +z. `y` moves it away.
TY3dMesh Square(int32_t id, int32_t parent, const std::string& name, float half, float y) {
  TY3dMesh mesh;
  mesh.Head = {id, parent, 0, name};
  mesh.Format = vfPosition3 | vfNormal;
  for (auto [x, z] : {std::pair{-half, -half}, {half, -half}, {half, half}, {-half, half}})
    mesh.Vertices.insert(mesh.Vertices.end(), {x, y, z, 0, -1, 0});
  mesh.Indexes = {0, 1, 2, 0, 2, 3};
  mesh.Faces = {{4, 0, 0, 6}};
  return mesh;
}

TY3dMesh EmptyNode(int32_t id, int32_t parent, const std::string& name) {
  TY3dMesh mesh;
  mesh.Head = {id, parent, 0, name};
  mesh.Format = vfPosition3 | vfNormal;
  return mesh;
}

// A quarter turn about x as scene files store it: the camera node's -z, turned by the
// model part's own quarter turn, looks along the world's -z.
constexpr float kHalfRoot2 = 0.70710678f;

// square.y3d: the white square, a camera "eye" panning from world x 0 to 10 in a second
// 40 units in front of it, and a red point light "lamp" 20 units in front of it. With
// `back`, a green square 4 units behind it, larger.
void WriteScene(const fs::path& path, bool back = false) {
  TY3dWriter w;
  TY3dMaterial white;
  white.Head = {kMaterial, 0, 0, "white"};
  white.Ambient = {0, 0, 0, 1};
  white.Diffuse = {1, 1, 1, 1};
  w.Add(white);
  if (back) {
    TY3dMaterial green;
    green.Head = {kMaterial + 100, 0, 0, "green"};
    green.Ambient = {0, 0, 0, 1};
    green.Diffuse = {0, 1, 0, 1};
    w.Add(green);
  }
  w.Add(Square(kSquare, 0, "square", 1, 0));
  if (back) {
    TY3dMesh behind = Square(kBack, kSquare, "behind", 3, 4);
    behind.Faces[0].MaterialIndex = 1;
    w.Add(behind);
  }
  w.Add(EmptyNode(kCameraNode, kSquare, "eye"));
  TY3dAnimTransform pan;
  pan.ID = 20;
  pan.Target = kCameraNode;
  pan.FrameStep = 10;
  for (int k = 0; k <= 10; ++k)
    pan.Keys.push_back({{float(k), -40, 0}, {-kHalfRoot2, 0, 0, kHalfRoot2}});
  w.Add(pan);
  w.Add(EmptyNode(kLightNode, kSquare, "lamp"));
  w.Add(TY3dTransform{.Target = kLightNode, .Position = {0, -20, 0}});
  TY3dCamera camera;
  camera.Head = {30, kCameraNode, 0, "eye"};
  camera.FieldOfView = 60 * 4.5f / 3.5f;
  w.Add(camera);
  TY3dLight lamp;
  lamp.Head = {31, kLightNode, 0, "lamp"};
  lamp.Color = {1, 0, 0};
  w.Add(lamp);
  w.SaveToFile(path.string());
}

// clips.y3d: the square with two clips: "still" (the file's own animation, at the
// origin) and "slide", which moves it along world x from 0 to 5 units in a second.
void WriteClips(const fs::path& path) {
  TY3dWriter w;
  TY3dMaterial white;
  white.Head = {kMaterial, 0, 0, "white"};
  white.Ambient = {0, 0, 0, 1};
  white.Diffuse = {1, 1, 1, 1};
  w.Add(white);
  w.Add(Square(kSquare, 0, "square", 1, 0));
  TY3dAnimTransform still{.ID = 20, .Target = kSquare, .FrameStep = 100, .Keys = {{}, {}}};
  w.Add(still);
  TY3dAnimTransform slide{.ID = 20, .Target = kSquare, .FrameStep = 10, .Keys = {}};
  for (int k = 0; k <= 10; ++k) slide.Keys.push_back({{0.5f * float(k), 0, 0}});
  w.Add(TY3dClip{.Name = "still", .FileOwn = true, .Tracks = {}});
  w.Add(TY3dClip{.Name = "slide", .Tracks = {slide}});
  w.SaveToFile(path.string());
}

struct DirectedSceneTest : PartFixture {
  TTempDir dir{"dw_directed_scene"};
  TPartRegistry registry;
  TDemoParts parts;
  std::vector<std::string> warnings;

  void SetUp() override {
    PartFixture::SetUp();
    if (IsSkipped()) return;
    RegisterScheduleClasses(registry);
    WriteScene(dir.Path() / "square.y3d");
    WriteScene(dir.Path() / "layered.y3d", true);
    WriteClips(dir.Path() / "clips.y3d");
    setup.DataFolder = dir.Path().string();
    setup.Warning = [this](const std::string& w) { warnings.push_back(w); };
  }

  // Reads `parts` (the [[part]] tables) as a demo file ending at 10 s and makes its parts.
  void Load(const std::string& text) {
    TDemoDescription demo;
    std::string error;
    ASSERT_TRUE(ReadDemoText("[demo]\nend = 10.0\nbackground = [0.0, 0.0, 0.0]\n" + text, "demo.toml", registry,
                             {.AssetFolder = dir.Path().string()}, demo, error))
        << error;
    parts = CreateDemoParts(registry, demo, setup);
  }

  // The frame at `seconds`.
  void Frame(double seconds) {
    SetTime(seconds * 100);
    DrawDemoFrame(*device, main, parts.Parts, seconds * 100, {}, parts.Background);
    gl->Finish();
  }

  // Where the lit pixels are: their middle column and their width, in pixels.
  struct TCoverage {
    double Middle = -1, Width = 0, Height = 0;
  };
  TCoverage Coverage() const {
    const std::vector<uint8_t> rgba = ReadRect(0, 0, Width, Height);
    int left = Width, right = -1, bottom = Height, top = -1;
    for (int y = 0; y < Height; ++y)
      for (int x = 0; x < Width; ++x) {
        const uint8_t* p = &rgba[(size_t(y) * size_t(Width) + size_t(x)) * 4];
        if (p[0] + p[1] + p[2] < 30) continue;
        left = std::min(left, x), right = std::max(right, x);
        bottom = std::min(bottom, y), top = std::max(top, y);
      }
    if (right < 0) return {};
    return {(left + right + 1) / 2.0, double(right - left + 1), double(top - bottom + 1)};
  }
};

std::string SquarePart(const std::string& extra = "") {
  return "[[part]]\nid = \"square\"\nkind = \"model\"\nstart = 0.0\nend = 10.0\nfile = \"square.y3d\"\n" + extra;
}

// Pixels across one unit at `distance` from the eye in the fixture's 640 × 480, 60° view.
double PixelsPerUnit(double distance) { return 240 / (distance * std::tan(std::numbers::pi / 6)); }

TEST_F(DirectedSceneTest, AKeyedCameraMovesTheSquareAcrossThePictureByTheProjectedAmount) {
  Load(SquarePart() + R"(
[[part]]
id = "cam"
kind = "camera"
start = 0.0
end = 10.0
position = { keys = [[0.0, [0.0, 0.0, 40.0], "linear"], [1.0, [10.0, 0.0, 40.0], "linear"], [2.0, [10.0, 0.0, 20.0]]] }
target = { keys = [[0.0, [0.0, 0.0, 0.0], "linear"], [1.0, [10.0, 0.0, 0.0]]] }
)");
  struct Case { double t, cameraX, distance; };
  for (const Case c : {Case{0.25, 2.5, 40}, Case{0.5, 5, 40}, Case{1.0, 10, 40}, Case{1.5, 10, 30}, Case{2.0, 10, 20}}) {
    Frame(c.t);
    const TCoverage seen = Coverage();
    EXPECT_NEAR(seen.Middle, 320 - c.cameraX * PixelsPerUnit(c.distance), 1.5) << "at " << c.t << " s";
    EXPECT_NEAR(seen.Width, 2 * PixelsPerUnit(c.distance), 2.0) << "at " << c.t << " s";
  }
  EXPECT_TRUE(warnings.empty());
}

TEST_F(DirectedSceneTest, WithoutACameraTheViewIsTheRunnersAndAfterOneEndsItIsAgain) {
  Load(SquarePart() + R"(
[[part]]
id = "cam"
kind = "camera"
start = 1.0
end = 2.0
position = [5.0, 0.0, 40.0]
target = [5.0, 0.0, 0.0]
)");
  for (double t : {0.5, 1.5, 2.5}) {
    Frame(t);
    EXPECT_NEAR(Coverage().Middle, t == 1.5 ? 320 - 5 * PixelsPerUnit(40) : 320, 1.5) << "at " << t << " s";
  }
}

TEST_F(DirectedSceneTest, OfTwoCamerasPlayingAtOnceTheLaterInTheFileIsTheViewSaidOnce) {
  Load(SquarePart() + R"(
[[part]]
id = "wide"
kind = "camera"
start = 0.0
end = 5.0
position = [0.0, 0.0, 80.0]

[[part]]
id = "close"
kind = "camera"
start = 1.0
end = 3.0
position = [0.0, 0.0, 20.0]
)");
  Frame(0.5);
  EXPECT_NEAR(Coverage().Width, 2 * PixelsPerUnit(80), 2.0);
  Frame(2.0);
  EXPECT_NEAR(Coverage().Width, 2 * PixelsPerUnit(20), 2.0);
  Frame(2.5);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "cameras \"wide\" and \"close\" both play from 1.00 s to 3.00 s; the later in the file, "
                         "\"close\", is the view");
}

TEST_F(DirectedSceneTest, AShakingCameraTremblesByAboutItsAmplitudeAndStandsStillWithoutIt) {
  Load(SquarePart() + R"(
[[part]]
id = "cam"
kind = "camera"
start = 0.0
end = 10.0
shake = { keys = [[0.0, [2.0, 9.0], "step"], [1.0, [0.0, 9.0]]] }
)");
  double farthest = 0;
  for (int frame = 1; frame < 25; ++frame) {
    Frame(frame * 0.04);
    farthest = std::max(farthest, std::abs(Coverage().Middle - 320));
  }
  EXPECT_GT(farthest, 0.5 * PixelsPerUnit(40));
  EXPECT_LE(farthest, 2.0 * PixelsPerUnit(40) + 1);
  Frame(1.5);
  EXPECT_NEAR(Coverage().Middle, 320, 0.6);
}

TEST_F(DirectedSceneTest, TheFilesCameraFollowsItsAnimationAsTheSamePathInKeysDoes) {
  Load(SquarePart("camera = \"eye\"\n"));
  std::vector<std::vector<uint8_t>> stored;
  const double times[] = {0.25, 0.5, 1.0};
  for (double t : times) {
    Frame(t);
    stored.push_back(ReadRect(0, 0, Width, Height));
    EXPECT_NEAR(Coverage().Middle, 320 - 10 * t * PixelsPerUnit(40), 1.5) << "at " << t << " s";
  }
  Load(SquarePart() + R"(
[[part]]
id = "cam"
kind = "camera"
start = 0.0
end = 10.0
position = { keys = [[0.0, [0.0, 0.0, 40.0], "linear"], [1.0, [10.0, 0.0, 40.0]]] }
target = { keys = [[0.0, [0.0, 0.0, 0.0], "linear"], [1.0, [10.0, 0.0, 0.0]]] }
)");
  for (size_t i = 0; i < stored.size(); ++i) {
    Frame(times[i]);
    const std::vector<uint8_t> keyed = ReadRect(0, 0, Width, Height);
    size_t differing = 0;
    for (size_t p = 0; p < keyed.size(); p += 4)
      if (std::abs(keyed[p] - stored[i][p]) > 8) ++differing;
    EXPECT_LT(differing, size_t(2 * 21 * 2)) << "at " << times[i] << " s: at most the square's edges differ";
  }
}

TEST_F(DirectedSceneTest, ACameraTheFileLacksIsRefusedNamingThoseItHas) {
  TDemoDescription demo;
  std::string error;
  ASSERT_TRUE(ReadDemoText("[demo]\nend = 10.0\n" + SquarePart("camera = \"nose\"\n"), "demo.toml", registry,
                           {.AssetFolder = dir.Path().string()}, demo, error));
  try {
    CreateDemoParts(registry, demo, setup);
    FAIL() << "a missing camera was taken";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), (dir.Path() / "square.y3d").string() + ": holds no camera \"nose\" (cameras: \"eye\")");
  }
}

TEST_F(DirectedSceneTest, LightsTintAndFadeColourTheSquareAsTheyShould) {
  struct Case { const char* settings; int r, g, b; };
  const Case cases[] = {
      {"", 255, 255, 255},                                            // the viewer's white light
      {"lights = \"file\"\n", 255, 0, 0},                             // the file's red lamp in front of it
      {"light_color = [0.0, 0.0, 1.0]\n", 0, 0, 255},                 // the viewer's light, blue
      {"light_direction = [1.0, 0.0, 0.0]\n", 0, 0, 0},               // from the side: the square is edge-on to it
      {"color = [1.0, 0.5, 0.0]\n", 255, 128, 0},                     // tinted
      {"opacity = 0.5\n", 128, 128, 128},                             // half over the black background
      {"opacity = 0.0\n", 0, 0, 0},
  };
  for (const Case& c : cases) {
    Load(SquarePart(c.settings));
    Frame(0.5);
    const uint32_t pixel = Pixel(320, 240);
    EXPECT_NEAR(Channel(pixel, 0), c.r, 3) << c.settings << std::hex << pixel;
    EXPECT_NEAR(Channel(pixel, 1), c.g, 3) << c.settings << std::hex << pixel;
    EXPECT_NEAR(Channel(pixel, 2), c.b, 3) << c.settings << std::hex << pixel;
  }
}

TEST_F(DirectedSceneTest, AFadedModelIsTheMeanOfItselfAndTheBackgroundAndStillHidesItsOwnFarSide) {
  auto layered = [](const std::string& opacity) {
    return "[[part]]\nid = \"m\"\nkind = \"model\"\nstart = 0.0\nend = 10.0\nfile = \"layered.y3d\"\nopacity = " +
           opacity + "\n";
  };
  const std::string background = "[demo]\nend = 10.0\nbackground = [0.2, 0.4, 0.8]\n";
  auto frameOf = [&](const std::string& parts) {
    TDemoDescription demo;
    std::string error;
    EXPECT_TRUE(ReadDemoText(background + parts, "demo.toml", registry, {.AssetFolder = dir.Path().string()}, demo, error))
        << error;
    this->parts = CreateDemoParts(registry, demo, setup);
    Frame(0.5);
    return std::array<uint32_t, 2>{Pixel(320, 240), Pixel(320 + 40, 240)};  // the white square; the green one only
  };
  const auto opaque = frameOf(layered("1.0"));
  const auto none = frameOf(layered("0.0"));
  const auto half = frameOf(layered("0.5"));
  for (size_t at = 0; at < 2; ++at)
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(Channel(half[at], c), (Channel(opaque[at], c) + Channel(none[at], c)) / 2.0, 2.0)
          << "pixel " << at << " channel " << c << std::hex << " opaque " << opaque[at] << " none " << none[at]
          << " half " << half[at];
}

}  // namespace

TEST_F(DirectedSceneTest, AClipChosenByNameOrNumberPosesTheModelAndLoopsOverItsOwnLength) {
  struct Case { const char* settings; double seconds, unitsRight; };
  const Case cases[] = {
      {"", 0.5, 0},                                 // the first clip: what the file always played
      {"clip = \"still\"\n", 0.5, 0},
      {"clip = \"slide\"\n", 0.5, 2.5},
      {"clip = \"2\"\n", 1.0, 5},
      {"clip = \"slide\"\n", 1.5, 5},               // held at its last pose
      {"clip = \"slide\"\nloop = true\n", 1.5, 2.5},  // its own second, again
  };
  for (const Case& c : cases) {
    Load("[[part]]\nid = \"m\"\nkind = \"model\"\nstart = 0.0\nend = 10.0\nfile = \"clips.y3d\"\n" +
         std::string(c.settings));
    Frame(c.seconds);
    EXPECT_NEAR(Coverage().Middle, 320 + c.unitsRight * PixelsPerUnit(40), 1.5) << c.settings << "at " << c.seconds;
  }
  Load(SquarePart("clip = \"1\"\n"));  // a file without clips has its one animation, number 1
  Frame(0.5);
  EXPECT_NEAR(Coverage().Middle, 320, 1.5);
}

TEST_F(DirectedSceneTest, AClipOrAFromTheFilesLackAreRefusedNamingWhatThereIs) {
  struct Case { std::string text, message; };
  const std::string clips = "[[part]]\nid = \"m\"\nkind = \"model\"\nstart = 0.0\nend = 10.0\nfile = \"clips.y3d\"\n";
  const std::string camera = "[[part]]\nid = \"cam\"\nkind = \"camera\"\nstart = 0.0\nend = 10.0\n";
  const Case cases[] = {
      {clips + "clip = \"run\"\n", (dir.Path() / "clips.y3d").string() + ": holds no clip \"run\" (clips: still, slide)"},
      {clips + "clip = \"3\"\n", (dir.Path() / "clips.y3d").string() + ": holds no clip \"3\" (clips: still, slide)"},
      {SquarePart("clip = \"2\"\n"), (dir.Path() / "square.y3d").string() + ": holds no clip \"2\" (clips: 1 (unnamed))"},
      {SquarePart() + camera + "from = \"square:nose\"\n",
       "camera \"cam\": model part \"square\" holds no camera \"nose\" (cameras: \"eye\")"},
      {SquarePart() + camera + "from = \"eye\"\n",
       "camera \"cam\": from = \"eye\" is not \"PART:NAME\" (a model part's id and a camera of its scene file)"},
  };
  for (const Case& c : cases) {
    TDemoDescription demo;
    std::string error;
    ASSERT_TRUE(ReadDemoText("[demo]\nend = 10.0\n" + c.text, "demo.toml", registry, {.AssetFolder = dir.Path().string()},
                             demo, error))
        << error;
    try {
      CreateDemoParts(registry, demo, setup);
      ADD_FAILURE() << "taken: " << c.text;
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST_F(DirectedSceneTest, ACameraFromAModelPartsStoredCameraSeesWhatThatCameraSees) {
  const std::string camera = "[[part]]\nid = \"cam\"\nkind = \"camera\"\nstart = 0.0\nend = 10.0\nfrom = \"square:eye\"\n";
  const double times[] = {0.25, 0.5, 1.0};
  // The camera after the model part, and before it (found when it first plays).
  for (const std::string& text : {SquarePart() + camera, camera + SquarePart()}) {
    warnings.clear();
    Load(text);
    for (double t : times) {
      Frame(t);
      EXPECT_NEAR(Coverage().Middle, 320 - 10 * t * PixelsPerUnit(40), 1.5) << "at " << t << " s\n" << text;
    }
    EXPECT_TRUE(warnings.empty()) << warnings.front();
  }
  // A part that is not there: said once, the camera keeps its own keys (the default view).
  warnings.clear();
  Load(SquarePart() + "[[part]]\nid = \"cam\"\nkind = \"camera\"\nstart = 0.0\nend = 10.0\nfrom = \"ship:eye\"\n");
  Frame(0.5);
  Frame(1.0);
  EXPECT_NEAR(Coverage().Middle, 320, 1.5);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "camera \"cam\": from = \"ship:eye\": there is no model part \"ship\"; it keeps its own keys");
}
