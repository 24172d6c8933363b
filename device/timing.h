// timing.h: the demo clock.
//
// T3dTiming measures real elapsed time with a performance counter, one step per
// presented frame, and keeps a moving average of the last 64 frame durations for the
// frame-rate display. Every animation of the demo is a function of DemoTime, so the
// demo plays at the same speed whatever the frame rate.
//
//   T3dTiming clock;            // reads the process-wide monotonic counter
//   clock.Reset(); clock.Seek(songBytes / 176400.0);
//   ... each presented main-context frame: clock.Tick();
//   double t = clock.DemoTime();  // centiseconds, unchanged between two Ticks
//
// The clock stores seconds and reports centiseconds. Only the device's Present calls
// Tick (and only for the main context); Total moves otherwise only through Seek (the
// start point, offline stepping, benchmarks and tests). Tests and offline rendering
// hand the clock a ManualCounter (platform/counter.h) and step it by exact amounts.
// Main thread only.
#pragma once

#include <cstdint>

class PerfCounter;

class T3dTiming {
 public:
  static constexpr int kRingSize = 64;

  // Reads the counter's frequency once and starts measuring from now. A null counter
  // means the process-wide monotonic counter. The counter must outlive the clock.
  explicit T3dTiming(PerfCounter* counter = nullptr);
  virtual ~T3dTiming() = default;

  float FrameTimes[kRingSize] = {};  // seconds: ring of the most recent frame durations
  float FrameTimeSum = 0;            // seconds: running sum of the ring, kept incrementally
  int32_t RingIndex = 0;             // ring position written last, 0 … 63
  int64_t Frequency = 0;             // counter ticks per second
  int64_t LastCounter = 0;           // counter value at the last Tick or Reset
  float LastFrameTime = 0;           // seconds measured by the last Tick
  double Total = 0;                  // seconds since the last Reset, plus where Seek put it
  int32_t FrameCount = 0;            // Ticks since the last Reset

  void Reset();
  // Puts the clock at `seconds` of demo time; the frame measurements are kept.
  void Seek(double seconds);
  // Puts the clock at `seconds` as if the frame before had lasted `lastFrameSeconds`
  // (what FrameTime reports); the frame-rate ring is kept. Replaying frames uses this.
  void SeekFrame(double seconds, double lastFrameSeconds);
  // Measures one frame: the counter's advance since the last Tick or Reset enters
  // Total in full and replaces the oldest ring entry.
  void Tick();
  double DemoTime() const;          // centiseconds: Total × 100
  float FrameTime() const;          // centiseconds: LastFrameTime × 100
  // 64 / FrameTimeSum. Before the 64th frame this overstates the rate by 64 / k; with
  // no frame measured it is +infinity.
  float FramesPerSecond() const;

 private:
  PerfCounter* counter_;
};
