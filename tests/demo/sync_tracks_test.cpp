// A sync editor's tracks: their values at fractional rows against the protocol's
// formulas, .track files written and read back (and one made by hand from the format's
// description), the editor's XML project, the stream of the editor's messages with the
// garbage it must refuse, and parameters of demo files bound to tracks.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "demo/demo_description.h"
#include "demo/demo_file.h"
#include "parts/fade_overlays.h"
#include "demo/sync_files.h"
#include "demo/sync_messages.h"
#include "demo/sync_tracks.h"
#include "tests/support/temp_dir.h"

namespace {

// The protocol's formulas, as its description gives them.
double Expected(double row, uint32_t r0, double a, uint32_t r1, double b, int interpolation) {
  if (row <= r0) return a;
  if (row >= r1) return b;
  const double t = (row - r0) / (r1 - r0);
  switch (interpolation) {
    case 0: return a;
    case 1: return a + (b - a) * t;
    case 2: return a + (b - a) * t * t * (3 - 2 * t);
    default: return a + (b - a) * t * t;
  }
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(SyncTrack, ValuesAtFractionalRowsAreTheProtocolsFormulas) {
  for (int interpolation = 0; interpolation <= 3; ++interpolation) {
    SCOPED_TRACE(InterpolationName(TInterpolation(interpolation)));
    TSyncTrack track("t");
    track.SetKey({12, -6.0f, ipStep});
    track.SetKey({4, 2.0f, TInterpolation(interpolation)});
    for (double row : {0.0, 3.99, 4.0, 4.25, 5.5, 8.0, 10.125, 11.999, 12.0, 12.5, 1e6})
      EXPECT_NEAR(track.ValueAt(row), Expected(row, 4, 2.0, 12, -6.0, interpolation), 1e-12) << "row " << row;
  }
}

TEST(SyncTrack, KeysAreReplacedAndDeletedByRowAndATrackWithoutKeysIsZero) {
  TSyncTrack track("t");
  EXPECT_FALSE(track.HasValue());
  track.SetKey({8, 1.0f, ipLinear});
  track.SetKey({0, 5.0f, ipLinear});
  track.SetKey({8, 3.0f, ipStep});  // the same row: replaced
  EXPECT_EQ(track.Keys(), (std::vector<TSyncKey>{{0, 5.0f, ipLinear}, {8, 3.0f, ipStep}}));
  EXPECT_DOUBLE_EQ(track.ValueAt(4), 4.0);
  track.DeleteKey(0);
  track.DeleteKey(3);  // no key there: nothing
  EXPECT_EQ(track.Keys(), (std::vector<TSyncKey>{{8, 3.0f, ipStep}}));
  EXPECT_DOUBLE_EQ(track.ValueAt(0), 3.0);
  track.DeleteKey(8);
  EXPECT_TRUE(track.HasValue());
  EXPECT_EQ(track.ValueAt(5), 0.0);
}

TEST(SyncTrack, ASourceReadsRowsAtTheDemosTempoAndGivesNothingBeforeTheTrackHasAValue) {
  TSyncTracks tracks;
  std::vector<std::string> made;
  tracks.OnNewTrack = [&](TSyncTrack& t) { made.push_back(t.Name); };
  const std::shared_ptr<TSyncTrack> zoom = tracks.Require("warp:zoom");
  EXPECT_EQ(tracks.Require("warp:zoom"), zoom);
  EXPECT_EQ(made, std::vector<std::string>{"warp:zoom"});
  // 120 beats a minute, 8 rows a beat: 16 rows a second.
  const auto source = TrackValueSource(zoom, SyncRowsPerSecond(120, 8));
  EXPECT_FALSE(source->ValueAt(1.0));
  zoom->SetKey({0, 0.0f, ipLinear});
  zoom->SetKey({32, 4.0f, ipStep});
  EXPECT_DOUBLE_EQ(*source->ValueAt(1.0), 2.0);
  EXPECT_DOUBLE_EQ(*source->ValueAt(0.25), 0.5);
}

// ---- .track files ------------------------------------------------------------------------

TEST(TrackFiles, NamesEncodeEveryOtherCharacterAsADashAndTwoHexDigits) {
  EXPECT_EQ(SyncTrackFileName("sync/demo", "warp:zoom"), "sync/demo_warp-3Azoom.track");
  EXPECT_EQ(SyncTrackFileName("demo", "cam.pos_x"), "demo_cam.pos_x.track");
  EXPECT_EQ(SyncTrackFileName("my-demo", "a b\xc3\xa4"), "my-2Ddemo_a-20b-C3-A4.track");
}

TEST(TrackFiles, WrittenAndReadBackHoldEveryKey) {
  TTempDir dir("sync_track_files");
  TSyncTrack written("w");
  written.Replace({{0, 1.5f, ipStep}, {3, -2.25f, ipLinear}, {17, 1e-7f, ipSmooth}, {SyncMaxRow, 3e8f, ipRamp}});
  std::string error;
  const std::string path = dir.File("demo_w.track");
  ASSERT_TRUE(WriteTrackFile(path, written, error)) << error;
  EXPECT_EQ(ReadBytes(path).size(), 4 + 4 * 9u);
  TSyncTrack read("w");
  ASSERT_TRUE(ReadTrackFile(path, read, error)) << error;
  EXPECT_EQ(read.Keys(), written.Keys());
  EXPECT_TRUE(read.HasValue());
  // A track without keys is a file of a zero count.
  ASSERT_TRUE(WriteTrackFile(path, TSyncTrack("e"), error)) << error;
  EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(TrackFiles, AFileMadeByHandFromTheFormatReadsAsItsKeys) {
  if constexpr (std::endian::native != std::endian::little) GTEST_SKIP() << "the bytes below are little-endian";
  TTempDir dir("sync_track_hand");
  // 2 keys: row 0, 1.5 (0x3FC00000), linear; row 32, -2.0 (0xC0000000), ramp.
  WriteBytes(dir.File("t.track"), {2, 0, 0, 0,                                //
                                   0, 0, 0, 0, 0x00, 0x00, 0xC0, 0x3F, 1,     //
                                   32, 0, 0, 0, 0x00, 0x00, 0x00, 0xC0, 3});
  TSyncTrack track("t");
  std::string error;
  ASSERT_TRUE(ReadTrackFile(dir.File("t.track"), track, error)) << error;
  EXPECT_EQ(track.Keys(), (std::vector<TSyncKey>{{0, 1.5f, ipLinear}, {32, -2.0f, ipRamp}}));
  EXPECT_DOUBLE_EQ(track.ValueAt(8), 1.5 - 3.5 * 0.25);
}

TEST(TrackFiles, DamagedFilesAreRefusedWithTheFaultAndTheTrackStaysAsItWas) {
  if constexpr (std::endian::native != std::endian::little) GTEST_SKIP() << "the bytes below are little-endian";
  const uint8_t nan[4] = {0x00, 0x00, 0xC0, 0x7F};
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    const char* Message;
  } cases[] = {
      {"too short", {1, 0}, "2 bytes are too few for a track"},
      {"negative count", {0xFF, 0xFF, 0xFF, 0xFF}, "the file says -1 keys but it holds 4 bytes"},
      {"cut off", {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "the file says 2 keys, which take 22 bytes, but it holds 13"},
      {"rows out of order", {2, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0},
       "key 1 (byte 13): its row 5 does not follow the row 5"},
      {"NaN", {1, 0, 0, 0, 0, 0, 0, 0, nan[0], nan[1], nan[2], nan[3], 0}, "key 0 (byte 4): its value is not a finite"},
      {"interpolation", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7}, "its interpolation 7 is none of"},
      {"huge row", {1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, "its row 16777216 is not from 0 to 16777215"},
      {"too many keys", {1, 0, 0x10, 0}, "the file says 1048577 keys, more than the 1048576 keys a track may hold"},
  };
  TTempDir dir("sync_track_broken");
  for (const TCase& c : cases) {
    WriteBytes(dir.File("b.track"), c.Bytes);
    TSyncTrack track("b");
    track.SetKey({1, 9.0f, ipStep});
    std::string error;
    EXPECT_FALSE(ReadTrackFile(dir.File("b.track"), track, error)) << c.Name;
    EXPECT_NE(error.find(dir.File("b.track") + ": "), std::string::npos) << c.Name << ": " << error;
    EXPECT_NE(error.find(c.Message), std::string::npos) << c.Name << ": " << error;
    EXPECT_EQ(track.Keys(), (std::vector<TSyncKey>{{1, 9.0f, ipStep}})) << c.Name;
  }
}

// A name that is no regular file, or a file beyond the limit, is refused at once with
// what it is, by both readers; nothing waits on a FIFO or reads a device without end.
TEST(SyncFiles, NamesThatAreNoFileOrTooLargeAreRefusedAtOnceByName) {
  TTempDir dir("sync_not_files");
  std::filesystem::create_directory(dir.File("folder"));
  std::filesystem::create_symlink("/dev/zero", dir.File("zero"));
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  std::ofstream(dir.File("big.track")).close();
  std::filesystem::resize_file(dir.File("big.track"), SyncTrackFileLimit + 1);  // sparse: no disk used
  std::ofstream(dir.File("big.rocket")).close();
  std::filesystem::resize_file(dir.File("big.rocket"), SyncProjectFileLimit + 1);
  const struct {
    const char* Name;
    const char* Message;  // after "PATH: "
  } cases[] = {
      {"folder", "is a folder, not a regular file"},
      {"zero", "is a character device, not a regular file"},
      {"fifo", "is a FIFO, not a regular file"},
      {"missing", "No such file or directory"},
      {"big.track", "is 16.0 MiB, more than the 16 MiB a .track file may have"},
      {"big.rocket", "is 128.0 MiB, more than the 128 MiB a sync project file may have"},
  };
  const auto started = std::chrono::steady_clock::now();
  for (const auto& c : cases) {
    const std::string path = dir.File(c.Name);
    std::string error;
    if (std::string(c.Name) != "big.rocket") {
      TSyncTrack track("t");
      EXPECT_FALSE(ReadTrackFile(path, track, error)) << c.Name;
      EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
      EXPECT_NE(error.find(c.Message), std::string::npos) << error;
      EXPECT_FALSE(track.HasValue()) << c.Name;
    }
    if (std::string(c.Name) != "big.track") {
      TSyncProject project;
      EXPECT_FALSE(ReadSyncProject(path, project, error)) << c.Name;
      EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
      EXPECT_NE(error.find(c.Message), std::string::npos) << error;
    }
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << "nothing waits";
}

// ---- the editor's project --------------------------------------------------------------------

TEST(SyncProject, TheEditorsXmlGivesEachTracksKeys) {
  const std::string xml = R"(<?xml version="1.0" encoding="utf-8"?>
<sync rows="10000">
<tracks>
<track name="warp:zoom" folded="0" muteKeyCount="0" color="ff8080ff">
<key row="32" value="2.500000" interpolation="0"/>
<key row="0" value="1.000000" interpolation="2"/>
</track>
<track name="empty"/>
<track name="tiny"><key row="3" value="1e-999" interpolation="0"/></track>
</tracks>
<bookmarks/>
</sync>
)";
  TSyncProject project;
  std::string error;
  ASSERT_TRUE(ParseSyncProject(xml, "demo.rocket", project, error)) << error;
  ASSERT_EQ(project.size(), 3u);
  EXPECT_EQ(project.at("warp:zoom"), (std::vector<TSyncKey>{{0, 1.0f, ipSmooth}, {32, 2.5f, ipStep}}));
  EXPECT_TRUE(project.at("empty").empty());
  EXPECT_EQ(project.at("tiny"), (std::vector<TSyncKey>{{3, 0.0f, ipStep}})) << "too small for a double: 0";
}

TEST(SyncProject, MistakesNameTheFileAndTheLine) {
  const struct {
    const char* Xml;
    const char* Message;
  } cases[] = {
      {"<sync><track name=\"a\">\n<key row=\"1\" value=\"2\"/></track></sync>",
       "demo.rocket:2: a <key> needs row, value and interpolation"},
      {"<sync>\n<track name=\"a\"><key row=\"x\" value=\"2\" interpolation=\"0\"/></track></sync>",
       "demo.rocket:2: a <key>'s row \"x\" is not a whole number"},
      {"<sync><track name=\"a\"><key row=\"1\" value=\"nan\" interpolation=\"0\"/></track></sync>",
       "demo.rocket:1: a <key>'s value \"nan\" is not a finite number"},
      {"<sync><track name=\"a\"><key row=\"1\" value=\"1\" interpolation=\"4\"/></track></sync>",
       "demo.rocket:1: a <key>'s interpolation \"4\" is none of"},
      {"<sync><track name=\"a\"/>\n<track name=\"a\"/></sync>", "demo.rocket:2: a second <track> named \"a\""},
      {"<sync><key row=\"1\" value=\"1\" interpolation=\"0\"/></sync>", "demo.rocket:1: a <key> outside a <track>"},
      {"<sync><track name=\"a\"><key row=\"1\" value=\"1\" interpolation=\"0\"/><key row=\"1\" value=\"2\" "
       "interpolation=\"0\"/></track></sync>",
       "demo.rocket:1: the <track> \"a\" has two keys at row 1"},
      {"<sync>\n<track name=\"a\">", "demo.rocket:2: not an XML document"},
      {"<sync><track name=\"a\">\n<key row=\"99999999999999999999\" value=\"1\" interpolation=\"0\"/></track></sync>",
       "demo.rocket:2: a <key>'s row 99999999999999999999 is not from 0 to 16777215"},
      {"<sync><track name=\"a\">\n<key row=\"-1\" value=\"1\" interpolation=\"0\"/></track></sync>",
       "demo.rocket:2: a <key>'s row -1 is not from 0 to 16777215"},
      {"<sync><track name=\"a\">\n\n<key row=\"1\" value=\"1e999\" interpolation=\"0\"/></track></sync>",
       "demo.rocket:3: a <key>'s value 1e999 is beyond what a 32-bit float holds"},
      {"<sync><track name=\"a\"><key row=\"1\" value=\"-1e39\" interpolation=\"0\"/></track></sync>",
       "demo.rocket:1: a <key>'s value -1e39 is beyond what a 32-bit float holds"},
      {"<sync><track name=\"a\"><key row=\"1\" value=\"inf\" interpolation=\"0\"/></track></sync>",
       "demo.rocket:1: a <key>'s value \"inf\" is not a finite number"},
  };
  for (const auto& c : cases) {
    TSyncProject project{{"kept", {}}};
    std::string error;
    EXPECT_FALSE(ParseSyncProject(c.Xml, "demo.rocket", project, error)) << c.Xml;
    EXPECT_EQ(error.substr(0, std::strlen(c.Message)), c.Message) << error;
    EXPECT_EQ(project.size(), 1u);
  }
}

// ---- the editor's messages --------------------------------------------------------------------

namespace {

void PutU32(std::vector<uint8_t>& bytes, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(uint8_t(v >> shift));
}

std::vector<uint8_t> Greeting() { return {'h', 'e', 'l', 'l', 'o', ',', ' ', 'd', 'e', 'm', 'o', '!'}; }

std::vector<uint8_t> SetKey(uint32_t track, uint32_t row, float value, uint8_t interpolation) {
  std::vector<uint8_t> bytes{0};
  PutU32(bytes, track);
  PutU32(bytes, row);
  PutU32(bytes, std::bit_cast<uint32_t>(value));
  bytes.push_back(interpolation);
  return bytes;
}

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

}  // namespace

TEST(SyncMessages, AStreamInAnyPiecesGivesTheEditorsMessages) {
  std::vector<uint8_t> deleteKey{1}, setRow{3}, pause{4, 1}, save{5};
  PutU32(deleteKey, 1);
  PutU32(deleteKey, 7);
  PutU32(setRow, 300);
  const std::vector<uint8_t> stream =
      Cat({Greeting(), pause, setRow, SetKey(1, 16, -0.5f, 3), deleteKey, save, std::vector<uint8_t>{4, 0}});
  for (size_t piece : {size_t(1), size_t(5), stream.size()}) {
    TSyncMessageReader reader;
    reader.SetTrackCount(2);
    std::vector<TSyncMessage> messages;
    for (size_t at = 0; at < stream.size(); at += piece) {
      reader.Feed(stream.data() + at, std::min(piece, stream.size() - at));
      TSyncMessage m;
      while (reader.Next(m) == TSyncMessageReader::Message) messages.push_back(m);
    }
    ASSERT_FALSE(reader.Failed()) << reader.Error();
    ASSERT_EQ(messages.size(), 6u) << "pieces of " << piece;
    EXPECT_EQ(messages[0].Command, TSyncCommand::Pause);
    EXPECT_TRUE(messages[0].Pause);
    EXPECT_EQ(messages[1].Command, TSyncCommand::SetRow);
    EXPECT_EQ(messages[1].Row, 300u);
    EXPECT_EQ(messages[2].Command, TSyncCommand::SetKey);
    EXPECT_EQ(messages[2].Track, 1u);
    EXPECT_EQ(messages[2].Row, 16u);
    EXPECT_EQ(messages[2].Value, -0.5f);
    EXPECT_EQ(messages[2].Interpolation, ipRamp);
    EXPECT_EQ(messages[3].Command, TSyncCommand::DeleteKey);
    EXPECT_EQ(messages[3].Row, 7u);
    EXPECT_EQ(messages[4].Command, TSyncCommand::SaveTracks);
    EXPECT_FALSE(messages[5].Pause);
  }
  EXPECT_EQ(SyncGetTrackMessage("ab:c"), (std::vector<uint8_t>{2, 0, 0, 0, 4, 'a', 'b', ':', 'c'}));
  EXPECT_EQ(SyncSetRowMessage(0x01020304), (std::vector<uint8_t>{3, 1, 2, 3, 4}));
}

TEST(SyncMessages, GarbageEndsTheStreamWithWhatItWas) {
  std::vector<uint8_t> hugeRow{3};
  PutU32(hugeRow, 0xFFFFFFFF);
  std::vector<uint8_t> deleteUnasked{1};
  PutU32(deleteUnasked, 2);
  PutU32(deleteUnasked, 0);
  const struct {
    const char* Name;
    std::vector<uint8_t> Bytes;
    const char* Message;
  } cases[] = {
      {"wrong greeting", {'h', 'e', 'l', 'l', 'o', ',', ' ', 'w'}, "it is not a sync editor: it greeted with \"hello, w\""},
      {"unknown command", Cat({Greeting(), {9}}), "it sent the unknown command 9 (byte 12)"},
      {"GET_TRACK", Cat({Greeting(), {2, 0, 0, 0, 0}}), "it sent GET_TRACK, which only a demo sends"},
      {"track never asked for", Cat({Greeting(), SetKey(2, 0, 1.0f, 0)}),
       "SET_KEY for track 2, but only tracks 0 to 1 were asked for (byte 12)"},
      {"delete on a track never asked for", Cat({Greeting(), deleteUnasked}), "DELETE_KEY for track 2"},
      {"NaN", Cat({Greeting(), SetKey(0, 0, std::numeric_limits<float>::quiet_NaN(), 0)}),
       "SET_KEY with the value NaN for track 0"},
      {"infinity", Cat({Greeting(), SetKey(0, 0, std::numeric_limits<float>::infinity(), 0)}),
       "SET_KEY with the value infinity"},
      {"huge row", Cat({Greeting(), hugeRow}), "SET_ROW at row 4294967295, beyond the last row 16777215"},
      {"huge key row", Cat({Greeting(), SetKey(0, SyncMaxRow + 1, 1.0f, 0)}), "SET_KEY at row 16777216"},
      {"interpolation", Cat({Greeting(), SetKey(0, 0, 1.0f, 9)}), "SET_KEY with the interpolation 9"},
  };
  for (const auto& c : cases) {
    TSyncMessageReader reader;
    reader.SetTrackCount(2);
    reader.Feed(c.Bytes.data(), c.Bytes.size());
    TSyncMessage m;
    EXPECT_EQ(reader.Next(m), TSyncMessageReader::Malformed) << c.Name;
    EXPECT_EQ(reader.Error().substr(0, std::strlen(c.Message)), c.Message) << c.Name << ": " << reader.Error();
    // It stays failed, whatever follows.
    const std::vector<uint8_t> more = Cat({Greeting(), {5}});
    reader.Feed(more.data(), more.size());
    EXPECT_EQ(reader.Next(m), TSyncMessageReader::Malformed) << c.Name;
  }
}

// ---- demo files -------------------------------------------------------------------------------

namespace {

TPartRegistry DemoKinds() {
  TPartRegistry registry;
  RegisterScheduleClasses(registry);
  return registry;
}

const TDemoFileOptions kNoFiles{.AssetFolder = "", .CheckAssets = false};

const char* const kBoundDemo = R"([demo]
end = 10.0
bpm = 120
rows_per_beat = 8
background = { tracks = ["sky:r", "sky:g", "sky:b"] }

[sync]
tracks = "sync/mine"

[[part]]
id = "veil"
kind = "fade"
start = 0.0
end = 10.0
opacity = { track = "veil:opacity" }
color = { tracks = ["veil:r", "veil:g", "sky:b"] }

[[part]]
id = "bb"
kind = "TBB"
start = 0.0
end = 10.0
length = { track = "bb:length" }
)";

}  // namespace

TEST(SyncDemoFile, TracksAreBoundInFileOrderAndWrittenBackAsTheyWereGiven) {
  const TPartRegistry registry = DemoKinds();
  TDemoDescription demo;
  std::string error;
  ASSERT_TRUE(ReadDemoText(kBoundDemo, "demo.toml", registry, kNoFiles, demo, error)) << error;
  EXPECT_EQ(demo.Sync.Tracks, "sync/mine");
  EXPECT_EQ(BoundTrackNames(demo), (std::vector<std::string>{"sky:r", "sky:g", "sky:b", "veil:opacity", "veil:r",
                                                             "veil:g", "bb:length"}));
  TDemoDescription again;
  ASSERT_TRUE(ReadDemoText(WriteDemoText(demo, registry), "again.toml", registry, kNoFiles, again, error))
      << error;
  // Written with every parameter in its kind's order, each binding as it was.
  for (const char* name : {"color", "opacity"})
    EXPECT_EQ(std::get<TTrackBinding>(*again.Find("veil")->Setting(name)).Names,
              std::get<TTrackBinding>(*demo.Find("veil")->Setting(name)).Names);
  EXPECT_EQ(again.BackgroundTracks.Names, demo.BackgroundTracks.Names);
  EXPECT_EQ(again.Sync.Tracks, "sync/mine");
}

TEST(SyncDemoFile, BoundParametersReadTheirTracksInTheirOwnUnitsAndKeepTheirValuesWithoutOne) {
  const TPartRegistry registry = DemoKinds();
  TDemoDescription demo;
  std::string error;
  ASSERT_TRUE(ReadDemoText(kBoundDemo, "demo.toml", registry, kNoFiles, demo, error)) << error;
  TSyncTracks tracks;
  tracks.Require("veil:r")->Replace({{0, 0.0f, ipLinear}, {16, 1.0f, ipStep}});  // 16 rows: 1 s
  tracks.Require("bb:length")->Replace({{0, 2.5f, ipStep}});                     // seconds
  tracks.Require("sky:b")->Replace({{0, 0.25f, ipStep}});
  TDemoSetup setup;  // fade and TBB make nothing in Init
  const TDemoParts parts = CreateDemoParts(registry, demo, setup, &tracks);
  const auto& veil = static_cast<const TFadePart&>(*parts.Parts[size_t(parts.IndexOf("veil"))]);
  const auto color = veil.Color.At(ParamTime(veil, 50.0));
  EXPECT_DOUBLE_EQ(color[0], 0.5);  // half a second: row 8
  EXPECT_EQ(color[2], 0.25);
  EXPECT_EQ(veil.Opacity.At(ParamTime(veil, 50.0)), 1.0) << "veil:opacity has no value yet: it keeps its own";
  const auto& bb = static_cast<const TBB&>(*parts.Parts[size_t(parts.IndexOf("bb"))]);
  EXPECT_DOUBLE_EQ(bb.Length.At(ParamTime(bb, 0.0)), 250.0) << "seconds in the track, centiseconds in the part";
  EXPECT_EQ(parts.Background.At(100.0), (std::array<float, 4>{0.0f, 0.0f, 0.25f, 0.0f}));
  tracks.Find("veil:opacity")->SetKey({0, 0.75f, ipStep});
  EXPECT_EQ(veil.Opacity.At(ParamTime(veil, 50.0)), 0.75) << "a key typed later shows at once";
}

TEST(SyncDemoFile, MistakesInBindingsAreRefusedWithTheirPlace) {
  const std::string part = "[[part]]\nid = \"f\"\nkind = \"fade\"\nstart = 0.0\nend = 2.0\n";
  const struct {
    std::string Name, Text, Message;
  } cases[] = {
      {"one track for a colour", part + "color = { track = \"c\" }\n",
       "demo.toml:6:19: \"color\" has 3 components: give a track for each, { tracks = [\"color:r\", \"color:g\", "
       "\"color:b\"] }"},
      {"too few tracks", part + "color = { tracks = [\"r\", \"g\"] }\n", "demo.toml:6:20: \"color\" takes 3 tracks"},
      {"a track and keys", part + "opacity = { track = \"o\", keys = [[0.0, 1.0]] }\n",
       "demo.toml:6:11: \"opacity\" takes one of keys (in seconds), rows, song_rows, song, track or tracks"},
      {"a nameless track", part + "opacity = { track = \"\" }\n", "demo.toml:6:21: a track needs a name"},
      {"a misspelt way", part + "opacity = { trak = \"o\" }\n",
       "demo.toml:6:13: unknown way to give \"opacity\" (keys, rows, song_rows, song, track, tracks, audio or channel): \"trak\"; did you mean "
       "\"track\"?"},
      {"a fixed number", "[[part]]\nid = \"c\"\nkind = \"TCredits\"\nstart = 0\nend = 1\nspeed = { track = \"s\" }\n",
       "demo.toml:6:9: \"speed\" is fixed for the whole part: a number, without keys or a track"},
      {"an unknown key of [sync]", "[sync]\ntrack = \"x\"\n",
       "demo.toml:2:1: unknown key of [sync] \"track\"; did you mean \"tracks\"?"},
  };
  const TPartRegistry registry = DemoKinds();
  for (const auto& c : cases) {
    TDemoDescription demo;
    std::string error;
    EXPECT_FALSE(ReadDemoText(c.Text, "demo.toml", registry, kNoFiles, demo, error)) << c.Name;
    EXPECT_EQ(error.substr(0, c.Message.size()), c.Message) << c.Name << "\n  got: " << error;
  }
}
