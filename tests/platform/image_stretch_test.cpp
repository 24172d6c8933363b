// ImageStretch: same size is an exact copy; enlarging interpolates, shrinking averages
// the footprint; flat areas stay exactly flat; every channel, alpha included, is filtered.
#include "platform/image_decode.h"

#include <gtest/gtest.h>

namespace {

ImageData Make(int w, int h, int bits, std::vector<uint8_t> bytes) {
  ImageData image;
  image.Width = w;
  image.Height = h;
  image.BitsPerPixel = bits;
  image.Scanlines = std::move(bytes);
  return image;
}

}  // namespace

TEST(ImageStretch, SameSizeCopiesUnscaled) {
  std::vector<uint8_t> noise(5 * 3 * 4);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 37 + 11);
  const ImageData source = Make(5, 3, 32, noise);
  const ImageData same = ImageStretch(source, 5, 3);
  EXPECT_EQ(same.Width, 5);
  EXPECT_EQ(same.Height, 3);
  EXPECT_EQ(same.BitsPerPixel, 32);
  EXPECT_EQ(same.Scanlines, noise);
}

struct StretchCase {
  const char* Name;
  ImageData Source;
  int Width, Height;
  std::vector<uint8_t> Expected;
};

TEST(ImageStretch, EnlargesBilinearlyAndShrinksByAveraging) {
  const std::vector<StretchCase> cases = {
      // Pixel centres: target x = 0..3 sit at source x = -0.25, 0.25, 0.75, 1.25 (clamped at the ends).
      {"2x1 ramp to 4x1", Make(2, 1, 8, {0, 255}), 4, 1, {0, 64, 191, 255}},
      {"1x2 ramp to 1x4", Make(1, 2, 8, {0, 255}), 1, 4, {0, 64, 191, 255}},
      {"4x1 halved", Make(4, 1, 8, {0, 100, 200, 40}), 2, 1, {50, 120}},
      // 3 -> 2: each target pixel covers 1.5 source pixels.
      {"3x1 to 2x1", Make(3, 1, 8, {0, 90, 180}), 2, 1, {30, 150}},
      {"2x2 box to 1x1", Make(2, 2, 8, {0, 100, 200, 40}), 1, 1, {85}},
      // 5 -> 2: weights 0.4, 0.4, 0.2 and 0.2, 0.4, 0.4.
      {"5x1 to 2x1", Make(5, 1, 8, {0, 50, 100, 150, 200}), 2, 1, {40, 160}},
      {"8x1 to 2x1", Make(8, 1, 8, {0, 10, 20, 30, 40, 50, 60, 70}), 2, 1, {15, 55}},
      {"1x8 to 1x2", Make(1, 8, 8, {0, 10, 20, 30, 40, 50, 60, 70}), 1, 2, {15, 55}},
      {"B,G,R channels apart", Make(2, 1, 24, {0, 255, 10, 255, 0, 30}), 4, 1,
       {0, 255, 10, 64, 191, 15, 191, 64, 25, 255, 0, 30}},
      {"alpha filtered too", Make(2, 1, 32, {10, 20, 30, 0, 10, 20, 30, 255}), 1, 1, {10, 20, 30, 128}},
  };
  for (const StretchCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const ImageData result = ImageStretch(c.Source, c.Width, c.Height);
    EXPECT_EQ(result.Width, c.Width);
    EXPECT_EQ(result.Height, c.Height);
    EXPECT_EQ(result.BitsPerPixel, c.Source.BitsPerPixel);
    EXPECT_EQ(result.Scanlines, c.Expected);
  }
}

TEST(ImageStretch, FlatColourStaysExactlyFlatAtAwkwardRatios) {
  const int sizes[][4] = {{3, 3, 7, 5}, {7, 5, 3, 2}, {640, 480, 1024, 512}, {300, 1, 256, 1}, {5, 9, 5, 16}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]) + " -> " + std::to_string(s[2]) + "x" +
                 std::to_string(s[3]));
    std::vector<uint8_t> flat(static_cast<size_t>(s[0]) * s[1] * 4);
    for (size_t i = 0; i < flat.size(); ++i) flat[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : 37 + 80 * (i % 4));
    const ImageData result = ImageStretch(Make(s[0], s[1], 32, flat), s[2], s[3]);
    ASSERT_EQ(result.Scanlines.size(), static_cast<size_t>(s[2]) * s[3] * 4);
    for (size_t i = 0; i < result.Scanlines.size(); ++i) ASSERT_EQ(result.Scanlines[i], flat[i % 4]) << "byte " << i;
  }
}

TEST(ImageStretch, RefusesEmptyOrInconsistentInput) {
  const ImageData good = Make(2, 1, 8, {1, 2});
  EXPECT_TRUE(ImageStretch(ImageData{}, 4, 4).Scanlines.empty());
  EXPECT_TRUE(ImageStretch(good, 0, 4).Scanlines.empty());
  EXPECT_TRUE(ImageStretch(good, 4, -1).Scanlines.empty());
  EXPECT_TRUE(ImageStretch(good, 16385, 1).Scanlines.empty());
  EXPECT_TRUE(ImageStretch(Make(2, 2, 8, {1, 2}), 4, 4).Scanlines.empty());   // too few bytes
  EXPECT_TRUE(ImageStretch(Make(2, 1, 16, {1, 2, 3, 4}), 4, 4).Scanlines.empty());  // no such depth
}
