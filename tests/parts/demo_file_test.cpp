// Demo files: the demo's own timeline written out and read back, the example of the
// README read as written, and broken files refused with the place and the reason.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "parts/demo_description.h"
#include "parts/demo_file.h"
#include "tests/support/temp_dir.h"

namespace {

// Builds a fresh registry for each call, so no test can leave kinds behind for another.
TPartRegistry DemoKinds() {
  TPartRegistry registry;
  RegisterScheduleClasses(registry);
  return registry;
}

// With the check off, texts can name pictures and soundtracks that do not exist on the test
// machine.
const TDemoFileOptions kNoAssets{.AssetFolder = "", .CheckAssets = false};

// Parses the text under the name "demo.toml", which is the prefix the expected error messages
// start with. The kinds come from a new registry each time.
bool Read(const std::string& text, TDemoDescription& demo, std::string& error,
          const TDemoFileOptions& options = kNoAssets) {
  return ReadDemoText(text, "demo.toml", DemoKinds(), options, demo, error);
}

TEST(BuiltInDemo, HoldsTheScheduleWithItsSlotsAsLayersAndItsLinksAsSettings) {
  const TDemoDescription demo = BuiltInDemo();
  // The loop indexes both lists with the same i, so a different size has to stop the test here.
  ASSERT_EQ(demo.Parts.size(), Schedule.size());
  for (size_t i = 0; i < Schedule.size(); ++i) {
    EXPECT_EQ(demo.Parts[i].Kind, Schedule[i].ClassName);
    EXPECT_EQ(demo.Parts[i].Layer, Schedule[i].Slot);
    EXPECT_EQ(demo.Parts[i].StartTime, Schedule[i].StartTime);
    EXPECT_EQ(demo.Parts[i].EndTime, Schedule[i].EndTime);
    EXPECT_EQ(demo.Parts[i].TimeOrigin, Schedule[i].TimeOrigin);
  }
  // Links are stored as part ids: one string for a single link, a list of strings for several.
  // std::get throws if the setting holds another type, so these lines check the type as well as
  // the value.
  EXPECT_EQ(std::get<std::string>(*demo.Find("warp")->Setting("primary")), "strand");
  EXPECT_EQ(std::get<std::vector<std::string>>(*demo.Find("warp")->Setting("overlays")),
            (std::vector<std::string>{"sun", "palms", "credits"}));
  EXPECT_EQ(std::get<std::vector<std::string>>(*demo.Find("warp2")->Setting("overlays")),
            (std::vector<std::string>{"kub"}));
  EXPECT_EQ(std::get<std::string>(*demo.Find("kub")->Setting("faces_from")), "warp2");
  EXPECT_EQ(demo.Soundtrack, "duskwave.mp3");
  // Times in a description are hundredths of a second, so this is 115 s; the file format writes
  // the same time in seconds.
  EXPECT_EQ(demo.EndTime, 11500);
  // The built-in description carries no background keys. Its colour is compared through
  // DemoBackgroundKeys in the next test.
  EXPECT_FALSE(demo.Background.Color);
}

TEST(BuiltInDemo, ItsBackgroundKeysGiveTheDemosOwnClearColour) {
  TBackground keyed;
  keyed.Color = DemoBackgroundKeys();
  // The colour changes just above 7268, so the list holds the very next double after it as well as
  // 7267.99. Keys that blended or switched a little late would differ there.
  for (double t : {0.0, 1.0, 3000.0, 7267.99, std::nextafter(7268.0, 8000.0), 7269.0, 11500.0})
    EXPECT_EQ(keyed.At(t), ClearColorAt(t)) << t;
}

TEST(DemoFile, TheDemosOwnTimelineWrittenAndReadBackWritesTheSameText) {
  // Writing, reading and writing again must reproduce the text. That catches a value lost in
  // either direction without listing the settings one by one; the loop below then compares the
  // timing with the schedule itself.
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
  // The description that was written had no colour keys, yet the one read back has them, so the
  // writer puts the demo's own background into the file.
  ASSERT_TRUE(read.Background.Color);
  for (double t : {0.0, 5000.0, 7269.0, 11000.0}) EXPECT_EQ(read.Background.At(t), ClearColorAt(t)) << t;
  // Every parameter is written out, so the file documents the defaults.
  EXPECT_NE(text.find("decay = 0.99"), std::string::npos);
  // Only the start of the list is matched; the closing quote comes after the first number and its
  // separator.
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
  // Must hold before the parts are indexed below, since a refused text leaves the description
  // without them.
  ASSERT_TRUE(Read(text, demo, error)) << error;
  EXPECT_EQ(demo.Soundtrack, "");  // none given: a silent clock
  // 20.0 s in the file become 2000 hundredths.
  EXPECT_EQ(demo.EndTime, 2000);
  // Three numbers are given for the background; the fourth component is filled with 0.
  EXPECT_EQ(demo.Background.At(0), (std::array<float, 4>{0.0f, 0.0f, 0.1f, 0.0f}));
  const TPartDescription& sun = demo.Parts[0];
  EXPECT_EQ(sun.StartTime, 50);
  EXPECT_EQ(sun.TimeOrigin, 50);  // no origin: the start
  // The setting shares ownership of the track, and this reference does not extend its life: it is
  // valid only while the description still holds that setting.
  const auto& place = *std::get<std::shared_ptr<const TKeyTrack>>(*sun.Setting("place"));
  EXPECT_EQ(place.Keys[1].Value[1], 20.0);
  EXPECT_EQ(place.Keys[0].Interpolation, ipSmooth);
  // The last key names no interpolation, and step is what it gets.
  EXPECT_EQ(place.Keys[1].Interpolation, ipStep);
  // 16 rows at 120 beats a minute and 8 rows a beat are 1 s.
  const auto& size = *std::get<std::shared_ptr<const TKeyTrack>>(*sun.Setting("size"));
  EXPECT_DOUBLE_EQ(size.Keys[1].Time, 1.0);
  // Halfway through the linear segment from 4 to 8. Track times are in seconds, unlike the part's
  // start and end, which are hundredths.
  EXPECT_DOUBLE_EQ(size.ValueAt(0.5)[0], 6.0);
  // The second part gives no layer and lands on 0.
  EXPECT_EQ(demo.Parts[1].Layer, 0);
}

// One faulty text with the error expected for it. Name only labels a failure in the test output.
struct BrokenCase {
  std::string Name;
  std::string Text;
  std::string Message;  // the whole "FILE:LINE:COLUMN: …" or its start
};

TEST(DemoFile, MistakesAreRefusedWithTheirPlaceAndReason) {
  const std::string part = "[[part]]\nid = \"s\"\nkind = \"TSun\"\nstart = 1.0\nend = 2.0\n";
  // Columns count from 1 and point at the offending item, not at the start of its line. In the
  // "keys out of order" text the second key's bracket is the 30th character, hence 6:30. A wrong
  // value is reported at the value, an unknown key at the key. Where a near match exists the
  // message suggests it. The substr(0, 8) in one case cuts out just the "[[part]]" header.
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
       "demo.toml:6:8: \"size\" takes one of keys (in seconds), rows, track or tracks"},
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
    // A marker set before reading: it survives only if a refused text leaves the caller's
    // description alone.
    demo.Soundtrack = "untouched";
    std::string error;
    EXPECT_FALSE(Read(c.Text, demo, error)) << c.Name;
    // Only the start is compared, so a case may leave out a tail such as the full list of kinds or
    // the parser's own wording. An error shorter than the expected text simply compares unequal.
    EXPECT_EQ(error.substr(0, c.Message.size()), c.Message) << c.Name << "\n  got: " << error;
    EXPECT_EQ(demo.Soundtrack, "untouched") << c.Name;  // nothing half-read
  }
}

