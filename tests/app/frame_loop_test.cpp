// The frame loop's own arithmetic; its runs are tested through the entry (runner_test.cpp).
#include "app/frame_loop.h"

#include <gtest/gtest.h>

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
