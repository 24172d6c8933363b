// Demo files through the program: the example of the README played as written, its
// mistakes ending the run before the first frame, and the list of kinds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/runner.h"
#include "formats/y3d_writer.h"
#include "platform/audio_encode.h"
#include "platform/image_decode.h"
#include "platform/image_encode.h"
#include "tests/support/temp_dir.h"
#include "scene/primitive.h"
#include "tests/support/test_data.h"

namespace fs = std::filesystem;

namespace {

struct TResult {
  int Code = -1;
  std::string Out, Err;
};

TResult RunProgram(std::vector<std::string> args) {
  std::ostringstream out, err;
  TResult r;
  r.Code = RunDuskwave(args, out, err);
  r.Out = out.str();
  r.Err = err.str();
  return r;
}

void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

// The example of the README, with its assets made here: a model (our trumpet as
// ship.y3d), a picture and an Ogg Vorbis soundtrack; the title needs nothing beside it.
constexpr const char* kExample = R"(
[demo]
soundtrack = "tune.ogg"          # MP3, Ogg Vorbis, FLAC or WAV; none: a silent clock
end = 20.0                       # seconds
background = [0.0, 0.0, 0.1]     # clear colour; like any number or vector it may have keys
bpm = 120
rows_per_beat = 8

[[part]]
id = "sky"
kind = "image"
start = 0.0
end = 20.0
file = "sky.png"
opacity = { keys = [[0.0, 0.0, "smooth"], [2.0, 1.0]] }

[[part]]
id = "ship"
kind = "model"
start = 1.0
end = 12.0
file = "ship.y3d"                # from dwtool import; object defaults to the file's only or first object
position = { keys = [[0.0, [-20.0, 0.0, 0.0], "linear"], [10.0, [20.0, 0.0, 0.0]]] }
rotation = [0.0, 30.0, 0.0]      # degrees
scale = 1.0

[[part]]
id = "title"
kind = "text"
start = 3.0
end = 9.0
text = "hello, world"
style = "chrome"                 # or "plastic": the demo's two title styles
position = [0.5, 0.2]            # of the picture, 0..1 from the top left
)";

class DemoFileRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (TestDataDir().empty()) GTEST_SKIP() << "DUSKWAVE_DATA names no data folder";
    fs::copy_file(fs::path(TestDataDir()) / "trumpet.y3d", dir_.Path() / "ship.y3d");
    // A dark blue sky, lighter towards the horizon.
    std::vector<uint8_t> sky(64 * 32 * 3);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 64; ++x) {
        uint8_t* p = &sky[size_t(y * 64 + x) * 3];
        p[0] = uint8_t(20 + y * 2), p[1] = uint8_t(30 + y * 3), p[2] = uint8_t(90 + y * 4);
      }
    std::string error;
    ASSERT_TRUE(ImageWritePng((dir_.Path() / "sky.png").string(), 64, 32, 3, sky.data(), error)) << error;
    MakeOgg();
  }

  // Two seconds of a quiet tone as Ogg Vorbis, through ffmpeg.
  void MakeOgg() {
    std::vector<int16_t> tone(44100 * 2 * 2);
    for (size_t i = 0; i < tone.size() / 2; ++i)
      tone[2 * i] = tone[2 * i + 1] = int16_t(3000 * std::sin(double(i) * 0.05));
    std::string error;
    const fs::path wav = dir_.Path() / "tune.wav";
    ASSERT_TRUE(AudioWriteWavFile(wav.string(), tone.data(), tone.size() / 2, 44100, 2, error)) << error;
    const std::string command = "ffmpeg -loglevel error -y -i '" + wav.string() + "' -c:a libvorbis '" +
                                (dir_.Path() / "tune.ogg").string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "ffmpeg cannot make an Ogg Vorbis file here";
  }

  std::string Demo(const std::string& text, const std::string& name = "demo.toml") {
    const fs::path path = dir_.Path() / name;
    WriteText(path, text);
    return path.string();
  }

  // The one frame at `seconds` of the demo file, as RGB rows top first.
  std::vector<uint8_t> Frame(const std::string& demo, double seconds) {
    const fs::path frames = dir_.Path() / "frames";
    fs::remove_all(frames);
    const std::string at = std::to_string(seconds);
    const TResult r = RunProgram({"--demo", demo, "--headless", "--size", "160x120", "--fps", "25", "--start", at, "--to",
                           at, "--frames", frames.string()});
    EXPECT_EQ(r.Code, 0) << r.Err;
    const std::vector<uint8_t> png = ReadFileBytes(frames / "frame_000001.png");
    ImageData image;
    std::string error;
    EXPECT_TRUE(ImageDecode(png.data(), png.size(), image, error)) << error;
    return image.Scanlines;  // B, G, R: compared, never shown
  }

  // The middle column of the pixels where two frames differ, -1 when none do.
  static double MiddleOfDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0;
    int count = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i += 3)
      if (std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 24) {
        sum += double((i / 3) % 160);
        ++count;
      }
    return count ? sum / count : -1;
  }

  TTempDir dir_{"dw_demo_file_run"};
};

