// What a capture on several machines asks of the program on each host: a range of the
// run's frames, exactly as the whole run draws them; a video of it without sound; the
// host's description; and the range checked against the run.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/runner.h"
#include "platform/window_system.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"

namespace fs = std::filesystem;

namespace {

TRun RunProgram(const std::vector<std::string>& args) {
  std::string command = Quote(DUSKWAVE_EXE);
  for (const std::string& a : args) command += " " + Quote(a);
  return Shell(command);
}

bool HaveHeadlessGl() {
  std::string error;
  return WsWindow::Create({.Backend = WsBackend::Headless, .Width = 16, .Height = 16}, error) != nullptr;
}

#define REQUIRE_HEADLESS_AND_DATA()                                               \
  if (!HaveHeadlessGl()) GTEST_SKIP() << "no headless OpenGL here";               \
  if (TestDataDir().empty()) GTEST_SKIP() << "DUSKWAVE_DATA names no data folder"

// File `number` of a --frames folder ("frame_000001.png" is the run's frame 0).
fs::path FrameFile(const fs::path& dir, int64_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(number));
  return dir / name;
}

void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

std::vector<std::string> CommonOptions() {
  return {"--headless", "--size", "48x36", "--fps", "25", "--data", TestDataDir(), "--to", "80.2"};
}

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

}  // namespace

// The credits moving twice per frame inside the first warp (56 s), the trumpet flown away
// with the first warp's last trails (72 s), the second warp's first frame (72.72 s: the
// first warp, closed, is replayed without painting from here on) and the second warp with
// the kub (80 s): each range draws byte for byte the frames of the whole run, first frame
// included, and numbers them as the whole run does.
TEST(FrameRange, ARangeDrawsExactlyTheWholeRunsFramesNumberedAsItNumbersThem) {
  REQUIRE_HEADLESS_AND_DATA();
  TTempDir whole("dw_range_whole"), ranges("dw_ranges");
  const TRun run = RunProgram(With(CommonOptions(), {"--frames", whole.Path().string()}));
  ASSERT_EQ(run.Code, 0) << run.Output;
  for (int64_t first : {1400, 1800, 1818, 2000}) {
    const fs::path dir = ranges.Path() / std::to_string(first);
    const TRun range = RunProgram(With(CommonOptions(), {"--first-frame", std::to_string(first), "--frame-count", "3",
                                                         "--frames", dir.string()}));
    ASSERT_EQ(range.Code, 0) << range.Output;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3) << "frames from " << first;
    for (int64_t number = first + 1; number <= first + 3; ++number) {
      const std::vector<uint8_t> drawn = ReadFileBytes(FrameFile(dir, number));
      ASSERT_FALSE(drawn.empty()) << FrameFile(dir, number);
      EXPECT_TRUE(drawn == ReadFileBytes(FrameFile(whole.Path(), number)))
          << "frame " << number - 1 << " differs from the whole run's";
    }
  }
}

// A warp closed before the range still paints in its replay when a part of the range
// shows its picture: the kub's faces show the trails the warp left at its end.
TEST(FrameRange, AClosedWarpWhosePictureIsShownLaterIsReplayedWithItsPicture) {
  REQUIRE_HEADLESS_AND_DATA();
  TTempDir dir("dw_range_shown");
  const fs::path demo = dir.Path() / "demo.toml";
  WriteText(demo,
            "[demo]\nsoundtrack = \"\"\nend = 3.0\n"
            "[[part]]\nid = \"trails\"\nkind = \"T8x8Clear\"\nstart = 0\nend = 1.5\nlayer = 0\n"
            "[[part]]\nid = \"cube\"\nkind = \"TKub\"\nstart = 1.5\nend = 3.0\norigin = 1.5\nlayer = 1\n"
            "faces_from = \"trails\"\n");
  const std::vector<std::string> options = {"--headless", "--size", "64x48", "--fps",  "25",
                                            "--data",     TestDataDir(), "--demo", demo.string()};
  const fs::path whole = dir.Path() / "whole", range = dir.Path() / "range";
  const TRun run = RunProgram(With(options, {"--frames", whole.string()}));
  ASSERT_EQ(run.Code, 0) << run.Output;
  const TRun part = RunProgram(With(options, {"--first-frame", "50", "--frame-count", "2", "--frames", range.string()}));
  ASSERT_EQ(part.Code, 0) << part.Output;
  for (int64_t number : {51, 52}) {
    const std::vector<uint8_t> drawn = ReadFileBytes(FrameFile(range, number));
    ASSERT_FALSE(drawn.empty()) << FrameFile(range, number);
    EXPECT_TRUE(drawn == ReadFileBytes(FrameFile(whole, number))) << "frame " << number - 1 << " differs";
  }
}

