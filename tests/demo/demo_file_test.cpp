// Demo files: the demo's own timeline written out and read back, the example of the
// README read as written, and broken files refused with the place and the reason.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "demo/demo_description.h"
#include "demo/demo_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"

namespace fs = std::filesystem;

namespace {

TPartRegistry DemoKinds() {
  TPartRegistry registry;
  RegisterScheduleClasses(registry);
  return registry;
}

const TDemoFileOptions kNoAssets{.AssetFolder = "", .CheckAssets = false};

bool Read(const std::string& text, TDemoDescription& demo, std::string& error,
          const TDemoFileOptions& options = kNoAssets) {
  return ReadDemoText(text, "demo.toml", DemoKinds(), options, demo, error);
}

TEST(BuiltInDemo, HoldsTheScheduleWithItsSlotsAsLayersAndItsLinksAsSettings) {
  const TDemoDescription demo = BuiltInDemo();
  ASSERT_EQ(demo.Parts.size(), Schedule.size());
  for (size_t i = 0; i < Schedule.size(); ++i) {
    EXPECT_EQ(demo.Parts[i].Kind, Schedule[i].ClassName);
    EXPECT_EQ(demo.Parts[i].Layer, Schedule[i].Slot);
    EXPECT_EQ(demo.Parts[i].StartTime, Schedule[i].StartTime);
    EXPECT_EQ(demo.Parts[i].EndTime, Schedule[i].EndTime);
    EXPECT_EQ(demo.Parts[i].TimeOrigin, Schedule[i].TimeOrigin);
  }
  EXPECT_EQ(std::get<std::string>(*demo.Find("warp")->Setting("primary")), "strand");
  EXPECT_EQ(std::get<std::vector<std::string>>(*demo.Find("warp")->Setting("overlays")),
            (std::vector<std::string>{"sun", "palms", "credits"}));
  EXPECT_EQ(std::get<std::vector<std::string>>(*demo.Find("warp2")->Setting("overlays")),
            (std::vector<std::string>{"kub"}));
  EXPECT_EQ(std::get<std::string>(*demo.Find("kub")->Setting("faces_from")), "warp2");
  EXPECT_EQ(demo.Soundtrack, "duskwave.mp3");
  EXPECT_EQ(demo.EndTime, 11500);
  EXPECT_FALSE(demo.Background.Color);
}

TEST(BuiltInDemo, ItsBackgroundKeysGiveTheDemosOwnClearColour) {
  TBackground keyed;
  keyed.Color = DemoBackgroundKeys();
  for (double t : {0.0, 1.0, 3000.0, 7267.99, std::nextafter(7268.0, 8000.0), 7269.0, 11500.0})
    EXPECT_EQ(keyed.At(t), ClearColorAt(t)) << t;
}

TEST(DemoFile, TheDemosOwnTimelineWrittenAndReadBackWritesTheSameText) {
  const std::string text = WriteDemoText(BuiltInDemo(), DemoKinds());
  TDemoDescription read;
  std::string error;
  ASSERT_TRUE(Read(text, read, error)) << error;
  EXPECT_EQ(WriteDemoText(read, DemoKinds()), text);
  ASSERT_EQ(read.Parts.size(), Schedule.size());
  for (size_t i = 0; i < Schedule.size(); ++i) {
    EXPECT_EQ(read.Parts[i].StartTime, Schedule[i].StartTime) << i;  // exactly, though written in seconds
    EXPECT_EQ(read.Parts[i].EndTime, Schedule[i].EndTime) << i;
    EXPECT_EQ(read.Parts[i].TimeOrigin, Schedule[i].TimeOrigin) << i;
    EXPECT_EQ(read.Parts[i].Layer, Schedule[i].Slot) << i;
  }
  EXPECT_EQ(read.EndTime, 11500);
  ASSERT_TRUE(read.Background.Color);
  for (double t : {0.0, 5000.0, 7269.0, 11000.0}) EXPECT_EQ(read.Background.At(t), ClearColorAt(t)) << t;
  // Every parameter is written out, so the file documents the defaults.
  EXPECT_NE(text.find("decay = 0.99"), std::string::npos);
  EXPECT_NE(text.find("hits = [45.7909, "), std::string::npos);
}

TEST(DemoFile, KeysRowsAndLayersAsTheExampleWritesThem) {
  const std::string text = R"(
[demo]
end = 20.0
background = [0.0, 0.0, 0.1]
bpm = 120
rows_per_beat = 8

[[part]]
id = "sun"
kind = "TSun"
start = 0.5
end = 20.0
place = { keys = [[0.0, [0.0, 0.0], "smooth"], [2.0, [10.0, 20.0]]] }
size = { rows = [[0, 4.0, "linear"], [16, 8.0]] }
layer = 2

[[part]]
id = "fade"
kind = "TBB"
start = 0.0
end = 1.0
)";
  TDemoDescription demo;
  std::string error;
  ASSERT_TRUE(Read(text, demo, error)) << error;
  EXPECT_EQ(demo.Soundtrack, "");  // none given: a silent clock
  EXPECT_EQ(demo.EndTime, 2000);
  EXPECT_EQ(demo.Background.At(0), (std::array<float, 4>{0.0f, 0.0f, 0.1f, 0.0f}));
  const TPartDescription& sun = demo.Parts[0];
  EXPECT_EQ(sun.StartTime, 50);
  EXPECT_EQ(sun.TimeOrigin, 50);  // no origin: the start
  const auto& place = *std::get<std::shared_ptr<const TKeyTrack>>(*sun.Setting("place"));
  EXPECT_EQ(place.Keys[1].Value[1], 20.0);
  EXPECT_EQ(place.Keys[0].Interpolation, ipSmooth);
  EXPECT_EQ(place.Keys[1].Interpolation, ipStep);
  // 16 rows at 120 beats a minute and 8 rows a beat are 1 s.
  const auto& size = *std::get<std::shared_ptr<const TKeyTrack>>(*sun.Setting("size"));
  EXPECT_DOUBLE_EQ(size.Keys[1].Time, 1.0);
  EXPECT_DOUBLE_EQ(size.ValueAt(0.5)[0], 6.0);
  EXPECT_EQ(demo.Parts[1].Layer, 0);
}

