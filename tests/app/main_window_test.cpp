// The frame loop on a real headless OpenGL device, with parts of the test's own that
// record when they are called and what they see.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "device/opengl_device.h"
#include "platform/gl_api.h"
#include "platform/image_encode.h"
#include "platform/window_system.h"
#include "scene/debug.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kWidth = 64, kHeight = 48;

struct TCall {
  std::string What;  // "Before 3", "Draw 3"
  double T;
};

struct TLog {
  std::vector<TCall> Calls;
  std::vector<std::string> Labels;
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const TCall& c : Calls) texts.push_back(c.What);
    return texts;
  }
};

TLog* g_log = nullptr;
void RecordLabel(std::string_view label) {
  if (g_log) g_log->Labels.emplace_back(label);
}

class TProbePart : public TDemoPart {
 public:
  explicit TProbePart(TLog& log) : Log(log) {}
  void Init(const TDemoSetup& setup) override {
    TDemoPart::Init(setup);
    ContextCurrentAtInit = setup.Device->CurrentContext == setup.Device->MainContext;
    WindowVisibleAtInit = setup.Device->MainContext->Window->Visible();
  }
  void Before() override { Log.Calls.push_back({"Before " + std::to_string(Slot), Device->Timing->DemoTime()}); }
  void Draw() override {
    TDemoPart::Draw();
    Log.Calls.push_back({"Draw " + std::to_string(Slot), Device->Timing->DemoTime()});
    if (Slot == 0) {
      gl->GetFloatv(GL_PROJECTION_MATRIX, Projection);
      gl->GetFloatv(GL_MODELVIEW_MATRIX, Modelview);
    }
    gl->Enable(GL_CULL_FACE);  // state a part may leave behind on purpose
  }
  void Rewind() override { Log.Calls.push_back({"Rewind " + std::to_string(Slot), Device->Timing->DemoTime()}); }
  TLog& Log;
  int Slot = -1;
  bool ContextCurrentAtInit = false;
  bool WindowVisibleAtInit = true;
  float Projection[16] = {};
  float Modelview[16] = {};
};

// Every scheduled class as a probe, so the real timeline runs on the real loop.
TPartRegistry ProbeRegistry(TLog& log) {
  TPartRegistry registry;
  for (const TScheduleEntry& e : Schedule)
    registry.Add(TPartClass{e.ClassName, [&log] { return std::make_unique<TProbePart>(log); }, {}, {}, {}});
  return registry;
}

// A clock value in seconds whose demo time (× 100) is exactly `t` centiseconds: t / 100
// itself is often a hair off (72.68 × 100 = 7268.000000000001).
double SecondsFor(double t) {
  const double guess = t / 100.0;
  double below = guess, above = guess;
  for (int i = 0; i < 64; ++i) {
    if (below * 100.0 == t) return below;
    if (above * 100.0 == t) return above;
    below = std::nextafter(below, -INFINITY);
    above = std::nextafter(above, INFINITY);
  }
  ADD_FAILURE() << "no clock value gives exactly " << t;
  return guess;
}

class TFixedSoundtrack : public TSoundtrack {
 public:
  explicit TFixedSoundtrack(uint32_t position, std::vector<std::string>* calls)
      : position_(position), calls_(calls) {}
  void Init(const TDemoSetup&) override { calls_->push_back("Init"); }
  void Start() override { calls_->push_back("Start"); }
  void Stop() override { calls_->push_back("Stop"); }
  uint32_t GetPosition() override { return position_; }