TEST(DemoFile, MissingAssetsAndSoundtracksAreNamedByTheirFullPath) {
  TTempDir dir("demo_file_assets");
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before anything reads it.
  std::ofstream(dir.File("Sun.jpg")) << "not checked here";
  std::ofstream(dir.File("noise.mp3")) << "not an mp3";
  // Relative asset names are looked up in this folder, so the expected messages can be built from
  // its path.
  const TDemoFileOptions options{.AssetFolder = dir.Path().string(), .CheckAssets = true};
  struct Case {
    std::string Text, Message;
  };
  // The position is that of the value naming the file. The font case shows that
  // "fonts/../Heavy.ttf" is reduced to "Heavy.ttf" before it is reported. The last file exists but
  // holds no audio, so it gets past the existence check and fails at decoding.
  const Case cases[] = {
      {"[[part]]\nid = \"s\"\nkind = \"TSun\"\nstart = 0\nend = 1\nimage = \"moon.jpg\"\n",
       "demo.toml:6:9: part \"s\": image: no such file: " + dir.Path().string() + "/moon.jpg"},
      // A default file of the kind that is not there is named at the kind.
      {"[[part]]\nid = \"s\"\nkind = \"TStrand\"\nstart = 0\nend = 1\n",
       "demo.toml:3:8: part \"s\": image: no such file: " + dir.Path().string() + "/Strand.tga"},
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
  // The part names no image, so its kind's default is looked up and found as Sun.jpg, although
  // that file holds plain text.
  EXPECT_TRUE(Read("[[part]]\nid = \"s\"\nkind = \"TSun\"\nstart = 0\nend = 1\n", demo, error, options)) << error;
  // The text kind's defaults (its font and its reflection) need nothing beside the demo.
  EXPECT_TRUE(Read("[[part]]\nid = \"t\"\nkind = \"text\"\nstart = 0\nend = 1\ntext = \"hi\"\n", demo, error, options))
      << error;
}

TEST(DemoFile, AFileThatCannotBeReadSaysWhy) {
  TDemoDescription demo;
  std::string error;
  EXPECT_FALSE(ReadDemoFile("/nonexistent/demo.toml", DemoKinds(), kNoAssets, demo, error));
  // The prefix is the path as passed in, and the tail is the system's message for a missing file.
  EXPECT_EQ(error, "/nonexistent/demo.toml: cannot read the demo file: No such file or directory");
}

TEST(DemoFile, NearestNameIsTheCandidateFewestEditsAway) {
  // One inserted letter turns "zom" into "zoom". In the next line "TSun" is one edit away, while
  // "TStrand" is four letters longer and so needs at least four.
  EXPECT_EQ(NearestName("zom", {"zoom", "turn", "decay"}), "zoom");
  EXPECT_EQ(NearestName("Sun", {"TSun", "TStrand"}), "TSun");
  // With no candidates the answer is empty.
  EXPECT_EQ(NearestName("x", {}), "");
}

}  // namespace
