// The one reading of "WxH" that the program's options and dwtool share.
#include "device/pixel_size.h"

#include <gtest/gtest.h>

namespace {

// Runs a table of strings through ParsePixelSize and checks the verdict, and the two numbers when
// the text is accepted. Signs, blanks, missing numbers and trailing text are refused, and either
// case of the letter x is accepted.
TEST(PixelSize, ReadsTwoWholeNumbersJoinedByAnX) {
  // The limit is inclusive: 16384 passes and 16385 fails. A height of 0 passes only when AllowZero
  // is set.
  const struct {
    const char* Text;
    bool AllowZero;
    bool Ok;
    int Width, Height;
  } cases[] = {
      {"1280x720", false, true, 1280, 720},   {"64X48", false, true, 64, 48},
      {"1x1", false, true, 1, 1},             {"16384x16384", false, true, 16384, 16384},
      {"512x0", true, true, 512, 0},          {"512x0", false, false, 0, 0},
      {"16385x10", false, false, 0, 0},       {"99999999999x1", false, false, 0, 0},
      {"640", false, false, 0, 0},            {"640x", false, false, 0, 0},
      {"x480", false, false, 0, 0},           {"-640x480", false, false, 0, 0},
      {"+640x480", false, false, 0, 0},       {"640x+480", false, false, 0, 0},
      {" 640x480", false, false, 0, 0},       {"640 x480", false, false, 0, 0},
      {"640x480 ", false, false, 0, 0},       {"640x480x2", false, false, 0, 0},
      {"", false, false, 0, 0},
  };
  for (const auto& c : cases) {
    // No accepted text can produce -1, so finding it afterwards shows that the variable was left
    // untouched.
    int width = -1, height = -1;
    EXPECT_EQ(ParsePixelSize(c.Text, width, height, c.AllowZero), c.Ok) << '"' << c.Text << '"';
    if (c.Ok) {
      EXPECT_EQ(width, c.Width) << c.Text;
      EXPECT_EQ(height, c.Height) << c.Text;
    } else {
      EXPECT_EQ(width, -1) << "changed on failure: " << c.Text;
    }
  }
}

}  // namespace
