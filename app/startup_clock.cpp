#include "app/startup_clock.h"

#include <chrono>
#include <cmath>

#include "app/offline/frame_stats.h"

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point gStart;
double gMarks[4] = {NAN, NAN, NAN, NAN};  // seconds from the start, by step
double gFirstAt = NAN;                     // demo seconds of the run's first frame
double gEarlyMaxMs = NAN, gEarlyMaxAt = NAN;
double gStepsDoneAt = NAN, gSettledMaxMs = NAN;

}  // namespace

void StartupClockStart() {
  gStart = Clock::now();
  for (double& mark : gMarks) mark = NAN;
  gFirstAt = gEarlyMaxMs = gEarlyMaxAt = gStepsDoneAt = gSettledMaxMs = NAN;
}

void StartupFrameTime(double milliseconds, double atSeconds) {
  if (std::isnan(gFirstAt)) gFirstAt = atSeconds;
  if (atSeconds - gFirstAt >= EarlySeconds) return;
  if (std::isnan(gEarlyMaxMs) || milliseconds > gEarlyMaxMs) gEarlyMaxMs = milliseconds, gEarlyMaxAt = atSeconds;
  const bool settled = std::isnan(gStepsDoneAt) || atSeconds > gStepsDoneAt;
  if (settled && (std::isnan(gSettledMaxMs) || milliseconds > gSettledMaxMs)) gSettledMaxMs = milliseconds;
}

void StartupStepsDone(double atSeconds) {
  gStepsDoneAt = atSeconds;
  gSettledMaxMs = NAN;  // the frames so far had steps, or came before them
}

void StartupMark(TStartupStep step) {
  double& mark = gMarks[int(step)];
  if (std::isnan(mark)) mark = std::chrono::duration<double>(Clock::now() - gStart).count();
}

std::string StartupJsonField() {
  const double window = gMarks[int(TStartupStep::Window)], assets = gMarks[int(TStartupStep::Assets)];
  const double rehearsal = gMarks[int(TStartupStep::Rehearsal)];
  return ",\"startup\":{\"window_s\":" + JsonNumber(window) + ",\"assets_s\":" + JsonNumber(assets - window) +
         ",\"rehearsal_s\":" + JsonNumber(rehearsal - assets) +
         ",\"first_frame_s\":" + JsonNumber(gMarks[int(TStartupStep::FirstFrame)]) +
         ",\"early_max_ms\":" + JsonNumber(gEarlyMaxMs) + ",\"early_max_at_s\":" + JsonNumber(gEarlyMaxAt) +
         ",\"steps_done_at_s\":" + JsonNumber(gStepsDoneAt) + ",\"settled_max_ms\":" + JsonNumber(gSettledMaxMs) + "}";
}