TEST_F(DemoFileRun, TheExamplePlaysAsWrittenItsModelMovingWithinItsPartOnly) {
  const std::string example = Demo(kExample);
  // The same without the ship (the title stays).
  std::string withoutShip = kExample;
  const size_t ship = withoutShip.find("[[part]]\nid = \"ship\"");
  withoutShip.erase(ship, withoutShip.find("[[part]]\nid = \"title\"") - ship);
  const std::string sky = Demo(withoutShip, "sky.toml");

  const double early = MiddleOfDifference(Frame(example, 3.0), Frame(sky, 3.0));
  const double late = MiddleOfDifference(Frame(example, 9.0), Frame(sky, 9.0));
  ASSERT_GE(early, 0) << "the ship is in the picture at 3 s";
  ASSERT_GE(late, 0) << "and at 9 s";
  EXPECT_GT(late, early + 20) << "from left to right by its keys";
  EXPECT_EQ(MiddleOfDifference(Frame(example, 12.5), Frame(sky, 12.5)), -1) << "no ship after its end";
  EXPECT_EQ(MiddleOfDifference(Frame(example, 0.5), Frame(sky, 0.5)), -1) << "nor before its start";
}

// A bar of two joints, the second turning a quarter turn about the view's depth in
// the model's first second: the model part shows it straight, then bent, standing
// where its keys put it all along.
TEST_F(DemoFileRun, AModelPartShowsItsSkinnedMeshInThePoseOfItsTime) {
  TY3dMesh bar;
  bar.Head = {1, 0, 0, "Bar"};
  bar.Format = vfPosition3 | vfNormal;
  TY3dSkin skin;
  skin.Target = 1;
  skin.Joints = {2, 3};
  TMat4 unbind = TMatrix::Identity();
  unbind[12] = -4;
  skin.InverseBind = {TMatrix::Identity(), unbind};
  for (int i = 0; i <= 8; ++i)
    for (float z : {-1.0f, 1.0f}) {
      bar.Vertices.insert(bar.Vertices.end(), {float(i), -1, z, 0, -1, 0});
      TgrInfluence influence;
      influence.Joint[0] = i < 4 ? 0 : 1;
      influence.Weight[0] = 1;
      skin.Influences.push_back(influence);
    }
  for (uint32_t q = 0; q < 8; ++q) bar.Indexes.insert(bar.Indexes.end(), {2 * q, 2 * q + 2, 2 * q + 1, 2 * q + 1, 2 * q + 2, 2 * q + 3});
  TY3dAnimTransform turn;
  turn.Target = 3;
  turn.FrameStep = 100;
  turn.Keys = {{{4, 0, 0}, {0, 0, 0, 1}}, {{4, 0, 0}, {0, -0.7071068f, 0, 0.7071068f}}};  // about the scene's y
  TY3dMesh jointA, jointB;
  jointA.Head = {2, 1, 0, "A"};
  jointB.Head = {3, 2, 0, "B"};
  TY3dWriter file;
  file.Add(bar).Add(jointA).Add(jointB).Add(turn).Add(skin).Add(TY3dMaterial{});
  file.SaveToFile((dir_.Path() / "bar.y3d").string());
  const std::string demo = Demo(R"(
[demo]
end = 5.0

[[part]]
id = "bar"
kind = "model"
start = 0.0
end = 5.0
file = "bar.y3d"
position = [-4.0, 0.0, 0.0]
)");
  const std::vector<uint8_t> straight = Frame(demo, 0.0), halfway = Frame(demo, 0.5), bent = Frame(demo, 2.0);
  EXPECT_NE(straight, halfway);
  EXPECT_NE(halfway, bent);
  EXPECT_EQ(bent, Frame(demo, 3.0)) << "past its last key the pose holds";
}

