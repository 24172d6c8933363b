// The performance counters the demo clock reads.
#include "platform/counter.h"

#include <gtest/gtest.h>

namespace {

// Frequency 1000 and start 7 are given, so a quarter second adds 0.25 x 1000 = 250 ticks and reads
// 257. Advance adds raw ticks, 257 + 3 = 260, while Set replaces the reading outright.
TEST(Counter, MonotonicCounterNeverGoesBackAndCountsNanoseconds) {
  PerfCounter& counter = SystemCounter();
  EXPECT_EQ(counter.Frequency(), 1'000'000'000);
  int64_t last = counter.Read();
  for (int i = 0; i < 1000; ++i) {
    const int64_t now = counter.Read();
    ASSERT_GE(now, last);
    last = now;
  }
}

TEST(Counter, ManualCounterStepsByExactAmounts) {
  ManualCounter counter(1000, 7);
  EXPECT_EQ(counter.Frequency(), 1000);
  counter.AdvanceSeconds(0.25);
  EXPECT_EQ(counter.Read(), 257);
  counter.Advance(3);
  EXPECT_EQ(counter.Read(), 260);
  counter.Set(0);
  EXPECT_EQ(counter.Read(), 0);
}

}  // namespace
