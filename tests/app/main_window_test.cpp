// The form's frames on a real headless OpenGL device, with parts of the test's own that
// record when they are called and what they see (tests/app/form_fixture.h).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/dev/dev_mode.h"
#include "app/main_window.h"
#include "app/soundtrack.h"
#include "tests/app/form_fixture.h"

namespace {
class MainWindowTest : public FormTest {};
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

// Without a sound device nothing plays, and the caption's song position moves on with
// the demo's time, from the start point and after a jump.
TEST_F(MainWindowTest, WithoutASoundDeviceTheSongPositionFollowsTheDemoTime) {
  ::setenv("SDL_AUDIODRIVER", "nosuchdriver", 1);
  TRunSettings settings;
  settings.StartSeconds = 14.11;
  settings.Dev = true;
  registry_ = ProbeRegistry(log_);
  std::ostringstream err;
  form_ = std::make_unique<TfrmMain>(window_.get(), registry_, settings, [&](const T3dTiming& clock, const std::string&) {
    return MakePlayerSoundtrack(clock, settings.StartSeconds, settings.EndSeconds, err);
  });
  std::string error;
  ASSERT_TRUE(form_->InitDemo(error)) << error;
  EXPECT_NE(err.str().find("playing without sound"), std::string::npos) << err.str();
  // "Total:1829.00, songpos:3226356, ...": the position is the time in bytes, 1764 a hundredth.
  auto songSecondsBehind = [&] {
    const std::string& line = form_->StatusLine();
    const double total = std::stod(line.substr(line.find("Total:") + 6));
    const double song = std::stod(line.substr(line.find("songpos:") + 8));
    return total / 100.0 - song / SongBytesPerSecond;
  };
  for (int jump = 0; jump < 2; ++jump) {
    for (int i = 0; i < 3; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));  // real time passes between frames
      form_->DrawFrame();
    }
    EXPECT_GT(form_->Device->Timing->DemoTime(), (jump ? 18.29 : 14.11) * 100.0 + 9.0);
    EXPECT_NEAR(songSecondsBehind(), 0.0, 0.006) << form_->StatusLine();
    if (jump == 0) form_->Dev().JumpTo(18.29);
  }
}
