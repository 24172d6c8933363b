// The runner from its entry: offline frame timing, start-up failures, and whole runs of
// the program (repeatable headless frames, a video with both streams, exit codes).
#include <gtest/gtest.h>

#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/frame_loop.h"
#include "app/runner.h"
#include "parts/part_state.h"
#include "parts/schedule.h"
#include "platform/image_decode.h"
#include "platform/window_system.h"
#include "scene/debug.h"
#include "tests/support/shell.h"

namespace fs = std::filesystem;

namespace {

// A temporary folder for one test, removed afterwards.
class TTempDir {
 public:
  // Must run inside a test body: current_test_info() is null between tests. The serial number
  // keeps apart several folders of one test, such as the `whole` and `start` pair further down.
  // Clearing the path first matters because a run that crashed never reached its destructor, and
  // old frames left there would satisfy checks such as fs::exists.
  TTempDir() {
    static int serial = 0;
    path_ = fs::temp_directory_path() /
            ("duskwave-runner-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             std::to_string(serial++) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  // The error_code overload does not throw when a file cannot be removed. An exception leaving a
  // destructor would end the whole test program.
  ~TTempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// A file that cannot be opened gives an empty string, not an error, so a caller that compares two
// files has to check that they are not empty.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// `env` goes to the shell unquoted, since it may hold several words for the env command: settings
// such as NAME=value, or "-u NAME" to remove a variable. The arguments are quoted one by one, so
// paths with spaces stay whole.
TRun RunProgram(const std::vector<std::string>& args, const std::string& env = "") {
  std::string command = env.empty() ? "" : "env " + env + " ";
  command += Quote(DUSKWAVE_EXE);
  for (const std::string& a : args) command += " " + Quote(a);
  return Shell(command);
}

// Without DUSKWAVE_DATA in the environment the tests expect the data in the current folder.
std::string DataDir() {
  const char* data = std::getenv("DUSKWAVE_DATA");
  return data ? data : ".";
}

// Opens a tiny headless window and looks only at whether that worked. The error text is dropped,
// because a machine without headless OpenGL is a reason to skip, not a failure.
bool HaveHeadlessGl() {
  std::string error;
  return WsWindow::Create({.Backend = WsBackend::Headless, .Width = 16, .Height = 16}, error) != nullptr;
}

// A macro and not a function, because GTEST_SKIP() returns from the function it stands in: inside
// a helper it would leave only the helper, and the test would carry on.
#define REQUIRE_HEADLESS() \
  if (!HaveHeadlessGl()) GTEST_SKIP() << "no headless OpenGL here"

// A part that remembers the demo time of every frame it draws.
struct TTimes {
  // In hundredths of a second, the unit of DemoTime(): 80.5 s is 8050.
  std::vector<double> Drawn;
};
class TTimeProbe : public TDemoPart {
 public:
  explicit TTimeProbe(TTimes& times) : Times(times) {}
  void Draw() override { Times.Drawn.push_back(Device->Timing->DemoTime()); }
  void Rewind() override { Times.Drawn.clear(); }  // the start-up rehearsal's frames are not the run's
  // Nor are the rehearsal's steps between frames: what Rewind forgets is kept and put back.
  std::shared_ptr<const TPartState> KeepState() override {
    return std::make_shared<TValueState<size_t>>(Times.Drawn.size());
  }
  void RestoreState(const TPartState& state) override {
    Times.Drawn.resize(dynamic_cast<const TValueState<size_t>&>(state).Value);
  }
  TTimes& Times;
};

// Frame `index` (from 0) of a --frames folder.
fs::path FramePath(const fs::path& dir, int index) {
  // Files are numbered from 1, so index 0 is frame_000001.png and index 99 is frame_000100.png.
  // The 32 bytes hold even a full-length int between the fixed parts of the name.
  char name[32];
  std::snprintf(name, sizeof name, "frame_%06d.png", index + 1);
  return dir / name;
}

// Filled by RecordLabel() while it is installed as the checkpoint sink. The list is global and
// outlives a test, so each test that uses it clears it before installing the sink. Labels are
// stored as copies, because a string_view does not keep its text alive.
std::vector<std::string> g_labels;
void RecordLabel(std::string_view label) { g_labels.emplace_back(label); }

}  // namespace

TEST(Runner, OfflineFrameKIsDrawnAtExactlyStartPlusKFrameSteps) {
  REQUIRE_HEADLESS();
  struct Case {
    const char* fps;
    TFrameRate rate;
    double start, to;
  };
  // Nearly the whole demo at the NTSC rate: no drift may build up between the first and
  // the last frame. The probe stands in the feedback warp's two slots, which cover the run.
  for (const Case& c : {Case{"10", 10, 80, 80.5}, Case{"30000/1001", TFrameRate(30000, 1001), 0.5, 115}}) {
    // Declared before the registry, whose factory captures it by reference, and read after the run
    // has ended.
    TTimes times;
    TPartRegistry registry;
    registry.Add(TPartClass{"T8x8Clear", [&times] { return std::make_unique<TTimeProbe>(times); }, {}, {}, {}});
    std::ostringstream out, err;
    // std::to_string writes six decimals, which is exact for the values used here (0.5 becomes
    // "0.500000"). The program therefore parses the same double that the expected times are
    // computed from.
    const int code = RunDuskwave({"--headless", "--size", "32x24", "--start", std::to_string(c.start), "--to",
                                  std::to_string(c.to), "--fps", c.fps},
                                 registry, out, err);
    ASSERT_EQ(code, 0) << err.str();
    // One entry per frame holds only if exactly one of the two probe slots draws at a time: an
    // overlap would give more entries, a gap fewer.
    ASSERT_EQ(static_cast<int64_t>(times.Drawn.size()), OfflineFrameCount(c.start, c.rate, c.to * 100)) << c.fps;
    // Compared with exact equality, so the runner has to compute each time from the frame number,
    // as done here. Adding up a rounded step would drift away. At 30000/1001 frames a second, k =
    // 30 lies 1.001 s after the start, so from 0.5 s it is drawn at about 150.1.
    for (size_t k = 0; k < times.Drawn.size(); ++k)
      ASSERT_EQ(times.Drawn[k], (c.start + c.rate.SecondsAt(static_cast<int64_t>(k))) * 100.0)
          << c.fps << " frame " << k + 1;
  }
}

TEST(Runner, AStartPastTheEndIsOneLineWithoutTheUsage) {
  std::ostringstream out, err;
  EXPECT_EQ(RunDuskwave({"--headless", "--start", "200"}, TPartRegistry{}, out, err), 2);
  EXPECT_EQ(err.str(), "duskwave: --start 200 is past the demo's end at 115 s\n");
  EXPECT_EQ(out.str(), "");
}

TEST(Runner, AnAssetErrorInAPartsInitEndsTheRunBeforeTheWindowIsShown) {
  REQUIRE_HEADLESS();
  struct TFailing : TDemoPart {
    // The base Init() runs first, so the part fails in the middle of a start that had begun
    // normally. The exception's text has to reach the error stream unchanged, behind "duskwave: "
    // and with a line end.
    void Init(const TDemoSetup& setup) override {
      TDemoPart::Init(setup);
      throw std::runtime_error("\"boj.y3d\": cannot open the file (No such file or directory)");
    }
  };
  TPartRegistry registry;
  registry.Add<TFailing>("TPresentsText");
  std::ostringstream out, err;
  g_labels.clear();
  // The sink is global state. The previous one goes back right after the run and before the
  // checks, so later tests do not record into this list.
  TCheckpointSink previous = SetCheckpointSink(RecordLabel);
  const int code = RunDuskwave({"--headless", "--size", "32x24"}, registry, out, err);
  SetCheckpointSink(previous);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(err.str(), "duskwave: \"boj.y3d\": cannot open the file (No such file or directory)\n");
  // The runner reports its progress through start-up as labels, and "AfterShow" among them would
  // mean the failed start had got as far as showing the window.
  for (const std::string& label : g_labels) EXPECT_NE(label, "AfterShow");
}

TEST(Runner, BenchPrintsOneJsonLineCountingEveryFrameAfterTheWarmup) {
  REQUIRE_HEADLESS();
  std::ostringstream out, err;
  // The registry is empty: the counts and the shape of the output are under test here, and they do
  // not depend on what is drawn.
  const int code =
      RunDuskwave({"--headless", "--bench", "--size", "32x24", "--start", "50", "--to", "50.5", "--fps", "50"},
                  TPartRegistry{}, out, err);
  ASSERT_EQ(code, 0) << err.str();
  const std::string json = out.str();
  // 27 frames from 50 s to the first past 50.5 s, the first ten of them warm-up.
  ASSERT_EQ(OfflineFrameCount(50, 50, 5050), 27);
  // rfind with position 0 can match only at the very start, so this is a prefix test. 27 frames
  // less 10 of warm-up leave 17 measured ones. The times vary from machine to machine, so for the
  // rest only the keys are looked for.
  EXPECT_EQ(json.rfind("{\"frames\":17,\"warmup\":10,\"mean_ms\":", 0), 0u) << json;
  for (const char* key : {"\"p50_ms\":", "\"p95_ms\":", "\"p99_ms\":", "\"max_ms\":", "\"fps\":"})
    EXPECT_NE(json.find(key), std::string::npos) << key;
  EXPECT_EQ(json.back(), '\n');
  // The first line end is also the last character, so there is exactly one line.
  EXPECT_EQ(json.find('\n'), json.size() - 1) << "one line";
  // Progress as with a video; not a terminal here, so whole lines and no rewrites.
  EXPECT_NE(err.str().find("frame 27/27"), std::string::npos) << err.str();
  EXPECT_EQ(err.str().find('\r'), std::string::npos) << err.str();
}

// A loop's passes count only the frames they draw: the end of the last pass draws none.
TEST(Runner, ALoopsProgressCountsTheFramesItWrites) {
  REQUIRE_HEADLESS();
  TTempDir frames;
  std::ostringstream out, err;
  ASSERT_EQ(RunDuskwave({"--headless", "--size", "16x12", "--loop", "40:42", "--passes", "2", "--fps", "25",
                         "--frames", frames.Path().string()},
                        TPartRegistry{}, out, err),
            0)
      << err.str();
  // The loop covers 2 s, which is 50 frames at 25 fps, and two passes make 100. The space after
  // the total keeps a longer number such as 1001 from matching.
  EXPECT_NE(err.str().find("frame 100/100 "), std::string::npos) << err.str();
  EXPECT_EQ(err.str().find("frame 101"), std::string::npos) << err.str();
  // Index 99 is the hundredth file. Index 100 would be the frame at the loop's end, which a plain
  // --to run does draw.
  EXPECT_TRUE(fs::exists(FramePath(frames.Path(), 99)));
  EXPECT_FALSE(fs::exists(FramePath(frames.Path(), 100)));
}

// The floor and the start-up beside the figures; with --bench-parts every filled slot's share, counted
// over the measured frames it was active in. The probe fills both warp slots, of which
// only the first covers 50 s.
TEST(Runner, BenchNamesTheFloorAndBenchPartsEachSlotsShare) {
  REQUIRE_HEADLESS();
  TTimes times;
  TPartRegistry registry;
  registry.Add(TPartClass{"T8x8Clear", [&times] { return std::make_unique<TTimeProbe>(times); }, {}, {}, {}});
  const std::vector<std::string> args = {"--headless", "--size", "32x24", "--start", "50", "--to", "50.5", "--fps", "50"};
  for (const char* mode : {"--bench", "--bench-parts"}) {
    std::vector<std::string> run = args;
    run.insert(run.begin(), mode);
    std::ostringstream out, err;
    ASSERT_EQ(RunDuskwave(run, registry, out, err), 0) << err.str();
    const std::string json = out.str();
    EXPECT_EQ(json.find('\n'), json.size() - 1) << "one line";
    const size_t floor = json.find(",\"floor_ms\":");
    ASSERT_NE(floor, std::string::npos) << json;
    EXPECT_GT(std::stod(json.substr(floor + 12)), 0.0) << json;
    const size_t ratio = json.find(",\"floor_ratio\":");
    ASSERT_NE(ratio, std::string::npos) << json;
    EXPECT_GT(std::stod(json.substr(ratio + 15)), 0.0) << json;
    // Where the start-up went: each step's seconds, which together come to no more than
    // the time to the first frame.
    double steps = 0;
    for (const char* key : {"{\"window_s\":", ",\"assets_s\":", ",\"rehearsal_s\":", ",\"first_frame_s\":"}) {
      const size_t at = json.find(key);
      ASSERT_NE(at, std::string::npos) << key << " in " << json;
      const double seconds = std::stod(json.substr(at + std::strlen(key)));
      EXPECT_GE(seconds, 0.0) << key;
      if (std::string(key) == ",\"first_frame_s\":")
        EXPECT_GE(seconds, steps - 0.002) << json;  // three rounded figures
      else
        steps += seconds;
    }
    // The slowest frame of the run's start, the warm-up frames among them, at a moment it showed.
    const size_t early = json.find(",\"early_max_ms\":"), earlyAt = json.find(",\"early_max_at_s\":");
    ASSERT_NE(early, std::string::npos) << json;
    ASSERT_NE(earlyAt, std::string::npos) << json;
    EXPECT_GT(std::stod(json.substr(early + 16)), 0.0) << json;
    const double shownAt = std::stod(json.substr(earlyAt + 18));
    EXPECT_GE(shownAt, 50.0) << json;
    EXPECT_LE(shownAt, 50.52) << json;
    if (std::string(mode) == "--bench") {
      EXPECT_EQ(json.find("\"parts\""), std::string::npos) << json;
      continue;
    }
    const size_t parts = json.find(",\"parts\":[{\"slot\":0,\"class\":\"T8x8Clear\",\"frames\":17,");
    ASSERT_NE(parts, std::string::npos) << json;
    const size_t second = json.find("},{\"slot\":16,\"class\":\"T8x8Clear\",\"frames\":0,", parts);
    ASSERT_NE(second, std::string::npos) << json;
    EXPECT_EQ(json.find("{\"slot\"", second + 3), std::string::npos) << "only filled slots";
    for (size_t at : {parts, second})
      for (const char* key : {"\"before_mean_ms\":", "\"before_p99_ms\":", "\"draw_mean_ms\":", "\"draw_p99_ms\":",
                              "\"x_flat\":", "\"x_textured\":"})
        EXPECT_NE(json.find(key, at), std::string::npos) << key;
    // The bare passes the parts are set beside were drawn and timed.
    for (const char* key : {",\"bare\":{\"flat_blended_ms\":", ",\"textured_ms\":"}) {
      const size_t at = json.find(key);
      ASSERT_NE(at, std::string::npos) << key << " in " << json;
      EXPECT_GT(std::stod(json.substr(at + std::strlen(key))), 0.0) << json;
    }
  }
}

// Does not ask for headless OpenGL: both errors have to come before a window is needed, so the
// test also holds on machines without it.
TEST(Runner, MissingDataFolderAndUnwritableFramesFolderAreReported) {
  TTempDir dir;
  // The temporary stream is closed at the end of the statement, so the file exists before the
  // runs. A plain file in the place of a parent folder makes folder creation fail for every user,
  // while permission bits would not stop root.
  std::ofstream(dir.Path() / "file") << "x";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::string frames = (dir.Path() / "frames").string();
  const std::vector<Case> cases = {
      // the data is checked first: no frames folder is made for a run that cannot start
      {{"--data", "/nonexistent/duskwave-data", "--frames", frames},
       "duskwave: the data folder \"/nonexistent/duskwave-data\" does not exist\n"},
      {{"--frames", (dir.Path() / "file" / "frames").string()},
       "duskwave: cannot make the frames folder \"" + (dir.Path() / "file" / "frames").string() + "\": \"" +
           (dir.Path() / "file").string() + "\" is a file, not a folder\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--headless"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::ostringstream out, err;
    EXPECT_EQ(RunDuskwave(args, TPartRegistry{}, out, err), 1) << c.message;
    // The whole error output is compared, so an additional warning or a second message also fails
    // the test.
    EXPECT_EQ(err.str(), c.message);
  }
  EXPECT_FALSE(fs::exists(frames));
}

// ---- the program itself ------------------------------------------------------------

TEST(Program, BadArgumentsGiveTheUsageAndExitCodeTwo) {
  // One case for each kind of mistake: an unknown option, a rate that is no number, a size that is
  // no size, an option without its value, and two options that exclude each other.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--nope"}, {"--fps", "zero"}, {"--size", "big"}, {"--start"}, {"--bench", "--frames", "x"}}) {
    const TRun run = RunProgram(args);
    EXPECT_EQ(run.Code, 2) << args[0];
    EXPECT_NE(run.Output.find("Usage: duskwave [options]"), std::string::npos) << run.Output;
  }
  const TRun help = RunProgram({"--help"});
  EXPECT_EQ(help.Code, 0);
  EXPECT_NE(help.Output.find("--capture FILE.mp4"), std::string::npos);
  const TRun version = RunProgram({"--version"});
  EXPECT_EQ(version.Code, 0);
  // "duskwave " is nine characters long, so the version number starts at index 9.
  EXPECT_EQ(version.Output.rfind("duskwave ", 0), 0u) << version.Output;
  // The length is tested first, so the index is valid. The cast is needed because isdigit is
  // undefined for a negative char.
  EXPECT_TRUE(version.Output.size() > 9 && std::isdigit(static_cast<unsigned char>(version.Output[9])))
      << version.Output;
}

TEST(Program, EachDamagedPictureIsNamedOnceWithItsReasonAndTheRunGoesOn) {
  REQUIRE_HEADLESS();
  TTempDir data;
  // The damage is done to a full copy, so the real data folder stays as it is and the other files
  // still load normally.
  fs::copy(DataDir(), data.Path(), fs::copy_options::recursive);
  struct TDamage {
    const char* file;
    std::string bytes;     // what the file is replaced with
    const char* reason;    // part of the loader's message
  };
  const std::string tga = ReadFile(fs::path(DataDir()) / "palmTop.tga");
  // The contents come from the original folder, before anything is overwritten. The first 400
  // bytes of the JPEG keep its beginning, so it is still recognised as a JPEG and fails while
  // being decoded.
  const std::vector<TDamage> damages = {
      {"tst.jpg", ReadFile(fs::path(DataDir()) / "tst.jpg").substr(0, 400), "JPEG"},
      {"palmBody.tga", "", "empty"},
      {"greets.png", "not a picture at all", ""},
      {"palmTop.tga", tga.substr(0, tga.size() / 2), ""},
  };
  // Opening an ofstream without append mode truncates the file, so nothing of the original picture
  // remains behind the new bytes.
  for (const TDamage& d : damages) std::ofstream(data.Path() / d.file, std::ios::binary) << d.bytes;
  const TRun run = RunProgram({"--headless", "--bench", "--size", "32x24", "--start", "20", "--to", "20.2", "--fps",
                               "25", "--data", data.Path().string()});
  EXPECT_EQ(run.Code, 0) << run.Output;
  for (const TDamage& d : damages) {
    // The full path is part of the prefix, which ties each warning to its own file even though all
    // four appear in one output.
    const std::string prefix = "duskwave: warning: " + (data.Path() / d.file).string() + ": ";
    const size_t at = run.Output.find(prefix);
    ASSERT_NE(at, std::string::npos) << d.file << "\n" << run.Output;
    // Searching again from one character further on finds only a second warning for the same file.
    EXPECT_EQ(run.Output.find(prefix, at + 1), std::string::npos) << d.file << " named twice";
    // If the line end is missing, find gives npos. The length is then huge and substr cuts it down
    // to the rest of the output.
    const std::string line = run.Output.substr(at, run.Output.find('\n', at) - at);
    EXPECT_NE(line.find(d.reason), std::string::npos) << line;
    // The line has to go on after the prefix: a warning that names the file but gives no cause
    // fails here.
    EXPECT_GT(line.size(), prefix.size()) << "no reason given";
  }
}

// Mean absolute difference of two same-sized pictures, 0 … 1 of full scale.
double MeanAbsoluteDifference(const fs::path& a, const fs::path& b) {
  ImageData pictures[2];
  const fs::path* paths[2] = {&a, &b};
  for (int i = 0; i < 2; ++i) {
    // Failures are thrown and not asserted: the fatal ASSERT macros return without a value and so
    // cannot stand in a function that returns a double. gtest reports the exception as a failure
    // of the calling test.
    const std::string bytes = ReadFile(*paths[i]);
    std::string error;
    if (!ImageDecode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), pictures[i], error))
      throw std::runtime_error(paths[i]->string() + ": " + error);
  }
  // This compares the number of bytes, not width and height, so callers have to pass pictures
  // rendered at the same --size. Empty pictures are refused because the mean would divide by zero.
  if (pictures[0].Scanlines.size() != pictures[1].Scanlines.size() || pictures[0].Scanlines.empty())
    throw std::runtime_error("the pictures differ in size");
  double sum = 0;
  for (size_t i = 0; i < pictures[0].Scanlines.size(); ++i)
    sum += std::abs(int(pictures[0].Scanlines[i]) - int(pictures[1].Scanlines[i]));
  // 255 is the largest difference one byte can have. Three bytes that differ by 0, 51 and 102 add
  // up to 153, and 153 / 255 / 3 is 0.2.
  return sum / 255.0 / double(pictures[0].Scanlines.size());
}

// The credits moving twice per frame inside the warp (56 s), the trumpet flown away and
// the first warp's trails (71 s), the second warp and the kub (80 s).
TEST(Program, AStartPointShowsTheFrameAnUninterruptedRunShowsThere) {
  REQUIRE_HEADLESS();
  TTempDir whole, start;
  const std::vector<std::string> common = {"--headless", "--size", "48x36", "--fps", "25", "--data", DataDir()};
  auto withArgs = [&](std::vector<std::string> more) {
    std::vector<std::string> args = common;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  // One uninterrupted run from the beginning serves as the reference for all three start points.
  const TRun run = RunProgram(withArgs({"--to", "80", "--frames", whole.Path().string()}));
  ASSERT_EQ(run.Code, 0) << run.Output;
  for (int seconds : {56, 71, 80}) {
    // Each start point writes to a folder of its own, because every run numbers its files from 1
    // and would overwrite those of the one before.
    const fs::path dir = start.Path() / std::to_string(seconds);
    const TRun from = RunProgram(withArgs({"--start", std::to_string(seconds), "--to", std::to_string(seconds),
                                           "--frames", dir.string()}));
    ASSERT_EQ(from.Code, 0) << from.Output;
    // In the long run the moment s has index s * 25: 56 s is index 1400, file frame_001401.png. In
    // the short run it is index 0. A mean of 0.03 is about 7.7 of 255 levels, which leaves room
    // for small differences in the feedback trails but not for missing content.
    EXPECT_LE(MeanAbsoluteDifference(FramePath(dir, 0), FramePath(whole.Path(), seconds * 25)), 0.03)
        << "at " << seconds << " s";
  }
}

TEST(Program, EveryPassOfALoopRendersTheSameFrames) {
  REQUIRE_HEADLESS();
  TTempDir frames;
  const TRun run = RunProgram({"--headless", "--size", "48x36", "--fps", "25", "--data", DataDir(), "--loop",
                               "56:56.4", "--passes", "2", "--frames", frames.Path().string()});
  ASSERT_EQ(run.Code, 0) << run.Output;
  // 0.4 s at 25 fps are 10 frames a pass, so two passes end at index 19.
  ASSERT_TRUE(fs::exists(FramePath(frames.Path(), 19)));
  EXPECT_FALSE(fs::exists(FramePath(frames.Path(), 20))) << "two passes of ten frames";
  // Frame k of the first pass is set against the same frame of the second, ten files on. A mean of
  // exactly 0 is possible only if all the decoded bytes agree, so anything carried over from the
  // first pass into the second would show.
  for (int k = 0; k < 10; ++k)
    EXPECT_EQ(MeanAbsoluteDifference(FramePath(frames.Path(), k), FramePath(frames.Path(), k + 10)), 0.0) << k;
}

// The overlay covers the top-left corner of the frames it is drawn on and nothing of
// it reaches the warps' pictures: below it, the frames are those of a run without it.
TEST(Program, TheOverlayChangesOnlyTheCornerItCovers) {
  REQUIRE_HEADLESS();
  TTempDir plain, overlay;
  // The loop goes over addresses so that the body can tell by the pointer which of the two runs
  // gets --overlay. Apart from that and the output folder the arguments are the same.
  for (const TTempDir* dir : {&plain, &overlay}) {
    std::vector<std::string> args = {"--headless", "--size", "640x480", "--fps", "25", "--data", DataDir(),
                                     "--start", "56", "--to", "56.4", "--frames", dir->Path().string()};
    if (dir == &overlay) args.push_back("--overlay");
    const TRun run = RunProgram(args);
    ASSERT_EQ(run.Code, 0) << run.Output;
  }
  // Index 10 is 10 / 25 = 0.4 s after the start. Had the overlay got into the warps' feedback, ten
  // earlier frames would have had time to spread it downwards.
  const fs::path last = FramePath(plain.Path(), 10), lastWithOverlay = FramePath(overlay.Path(), 10);
  // The overlay has to be visible at all, or the equality below would prove nothing.
  EXPECT_GT(MeanAbsoluteDifference(last, lastWithOverlay), 0.0);
  ImageData a, b;
  std::string error;
  const std::string bytesA = ReadFile(last), bytesB = ReadFile(lastWithOverlay);
  ASSERT_TRUE(ImageDecode(reinterpret_cast<const uint8_t*>(bytesA.data()), bytesA.size(), a, error)) << error;
  ASSERT_TRUE(ImageDecode(reinterpret_cast<const uint8_t*>(bytesB.data()), bytesB.size(), b, error)) << error;
  // Counts three bytes a pixel in tightly packed rows: 640 * 3 = 1920 bytes a row, so row 300
  // starts at byte 576000. A decoder that gave another pixel size would shift this boundary.
  const size_t row = size_t(a.Width) * 3, firstRowBelow = 300;
  EXPECT_TRUE(std::equal(a.Scanlines.begin() + ptrdiff_t(row * firstRowBelow), a.Scanlines.end(),
                         b.Scanlines.begin() + ptrdiff_t(row * firstRowBelow)));
}

TEST(Program, WithoutADisplayItSaysHowToRenderAVideoInstead) {
  // Removing the three variables hides the display even when the tests run on a desktop, where the
  // program would otherwise open a real window.
  const TRun run = RunProgram({"--data", DataDir()}, "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER");
  EXPECT_EQ(run.Code, 1) << run.Output;
  // The suggested command has to repeat the data folder that was given, so that it can be copied
  // and run as it stands.
  EXPECT_NE(run.Output.find("duskwave --headless --data " + DataDir() + " --capture out.mp4"), std::string::npos)
      << run.Output;
}

TEST(Program, WhenOpenGLCannotBeLoadedItSaysSoAndExitsOne) {
  // Headless rendering has to work normally first, so that the failure below comes from the
  // library names and not from the machine.
  REQUIRE_HEADLESS();
  // The variable replaces the names of the libraries to load, separated by a colon, with two that
  // do not exist. The message has to name the first.
  const TRun run = RunProgram({"--headless", "--size", "32x24", "--data", DataDir()},
                              "DUSKWAVE_GL_LIBS=libduskwave-no-gl.so.0:libduskwave-no-glu.so.1");
  EXPECT_EQ(run.Code, 1) << run.Output;
  EXPECT_NE(run.Output.find("libduskwave-no-gl.so.0"), std::string::npos) << run.Output;
}

TEST(Program, TwoHeadlessRendersGiveIdenticalFrames) {
  REQUIRE_HEADLESS();
  TTempDir dir;
  // Across the boundary at 72.68 s, where both feedback warps and the kub meet.
  const std::vector<std::string> common = {"--headless", "--size", "96x64", "--data", DataDir(),
                                           "--start", "72.6", "--to", "72.75", "--fps", "20"};
  for (const char* name : {"a", "b"}) {
    std::vector<std::string> args = common;
    args.push_back("--frames");
    args.push_back((dir.Path() / name).string());
    const TRun run = RunProgram(args);
    ASSERT_EQ(run.Code, 0) << run.Output;
  }
  // The end is passed in hundredths, so 72.75 s is 7275, while the start is in seconds.
  const int64_t frames = OfflineFrameCount(72.6, 20, 7275);
  for (int64_t k = 1; k <= frames; ++k) {
    char name[32];
    // The cast matches %lld, since int64_t may be long and not long long.
    std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(k));
    const std::string a = ReadFile(dir.Path() / "a" / name), b = ReadFile(dir.Path() / "b" / name);
    // Two missing files would both read as empty and compare equal, so the first is checked for
    // content before the comparison.
    ASSERT_FALSE(a.empty()) << name;
    // Compared inside EXPECT_TRUE, so a failure prints the file name and not the bytes of two PNG
    // files.
    EXPECT_TRUE(a == b) << name << " differs between the two runs";
  }
  EXPECT_FALSE(fs::exists(dir.Path() / "a" / "frame_000000.png"));
  char past[32];
  std::snprintf(past, sizeof past, "frame_%06lld.png", static_cast<long long>(frames + 1));
  EXPECT_FALSE(fs::exists(dir.Path() / "a" / past)) << "no frame after the last one";
}

TEST(Program, CaptureHoldsVideoAndAudioOfTheRenderedLengthAtTheExactRate) {
  REQUIRE_HEADLESS();
  if (Shell("ffprobe -version").Code != 0) GTEST_SKIP() << "ffprobe is not installed";
  struct Case {
    const char* fps;
    TFrameRate rate;
    const char* probedRate;  // the video stream's r_frame_rate
  };
  // "29.97" has to be taken as the exact NTSC rate 30000/1001. Treated as the decimal 29.97, the
  // stream would report another fraction.
  for (const Case& c : {Case{"25", 25, "25/1"}, Case{"29.97", TFrameRate(30000, 1001), "30000/1001"}}) {
    TTempDir dir;
    const fs::path video = dir.Path() / "out.mp4";
    const TRun run = RunProgram({"--headless", "--size", "65x49", "--data", DataDir(), "--start", "20", "--to", "21",
                                 "--fps", c.fps, "--capture", video.string()});
    ASSERT_EQ(run.Code, 0) << run.Output;
    ASSERT_TRUE(fs::exists(video));
    // At 30000/1001 the frame with k = 30 is at 21.001 s, the first past the end, which makes 31
    // frames and a length of about 1.034 s.
    const int64_t frames = OfflineFrameCount(20, c.rate, 2100);
    EXPECT_NE(run.Output.find("frame " + std::to_string(frames) + "/" + std::to_string(frames)), std::string::npos)
        << "the progress line reaches the end: " << run.Output;
    EXPECT_EQ(run.Output.find('\r'), std::string::npos) << "into a pipe, progress comes in whole lines";

    const TRun streams =
        Shell("ffprobe -v error -show_entries stream=codec_type,codec_name,width,height,r_frame_rate,duration "
              "-of csv=p=0 " + Quote(video.string()));
    ASSERT_EQ(streams.Code, 0) << streams.Output;
    // One line per stream: "h264,video,66,50,25/1,1.080000" and "aac,audio,0/0,1.080000" (ffprobe's field order).
    std::istringstream lines(streams.Output);
    std::string line;
    // A stream that is missing leaves its length at -1, which then fails the comparison at the
    // end.
    double videoSeconds = -1, audioSeconds = -1;
    while (std::getline(lines, line)) {
      // The duration is the last field of both kinds of line, although the audio line has no width
      // and height and so fewer fields.
      const double duration = std::stod(line.substr(line.rfind(',') + 1));
      if (line.find("video") != std::string::npos) {
        EXPECT_EQ(line.rfind("h264,", 0), 0u) << line;
        EXPECT_NE(line.find(",66,50,"), std::string::npos) << "odd sides are padded to even ones: " << line;
        // The commas on both sides make it a match of the whole field: "25/1" alone would also be
        // found in "125/1".
        EXPECT_NE(line.find("," + std::string(c.probedRate) + ","), std::string::npos) << line;
        videoSeconds = duration;
      } else if (line.find("audio") != std::string::npos) {
        EXPECT_EQ(line.rfind("aac,", 0), 0u) << line;
        audioSeconds = duration;
      }
    }
    // The length follows from the number of frames, not from --to: the run includes the first
    // frame past the end, so the video is longer than the one second asked for.
    const double rendered = c.rate.SecondsAt(frames);  // 27 frames at 25 fps: 1.08 s
    EXPECT_NEAR(videoSeconds, rendered, 0.001) << c.fps;
    EXPECT_NEAR(audioSeconds, rendered, 0.03) << c.fps << ": AAC packs 1024 samples a frame (23 ms)";
  }
}

// ---- the program, interrupted -------------------------------------------------------

namespace {

// The program started in the background with its output in a log file and TMPDIR set,
// so a test can signal it while it runs.
class TBackgroundRun {
 public:
  TBackgroundRun(const std::vector<std::string>& args, const fs::path& log, const fs::path& tmpdir) {
    std::vector<std::string> argv = {DUSKWAVE_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> argp;
    for (std::string& a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);
    std::vector<std::string> env = {"TMPDIR=" + tmpdir.string()};
    for (char** e = environ; *e; ++e)
      if (std::string_view(*e).rfind("TMPDIR=", 0) != 0) env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (posix_spawn(&pid_, argp[0], &actions, nullptr, argp.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~TBackgroundRun() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      Wait();
    }
  }
  bool Started() const { return pid_ > 0; }
  void Signal(int signal) const { kill(pid_, signal); }
  // The raw wait status.
  int Wait() {
    if (pid_ > 0)
      while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
      }
    pid_ = -1;
    return status_;
  }
  // False once the program has ended; its status is then kept for Wait.
  bool Running() {
    if (pid_ <= 0) return false;
    if (waitpid(pid_, &status_, WNOHANG) == 0) return true;
    pid_ = -1;
    return false;
  }

 private:
  pid_t pid_ = -1;
  int status_ = 0;
};

// Lists files, folders and hidden names of the top level alike, so a leftover temporary file shows
// up whatever it is called. The names are sorted because directory_iterator gives no fixed order.
std::vector<std::string> FolderEntries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(Program, AnInterruptedCaptureKeepsTheOldVideoLeavesNoTemporaryFileAndSaysSo) {
  REQUIRE_HEADLESS();
  if (Shell("ffmpeg -version").Code != 0) GTEST_SKIP() << "ffmpeg is not installed";
  struct Case {
    int signal;
    int exitCode;  // -1: killed by the signal itself
    const char* name;
  };
  // The exit codes follow the shell convention of 128 plus the signal number: 128 + 2 for SIGINT,
  // 128 + 15 for SIGTERM. SIGKILL cannot be caught, so there the wait status itself has to show
  // the signal.
  for (const Case& c : {Case{SIGINT, 130, "SIGINT"}, Case{SIGTERM, 143, "SIGTERM"}, Case{SIGKILL, -1, "SIGKILL"}}) {
    // Declared before the background run and so destroyed after it: on an early return the program
    // is gone before its folders are removed.
    TTempDir dir;
    const fs::path tmp = dir.Path() / "tmp", videos = dir.Path() / "videos", frames = dir.Path() / "frames";
    fs::create_directories(tmp);
    fs::create_directories(videos);
    const std::string oldVideo = "the video of an earlier run";
    std::ofstream(videos / "demo.mp4", std::ios::binary) << oldVideo;

    // From 20 s to the end at 25 fps: far longer than the test waits.
    TBackgroundRun run({"--headless", "--size", "32x24", "--data", DataDir(), "--start", "20", "--fps", "25",
                        "--frames", frames.string(), "--capture", (videos / "demo.mp4").string()},
                       dir.Path() / "log", tmp);
    ASSERT_TRUE(run.Started());
    // Frames reaching the folder show the loop is running and ffmpeg is being fed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    // Ends at the third frame, at the deadline, or as soon as the program stops by itself, so a
    // failed start does not cost the full 180 seconds. The check below then prints the log.
    while (!fs::exists(frames / "frame_000003.png") && run.Running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(frames / "frame_000003.png")) << ReadFile(dir.Path() / "log");
    run.Signal(c.signal);
    const int status = run.Wait();
    const std::string log = ReadFile(dir.Path() / "log");

    if (c.exitCode < 0) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.name;
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << c.name << "\n" << log;
      EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << c.name << "\n" << log;
      EXPECT_NE(log.find("duskwave: interrupted by " + std::string(c.name) + " at t "), std::string::npos) << log;
      EXPECT_NE(log.find("frames written stay in"), std::string::npos) << log;
      EXPECT_NE(log.find("\"" + (videos / "demo.mp4").string() + "\" is as it was"), std::string::npos) << log;
    }
    // These three checks apply after SIGKILL too, where the program gets no chance to tidy up. The
    // old video may therefore not be touched before the new one is complete, and no unfinished
    // file may have a name in either folder while the capture runs.
    EXPECT_EQ(ReadFile(videos / "demo.mp4"), oldVideo) << c.name;
    EXPECT_EQ(FolderEntries(videos), std::vector<std::string>{"demo.mp4"}) << c.name;
    EXPECT_EQ(FolderEntries(tmp), std::vector<std::string>{}) << c.name;
  }
}

// The start-up can last minutes: a late --start at a high rate replays 16 s of painted
// frames (about 20 s here), a late --first-frame paints every frame before it (about
// 150 s). A signal there ends the program at once with the report, not after it.
TEST(Program, ASignalDuringTheStartUpsReplayEndsItAtOnceWithTheReport) {
  REQUIRE_HEADLESS();
  struct Case {
    int signal;
    int exitCode;
    const char* name;
    std::vector<std::string> args;
  };
  const std::vector<std::string> common = {"--headless", "--size", "64x48", "--data", DataDir(), "--fps", "1000", "--bench"};
  const std::vector<Case> cases = {
      {SIGTERM, 143, "SIGTERM", {"--start", "114", "--to", "114.01"}},
      {SIGINT, 130, "SIGINT", {"--start", "114", "--to", "114.01"}},
      {SIGTERM, 143, "SIGTERM", {"--first-frame", "114000", "--frame-count", "2"}},
  };
  for (const Case& c : cases) {
    TTempDir dir;
    std::vector<std::string> args = common;
    args.insert(args.end(), c.args.begin(), c.args.end());
    TBackgroundRun run(args, dir.Path() / "log", dir.Path());
    ASSERT_TRUE(run.Started());
    // Loading takes a fraction of a second; after two the replay is under way.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_TRUE(run.Running()) << ReadFile(dir.Path() / "log");
    run.Signal(c.signal);
    const auto signalled = std::chrono::steady_clock::now();
    // Measured: gone within 0.05 s; unanswered, the replay would go on for 20 s or more.
    while (run.Running() && std::chrono::steady_clock::now() - signalled < std::chrono::seconds(10))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_FALSE(run.Running()) << c.name << " " << c.args[0] << ": still running 10 s after the signal";
    const int status = run.Wait();
    const std::string log = ReadFile(dir.Path() / "log");
    ASSERT_TRUE(WIFEXITED(status)) << c.name << "\n" << log;
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << log;
    EXPECT_EQ(log, "duskwave: interrupted by " + std::string(c.name) + " during the start-up\n");
  }
}

// A video target that cannot be written is reported before the window opens, so no
// frame is drawn for a video that could not be saved.
TEST(Runner, AVideoTargetThatCannotBeWrittenIsReportedBeforeAnyFrame) {
  REQUIRE_HEADLESS();
  TTempDir dir;
  // The folder has an accepted video ending, so the refusal has to come from its being a folder.
  // The link to it checks that links are followed before the decision.
  fs::create_directories(dir.Path() / "x.mp4");
  fs::create_symlink(dir.Path() / "x.mp4", dir.Path() / "to-folder.mp4");
  struct Case {
    std::string target;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {(dir.Path() / "missing" / "demo.mp4").string(), "cannot write into the folder"},
      {(dir.Path() / "demo.gif").string(), ".mp4, .m4v, .mov or .mkv"},
      {(dir.Path() / "x.mp4").string(), "it is a folder, not a file"},
      {(dir.Path() / "to-folder.mp4").string(), "it is a folder, not a file"},
  };
  for (const Case& c : cases) {
    TTimes times;
    TPartRegistry registry;
    registry.Add(TPartClass{"T8x8Clear", [&times] { return std::make_unique<TTimeProbe>(times); }, {}, {}, {}});
    std::ostringstream out, err;
    g_labels.clear();
    TCheckpointSink previous = SetCheckpointSink(RecordLabel);
    const int code = RunDuskwave({"--headless", "--size", "32x24", "--start", "20", "--to", "20.2", "--capture", c.target},
                                 registry, out, err);
    SetCheckpointSink(previous);
    EXPECT_EQ(code, 1) << c.target;
    EXPECT_EQ(err.str().rfind("duskwave: cannot write \"" + c.target + "\": ", 0), 0u) << err.str();
    EXPECT_NE(err.str().find(c.reason), std::string::npos) << err.str();
    // Rewind() would empty this list as well, so the label count below is needed to show that the
    // window was not even created.
    EXPECT_TRUE(times.Drawn.empty()) << c.target;
    EXPECT_EQ(std::count(g_labels.begin(), g_labels.end(), "AfterfrmCreation"), 0) << "the window was opened";
  }
  // The refused target is left in place, neither deleted nor replaced by a file.
  EXPECT_TRUE(fs::is_directory(dir.Path() / "x.mp4"));
}

// A capture saved through a link replaces the file the link points to, with the
// permission bits that file had; the link stays.
TEST(Program, ACaptureThroughALinkReplacesItsTargetAndKeepsItsPermissions) {
  REQUIRE_HEADLESS();
  if (Shell("ffmpeg -version").Code != 0) GTEST_SKIP() << "ffmpeg is not installed";
  TTempDir dir;
  const fs::path target = dir.Path() / "videos" / "demo.mp4", link = dir.Path() / "latest.mp4";
  fs::create_directories(target.parent_path());
  std::ofstream(target, std::ios::binary) << "the video of an earlier run";
  // 0600 differs from what a new file gets under the usual umask, so finding it afterwards shows
  // that the bits were carried over from the old file.
  fs::permissions(target, fs::perms(0600));
  fs::create_symlink(target, link);
  const TRun run = RunProgram({"--headless", "--size", "32x24", "--data", DataDir(), "--start", "20", "--to", "20.2",
                               "--fps", "25", "--capture", link.string()});
  ASSERT_EQ(run.Code, 0) << run.Output;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), target);
  // An MP4 file starts with four bytes of box size followed by the type "ftyp". The old text has
  // "vide" at that place, so the check also proves that the content was replaced.
  EXPECT_EQ(ReadFile(target).substr(4, 4), "ftyp") << "an MP4 file now";
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0600));
  // A temporary file left beside the target would appear here as a second name.
  EXPECT_EQ(FolderEntries(target.parent_path()), std::vector<std::string>{"demo.mp4"});
}