TEST(FrameRange, ARangeVideoHasNoSoundAndStartsWithAKeyFrame) {
  REQUIRE_HEADLESS_AND_DATA();
  if (Shell("ffprobe -version").Code != 0) GTEST_SKIP() << "ffprobe is not installed";
  TTempDir dir("dw_range_video");
  const std::string video = dir.File("range.mp4");
  const TRun run = RunProgram(With(CommonOptions(), {"--first-frame", "100", "--frame-count", "7", "--video-only",
                                                     "--capture", video}));
  ASSERT_EQ(run.Code, 0) << run.Output;
  const TRun streams = Shell("ffprobe -v error -show_entries stream=codec_type,codec_name,pix_fmt -of csv=p=0 " +
                             Quote(video));
  EXPECT_EQ(streams.Output, "h264,video,yuv420p\n");
  // Packets in decoding order: the first is the key frame at time 0, seven in all.
  const TRun packets = Shell("ffprobe -v error -select_streams v:0 -show_entries packet=pts,flags -of csv=p=0 " +
                             Quote(video));
  EXPECT_EQ(packets.Output.rfind("0,K", 0), 0u) << packets.Output;
  EXPECT_EQ(std::count(packets.Output.begin(), packets.Output.end(), '\n'), 7) << packets.Output;
}

TEST(FrameRange, FramesPastTheRunsEndAreABadCommandLine) {
  struct TCase {
    std::vector<std::string> range;
    std::string message;
  };
  // 0 to 8 s at 25 frames per second: frames 0 to 201.
  const TCase cases[] = {
      {{"--first-frame", "202"}, "the run has 202 frames (0 to 201); --first-frame 202 asks for frames up to 202"},
      {{"--first-frame", "150", "--frame-count", "60"},
       "the run has 202 frames (0 to 201); --first-frame 150 with --frame-count 60 asks for frames up to 209"},
      {{"--frame-count", "203"}, "--first-frame 0 with --frame-count 203 asks for frames up to 202"},
  };
  for (const TCase& c : cases) {
    std::ostringstream out, err;
    const std::vector<std::string> args = With({"--headless", "--fps", "25", "--to", "8"}, c.range);
    EXPECT_EQ(RunDuskwave(args, out, err), 2) << c.message;
    EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
  }
}

// What the farm compares between hosts (the build and the renderer) and what it splits.
TEST(RunInfo, NamesTheBuildTheRendererAndTheRunsFrames) {
  if (!HaveHeadlessGl()) GTEST_SKIP() << "no headless OpenGL here";
  const TRun version = RunProgram({"--version"});
  const TRun info = RunProgram({"--run-info", "--fps", "30000/1001", "--start", "10", "--to", "20"});
  ASSERT_EQ(info.Code, 0) << info.Output;
  std::istringstream lines(info.Output);
  std::string line;
  std::vector<std::string> got;
  while (std::getline(lines, line)) got.push_back(line);
  ASSERT_EQ(got.size(), 6u) << info.Output;
  EXPECT_EQ(got[0] + "\n", version.Output);
  EXPECT_NE(got[0].find(" ("), std::string::npos) << "the version names the source revision: " << got[0];
  EXPECT_EQ(got[1].rfind("renderer: ", 0), 0u) << got[1];
  EXPECT_GT(got[1].size(), std::string("renderer: ").size());
  EXPECT_EQ(got[2].rfind("gl version: ", 0), 0u) << got[2];
  EXPECT_EQ(got[3], "frames: 301") << "10 s to the first frame past 20 s at 30000/1001";
  EXPECT_EQ(got[4], "rate: 30000/1001");
  EXPECT_EQ(got[5], "paints: 0 301") << "the first warp paints in every frame of the run";
}

