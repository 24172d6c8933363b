// The start-up clock's slowest early frame: only the frames within EarlySeconds of the
// run's first one count, whatever demo time the run starts at.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/startup_clock.h"

namespace {

TEST(StartupClock, EarlyMaxIsTheSlowestFrameOfTheRunsFirstSeconds) {
  struct Frame {
    double Ms, At;
  };
  struct Case {
    std::vector<Frame> Frames;
    double StepsDoneAt;  // NAN: no steps
    std::string Field;
  };
  const Case cases[] = {
      {{{5, 0}, {30, 0.5}, {7, 9.9}, {90, 10.0}}, NAN,
       "\"early_max_ms\":30.000,\"early_max_at_s\":0.500,\"steps_done_at_s\":null,\"settled_max_ms\":30.000"},
      {{{5, 50}, {6, 59.99}, {90, 60.0}}, NAN, "\"early_max_ms\":6.000,\"early_max_at_s\":59.990"},
      // The frames up to the last step's are early, not settled.
      {{{5, 0}, {30, 0.5}, {7, 0.6}, {4, 9.0}}, 0.5,
       "\"early_max_ms\":30.000,\"early_max_at_s\":0.500,\"steps_done_at_s\":0.500,\"settled_max_ms\":7.000"},
      {{}, NAN, "\"early_max_ms\":null,\"early_max_at_s\":null,\"steps_done_at_s\":null,\"settled_max_ms\":null"},
  };
  for (const Case& k : cases) {
    StartupClockStart();
    for (const Frame& f : k.Frames) {
      StartupFrameTime(f.Ms, f.At);
      if (f.At == k.StepsDoneAt) StartupStepsDone(f.At);
    }
    EXPECT_NE(StartupJsonField().find(k.Field), std::string::npos) << StartupJsonField();
  }
}

}  // namespace