// ---- the picture's shape ------------------------------------------------------------

TEST(Program, AFourThreeAspectDrawsThePictureBetweenBlackBars) {
  REQUIRE_HEADLESS();
  TTempDir dir;
  // The same moment at 160x90 with bars and in a plain 120x90 (4:3) surface.
  auto render = [&](const std::string& size, const std::vector<std::string>& extra, const std::string& folder) {
    std::vector<std::string> args = {"--headless", "--size", size, "--data", DataDir(), "--start", "80", "--to",
                                     "80.01", "--fps", "20", "--frames", (dir.Path() / folder).string()};
    args.insert(args.end(), extra.begin(), extra.end());
    const TRun run = RunProgram(args);
    EXPECT_EQ(run.Code, 0) << run.Output;
    // The second file is the frame at 80.05 s, the first past --to. By then the warps have had one
    // earlier frame to feed on, so their trails are part of the comparison.
    const std::string png = ReadFile(dir.Path() / folder / "frame_000002.png");
    ImageData image;
    std::string error;
    EXPECT_TRUE(ImageDecode(reinterpret_cast<const uint8_t*>(png.data()), png.size(), image, error)) << error;
    return image;
  };
  const ImageData barred = render("160x90", {"--aspect", "4:3"}, "barred");
  const ImageData plain = render("120x90", {}, "plain");
  ASSERT_EQ(barred.Width, 160);
  ASSERT_EQ(barred.Height, 90);
  ASSERT_EQ(plain.Width, 120);
  // One byte count per pixel serves both pictures below, so they have to agree on it.
  ASSERT_EQ(barred.BitsPerPixel, plain.BitsPerPixel);
  const size_t bytes = static_cast<size_t>(barred.BitsPerPixel / 8);
  // Gives the position of pixel x in row y. With 24 bits a pixel, x = 20 in row 1 of the wide
  // picture is byte (160 + 20) * 3 = 540. An x equal to the width is allowed as an end and is the
  // start of the next row, or the end of the data after the last one.
  auto row = [&](const ImageData& image, int y, int x) {
    return image.Scanlines.begin() + static_cast<ptrdiff_t>((static_cast<size_t>(y * image.Width + x)) * bytes);
  };
  // 90 rows at 4:3 are 120 columns, centred: bars of 20 on each side. The picture is
  // the plain run's; the rasteriser may round a texel of the warps' trails differently
  // at another place in the surface, so a few bytes may differ by one level.
  size_t differing = 0;
  for (int y = 0; y < 90; ++y) {
    EXPECT_TRUE(std::all_of(row(barred, y, 0), row(barred, y, 20), [](uint8_t b) { return b == 0; })) << "row " << y;
    EXPECT_TRUE(std::all_of(row(barred, y, 140), row(barred, y, 160), [](uint8_t b) { return b == 0; })) << "row " << y;
    // Column 20 of the barred picture is column 0 of the plain one, and both iterators advance
    // byte by byte until column 140, which is 120 pixels later.
    for (auto a = row(barred, y, 20), b = row(plain, y, 0); a != row(barred, y, 140); ++a, ++b) {
      EXPECT_LE(std::abs(int(*a) - int(*b)), 1) << "row " << y;
      differing += *a != *b;
    }
  }
  // The limit on each byte alone would let the whole picture be off by one level. This one keeps
  // such differences down to a few stray bytes.
  EXPECT_LE(differing, 10u) << "of " << 120 * 90 * bytes << " bytes";
}
