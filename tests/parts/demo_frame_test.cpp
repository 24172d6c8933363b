// The values every frame of the timeline is drawn with.
#include "parts/demo_frame.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(ClearColour, BlueUpToAndIncludingSevenTwoSixEightGreenAbove) {
  const std::array<float, 4> blue = {17 / 255.0f, 33 / 255.0f, 204 / 255.0f, 0}, green = {0, 0.2f, 0, 0};
  EXPECT_EQ(ClearColorAt(0), blue);
  EXPECT_EQ(ClearColorAt(7268), blue);
  EXPECT_EQ(ClearColorAt(std::nextafter(7268.0, 8000.0)), green);
  EXPECT_EQ(ClearColorAt(11500), green);
}

}  // namespace
