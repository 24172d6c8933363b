// counter.h: the performance counter the demo clock reads.
//
// PerfCounter is a monotonic tick counter with a fixed, known frequency. The real one
// (SystemCounter) is clock_gettime(CLOCK_MONOTONIC) in nanoseconds, frequency 1e9.
// ManualCounter only moves when told to, so tests and offline rendering can step the
// clock by exact amounts:
//
//   ManualCounter counter;                 // frequency 1e9, starts at 0
//   T3dTiming clock(&counter);
//   counter.Advance(16'666'667); clock.Tick();
//
// Not thread-safe; the demo reads it on the main thread only.
#pragma once

#include <cstdint>

class PerfCounter {
 public:
  virtual ~PerfCounter() = default;
  virtual int64_t Frequency() const = 0;  // ticks per second, fixed for the counter's life
  virtual int64_t Read() = 0;             // current value, never decreasing
};

// CLOCK_MONOTONIC in nanoseconds.
class MonotonicCounter final : public PerfCounter {
 public:
  int64_t Frequency() const override { return 1'000'000'000; }
  int64_t Read() override;
};

// A counter that stands still until Advance or Set moves it.
class ManualCounter final : public PerfCounter {
 public:
  explicit ManualCounter(int64_t frequency = 1'000'000'000, int64_t start = 0)
      : frequency_(frequency), value_(start) {}
  int64_t Frequency() const override { return frequency_; }
  int64_t Read() override { return value_; }
  void Advance(int64_t ticks) { value_ += ticks; }
  void AdvanceSeconds(double seconds) { value_ += static_cast<int64_t>(seconds * frequency_ + 0.5); }
  void Set(int64_t value) { value_ = value; }

 private:
  int64_t frequency_;
  int64_t value_;
};

// The process-wide monotonic counter, used when no other counter is given.
PerfCounter& SystemCounter();