TEST_F(DemoFileRun, AMistakeEndsTheRunBeforeTheFirstFrameWithOneLine) {
  std::string mistake = kExample;
  mistake.insert(mistake.find("scale = 1.0\n") + 12, "scael = 2.0\n");
  const std::string demo = Demo(mistake);
  const fs::path frames = dir_.Path() / "frames";
  const TResult r = RunProgram({"--demo", demo, "--headless", "--fps", "25", "--frames", frames.string()});
  EXPECT_EQ(r.Code, 1);
  EXPECT_EQ(r.Err, demo + ":26:1: kind model has no parameter \"scael\"; did you mean \"scale\"?\n");
  EXPECT_FALSE(fs::exists(frames)) << "nothing made for a run that cannot start";

  fs::remove(dir_.Path() / "ship.y3d");
  const TResult missing = RunProgram({"--demo", Demo(kExample), "--headless", "--fps", "25"});
  EXPECT_EQ(missing.Code, 1);
  EXPECT_EQ(missing.Err, demo + ":22:8: part \"ship\": file: no such file: " + (dir_.Path() / "ship.y3d").string() +
                             "\n");
}

TEST_F(DemoFileRun, StartAndLoopAreCheckedAgainstTheDemosOwnEnd) {
  const std::string demo = Demo(kExample);
  const TResult start = RunProgram({"--demo", demo, "--headless", "--start", "25"});
  EXPECT_EQ(start.Code, 2);
  EXPECT_EQ(start.Err, "duskwave: --start 25 is past the demo's end at 20 s\n");
  const TResult loop = RunProgram({"--demo", demo, "--headless", "--loop", "10:30"});
  EXPECT_EQ(loop.Code, 2);
  EXPECT_EQ(loop.Err, "duskwave: --loop 10:30 reaches past the demo's end at 20 s\n");
  // The demo's own timeline is longer than this one, and the other way round.
  const TResult r = RunProgram({"--demo", demo, "--headless", "--size", "64x48", "--fps", "5", "--start", "19", "--bench"});
  EXPECT_EQ(r.Code, 0) << r.Err;
}

TEST(DemoFileList, EveryKindWithItsParametersAsTextAndAsJson) {
  const TResult text = RunProgram({"--list-parts"});
  const TResult json = RunProgram({"--list-parts", "--json"});
  ASSERT_EQ(text.Code, 0);
  ASSERT_EQ(json.Code, 0);
  for (const char* kind : {"T8x8Clear", "TKub", "TTrumpets", "model", "image", "fade"}) {
    EXPECT_NE(text.Out.find(std::string("\n") + kind + ": "), std::string::npos) << kind;
    EXPECT_NE(json.Out.find(std::string("{\"kind\":\"") + kind + "\""), std::string::npos) << kind;
  }
  EXPECT_NE(text.Out.find("  decay (number, keys, track) = 0.99\n"), std::string::npos);
  EXPECT_NE(json.Out.find("{\"name\":\"decay\",\"type\":\"number\",\"unit\":\"\",\"default\":0.99,\"keys\":true,"),
            std::string::npos);
  // One JSON document, as a JSON reader sees it.
  TTempDir dir("dw_list_parts");
  WriteText(dir.Path() / "kinds.json", json.Out);
  const std::string check = "python3 -c 'import json,sys; json.load(open(sys.argv[1]))' '" +
                            (dir.Path() / "kinds.json").string() + "'";
  EXPECT_EQ(std::system(check.c_str()), 0) << json.Out.substr(0, 400);
  EXPECT_EQ(RunProgram({"--json"}).Code, 2);
}

}  // namespace