struct BrokenCase {
  std::string Name;
  std::string Text;
  std::string Message;  // the whole "FILE:LINE:COLUMN: …" or its start
};

TEST(DemoFile, MistakesAreRefusedWithTheirPlaceAndReason) {
  const std::string part = "[[part]]\nid = \"s\"\nkind = \"TSun\"\nstart = 1.0\nend = 2.0\n";
  const BrokenCase cases[] = {
      {"syntax", "[demo\nend = 3", "demo.toml:1:6: "},
      {"unknown table", "[dmo]\n", "demo.toml:1:2: unknown table \"dmo\"; did you mean \"demo\"?"},
      {"unknown demo key", "[demo]\nsoundtrak = \"a.mp3\"\n",
       "demo.toml:2:1: unknown key of [demo] \"soundtrak\"; did you mean \"soundtrack\"?"},
      {"unknown kind", "[[part]]\nid = \"a\"\nkind = \"TMoon\"\nstart = 0\nend = 1\n",
       "demo.toml:3:8: unknown kind \"TMoon\"; the kinds are: T8x8Clear, "},
      {"unknown parameter", "[[part]]\nid = \"s\"\nkind = \"TSun\"\nstart = 1.0\nend = 2.0\nsize_ = 3\n",
       "demo.toml:6:1: kind TSun has no parameter \"size_\"; did you mean \"size\"?"},
      {"wrong type", (part + "size = \"big\"\n"), "demo.toml:6:8: \"size\" must be a number"},
      {"vector shape", (part + "place = [1.0]\n"), "demo.toml:6:9: \"place\" must be 2 numbers: [x, y]"},
      {"end before start", "[[part]]\nid = \"s\"\nkind = \"TSun\"\nstart = 3.0\nend = 2.0\n",
       "demo.toml:5:7: part \"s\": end must be after start"},
      {"keys out of order", (part + "size = { keys = [[1.0, 2.0], [0.5, 3.0]] }\n"),
       "demo.toml:6:30: \"size\": keys out of order"},
      {"unknown interpolation", (part + "size = { keys = [[1.0, 2.0, \"cubic\"]] }\n"),
       "demo.toml:6:29: unknown interpolation \"cubic\"; the interpolations are: step, linear, smooth, ramp"},
      {"keys and rows", (part + "size = { keys = [[1.0, 2.0]], rows = [[1, 2.0]] }\n"),
       "demo.toml:6:8: \"size\" takes one of keys (in seconds), rows, song_rows, song, track or tracks"},
      {"link to an unknown id",
       "[[part]]\nid = \"w\"\nkind = \"T8x8Clear\"\nstart = 0\nend = 1\noverlays = [\"sunn\"]\n"
       "[[part]]\nid = \"sun\"\nkind = \"TSun\"\nstart = 0\nend = 1\n",
       "demo.toml:6:12: \"overlays\" links to \"sunn\", which no part is; did you mean \"sun\"?"},
      {"a part drawing itself", "[[part]]\nid = \"w\"\nkind = \"T8x8Clear\"\nstart = 0\nend = 1\nprimary = \"w\"\n",
       "demo.toml:6:11: \"primary\": a part cannot draw itself"},
      {"a picture of a part without one",
       "[[part]]\nid = \"k\"\nkind = \"TKub\"\nstart = 0\nend = 1\nfaces_from = \"s\"\n" + part.substr(0, 8) +
           "\nid = \"s\"\nkind = \"TSun\"\nstart = 1.0\nend = 2.0\n",
       "demo.toml:6:14: \"faces_from\": part \"s\" (TSun) renders no picture to show"},
      {"duplicate id", (part + part), "demo.toml:7:6: a second part with the id \"s\""},
      {"integer range", "[[part]]\nid = \"p\"\nkind = \"TPalm\"\nstart = 0\nend = 1\ncount = 1000\n",
       "demo.toml:6:9: \"count\" must be from 0 to 100"},
      {"no parts and no end", "[demo]\nbpm = 100\n", "demo.toml:1:1: the demo has neither an end nor parts"},
      {"id with a space", "[[part]]\nid = \"a b\"\nkind = \"TSun\"\nstart = 0\nend = 1\n",
       "demo.toml:2:6: the id \"a b\" must be letters, digits, '_', '-' or '.'"},
  };
  for (const BrokenCase& c : cases) {
    TDemoDescription demo;
    demo.Soundtrack = "untouched";
    std::string error;
    EXPECT_FALSE(Read(c.Text, demo, error)) << c.Name;
    EXPECT_EQ(error.substr(0, c.Message.size()), c.Message) << c.Name << "\n  got: " << error;
    EXPECT_EQ(demo.Soundtrack, "untouched") << c.Name;  // nothing half-read
  }
}