// The stretches a range's replay may paint, in frames of the run: the first warp up to
// its end at 72.68 s, where the second begins (72.68 s itself is the second's: the first
// is active while t < 72.68, the second while t > 72.68 after the rounding of 70 + 67/25),
// which the kub shows and so is linked.
TEST(RunInfo, NamesTheFramesAReplayPaintsAcrossTheWarpsBoundary) {
  if (!HaveHeadlessGl()) GTEST_SKIP() << "no headless OpenGL here";
  const TRun info = RunProgram({"--run-info", "--fps", "25", "--start", "70", "--to", "75"});
  ASSERT_EQ(info.Code, 0) << info.Output;
  EXPECT_NE(info.Output.find("frames: 127\nrate: 25/1\npaints: 0 67\npaints: 67 127 linked\n"), std::string::npos)
      << info.Output;
}

TEST(JoinVideo, AListThatCannotBeReadIsNamedAndNothingIsWritten) {
  TTempDir dir("dw_join");
  std::ostringstream out, err;
  const std::string list = dir.File("missing.txt"), video = dir.File("out.mp4");
  EXPECT_EQ(RunDuskwave({"--capture", video, "--join-video", list}, out, err), 1);
  EXPECT_NE(err.str().find("cannot read the list of videos \"" + list + "\""), std::string::npos) << err.str();
  EXPECT_FALSE(fs::exists(video));
}

// The farm encodes the run's sound while the ranges render (--sound-only) and the join
// copies it in (--join-sound): the video holds, packet for packet, the sound and the
// pictures of a join that encodes the sound itself.
TEST(JoinVideo, ASoundEncodedBeforehandIsCopiedInPacketForPacket) {
  REQUIRE_HEADLESS_AND_DATA();
  if (Shell("ffmpeg -version").Code != 0) GTEST_SKIP() << "ffmpeg is not installed";
  TTempDir dir("dw_join_sound");
  const std::vector<std::string> run = {"--headless", "--size", "48x36", "--fps", "25", "--data", TestDataDir(),
                                        "--to", "3"};
  const std::string range = dir.File("range.mp4"), list = dir.File("list.txt"), sound = dir.File("sound.mp4");
  ASSERT_EQ(RunProgram(With(run, {"--video-only", "--capture", range})).Code, 0);
  std::ofstream(list) << "file '" << range << "'\nduration 3.04\n";
  const TRun encoded = RunProgram(With(run, {"--capture", dir.File("encoded.mp4"), "--join-video", list}));
  ASSERT_EQ(encoded.Code, 0) << encoded.Output;
  const TRun made = RunProgram(With(run, {"--sound-only", "--capture", sound}));
  ASSERT_EQ(made.Code, 0) << made.Output;
  const TRun copied =
      RunProgram(With(run, {"--capture", dir.File("copied.mp4"), "--join-video", list, "--join-sound", sound}));
  ASSERT_EQ(copied.Code, 0) << copied.Output;
  for (const char* stream : {"0:a", "0:v"}) {
    const auto packets = [&](const std::string& video) {
      return Shell("ffmpeg -v error -i " + Quote(video) + " -map " + stream + " -c copy -f framemd5 -").Output;
    };
    const std::string expected = packets(dir.File("encoded.mp4"));
    EXPECT_GT(std::count(expected.begin(), expected.end(), '\n'), 10) << stream;
    EXPECT_EQ(packets(dir.File("copied.mp4")), expected) << "stream " << stream;
  }
}

TEST(JoinVideo, ASoundOnlyCaptureRendersNothingElse) {
  struct TCase {
    std::vector<std::string> args;
    std::string message;
  };
  const TCase cases[] = {
      {{"--sound-only"}, "--sound-only writes the run's sound into --capture FILE; give it"},
      {{"--sound-only", "--capture", "s.mp4", "--first-frame", "3"}, "--sound-only renders nothing; drop --first-frame"},
      {{"--join-sound", "s.mp4", "--capture", "v.mp4"}, "--join-sound goes with --join-video LIST"},
  };
  for (const TCase& c : cases) {
    std::ostringstream out, err;
    EXPECT_EQ(RunDuskwave(c.args, out, err), 2) << c.message;
    EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
  }
}