 private:
  uint32_t position_;
  std::vector<std::string>* calls_;
};

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    window_ = WsWindow::Create({.Backend = WsBackend::Headless, .Width = kWidth, .Height = kHeight}, error);
    if (!window_) GTEST_SKIP() << "no headless window: " << error;
    g_log = &log_;
    previousSink_ = SetCheckpointSink(RecordLabel);
  }
  void TearDown() override {
    form_.reset();
    SetCheckpointSink(previousSink_);
    g_log = nullptr;
  }

  // Starts the form; offline unless `songPosition` is given (then the clock starts from it).
  TfrmMain& Start(std::optional<uint32_t> songPosition = std::nullopt, TRunSettings settings = {}) {
    if (!songPosition && !settings.OfflineFps) settings.OfflineFps = 100;
    registry_ = ProbeRegistry(log_);
    const uint32_t position = songPosition.value_or(0);
    form_ = std::make_unique<TfrmMain>(window_.get(), registry_, settings, [this, position](const T3dTiming&) {
      return std::make_unique<TFixedSoundtrack>(position, &playerCalls_);
    });
    std::string error;
    const bool started = form_->InitDemo(error);
    EXPECT_TRUE(started) << error;
    if (!started) return *form_;
    // One class can fill two slots, so each probe learns its slot from where it sits.
    for (int slot = 0; slot < PartSlotCount; ++slot)
      if (form_->Parts[slot]) static_cast<TProbePart&>(*form_->Parts[slot]).Slot = slot;
    startupCalls_ = log_.Calls;
    log_.Calls.clear();
    log_.Labels.clear();
    return *form_;
  }

  // One frame at exactly demo time t (centiseconds); the parts' calls of that frame.
  std::vector<std::string> FrameAt(double t) {
    form_->Device->Timing->Seek(SecondsFor(t));
    EXPECT_EQ(form_->Device->Timing->DemoTime(), t);
    log_.Calls.clear();
    form_->DrawFrame();
    return log_.Texts();
  }

  TProbePart& Probe(int slot) { return static_cast<TProbePart&>(*form_->Parts[slot]); }

  std::unique_ptr<WsWindow> window_;
  TPartRegistry registry_;
  std::unique_ptr<TfrmMain> form_;
  std::vector<std::string> playerCalls_;
  std::vector<TCall> startupCalls_;  // what the parts were asked during InitDemo (slots still -1)
  TLog log_;
  TCheckpointSink previousSink_ = nullptr;
};

}  // namespace

TEST_F(MainWindowTest, StartUpLoadsWithTheMainContextCurrentAndTheWindowHidden) {
  TfrmMain& form = Start();
  ASSERT_NE(form.MainContext, nullptr);
  EXPECT_EQ(form.Device->CurrentContext, form.MainContext);
  EXPECT_EQ(playerCalls_, (std::vector<std::string>{"Init", "Start"}));
  for (const TScheduleEntry& e : Schedule) {
    SCOPED_TRACE(e.ClassName);
    EXPECT_TRUE(Probe(e.Slot).ContextCurrentAtInit);
    EXPECT_FALSE(Probe(e.Slot).WindowVisibleAtInit);
  }
  for (int empty : {7, 8, 18, 19, 20}) EXPECT_EQ(form.Parts[empty], nullptr);
  EXPECT_EQ(form.Device->GetWidth(), kWidth);
  EXPECT_EQ(form.Device->GetHeight(), kHeight);
}

TEST_F(MainWindowTest, ActiveWindowIsStrictAtBothEndsInBothPasses) {
  Start();
  struct Case {
    double t;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {0, {}},
      {250, {"Before 0", "Before 10", "Draw 0", "Draw 10"}},  // slot 11 starts after 250
      {250.25, {"Before 0", "Before 10", "Before 11", "Draw 0", "Draw 10", "Draw 11"}},
      {1000, {"Before 0", "Before 10", "Before 12", "Draw 0", "Draw 10", "Draw 12"}},  // slot 11 ends at 1000
      {7500, {"Before 16", "Before 17", "Draw 16", "Draw 17"}},  // slot 6 ends at 7500
      {10800, {"Before 16", "Draw 16"}},
  };
  for (const Case& c : cases) EXPECT_EQ(FrameAt(c.t), c.calls) << "t = " << c.t;
}

