// The runner from its entry: offline frame timing, start-up failures, and whole runs of
// the program (repeatable headless frames, a video with both streams, exit codes).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/runner.h"
#include "parts/schedule.h"
#include "platform/window_system.h"
#include "scene/debug.h"

namespace fs = std::filesystem;

namespace {

// A temporary folder for one test, removed afterwards.
class TTempDir {
 public:
  TTempDir() {
    static int serial = 0;
    path_ = fs::temp_directory_path() /
            ("duskwave-runner-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             std::to_string(serial++) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TTempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct TRun {
  int Code = -1;
  std::string Output;  // stdout and stderr together
};

// Runs a command line through the shell (tests only), with `env` prefixed.
TRun Shell(const std::string& command) {
  TRun run;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.Output.append(buffer, n);
  const int status = pclose(pipe);
  run.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TRun RunProgram(const std::vector<std::string>& args, const std::string& env = "") {
  std::string command = env.empty() ? "" : "env " + env + " ";
  command += Quote(DUSKWAVE_EXE);
  for (const std::string& a : args) command += " " + Quote(a);
  return Shell(command);
}

std::string DataDir() {
  const char* data = std::getenv("DUSKWAVE_DATA");
  return data ? data : ".";
}

bool HaveHeadlessGl() {
  std::string error;
  return WsWindow::Create({.Backend = WsBackend::Headless, .Width = 16, .Height = 16}, error) != nullptr;
}

#define REQUIRE_HEADLESS() \
  if (!HaveHeadlessGl()) GTEST_SKIP() << "no headless OpenGL here"

// A part that remembers the demo time of every frame it draws.
struct TTimes {
  std::vector<double> Drawn;
};
class TTimeProbe : public TDemoPart {
 public:
  explicit TTimeProbe(TTimes& times) : Times(times) {}
  void Draw() override { Times.Drawn.push_back(Device->Timing->DemoTime()); }
  void Rewind() override { Times.Drawn.clear(); }  // the start-up rehearsal's frames are not the run's
  TTimes& Times;
};

std::vector<std::string> g_labels;
void RecordLabel(std::string_view label) { g_labels.emplace_back(label); }

}  // namespace

TEST(OfflineFrameCount, CountsUpToAndIncludingTheFirstFramePastTheEnd) {
  // frame k at start + (k − 1)/fps; the first with time > end is the last one drawn
  EXPECT_EQ(OfflineFrameCount(0, 10, 100), 12);       // 0, 0.1, …, 1.0 not past 100; 1.1 s is
  EXPECT_EQ(OfflineFrameCount(5, 10, 550), 7);        // 500 … 560
  EXPECT_EQ(OfflineFrameCount(114.9, 10, 11500), 3);  // 11490, 11500, 11510
  EXPECT_EQ(OfflineFrameCount(20, 25, 2000), 2);      // a start on the end still draws the next frame
  EXPECT_EQ(OfflineFrameCount(0, 60, 11500), 6902);
}

TEST(Runner, OfflineFrameKIsDrawnAtStartPlusKMinusOneOverFps) {
  REQUIRE_HEADLESS();
  TTimes times;
  TPartRegistry registry;
  registry.Add(TPartClass{"TKub", [&times] { return std::make_unique<TTimeProbe>(times); }, {}, {}, {}});
  std::ostringstream out, err;
  const int code = RunDuskwave({"--headless", "--size", "32x24", "--start", "80", "--to", "80.5", "--fps", "10"},
                               registry, out, err);
  ASSERT_EQ(code, 0) << err.str();
  const std::vector<double> expected = {8000, 8010, 8020, 8030, 8040, 8050, 8060};
  ASSERT_EQ(times.Drawn.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) EXPECT_NEAR(times.Drawn[k], expected[k], 1e-9) << "frame " << k + 1;
  EXPECT_EQ(static_cast<int64_t>(times.Drawn.size()), OfflineFrameCount(80, 10, 8050));
}

TEST(Runner, AnAssetErrorInAPartsInitEndsTheRunBeforeTheWindowIsShown) {
  REQUIRE_HEADLESS();
  struct TFailing : TDemoPart {
    void Init(const TDemoSetup& setup) override {
      TDemoPart::Init(setup);
      throw std::runtime_error("\"boj.y3d\": cannot open the file (No such file or directory)");
    }
  };
  TPartRegistry registry;
  registry.Add<TFailing>("TPresentsText");
  std::ostringstream out, err;
  g_labels.clear();
  TCheckpointSink previous = SetCheckpointSink(RecordLabel);
  const int code = RunDuskwave({"--headless", "--size", "32x24"}, registry, out, err);
  SetCheckpointSink(previous);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(err.str(), "duskwave: \"boj.y3d\": cannot open the file (No such file or directory)\n");
  for (const std::string& label : g_labels) EXPECT_NE(label, "AfterShow");
}

TEST(Runner, BenchPrintsOneJsonLineCountingEveryFrameAfterTheWarmup) {
  REQUIRE_HEADLESS();
  std::ostringstream out, err;
  const int code =
      RunDuskwave({"--headless", "--bench", "--size", "32x24", "--start", "50", "--to", "50.5", "--fps", "50"},
                  TPartRegistry{}, out, err);
  ASSERT_EQ(code, 0) << err.str();
  const std::string json = out.str();
  // 27 frames from 50 s to the first past 50.5 s, the first ten of them warm-up.
  ASSERT_EQ(OfflineFrameCount(50, 50, 5050), 27);
  EXPECT_EQ(json.rfind("{\"frames\":17,\"warmup\":10,\"mean_ms\":", 0), 0u) << json;
  for (const char* key : {"\"p50_ms\":", "\"p95_ms\":", "\"p99_ms\":", "\"max_ms\":", "\"fps\":"})
    EXPECT_NE(json.find(key), std::string::npos) << key;
  EXPECT_EQ(json.back(), '\n');
  EXPECT_EQ(json.find('\n'), json.size() - 1) << "one line";
}

TEST(Runner, MissingDataFolderAndUnwritableFramesFolderAreReported) {
  std::ostringstream out, err;
  EXPECT_EQ(RunDuskwave({"--headless", "--data", "/nonexistent/duskwave-data"}, TPartRegistry{}, out, err), 1);
  EXPECT_NE(err.str().find("the data folder \"/nonexistent/duskwave-data\" does not exist"), std::string::npos)
      << err.str();
  TTempDir dir;
  std::ofstream(dir.Path() / "file") << "x";
  std::ostringstream err2;
  EXPECT_EQ(RunDuskwave({"--headless", "--frames", (dir.Path() / "file" / "frames").string()}, TPartRegistry{}, out,
                        err2),
            1);
  EXPECT_NE(err2.str().find("cannot make the frames folder"), std::string::npos) << err2.str();
}

// ---- the program itself ------------------------------------------------------------

TEST(Program, BadArgumentsGiveTheUsageAndExitCodeTwo) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--nope"}, {"--fps", "zero"}, {"--size", "big"}, {"--start"}, {"--bench", "--frames", "x"}}) {
    const TRun run = RunProgram(args);
    EXPECT_EQ(run.Code, 2) << args[0];
    EXPECT_NE(run.Output.find("Usage: duskwave [options]"), std::string::npos) << run.Output;
  }
  const TRun help = RunProgram({"--help"});
  EXPECT_EQ(help.Code, 0);
  EXPECT_NE(help.Output.find("--capture FILE.mp4"), std::string::npos);
}

TEST(Program, EachDamagedPictureIsNamedOnceWithItsReasonAndTheRunGoesOn) {
  REQUIRE_HEADLESS();
  TTempDir data;
  fs::copy(DataDir(), data.Path(), fs::copy_options::recursive);
  struct TDamage {
    const char* file;
    std::string bytes;     // what the file is replaced with
    const char* reason;    // part of the loader's message
  };
  const std::string tga = ReadFile(fs::path(DataDir()) / "palmTop.tga");
  const std::vector<TDamage> damages = {
      {"tst.jpg", ReadFile(fs::path(DataDir()) / "tst.jpg").substr(0, 400), "JPEG"},
      {"palmBody.tga", "", "empty"},
      {"greets.png", "not a picture at all", ""},
      {"palmTop.tga", tga.substr(0, tga.size() / 2), ""},
  };
  for (const TDamage& d : damages) std::ofstream(data.Path() / d.file, std::ios::binary) << d.bytes;
  const TRun run = RunProgram({"--headless", "--bench", "--size", "32x24", "--start", "20", "--to", "20.2", "--fps",
                               "25", "--data", data.Path().string()});
  EXPECT_EQ(run.Code, 0) << run.Output;
  for (const TDamage& d : damages) {
    const std::string prefix = "duskwave: warning: " + (data.Path() / d.file).string() + ": ";
    const size_t at = run.Output.find(prefix);
    ASSERT_NE(at, std::string::npos) << d.file << "\n" << run.Output;
    EXPECT_EQ(run.Output.find(prefix, at + 1), std::string::npos) << d.file << " named twice";
    const std::string line = run.Output.substr(at, run.Output.find('\n', at) - at);
    EXPECT_NE(line.find(d.reason), std::string::npos) << line;
    EXPECT_GT(line.size(), prefix.size()) << "no reason given";
  }
}

TEST(Program, WithoutADisplayItSaysHowToRenderAVideoInstead) {
  const TRun run = RunProgram({"--data", DataDir()}, "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER");
  EXPECT_EQ(run.Code, 1) << run.Output;
  EXPECT_NE(run.Output.find("duskwave --headless --data " + DataDir() + " --capture out.mp4"), std::string::npos)
      << run.Output;
}

TEST(Program, WhenOpenGLCannotBeLoadedItSaysSoAndExitsOne) {
  REQUIRE_HEADLESS();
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
  const int64_t frames = OfflineFrameCount(72.6, 20, 7275);
  for (int64_t k = 1; k <= frames; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(k));
    const std::string a = ReadFile(dir.Path() / "a" / name), b = ReadFile(dir.Path() / "b" / name);
    ASSERT_FALSE(a.empty()) << name;
    EXPECT_TRUE(a == b) << name << " differs between the two runs";
  }
  EXPECT_FALSE(fs::exists(dir.Path() / "a" / "frame_000000.png"));
  char past[32];
  std::snprintf(past, sizeof past, "frame_%06lld.png", static_cast<long long>(frames + 1));
  EXPECT_FALSE(fs::exists(dir.Path() / "a" / past)) << "no frame after the last one";
}