TEST(DemoFile, MissingAssetsAndSoundtracksAreNamedByTheirFullPath) {
  if (TestDataDir().empty()) GTEST_SKIP() << "no generated data folder in DUSKWAVE_DATA";
  TTempDir dir("demo_file_assets");
  fs::copy_file(fs::path(TestDataDir()) / "Sun.jpg", dir.File("Sun.jpg"));
  std::ofstream(dir.File("noise.mp3")) << "not an mp3";
  const TDemoFileOptions options{.AssetFolder = dir.Path().string(), .CheckAssets = true};
  struct Case {
    std::string Text, Message;
  };
  const Case cases[] = {
      {"[[part]]\nid = \"s\"\nkind = \"TSun\"\nstart = 0\nend = 1\nimage = \"moon.jpg\"\n",
       "demo.toml:6:9: part \"s\": image: no such file: " + dir.Path().string() + "/moon.jpg"},
      // A default file of the kind that is not there is named at the kind, as its default.
      {"[[part]]\nid = \"s\"\nkind = \"TStrand\"\nstart = 0\nend = 1\n",
       "demo.toml:3:8: part \"s\": image: no such file: " + dir.Path().string() +
           "/Strand.tga (the default of kind TStrand, looked for in " + dir.Path().string() + ")"},
      {"[[part]]\nid = \"t\"\nkind = \"text\"\nstart = 0\nend = 1\nfont = \"fonts/../Heavy.ttf\"\n",
       "demo.toml:6:8: part \"t\": font: no such file: " + dir.Path().string() + "/Heavy.ttf"},
      {"[demo]\nsoundtrack = \"tune.ogg\"\nend = 1\n",
       "demo.toml:2:14: soundtrack: no such file: " + dir.Path().string() + "/tune.ogg"},
      {"[demo]\nsoundtrack = \"noise.mp3\"\nend = 1\n", "demo.toml:2:14: the soundtrack does not decode: "},
  };
  for (const Case& c : cases) {
    TDemoDescription demo;
    std::string error;
    EXPECT_FALSE(Read(c.Text, demo, error, options)) << c.Text;
    EXPECT_EQ(error.substr(0, c.Message.size()), c.Message) << error;
  }
  TDemoDescription demo;
  std::string error;
  EXPECT_TRUE(Read("[[part]]\nid = \"s\"\nkind = \"TSun\"\nstart = 0\nend = 1\n", demo, error, options)) << error;
  // The text kind's defaults (its font and its reflection) need nothing beside the demo.
  EXPECT_TRUE(Read("[[part]]\nid = \"t\"\nkind = \"text\"\nstart = 0\nend = 1\ntext = \"hi\"\n", demo, error, options))
      << error;
}