TEST_F(MainWindowTest, EveryBeforeRunsBeforeEveryDrawInSlotOrderWithOneTimePerFrame) {
  Start();
  const std::vector<std::string> calls = FrameAt(7250);
  EXPECT_EQ(calls, (std::vector<std::string>{"Before 0", "Before 1", "Before 2", "Before 3", "Before 6",
                                             "Before 9", "Before 15", "Draw 0", "Draw 1", "Draw 2", "Draw 3",
                                             "Draw 6", "Draw 9", "Draw 15"}));
  for (const TCall& c : log_.Calls) EXPECT_EQ(c.T, 7250) << c.What;
}

TEST_F(MainWindowTest, FrameMarksItsStepsInOrder) {
  Start();
  FrameAt(11000);
  EXPECT_EQ(log_.Labels, (std::vector<std::string>{"DrawFrame Start", "AllBefore done", "Activate main context",
                                                   "before frame", "AllDraw done", "Swap"}));
}

TEST_F(MainWindowTest, ClearColourReachesThePictureOnEitherSideOfTheBoundary) {
  TfrmMain& form = Start();
  // Nothing draws in this test: only the clear colour reaches the picture.
  for (TDemoPart*& part : form.Parts) part = nullptr;
  uint8_t pixel[4] = {};
  form.OnFrameDrawn = [&] { gl->ReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel); };
  // 7268 itself is not reachable through the clock's seconds (72.68 × 100 rounds to
  // 7268.000000000001); these are the clock values on either side of it.
  double below = 72.68;
  while (below * 100.0 > 7268.0) below = std::nextafter(below, 0.0);
  double above = std::nextafter(below, INFINITY);
  while (above * 100.0 <= 7268.0) above = std::nextafter(above, INFINITY);
  struct Case {
    double seconds;
    int r, g, b;
  };
  const Case cases[] = {{0, 17, 33, 204}, {below, 17, 33, 204}, {above, 0, 51, 0}, {115, 0, 51, 0}};
  for (const Case& c : cases) {
    form.Device->Timing->Seek(c.seconds);
    const double t = form.Device->Timing->DemoTime();
    form.DrawFrame();
    EXPECT_NEAR(pixel[0], c.r, 1) << "t = " << t;
    EXPECT_NEAR(pixel[1], c.g, 1) << "t = " << t;
    EXPECT_NEAR(pixel[2], c.b, 1) << "t = " << t;
  }
}

TEST_F(MainWindowTest, PartsDrawWithTheFramesProjectionAndCamera) {
  Start();
  FrameAt(500);
  const float* p = Probe(0).Projection;
  const float f = 1.0f / std::tan(30.0f * 3.14159265f / 180.0f);
  EXPECT_NEAR(p[5], f, 1e-4);
  EXPECT_NEAR(p[0], f / (float(kWidth) / float(kHeight)), 1e-4);
  EXPECT_NEAR(p[10], -(1000.0f + 1.0f) / (1000.0f - 1.0f), 1e-5);
  EXPECT_NEAR(p[14], -2.0f * 1000.0f * 1.0f / (1000.0f - 1.0f), 1e-4);
  EXPECT_NEAR(p[11], -1.0f, 1e-6);
  const float* m = Probe(0).Modelview;
  const float camera[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -40, 1};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m[i], camera[i]) << "element " << i;
}

TEST_F(MainWindowTest, TheFirstFrameStartingPastTheEndIsStillDrawnAndIsTheLast) {
  TfrmMain& form = Start();
  FrameAt(11500);
  EXPECT_FALSE(form.QuitRequested) << "exactly 11500 is not past the end";
  EXPECT_EQ(FrameAt(11500.5), (std::vector<std::string>{"Before 16", "Draw 16"}));
  EXPECT_TRUE(form.QuitRequested);
}