TEST(Program, CaptureHoldsVideoAndAudioOfTheRenderedLength) {
  REQUIRE_HEADLESS();
  if (Shell("ffprobe -version").Code != 0) GTEST_SKIP() << "ffprobe is not installed";
  TTempDir dir;
  const fs::path video = dir.Path() / "out.mp4";
  const TRun run = RunProgram({"--headless", "--size", "65x49", "--data", DataDir(), "--start", "20", "--to", "21",
                               "--fps", "25", "--capture", video.string()});
  ASSERT_EQ(run.Code, 0) << run.Output;
  ASSERT_TRUE(fs::exists(video));
  EXPECT_NE(run.Output.find("frame 27/27"), std::string::npos) << "the progress line reaches the end: " << run.Output;

  const TRun streams = Shell("ffprobe -v error -show_entries stream=codec_type,codec_name,width,height,duration "
                             "-of csv=p=0 " + Quote(video.string()));
  ASSERT_EQ(streams.Code, 0) << streams.Output;
  // One line per stream: "h264,video,66,50,1.080000" and "aac,audio,1.080000" (field order of ffprobe).
  std::istringstream lines(streams.Output);
  std::string line;
  double videoSeconds = -1, audioSeconds = -1;
  while (std::getline(lines, line)) {
    const double duration = std::stod(line.substr(line.rfind(',') + 1));
    if (line.find("video") != std::string::npos) {
      EXPECT_EQ(line.rfind("h264,", 0), 0u) << line;
      EXPECT_NE(line.find(",66,50,"), std::string::npos) << "odd sides are padded to even ones: " << line;
      videoSeconds = duration;
    } else if (line.find("audio") != std::string::npos) {
      EXPECT_EQ(line.rfind("aac,", 0), 0u) << line;
      audioSeconds = duration;
    }
  }
  const double rendered = static_cast<double>(OfflineFrameCount(20, 25, 2100)) / 25.0;  // 27 frames: 1.08 s
  EXPECT_NEAR(videoSeconds, rendered, 0.001);
  EXPECT_NEAR(audioSeconds, rendered, 0.03) << "AAC packs 1024 samples a frame (23 ms)";
}
