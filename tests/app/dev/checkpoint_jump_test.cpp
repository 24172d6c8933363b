// Jumps from development mode's checkpoints (app/dev/dev_checkpoints.h) on the real parts
// and assets: the frames they show against an uninterrupted run and against the plain
// replay of --start, and what an edit of the demo drops.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/dev/dev_checkpoints.h"
#include "app/dev/dev_mode.h"
#include "app/main_window.h"
#include "app/soundtrack.h"
#include "demo/demo_description.h"
#include "demo/demo_file.h"
#include "device/opengl_device.h"
#include "parts/demo_random.h"
#include "parts/schedule.h"
#include "platform/gl_api.h"
#include "platform/window_system.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kW = 96, kH = 72;
constexpr double kFps = 25;
using TPicture = std::vector<uint8_t>;

// The built-in demo offline at 25 frames per second on the real parts, every frame read back.
class CheckpointJump : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* data = std::getenv("DUSKWAVE_DATA");
    if (!data || !std::filesystem::exists(std::filesystem::path(data) / "tst.jpg"))
      GTEST_SKIP() << "no generated data in DUSKWAVE_DATA";
    dataFolder_ = data;
    RegisterScheduleClasses(registry_);
  }
  void TearDown() override {
    form_.reset();
    window_.reset();
    SetDemoRandomSeed(std::nullopt);
  }

  // The built-in demo (or `demo`, a description of it edited), or the demo file
  // `demoFile` (its files beside it).
  TfrmMain& Start(double startSeconds, bool dev, const std::filesystem::path& demoFile = {},
                  const TDemoDescription* demo = nullptr) {
    form_.reset();
    SetDemoRandomSeed(0x5EED);  // the warps' jitter the same in every run
    std::string error;
    window_ = WsWindow::Create({.Backend = WsBackend::Headless, .Width = kW, .Height = kH}, error);
    EXPECT_TRUE(window_) << error;
    TRunSettings settings;
    settings.Windowed = true;
    settings.WindowWidth = kW;
    settings.WindowHeight = kH;
    settings.DataFolder = dataFolder_;
    settings.StartSeconds = startSeconds;
    settings.OfflineFps = int(kFps);
    settings.Dev = dev;
    if (demo) settings.Demo = *demo;
    if (!demoFile.empty()) {
      settings.DemoFile = demoFile.string();
      settings.DataFolder = demoFile.parent_path().string();
      EXPECT_TRUE(ReadDemoFile(settings.DemoFile, registry_, {.AssetFolder = settings.DataFolder}, settings.Demo, error))
          << error;
      settings.EndSeconds = settings.Demo.EndTime / 100.0;
    }
    form_ = std::make_unique<TfrmMain>(window_.get(), registry_, settings, [](const T3dTiming& clock, const std::string&) {
      return MakeClockSoundtrack(clock);
    });
    EXPECT_TRUE(form_->InitDemo(error)) << error;
    form_->OnFrameDrawn = [this] {
      last_.resize(size_t(kW) * kH * 4);
      gl->ReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, last_.data());
    };
    return *form_;
  }

  std::vector<TPicture> Frames(int count) {
    std::vector<TPicture> frames;
    for (int k = 0; k < count; ++k) {
      form_->DrawFrame();
      frames.push_back(last_);
    }
    return frames;
  }

  // Mean difference of two pictures' channels, of 1.
  static double MeanDifference(const TPicture& a, const TPicture& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(a.size()) / 255.0;
  }

  TPartRegistry registry_;
  std::string dataFolder_;
  std::unique_ptr<WsWindow> window_;
  std::unique_ptr<TfrmMain> form_;
  TPicture last_;
};

}  // namespace

