// startup_clock.h: where a run's start-up time goes, for --bench's JSON line.
//
// The runner starts the clock on entering RunDuskwave (the program's loading before it,
// some 10 ms, is not counted) and the start-up marks each step as it ends; --bench adds
//   ,"startup":{"window_s":0.020,"assets_s":0.085,"rehearsal_s":0.110,"first_frame_s":0.225}
// window_s is opening the window and its GL context, assets_s making and loading every
// part, rehearsal_s the unseen frames that have the driver build its code (the driver's
// shader compiles land there), and first_frame_s the seconds from entry to the end of
// the run's first frame. A step not reached is null. --bench also hands in every frame's
// time, its warm-up frames included, and the field adds the slowest of the run's first
// EarlySeconds with the demo time it showed,
//   ,"early_max_ms":21.4,"early_max_at_s":0.083,"steps_done_at_s":0.550,"settled_max_ms":9.8
// where the start-up's work left for later (the rehearsal's steps between frames) shows:
// steps_done_at_s is the demo time of the frame after which the last step was drawn (null
// without steps) and settled_max_ms the slowest of those first seconds' frames after it.
// Main thread only.
#pragma once

#include <string>

enum class TStartupStep { Window, Assets, Rehearsal, FirstFrame };

void StartupClockStart();
// `step` has just ended; only its first mark counts.
void StartupMark(TStartupStep step);
// Seconds of the run, from its first frame, whose slowest frame the field reports.
inline constexpr double EarlySeconds = 10.0;
// A frame of the run took `milliseconds` and showed demo time `atSeconds`.
void StartupFrameTime(double milliseconds, double atSeconds);
// The rehearsal's last step between frames was drawn after the frame at `atSeconds`.
void StartupStepsDone(double atSeconds);
// ,"startup":{…} as above.
std::string StartupJsonField();