TEST_F(MainWindowTest, OfflineClockStepsExactlyOneFrameAtATime) {
  TRunSettings settings;
  settings.OfflineFps = 25;
  settings.StartSeconds = 72.5;
  TfrmMain& form = Start(std::nullopt, settings);
  std::vector<double> times;
  for (int k = 0; k < 5; ++k) {
    times.push_back(form.Device->Timing->DemoTime());
    form.DrawFrame();
  }
  const double expected[] = {7250, 7254, 7258, 7262, 7266};
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(times[k], expected[k], 1e-9) << "frame " << k + 1;
  EXPECT_FLOAT_EQ(form.Device->Timing->FrameTime(), 4.0f);
}

TEST_F(MainWindowTest, ClockStartsFromTheSongPosition) {
  struct Case {
    uint32_t position;
    double seconds;
    bool endsAfterFirstFrame;
    const char* songpos;
  };
  const Case cases[] = {
      {0, 0, false, "songpos:0,"},
      {176400 * 12, 12.0, false, "songpos:2116800,"},
      // all 32 bits set: read as unsigned, about 24347.9 s, far past the end
      {4294967295u, 4294967295.0 / 176400.0, true, "songpos:-1,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    TfrmMain& form = Start(c.position);
    EXPECT_NEAR(form.Device->Timing->Total, c.seconds, 0.05) << "only the start-up time may pass";
    form.DrawFrame();
    EXPECT_EQ(form.QuitRequested, c.endsAfterFirstFrame);
    EXPECT_NE(form.StatusLine().find(c.songpos), std::string::npos) << form.StatusLine();
    form_.reset();
  }
  EXPECT_NEAR(4294967295.0 / 176400.0, 24347.9, 0.05);
}

TEST_F(MainWindowTest, StatusLineBecomesTheCaptionAfterEachFrame) {
  TfrmMain& form = Start(176400u * 3);
  form.Device->Timing->Seek(12.3456);
  form.DrawFrame();
  const std::string line = form.StatusLine();
  EXPECT_EQ(window_->Caption(), line);
  // The time is re-read after Present advanced the clock, so it is at least 1234.56.
  ASSERT_EQ(line.rfind("Total:", 0), 0u) << line;
  EXPECT_GE(std::stod(line.substr(6)), 1234.56);
  EXPECT_NE(line.find(", songpos:529200, FPR:"), std::string::npos) << line;
}

TEST_F(MainWindowTest, EscapeAndCloseRequestEndTheLoopOtherKeysDoNot) {
  TfrmMain& form = Start();
  form.FormKeyDown(13);
  form.FormKeyDown('Q');
  form.ProcessMessages();
  EXPECT_FALSE(form.QuitRequested);
  window_->InjectEscape();
  form.ProcessMessages();
  EXPECT_TRUE(form.QuitRequested);

  form.SetQuitRequested(false);
  window_->InjectClose();
  form.ProcessMessages();
  EXPECT_TRUE(form.QuitRequested);

  form.SetQuitRequested(false);
  form.FormKeyDown(TfrmMain::VK_ESCAPE);
  EXPECT_TRUE(form.QuitRequested);
}

TEST_F(MainWindowTest, FinishStopsTheMusicFirstAndReleasesEverything) {
  TfrmMain& form = Start();
  form.FinishDemo();
  EXPECT_EQ(playerCalls_, (std::vector<std::string>{"Init", "Start", "Stop"}));
  EXPECT_EQ(form.Player, nullptr);
  EXPECT_EQ(form.Device, nullptr);
  form.FinishDemo();  // a second call finds nothing left to do
  EXPECT_EQ(playerCalls_.size(), 3u);
}

// The moments a part comes in or leaves, one hundredth after, from the first frame on;
// nothing past the last frame, no time twice.
TEST(Rehearsal, TimesAreJustAfterEachBoundaryTheRunReaches) {
  TDemoPart a, b, c;
  a.StartTime = 0, a.EndTime = 1000;
  b.StartTime = 500, b.EndTime = 7268;
  c.StartTime = 7268, c.EndTime = 307268;
  std::array<TDemoPart*, PartSlotCount> parts = {};
  parts[0] = &a, parts[3] = &b, parts[16] = &c;
  struct Case {
    double First, Last;
    std::vector<double> Times;
  };
  const Case cases[] = {
      {0, 11500, {0, 1, 501, 1001, 7269}},
      {600, 11500, {600, 1001, 7269}},
      {0, 1000, {0, 1, 501}},
      {7269, 11500, {7269}},
  };
  for (const Case& k : cases)
    EXPECT_EQ(TfrmMain::RehearsalTimes(parts, k.First, k.Last), k.Times) << k.First << " to " << k.Last;
}

// Start-up draws one unseen frame at each rehearsal time (both passes, the clock at
// that time), then rewinds every part; the GL state the parts left and the matrices
// are gone, and the clock starts where it should.
// From the beginning (a later start point replays the frames before it after the rehearsal).
TEST_F(MainWindowTest, StartUpRehearsesThenRewindsAndRestoresTheState) {
  TRunSettings settings;
  settings.OfflineFps = 100;
  TfrmMain& form = Start(std::nullopt, settings);
  std::vector<double> times = TfrmMain::RehearsalTimes(form.Parts, 0, DemoEndTime);
  ASSERT_EQ(times.front(), 0.0);
  times.erase(times.begin());  // at 0 no part is active yet: that frame calls none
  ASSERT_GT(times.size(), 3u);
  std::vector<double> drawnAt;
  size_t rewinds = 0, lastDraw = 0;
  for (size_t i = 0; i < startupCalls_.size(); ++i) {
    const TCall& call = startupCalls_[i];
    if (call.What.rfind("Rewind", 0) == 0) {
      ++rewinds;
      continue;
    }
    EXPECT_EQ(rewinds, 0u) << "a frame after the rewind: " << call.What;
    lastDraw = i;
    if (drawnAt.empty() || std::abs(drawnAt.back() - call.T) > 1e-6) drawnAt.push_back(call.T);
  }
  ASSERT_EQ(drawnAt.size(), times.size());
  for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(drawnAt[i], times[i], 1e-6);
  size_t parts = 0;
  for (TDemoPart* part : form.Parts) parts += part ? 1 : 0;
  EXPECT_EQ(rewinds, parts);
  EXPECT_GT(startupCalls_.size(), lastDraw + 1);

  EXPECT_EQ(form.Device->CurrentContext, form.MainContext);
  EXPECT_FALSE(gl->IsEnabled(GL_CULL_FACE));
  GLfloat projection[16] = {};
  gl->GetFloatv(GL_PROJECTION_MATRIX, projection);
  EXPECT_EQ(projection[0], 1.0f);  // identity again: a fresh context's
  EXPECT_EQ(projection[14], 0.0f);
  EXPECT_EQ(form.Device->Timing->DemoTime(), 0);

  // The first frame of the run is drawn as without the rehearsal.
  const std::vector<std::string> calls = FrameAt(4001);
  EXPECT_FALSE(calls.empty());
}

// Without the rehearsal nothing is drawn during start-up.
TEST_F(MainWindowTest, StartUpWithoutRehearsalDrawsNothing) {
  TRunSettings settings;
  settings.OfflineFps = 100;
  settings.Rehearse = false;
  Start(std::nullopt, settings);
  EXPECT_TRUE(startupCalls_.empty());
}

// ---- development mode ------------------------------------------------------------------

TEST_F(MainWindowTest, DevKeysPauseJumpAndShootAndDoNothingWithoutDev) {
  TTempDir shots("dw_shots");
  std::vector<std::string> notices;
  TRunSettings settings;
  settings.OfflineFps = 100;
  settings.StartSeconds = 10;
  settings.ShotsDir = (shots.Path() / "new").string();
  settings.Notice = [&](const std::string& message) { notices.push_back(message); };
  for (bool dev : {false, true}) {
    SCOPED_TRACE(dev ? "--dev" : "plain");
    settings.Dev = dev;
    TfrmMain& form = Start(std::nullopt, settings);
    auto time = [&] { return form.Device->Timing->DemoTime(); };
    auto press = [&](WsKey key) {
      window_->InjectKey(key);
      form.ProcessMessages();
    };
    form.DrawFrame();
    EXPECT_NEAR(time(), 1001, 1e-6);
    press(WsKey::Right);
    EXPECT_NEAR(time(), dev ? 1501 : 1001, 1e-6);
    press(WsKey::Space);
    EXPECT_EQ(form.Paused(), dev);
    for (int i = 0; i < 3; ++i) form.DrawFrame();
    EXPECT_NEAR(time(), dev ? 1501 : 1004, 1e-6) << "paused, the moment holds";
    press(WsKey::F12);
    form.DrawFrame();
    EXPECT_EQ(std::filesystem::exists(shots.Path() / "new" / "duskwave-015.01s.png"), dev);
    press(WsKey::Space);
    form.DrawFrame();
    EXPECT_NEAR(time(), dev ? 1502 : 1006, 1e-6) << "resumed, the clock moves again";
    press(WsKey::Home);
    EXPECT_NEAR(time(), dev ? 1000 : 1006, 1e-6);
    press(WsKey::PageDown);
    EXPECT_NEAR(time(), dev ? 0 : 1006, 1e-6) << "a jump stops at the beginning";
    form_.reset();
  }
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("screenshot " + (shots.Path() / "new" / "duskwave-015.01s.png").string()), std::string::npos)
      << notices[0];
}

