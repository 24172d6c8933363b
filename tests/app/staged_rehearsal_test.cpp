// The rehearsal's later moments drawn between the run's frames (TStagedRehearsal): which
// steps a moment takes and that each is drawn before the run gets there, with probe parts
// (the real parts' frames are in rehearsal_test.cpp).
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/pixel_rehearsal.h"
#include "parts/chrome_text.h"
#include "tests/app/form_fixture.h"

namespace {

// Per moment one step for each slot that first plays there (the slots up to it), then
// the whole frame; a part already seen at an earlier moment adds no step of its own.
TEST(StagedRehearsal, StepsAreOnePerNewPartThenTheWholeFrame) {
  TDemoPart a, b, c;
  a.StartTime = 0, a.EndTime = 1000;
  b.StartTime = 500, b.EndTime = 7268;
  c.StartTime = 500, c.EndTime = 307268;
  for (TDemoPart* p : {&a, &b, &c}) p->Enabled = true;
  std::array<TDemoPart*, PartSlotCount> parts = {};
  parts[0] = &a, parts[3] = &b, parts[16] = &c;
  using TStep = TStagedRehearsal::TStep;
  const size_t all = parts.size();
  struct Case {
    std::vector<double> Times;
    std::vector<TStep> Steps;
  };
  const Case cases[] = {
      {{501}, {{501, 1}, {501, 4}, {501, 17}, {501, all}}},
      {{1, 501, 1001}, {{1, 1}, {1, all}, {501, 4}, {501, 17}, {501, all}, {1001, all}}},
      {{7269}, {{7269, 17}, {7269, all}}},
  };
  for (const Case& k : cases) EXPECT_EQ(TStagedRehearsal::Steps(parts, k.Times), k.Steps) << k.Times.front();
}

class StagedRehearsalForm : public FormTest {};

// At the start-up only the moments within Lead of the first frame are drawn; every later
// one is drawn after a frame before it, by the end of the frame Lead before it at the
// latest; and what each frame of the run calls is what the whole rehearsal at the
// start-up leaves it to call.
TEST_F(StagedRehearsalForm, LaterMomentsAreDrawnBetweenFramesBeforeTheRunGetsThere) {
  TRunSettings settings;
  settings.OfflineFps = 20;
  settings.StartSeconds = 9.5;
  settings.EndSeconds = 16;
  const std::vector<double> all = TfrmMain::RehearsalTimes(Start(std::nullopt, settings).Parts, 950, 1600);
  const std::vector<TCall> plainStartUp = startupCalls_;
  std::vector<std::vector<std::string>> plainFrames;
  for (TfrmMain& form = *form_; !form.QuitRequested;) {
    log_.Calls.clear();
    form.DrawFrame();
    plainFrames.push_back(log_.Texts());
  }

  rehearseLater_ = true;
  log_.Calls.clear();
  TfrmMain& form = Start(std::nullopt, settings);
  for (const TCall& call : startupCalls_) EXPECT_LE(call.T, 950 + TStagedRehearsal::Lead) << call.What;
  EXPECT_LT(startupCalls_.size(), plainStartUp.size());
  std::map<double, double> drawnAfterFrameAt;  // moment -> the frame time it was drawn after
  std::vector<std::vector<std::string>> frames;
  while (!form.QuitRequested) {
    log_.Calls.clear();
    const double t = form.Device->Timing->DemoTime();
    form.DrawFrame();
    std::vector<std::string> own;
    for (const TCall& call : log_.Calls) {
      if (call.T == t) {
        own.push_back(call.What);
        continue;
      }
      EXPECT_GT(call.T, t) << call.What << " after the frame at " << t;
      drawnAfterFrameAt.emplace(call.T, t);
    }
    for (double moment : all)
      if (moment > 950 + TStagedRehearsal::Lead && moment <= t + TStagedRehearsal::Lead)
        EXPECT_TRUE(drawnAfterFrameAt.count(moment)) << moment << " not yet drawn after the frame at " << t;
    frames.push_back(own);
    EXPECT_NEAR(form.Device->Timing->DemoTime(), t + 5.0, 1e-9) << "the clock stepped one frame";
    EXPECT_EQ(form.Device->CurrentContext, form.MainContext);
  }
  EXPECT_EQ(frames, plainFrames);
  for (double moment : all)
    if (moment > 950 + TStagedRehearsal::Lead) EXPECT_TRUE(drawnAfterFrameAt.count(moment)) << moment;
}

// The chrome word drawn alone at the start-up is the first to come in after the moments
// near the first frame; none when no chrome word comes in later.
TEST(StagedRehearsal, TheFirstChromeWordToComeInLaterIsDrawnAloneAtTheStartUp) {
  TPresentsText presents;
  TanText an;
  TDemoPart other;
  presents.StartTime = 600, presents.EndTime = 1400;
  an.StartTime = 1100, an.EndTime = 1700;
  other.StartTime = 0, other.EndTime = 7268;
  for (TDemoPart* p : std::initializer_list<TDemoPart*>{&presents, &an, &other}) p->Enabled = true;
  std::array<TDemoPart*, PartSlotCount> parts = {};
  parts[0] = &other, parts[12] = &presents, parts[13] = &an;
  const auto first = TStagedRehearsal::DrawnAloneBeforeTheRun(parts, {251, 601, 1101});
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Time, 601);
  EXPECT_EQ(first->Slot, 12u);
  const auto later = TStagedRehearsal::DrawnAloneBeforeTheRun(parts, {1401, 1701});
  ASSERT_TRUE(later);
  EXPECT_EQ(later->Slot, 13u);
  EXPECT_FALSE(TStagedRehearsal::DrawnAloneBeforeTheRun(parts, {1701, 2701}));
}

}  // namespace
