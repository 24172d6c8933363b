// The frame loop's own arithmetic; its runs are tested through the entry (runner_test.cpp).
#include "app/frame_loop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

TEST(OfflineFrameCount, CountsUpToAndIncludingTheFirstFramePastTheEnd) {
  // frame k at start + (k − 1)/fps; the first with time > end is the last one drawn
  EXPECT_EQ(OfflineFrameCount(0, 10, 100), 12);       // 0, 0.1, …, 1.0 not past 100; 1.1 s is
  EXPECT_EQ(OfflineFrameCount(5, 10, 550), 7);        // 500 … 560
  EXPECT_EQ(OfflineFrameCount(114.9, 10, 11500), 3);  // 11490, 11500, 11510
  EXPECT_EQ(OfflineFrameCount(20, 25, 2000), 2);      // a start on the end still draws the next frame
  EXPECT_EQ(OfflineFrameCount(0, 60, 11500), 6902);
  // 115 s is 3446.55 frames of 1001/30000 s and 2757.24 of 1001/24000 s.
  EXPECT_EQ(OfflineFrameCount(0, TFrameRate(30000, 1001), 11500), 3448);
  EXPECT_EQ(OfflineFrameCount(0, TFrameRate(24000, 1001), 11500), 2759);
}

// The count is computed; counted frame by frame it must come out the same, whatever the
// rounding of start + k·Den/Num lands on. The walk below is the form's own end rule.
TEST(OfflineFrameCount, IsTheCountOfTheFrameByFrameWalkForEveryStartRateAndEnd) {
  auto walked = [](double start, TFrameRate rate, double endCs) {
    for (int64_t k = 1;; ++k)
      if ((start + rate.SecondsAt(k - 1)) * 100.0 > endCs) return k;
  };
  const TFrameRate rates[] = {1, 10, 25, 60, 1000, TFrameRate(30000, 1001), TFrameRate(24000, 1001), TFrameRate(25, 2),
                              TFrameRate(999999, 1000000)};
  const double starts[] = {0, 0.01, 0.5, 19.96, 20, 56.3, 114.9};
  const double ends[] = {0, 1, 100, 550, 1997, 2000, 2001, 5050, 11500, 11499.99};
  for (const TFrameRate& rate : rates)
    for (double start : starts)
      for (double end : ends)
        ASSERT_EQ(OfflineFrameCount(start, rate, end), walked(start, rate, end))
            << "start " << start << " rate " << rate.Text() << " end " << end;
}

TEST(OfflineFrameCount, AFarEndIsComputedAndAnEndBeyondAnyRunIsCappedAtMaxRunFrames) {
  // A day: 86400 s at 25 and at 1000 frames per second, the first frame past it included.
  EXPECT_EQ(OfflineFrameCount(0, 25, 8'640'000), 2'160'002);
  EXPECT_EQ(OfflineFrameCount(0, 1000, 8'640'000), 86'400'002);
  EXPECT_EQ(OfflineFrameCount(0, TFrameRate(30000, 1001), 8'640'000), 2'589'412);
  // A thousand years, or further than any run could reach.
  EXPECT_EQ(OfflineFrameCount(0, 1000, 3.2e12), MaxRunFrames);
  EXPECT_EQ(OfflineFrameCount(0, 25, 1e300), MaxRunFrames);
  EXPECT_EQ(OfflineFrameCount(0, 25, INFINITY), MaxRunFrames);
}

TEST(OfflineRunFrames, ALoopsPassesAndARangeDecideTheFramesDrawn) {
  struct Case {
    double start, end;
    TFrameRate rate;
    std::optional<double> loopFrom, loopTo;
    int passes;
    int64_t firstFrame;
    std::optional<int64_t> frameCount;
    int64_t frames;
  };
  const auto none = std::nullopt;
  const Case cases[] = {
      {10, 20, 10, none, none, 1, 0, none, 102},
      // Each pass of 40 … 42 s draws 50 frames; the end of the last pass draws none.
      {0, 115, 25, 40.0, 42.0, 2, 0, none, 100},
      {0, 115, TFrameRate(30000, 1001), 56.5, 60.0, 3, 0, none, 3 * 105},
      // A range: the frames from the first frame on, at most the count of them.
      {10, 20, 10, none, none, 1, 100, none, 2},
      {10, 20, 10, none, none, 1, 500, none, 0},
      {10, 20, 10, none, none, 1, 40, 30, 30},
      {0, 86400, 1000, none, none, 1, 86'400'000, 5, 2},
  };
  for (const Case& c : cases) {
    TOfflineRun run;
    run.StartSeconds = c.start;
    run.EndSeconds = c.end;
    run.Rate = c.rate;
    run.LoopFrom = c.loopFrom;
    run.LoopTo = c.loopTo;
    run.Passes = c.passes;
    run.FirstFrame = c.firstFrame;
    run.FrameCount = c.frameCount;
    EXPECT_EQ(OfflineRunFrames(run), c.frames) << "start " << c.start << " end " << c.end << " rate " << c.rate.Text()
                                               << " first " << c.firstFrame;
  }
}