// A run from 0 keeps its checkpoints up to 82 s and then jumps (as the Left and Right
// keys do) from the second half back into the first and forward again: to 80 s inside
// the second warp with the kub, back to 10 s inside the first warp (where the plain
// replay paints every frame of it), forward to 72.4 s across the kub's first frame, back
// to 50 s inside the first warp with the credits and the trumpet. Each jump replays a
// second at most and shows the frames the run showed there, byte for byte, whatever GL
// state the half it came from left. The plain replay of --start shows them byte for
// byte too where it paints every warp frame since the warp began (10 s), and within its
// own tolerance later, where it repaints only its last 16 s (measured: a mean of 0.023
// at 50 s, 0.000 at 80 s).
TEST_F(CheckpointJump, AJumpAcrossTheHalvesShowsTheRunsFramesByteForByteAndThePlainReplayComesWithinItsTolerance) {
  struct TCase {
    double Seconds;
    int Shown;        // frames compared from there
    bool PlainExact;  // the plain replay byte for byte too (false: within its tolerance)
  };
  // In the order the run reaches them; 72.4 s shows the kub begin (at 72.68 s).
  const std::vector<TCase> cases = {{10.0, 3, true}, {50.0, 3, false}, {72.4, 10, false}, {80.0, 3, false}};
  const double jumps[] = {80.0, 10.0, 72.4, 50.0};
  TfrmMain& run = Start(0, /*dev=*/true);
  ASSERT_NE(run.Checkpoints(), nullptr);
  std::map<double, std::vector<TPicture>> shown;
  for (const TCase& c : cases) {
    while (run.Device->Timing->DemoTime() < c.Seconds * 100.0 - 1e-6) Frames(1);
    ASSERT_NEAR(run.Device->Timing->DemoTime(), c.Seconds * 100.0, 1e-6);
    shown[c.Seconds] = Frames(c.Shown);
  }
  Frames(int(2 * kFps));
  for (double seconds : jumps) {
    SCOPED_TRACE(seconds);
    run.Dev().JumpTo(seconds);
    const double from = run.Checkpoints()->LastReplayFrom();
    EXPECT_LE(from, seconds);
    EXPECT_GE(from, seconds - 1.0 - 1.5 / kFps) << "the jump replays a second at most";
    // Frames after a jump count on from it: the moment is where the clock is.
    const std::vector<TPicture> jumped = Frames(int(shown[seconds].size()));
    for (size_t k = 0; k < jumped.size(); ++k) EXPECT_TRUE(jumped[k] == shown[seconds][k]) << "frame " << k;
  }
  // Those of the stretch played (the filler of idle time may have gone on beyond it).
  const auto& all = run.Checkpoints()->Store().All();
  const size_t kept = size_t(std::count_if(all.begin(), all.end(), [](const TReplayCheckpoint& c) { return c.Seconds <= 82.0; }));
  EXPECT_GE(kept, 75u) << "a checkpoint about every second of the 82 s played";
  EXPECT_LE(kept, 84u);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Seconds);
    Start(c.Seconds, /*dev=*/false);
    const std::vector<TPicture> plain = Frames(c.Shown);
    for (int k = 0; k < c.Shown; ++k) {
      if (c.PlainExact)
        EXPECT_TRUE(plain[k] == shown[c.Seconds][k]) << "frame " << k;
      else
        EXPECT_LT(MeanDifference(plain[k], shown[c.Seconds][k]), 0.03) << "frame " << k;
    }
  }
}

// Shader parts with pictures of their own (a floating-point buffer fed by its own last
// frame, an 8-bit picture fed by its own and by the buffer, both counting iFrame): a jump
// back restores both pictures and counters from a checkpoint and shows the run's frames
// byte for byte, replaying a second at most where the plain replay paints every frame
// from 0.
TEST_F(CheckpointJump, AJumpBackInShaderFeedbackShowsTheRunsFramesByteForByte) {
  TTempDir dir("dw_checkpoint_shader");
  const auto write = [&](const char* name, const std::string& text) { std::ofstream(dir.Path() / name) << text; };
  write("trail.frag",
        "void mainImage(out vec4 c, in vec2 p) {\n"
        "  vec4 last = texelFetch(iChannel0, ivec2(p), 0);\n"
        "  float spot = smoothstep(12.0, 0.0, length(p - iResolution.xy * (0.5 + 0.4 * vec2(sin(iTime * 1.3), cos(iTime)))));\n"
        "  c = last * 0.96 + vec4(spot, spot * 0.5, 0.1 * sin(float(iFrame)), 1.0) * 0.3;\n"
        "}\n");
  write("show.frag",
        "void mainImage(out vec4 c, in vec2 p) {\n"
        "  vec4 last = texelFetch(iChannel1, ivec2(p), 0);\n"
        "  vec4 trail = texture(iChannel0, p / iResolution.xy);\n"
        "  c = vec4(mix(last.rgb, trail.rgb, 0.2) + vec3(0.0, 0.0, float(iFrame % 7) / 400.0), 1.0);\n"
        "}\n");
  write("demo.toml",
        "[demo]\nsoundtrack = \"\"\nend = 20.0\n"
        "[[part]]\nid = \"trail\"\nkind = \"shader\"\nstart = 0\nend = 20\nfile = \"trail.frag\"\n"
        "target = \"buffer\"\nchannel0 = \"previous\"\n"
        "[[part]]\nid = \"show\"\nkind = \"shader\"\nstart = 0.5\nend = 20\nfile = \"show.frag\"\n"
        "channel0 = \"trail\"\nchannel1 = \"previous\"\n");
  TfrmMain& run = Start(0, /*dev=*/true, dir.Path() / "demo.toml");
  constexpr int kShown = 3;
  while (run.Device->Timing->DemoTime() < 1000.0 - 1e-6) Frames(1);
  const std::vector<TPicture> shown = Frames(kShown);
  ASSERT_NE(shown[0], shown[1]) << "the picture moves here";
  Frames(int(2 * kFps));
  run.Dev().JumpTo(10.0);
  EXPECT_GE(run.Checkpoints()->LastReplayFrom(), 9.0 - 1.5 / kFps) << "the jump replays a second at most";
  const std::vector<TPicture> jumped = Frames(kShown);
  for (int k = 0; k < kShown; ++k) EXPECT_TRUE(jumped[k] == shown[k]) << "frame " << k;
}

