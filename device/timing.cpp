#include "device/timing.h"

#include "platform/counter.h"

T3dTiming::T3dTiming(PerfCounter* counter) : counter_(counter ? counter : &SystemCounter()) {
  Frequency = counter_->Frequency();
  LastCounter = counter_->Read();
}

void T3dTiming::Reset() {
  LastCounter = counter_->Read();
  LastFrameTime = 0;
  Total = 0;
  FrameCount = 0;
  RingIndex = 0;
  for (float& time : FrameTimes) time = 0;
  FrameTimeSum = 0;
}

void T3dTiming::Seek(double seconds) { Total = seconds; }

void T3dTiming::SeekFrame(double seconds, double lastFrameSeconds) {
  Total = seconds;
  LastFrameTime = static_cast<float>(lastFrameSeconds);
}

void T3dTiming::Tick() {
  const int64_t now = counter_->Read();
  LastFrameTime = static_cast<float>(double(now - LastCounter) / double(Frequency));
  LastCounter = now;
  Total += LastFrameTime;
  FrameCount += 1;
  RingIndex = (RingIndex + 1) % kRingSize;
  // The entry being overwritten leaves the sum and the new one enters it; the sum is
  // never recomputed from the ring, so its 32-bit rounding accumulates as it does.
  FrameTimeSum = FrameTimeSum - FrameTimes[RingIndex] + LastFrameTime;
  FrameTimes[RingIndex] = LastFrameTime;
}

double T3dTiming::DemoTime() const { return Total * 100; }

float T3dTiming::FrameTime() const { return LastFrameTime * 100; }

float T3dTiming::FramesPerSecond() const { return 64 / FrameTimeSum; }