TEST_F(MainWindowTest, AScreenshotIntoAnUnwritableFolderSaysWhyAndTheRunGoesOn) {
  TTempDir dir("dw_blocked");
  std::ofstream(dir.Path() / "file") << "x";
  std::vector<std::string> notices;
  TRunSettings settings;
  settings.Dev = true;
  settings.ShotsDir = (dir.Path() / "file" / "shots").string();
  settings.Notice = [&](const std::string& message) { notices.push_back(message); };
  TfrmMain& form = Start(std::nullopt, settings);
  window_->InjectKey(WsKey::F12);
  form.ProcessMessages();
  form.DrawFrame();
  form.DrawFrame();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].rfind("no screenshot: cannot make the screenshot folder", 0), 0u) << notices[0];
  EXPECT_FALSE(form.QuitRequested);
}

TEST_F(MainWindowTest, AChangedPictureRebuildsThePartsUnlessItNoLongerLoads) {
  TTempDir data("dw_reload");
  std::vector<std::string> notices;
  TRunSettings settings;
  settings.DataFolder = data.Path().string();
  settings.Notice = [&](const std::string& message) { notices.push_back(message); };
  TfrmMain& form = Start(std::nullopt, settings);
  form.DrawFrame();
  TDemoPart* before = form.Parts[0];

  std::ofstream(data.Path() / "tst.jpg", std::ios::binary) << "not a picture";
  form.ReloadAssets({"tst.jpg", "notes.txt"});
  EXPECT_EQ(form.Parts[0], before) << "the previous parts stay";
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("tst.jpg changed but does not load, the previous one stays: "), std::string::npos)
      << notices[0];

  const uint8_t grey[4] = {1, 2, 3, 4};
  std::string error;
  ASSERT_TRUE(ImageWritePng((data.Path() / "tst.png").string(), 2, 2, 1, grey, error)) << error;
  const double t = form.Device->Timing->DemoTime();
  form.ReloadAssets({"tst.png"});
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_NE(notices[1].find("tst.png changed: reloaded"), std::string::npos) << notices[1];
  EXPECT_NE(form.Parts[0], before) << "made again";
  EXPECT_EQ(form.Device->Timing->DemoTime(), t) << "at the same moment";
}