// Paused at the start, the held frames fill the checkpoints of the whole demo in idle
// time (a second of it replayed per held frame), so a first jump anywhere replays a
// second at most: inside the first warp it shows what the plain replay of --start shows
// there byte for byte (it paints every frame of that warp), later within the plain
// replay's own tolerance.
TEST_F(CheckpointJump, HeldFramesFillTheCheckpointsAheadAndAFirstJumpReplaysASecondAtMost) {
  TfrmMain& run = Start(0, /*dev=*/true);
  Frames(1);
  run.Dev().TogglePause();
  const double end = run.Settings().EndSeconds;
  const auto gap = [&] { return FirstGapFrom(run.Checkpoints()->Store().All(), 0.0, end, 1.0, 1.0 / kFps); };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int held = 0;
  while (gap() && std::chrono::steady_clock::now() < until) Frames(1), ++held;
  EXPECT_FALSE(gap()) << "every moment a checkpoint away after " << held << " held frames";
  EXPECT_LE(held, 130) << "about a second of the demo filled per held frame";
  struct TCase {
    double Seconds;
    bool PlainExact;
  };
  std::map<double, TPicture> jumped;
  for (const TCase c : {TCase{10.5, true}, TCase{100.5, false}}) {
    run.Dev().JumpTo(c.Seconds);
    EXPECT_GE(run.Checkpoints()->LastReplayFrom(), c.Seconds - 1.0 - 1.5 / kFps) << c.Seconds;
    jumped[c.Seconds] = Frames(1)[0];
  }
  for (const TCase c : {TCase{10.5, true}, TCase{100.5, false}}) {
    Start(c.Seconds, /*dev=*/false);
    const TPicture plain = Frames(1)[0];
    if (c.PlainExact)
      EXPECT_TRUE(plain == jumped[c.Seconds]) << c.Seconds;
    else
      EXPECT_LT(MeanDifference(plain, jumped[c.Seconds]), 0.03) << c.Seconds;
  }
}

// An edit of the first warp's own decay at 12 s changes its trails from its start: the
// frame at once is a quick picture (the last second or two replayed with the new decay
// from a checkpoint of before the edit), and once the filler has replayed the exact
// history the form jumps there again: that picture is the one the plain replay of
// --start 12 with the edited demo shows, byte for byte. Paused, and playing on with a
// second edit on top of the first before the replay caught up (the newer one's history
// is the one replayed).
TEST_F(CheckpointJump, AWarpEditShowsAQuickPictureAtOnceAndTheExactOneWhenTheReplayCatchesUp) {
  const auto withDecay = [](TDemoDescription demo, double decay) {
    for (TPartDescription& part : demo.Parts)
      if (part.Id == "warp") {
        std::erase_if(part.Settings, [](const TPartSetting& s) { return s.Name == "decay"; });
        part.Settings.push_back({"decay", TParamVector{decay}});
      }
    return demo;
  };
  struct TCase {
    bool Paused;
    std::vector<double> Decays;
  };
  for (const TCase& c : {TCase{true, {0.8}}, TCase{false, {0.9, 0.8}}}) {
    SCOPED_TRACE(c.Paused ? "paused" : "playing");
    TfrmMain& run = Start(0, /*dev=*/true);
    const TDemoDescription original = run.Settings().Demo;
    while (run.Device->Timing->DemoTime() < 1200.0 - 1e-6) Frames(1);
    if (c.Paused) run.Dev().TogglePause(), Frames(1);
    const TPicture before = last_;
    for (double decay : c.Decays) {
      const double now = run.Dev().ShownSeconds();
      std::string why;
      ASSERT_TRUE(run.ReplaceDemo(withDecay(original, decay), why)) << why;
      run.Dev().JumpTo(now);
      EXPECT_TRUE(run.Checkpoints()->Inexact()) << "a quick picture first";
      EXPECT_GE(run.Checkpoints()->LastReplayFrom(), now - QuickReplaySeconds - 1e-9);
      Frames(1);
      EXPECT_FALSE(last_ == before) << "the quick picture shows the edit";
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (run.Checkpoints()->Inexact() && std::chrono::steady_clock::now() < until) Frames(1);
    ASSERT_FALSE(run.Checkpoints()->Inexact()) << "the replay caught up";
    const double shown = run.Dev().ShownSeconds();
    const TPicture exact = Frames(1)[0];
    const TDemoDescription edited = withDecay(original, c.Decays.back());
    Start(shown, /*dev=*/false, {}, &edited);
    const TPicture plainEdited = Frames(1)[0];
    EXPECT_TRUE(plainEdited == exact) << "at " << shown << " s";
    EXPECT_FALSE(plainEdited == before) << "the edit shows";
  }
}