// A demo file that is not a regular file, or too large, is refused at once by name:
// never read without end, never waited on.
TEST(DemoFile, AFileThatCannotBeReadSaysWhy) {
  TTempDir dir("demo_file_unreadable");
  fs::create_directory(dir.File("folder.toml"));
  ASSERT_EQ(mkfifo(dir.File("fifo.toml").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir.File("zero.toml"));
  std::ofstream(dir.File("huge.toml")).close();
  fs::resize_file(dir.File("huge.toml"), DemoFileLimit + 1);  // sparse: no disk used
  const struct {
    std::string File, Message;
  } cases[] = {
      {"/nonexistent/demo.toml", "/nonexistent/demo.toml: No such file or directory"},
      {dir.File("folder.toml"), dir.File("folder.toml") + ": is a folder, not a regular file"},
      {dir.File("fifo.toml"), dir.File("fifo.toml") + ": is a FIFO, not a regular file"},
      {dir.File("zero.toml"), dir.File("zero.toml") + ": is a character device, not a regular file"},
      {dir.File("huge.toml"), dir.File("huge.toml") + ": is 16.0 MiB, more than the 16 MiB a demo file may have"},
  };
  for (const auto& c : cases) {
    TDemoDescription demo;
    std::string error;
    EXPECT_FALSE(ReadDemoFile(c.File, DemoKinds(), kNoAssets, demo, error)) << c.File;
    EXPECT_EQ(error, c.Message);
  }
}

// Numbers and times past what the demo can hold, texts past their limit, too much
// off-screen memory and track files outside the demo's folder: each refused at its line
// with the limit.
TEST(DemoFile, ValuesBeyondTheirLimitsAreRefusedAtTheirLine) {
  const std::string head = "[[part]]\nid = \"s\"\nkind = \"TSun\"\n";
  const std::string part = head + "start = 1.0\nend = 2.0\n";
  const std::string text = "[[part]]\nid = \"t\"\nkind = \"text\"\nstart = 0\nend = 1\n";
  std::string warps;
  for (int i = 1; i <= 17; ++i)
    warps += "[[part]]\nid = \"w" + std::to_string(i) + "\"\nkind = \"T8x8Clear\"\nstart = 0\nend = 1\nsize = 4096\n";
  const BrokenCase cases[] = {
      {"demo end far off", "[demo]\nend = 1e308\n", "demo.toml:2:7: end is 1e+308 s, beyond the limit of 86400 s (a day)"},
      {"demo end past a day", "[demo]\nend = 86400.5\n", "demo.toml:2:7: end is 86400.5 s, beyond the limit"},
      {"negative start", head + "start = -1.0\nend = 2.0\n",
       "demo.toml:4:9: part \"s\": start must be from 0 to 86400 s (a day); it is -1"},
      {"part end past a day", head + "start = 0\nend = 1e9\n",
       "demo.toml:5:7: part \"s\": end must be from 0 to 86400 s (a day); it is 1e+09"},
      {"origin far off", part + "origin = -1e6\n",
       "demo.toml:6:10: part \"s\": origin must be from -86400 to 86400 s (a day); it is -1e+06"},
      {"key time far off", part + "size = { keys = [[1e6, 2.0]] }\n",
       "demo.toml:6:19: a key's time must be within 86400 s (a day) of the part's start; it is 1e+06 s"},
      {"rows far off", "[demo]\nbpm = 1e-9\n" + part + "size = { rows = [[8, 2.0]] }\n",
       "demo.toml:8:19: a key's time must be within 86400 s (a day)"},
      {"vector past a float", text + "position = [1e39, 0]\n",
       "demo.toml:6:13: \"position\" is 1e+39, beyond the range of the engine's floats (±3.4e38)"},
      {"number past a float", "[[part]]\nid = \"m\"\nkind = \"model\"\nstart = 0\nend = 1\nscale = 1e300\n",
       "demo.toml:6:9: \"scale\" is 1e+300, beyond the range of the engine's floats (±3.4e38)"},
      {"key value past a float", part + "size = { keys = [[0, -1e39]] }\n",
       "demo.toml:6:22: \"size\" is -1e+39, beyond the range"},
      {"invalid UTF-8", text + "text = \"a\xff\xfe\"\n", "demo.toml:6:"},
      {"text too long", text + "text = \"" + std::string(TextLimit + 1, 'x') + "\"\n",
       "demo.toml:6:8: \"text\" has 257 characters, more than the 256 a text may have"},
      {"off-screen pictures", warps,
       "demo.toml:102:8: part \"w17\": the off-screen pictures take 1.1 GiB with this one (size x size x 4 bytes "
       "each), more than the 1 GiB a demo may use"},
      {"tracks up and out", "[sync]\ntracks = \"../elsewhere/demo\"\n" + part,
       "demo.toml:2:10: tracks \"../elsewhere/demo\" leaves the demo file's folder"},
      {"tracks out through a folder", "[sync]\ntracks = \"sync/../../demo\"\n" + part,
       "demo.toml:2:10: tracks \"sync/../../demo\" leaves the demo file's folder"},
      {"absolute tracks", "[sync]\ntracks = \"/tmp/demo\"\n" + part,
       "demo.toml:2:10: tracks \"/tmp/demo\" leaves the demo file's folder"},
      {"track name up and out", part + "size = { track = \"../../../x\" }\n",
       "demo.toml:6:18: the track \"../../../x\" would be saved as demo_../../../x.track, outside the demo file's "
       "folder"},
  };
  for (const BrokenCase& c : cases) {
    TDemoDescription demo;
    std::string error;
    EXPECT_FALSE(Read(c.Text, demo, error)) << c.Name;
    EXPECT_EQ(error.substr(0, c.Message.size()), c.Message) << c.Name << "\n  got: " << error;
  }
  // At the limits, and inside them.
  const std::string accepted[] = {
      "[demo]\nend = 86400\n",
      text + "text = \"" + [] { std::string s; for (size_t i = 0; i < TextLimit; ++i) s += "\u00e9"; return s; }() + "\"\n",
      warps.substr(0, warps.find("[[part]]\nid = \"w17\"")),  // sixteen at 4096: 1 GiB
      "[sync]\ntracks = \"sync/demo\"\n" + part + "size = { track = \"sun:size\" }\n",
      part + "origin = -10.0\nsize = 3.4e38\n",
  };
  for (const std::string& t : accepted) {
    TDemoDescription demo;
    std::string error;
    EXPECT_TRUE(Read(t, demo, error)) << error;
  }
}

// Assets are checked by what they hold, before anything starts: a picture renamed
// .y3d, a scene file given as a picture, a folder, a FIFO, a device, a file too large.
TEST(DemoFile, AssetsThatDoNotHoldWhatTheirPartOpensEndTheLoad) {
  if (TestDataDir().empty()) GTEST_SKIP() << "no generated data folder in DUSKWAVE_DATA";
  TTempDir dir("demo_file_asset_content");
  const fs::path data = TestDataDir();
  fs::copy_file(data / "Sun.jpg", dir.File("ship.y3d"));
  fs::copy_file(data / "Trumpet.y3d", dir.File("sky.png"));
  fs::copy_file(data / "Trumpet.y3d", dir.File("real.y3d"));
  fs::copy_file(data / "Sun.jpg", dir.File("real.jpg"));
  fs::copy_file(data / "chrome.jpg", dir.File("chrome.jpg"));
  fs::create_directory(dir.File("folder.png"));
  ASSERT_EQ(mkfifo(dir.File("pipe.y3d").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir.File("zero.png"));
  std::ofstream(dir.File("huge.png")).close();
  fs::resize_file(dir.File("huge.png"), ImageFileLimit + (uint64_t(1) << 20));  // sparse
  const TDemoFileOptions options{.AssetFolder = dir.Path().string(), .CheckAssets = true};
  const std::string model = "[[part]]\nid = \"m\"\nkind = \"model\"\nstart = 0\nend = 1\nfile = ";
  const std::string image = "[[part]]\nid = \"i\"\nkind = \"image\"\nstart = 0\nend = 1\nfile = ";
  const std::string d = dir.Path().string();
  const struct {
    std::string Text, Message;
  } cases[] = {
      {model + "\"ship.y3d\"\n", "demo.toml:6:8: part \"m\": file: not a scene file: " + d + "/ship.y3d (it is a picture)"},
      {image + "\"sky.png\"\n", "demo.toml:6:8: part \"i\": file: not a picture the image decoders read: " + d +
                                    "/sky.png: "},
      {image + "\"folder.png\"\n", "demo.toml:6:8: part \"i\": file: " + d + "/folder.png: is a folder, not a regular file"},
      {model + "\"pipe.y3d\"\n", "demo.toml:6:8: part \"m\": file: " + d + "/pipe.y3d: is a FIFO, not a regular file"},
      {image + "\"zero.png\"\n",
       "demo.toml:6:8: part \"i\": file: " + d + "/zero.png: is a character device, not a regular file"},
      {image + "\"huge.png\"\n",
       "demo.toml:6:8: part \"i\": file: " + d + "/huge.png: is 257 MiB, more than the 256 MiB a picture may have"},
      // Every kind's scene files are checked the same way.
      {"[[part]]\nid = \"t\"\nkind = \"TTrumpets\"\nstart = 0\nend = 1\nmodel = \"ship.y3d\"\n",
       "demo.toml:6:9: part \"t\": model: not a scene file: " + d + "/ship.y3d (it is a picture)"},
  };
  for (const auto& c : cases) {
    TDemoDescription demo;
    std::string error;
    EXPECT_FALSE(Read(c.Text, demo, error, options)) << c.Text;
    EXPECT_EQ(error.substr(0, c.Message.size()), c.Message) << error;
    if (c.Message.find("sky.png: ") != std::string::npos) {
      EXPECT_NE(error.find("(it is a scene file)"), std::string::npos) << error;
    }
  }
  TDemoDescription demo;
  std::string error;
  EXPECT_TRUE(Read(model + "\"real.y3d\"\n" + image.substr(0, 8) + "\nid = \"i\"\nkind = \"image\"\nstart = 0\nend = 1\n"
                   "file = \"real.jpg\"\n", demo, error, options))
      << error;
}

// --export-demo of any demo file reads back as the same demo: every kind, the text
// kind's own font and reflection, keys in seconds and in rows, tracks.
TEST(DemoFile, WrittenAndReadBackEveryDemoFileIsTheSameDemo) {
  std::string everyKind = "[demo]\nend = 5\n";
  const TPartRegistry kinds = DemoKinds();
  for (const TPartClass& kind : kinds.Classes())
    if (kind.Create)
      everyKind += "[[part]]\nid = \"" + kind.Name + "\"\nkind = \"" + kind.Name + "\"\nstart = 0.5\nend = 4.25\n";
  const std::string text = "[[part]]\nid = \"t\"\nkind = \"text\"\nstart = 0\nend = 1\n";
  const struct {
    std::string Name, Text, Expect;  // Expect: a line the written file must hold
  } cases[] = {
      {"every kind", everyKind, "kind = \"T8x8Clear\""},
      {"text", text + "text = \"hi\"\nstyle = \"plastic\"\n", "# font: none named"},
      {"keys in seconds", text + "size = { keys = [[0.0, 0.1, \"smooth\"], [0.5, 0.2]] }\n",
       "size = { keys = [[0.0, 0.1, \"smooth\"], [0.5, 0.2, \"step\"]] }"},
      {"keys in rows", "[demo]\nbpm = 137\nrows_per_beat = 4\nbackground = { rows = [[0, [0.0, 0.0, 0.0]], [3, [1.0, 0.5, 0.0]]] }\n" +
                           text + "size = { rows = [[1, 0.1, \"linear\"], [7, 0.3]] }\n",
       "size = { rows = [[1.0, 0.1, \"linear\"], [7.0, 0.3, \"step\"]] }"},
      {"tracks", "[sync]\ntracks = \"sync/mine\"\n" + text + "position = { tracks = [\"t:x\", \"t:y\"] }\n",
       "position = { tracks = [\"t:x\", \"t:y\"] }"},
  };
  for (const auto& c : cases) {
    TDemoDescription first, second;
    std::string error;
    ASSERT_TRUE(Read(c.Text, first, error)) << c.Name << ": " << error;
    const std::string written = WriteDemoText(first, DemoKinds());
    EXPECT_NE(written.find(c.Expect), std::string::npos) << c.Name << "\n" << written;
    ASSERT_TRUE(Read(written, second, error)) << c.Name << ": " << error << "\n" << written;
    EXPECT_EQ(WriteDemoText(second, DemoKinds()), written) << c.Name;
    ASSERT_EQ(second.Parts.size(), first.Parts.size()) << c.Name;
    for (size_t i = 0; i < first.Parts.size(); ++i) {
      EXPECT_EQ(second.Parts[i].Id, first.Parts[i].Id);
      EXPECT_EQ(second.Parts[i].StartTime, first.Parts[i].StartTime);
      EXPECT_EQ(second.Parts[i].EndTime, first.Parts[i].EndTime);
      EXPECT_EQ(second.Parts[i].TimeOrigin, first.Parts[i].TimeOrigin);
      EXPECT_EQ(second.Parts[i].Layer, first.Parts[i].Layer);
    }
    EXPECT_EQ(second.EndTime, first.EndTime) << c.Name;
    EXPECT_EQ(second.Bpm, first.Bpm) << c.Name;
    for (double t : {0.0, 70.0, 150.0}) EXPECT_EQ(second.Background.At(t), first.Background.At(t)) << c.Name;
  }
}

// "Did you mean" only offers a name that is near: within a third of the word's length
// in edits (at least one), a swap of neighbours counting as one.
TEST(DemoFile, NearestNameIsOfferedOnlyWhenItIsNear) {
  const struct {
    std::string Word;
    std::vector<std::string> Candidates;
    std::string Nearest;
  } cases[] = {
      {"zom", {"zoom", "turn", "decay"}, "zoom"},
      {"Sun", {"TSun", "TStrand"}, "TSun"},
      {"scael", {"scale", "speed"}, "scale"},
      {"soundtrak", {"soundtrack", "end"}, "soundtrack"},
      {"fit", {"id", "kind", "file", "object"}, ""},  // "id" is two edits from a word of three letters
      {"colour", {"color", "opacity"}, "color"},
      {"brightness", {"color", "opacity"}, ""},
      {"x", {}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(NearestName(c.Word, c.Candidates), c.Nearest) << c.Word;

  TDemoDescription demo;
  std::string error;
  EXPECT_FALSE(Read("[[part]]\nid = \"m\"\nkind = \"model\"\nstart = 0\nend = 1\ntilt = 1.0\n", demo, error));
  EXPECT_EQ(error, "demo.toml:6:1: kind model has no parameter \"tilt\"");
}

// With --data, a file that is not beside the demo file is looked for in that folder
// next; the demo's own folder comes first.
TEST(DemoFile, TheFallbackFolderIsLookedInAfterTheDemosOwn) {
  if (TestDataDir().empty()) GTEST_SKIP() << "no generated data folder in DUSKWAVE_DATA";
  TTempDir own("demo_file_own"), other("demo_file_other");
  fs::copy_file(fs::path(TestDataDir()) / "Sun.jpg", other.File("Sun.jpg"));
  const std::string sun = "[[part]]\nid = \"s\"\nkind = \"TSun\"\nstart = 0\nend = 1\n";
  TDemoDescription demo;
  std::string error;
  EXPECT_TRUE(Read(sun, demo, error, {.AssetFolder = own.Path().string(), .FallbackFolder = other.Path().string()}))
      << error;
  EXPECT_EQ(DemoAssetPath(own.Path().string(), other.Path().string(), "Sun.jpg"), other.File("Sun.jpg"));
  std::ofstream(own.File("Sun.jpg")) << "beside the demo: this one is used";
  EXPECT_EQ(DemoAssetPath(own.Path().string(), other.Path().string(), "Sun.jpg"), own.File("Sun.jpg"));
  EXPECT_FALSE(Read(sun + "image = \"moon.jpg\"\n", demo, error,
                    {.AssetFolder = own.Path().string(), .FallbackFolder = other.Path().string()}));
  EXPECT_EQ(error, "demo.toml:6:9: part \"s\": image: no such file: " + own.File("moon.jpg") + " (looked for in " +
                       own.Path().string() + " and " + other.Path().string() + ")");
}

}  // namespace
