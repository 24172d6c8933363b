// The demo clock, stepped by a manual counter.
#include "device/timing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/counter.h"

namespace {

constexpr int64_t kMs = 1'000'000;  // counter ticks per millisecond at 1 GHz

struct ClockFixture : ::testing::Test {
  ManualCounter counter{1'000'000'000, 5'000 * kMs};
  T3dTiming clock{&counter};

  void Frame(int64_t ticks) {
    counter.Advance(ticks);
    clock.Tick();
  }
};

TEST_F(ClockFixture, ConstructionReadsTheCounterAndStartsAtZero) {
  EXPECT_EQ(clock.Frequency, 1'000'000'000);
  EXPECT_EQ(clock.LastCounter, 5'000 * kMs);
  EXPECT_EQ(clock.Total, 0);
  EXPECT_EQ(clock.FrameCount, 0);
  EXPECT_EQ(clock.RingIndex, 0);
  EXPECT_EQ(clock.FrameTimeSum, 0);
  for (float t : clock.FrameTimes) EXPECT_EQ(t, 0);
  // No frame measured: 64 / 0 is +infinity and nothing fails.
  EXPECT_TRUE(std::isinf(clock.FramesPerSecond()) && clock.FramesPerSecond() > 0);
}

TEST_F(ClockFixture, TickMeasuresTheCounterAdvanceAndWritesTheNextRingPlace) {
  Frame(20 * kMs);
  EXPECT_EQ(clock.RingIndex, 1);  // the first Tick writes position 1, not 0
  EXPECT_FLOAT_EQ(clock.FrameTimes[1], 0.020f);
  EXPECT_EQ(clock.FrameTimes[0], 0);
  EXPECT_FLOAT_EQ(clock.LastFrameTime, 0.020f);
  EXPECT_FLOAT_EQ(clock.FrameTime(), 2.0f);
  EXPECT_EQ(clock.LastCounter, 5'020 * kMs);
  EXPECT_EQ(clock.FrameCount, 1);
  EXPECT_NEAR(clock.DemoTime(), 2.0, 1e-6);

  for (int i = 2; i <= 63; ++i) Frame(10 * kMs);
  EXPECT_EQ(clock.RingIndex, 63);
  EXPECT_EQ(clock.FrameTimes[0], 0);
  Frame(10 * kMs);  // the 64th Tick wraps to position 0
  EXPECT_EQ(clock.RingIndex, 0);
  EXPECT_FLOAT_EQ(clock.FrameTimes[0], 0.010f);
}

// Before the ring is full, the rate is 64 over the sum of the frames measured so far.
TEST_F(ClockFixture, FramesPerSecondOverstatesByRingSizeOverFramesUntilTheRingIsFull) {
  const struct {
    int frames;
    double expected;  // for 20 ms frames
  } cases[] = {{1, 64 / 0.020}, {2, 64 / 0.040}, {32, 64 / 0.640}, {63, 64 / 1.260}, {64, 50.0}, {200, 50.0}};
  for (const auto& c : cases) {
    clock.Reset();
    for (int i = 0; i < c.frames; ++i) Frame(20 * kMs);
    EXPECT_NEAR(clock.FramesPerSecond(), c.expected, c.expected * 1e-4) << c.frames << " frames";
  }
}

// Once the ring wraps, each new frame replaces the oldest: the sum is over the last 64
// durations only, kept incrementally in 32-bit floats.
TEST_F(ClockFixture, RingSumFollowsTheLast64FramesIncrementallyInSinglePrecision) {
  std::vector<float> durations;
  float incremental = 0;
  std::vector<float> ring(64, 0.0f);
  int index = 0;
  for (int i = 0; i < 150; ++i) {
    const int64_t ticks = (i % 7 + 1) * 3'333'333;  // uneven durations of a third of 10 ms
    Frame(ticks);
    const float seconds = static_cast<float>(double(ticks) / 1e9);
    index = (index + 1) % 64;
    incremental = incremental - ring[index] + seconds;
    ring[index] = seconds;
  }
  EXPECT_EQ(clock.FrameTimeSum, incremental);  // bit-exact: float arithmetic, in this order
  double lastSixtyFour = 0;
  for (float t : ring) lastSixtyFour += t;
  EXPECT_NEAR(clock.FrameTimeSum, lastSixtyFour, 1e-5);
  EXPECT_NEAR(clock.FramesPerSecond(), 64 / lastSixtyFour, 0.01);
}

TEST_F(ClockFixture, ResetClearsEverythingAndAStartValueShowsUntilTheNextTick) {
  for (int i = 0; i < 70; ++i) Frame(15 * kMs);
  counter.Advance(500 * kMs);  // time passing before the Reset does not count
  clock.Reset();
  EXPECT_EQ(clock.LastCounter, counter.Read());
  EXPECT_EQ(clock.Total, 0);
  EXPECT_EQ(clock.FrameCount, 0);
  EXPECT_EQ(clock.RingIndex, 0);
  EXPECT_EQ(clock.FrameTimeSum, 0);
  EXPECT_EQ(clock.LastFrameTime, 0);
  for (float t : clock.FrameTimes) EXPECT_EQ(t, 0);

  clock.Seek(2.5);  // the song position, stored from outside once
  EXPECT_EQ(clock.DemoTime(), 250.0);
  EXPECT_EQ(clock.DemoTime(), 250.0);  // unchanged however often it is read
  Frame(10 * kMs);
  EXPECT_NEAR(clock.DemoTime(), 251.0, 1e-6);
}

TEST_F(ClockFixture, ZeroLengthTicksAddNothingButStillCountAndFillTheRing) {
  Frame(10 * kMs);
  Frame(0);
  Frame(0);
  EXPECT_NEAR(clock.Total, 0.010, 1e-9);
  EXPECT_EQ(clock.FrameCount, 3);
  EXPECT_EQ(clock.RingIndex, 3);
  EXPECT_EQ(clock.FrameTimes[3], 0);
  EXPECT_EQ(clock.LastFrameTime, 0);
}

// A long stall (the window being dragged) enters the demo time in full.
TEST_F(ClockFixture, ALongFrameEntersTheTotalInFull) {
  Frame(16 * kMs);
  Frame(4'000 * kMs);
  EXPECT_NEAR(clock.DemoTime(), 401.6, 1e-4);
  EXPECT_FLOAT_EQ(clock.FrameTime(), 400.0f);
}

}  // namespace
