// The lettered pictures drawn at run time: given the demo's own lines, the credits, the
// cube's greetings and the plastic title are exactly the generated files, as the parts
// load them; given a maker's lines, each line fills its own band, centred, in the
// picture's look, and the bands without a line stay clear.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "parts/artwork/lettered_pictures.h"
#include "parts/credits.h"
#include "parts/kub.h"
#include "parts/load_image_texture.h"
#include "platform/font.h"
#include "tests/support/part_fixture.h"

namespace {

using LetteredLinesTest = PartFixture;

std::vector<uint8_t> TexturePixels(T3dTexture* texture, int bytesPerPixel) {
  const uint8_t* p = texture->Pixels();
  return {p, p + size_t(texture->GetWidth()) * size_t(texture->GetHeight()) * size_t(bytesPerPixel)};
}

// The generated picture as its part loads it.
std::vector<uint8_t> FilePixels(const TDemoSetup& setup, const char* file, uint8_t format, int bytesPerPixel) {
  std::string error;
  T3dTexture* texture = LoadImageTexture(setup.Device, setup.AssetPath(file), format, false, error);
  EXPECT_EQ(error, "");
  return TexturePixels(texture, bytesPerPixel);
}

TEST_F(LetteredLinesTest, TheDemosOwnLinesLetterExactlyTheGeneratedPictures) {
  DW_REQUIRE_DATA();
  TCredits credits;
  credits.Lines = art::DemoCredits;
  InitPart(credits, 0, 100);
  EXPECT_TRUE(TexturePixels(credits.Texture, 4) == FilePixels(setup, "credits.png", sfRGBA, 4));

  TKub kub;
  kub.Lines = art::DemoGreetings;
  InitPart(kub, 0, 100);
  EXPECT_TRUE(TexturePixels(kub.GreetsTexture, 1) == FilePixels(setup, "greets.png", sfLuminance, 1));

  TFontFace bold(art::DefaultBoldFont());
  EXPECT_TRUE(art::PlasticPicture("duskwave", bold).Pixels.Bytes == FilePixels(setup, "plastic1.png", sfRGBA, 4));
}

// The columns and rows of a band (x0, y0, w, h) where `covered(x, y)` holds.
struct TBox {
  int Left = 1 << 30, Right = -1, Top = 1 << 30, Bottom = -1;
  bool Empty() const { return Right < 0; }
};
template <class F>
TBox Box(int x0, int y0, int w, int h, F covered) {
  TBox box;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x)
      if (covered(x, y)) {
        box.Left = std::min(box.Left, x), box.Right = std::max(box.Right, x);
        box.Top = std::min(box.Top, y), box.Bottom = std::max(box.Bottom, y);
      }
  return box;
}

TEST_F(LetteredLinesTest, EachCreditLineFillsItsBandWithItsLabelOrangeAndItsNameCream) {
  TFontFace bold(art::DefaultBoldFont());
  const std::vector<std::string> lines = {"sound  Ann Example", "", "thanks", "1", "2", "3", "4", "never shown"};
  const art::TPixels p = art::CreditsPixels(lines, bold);
  ASSERT_EQ(p.Width, 512);
  ASSERT_EQ(p.Height, 8 * 128);
  const auto at = [&](int x, int y, int c) { return int(p.Bytes[(size_t(y) * 512 + size_t(x)) * 4 + size_t(c)]); };
  for (int band = 0; band < 8; ++band) {
    SCOPED_TRACE("band " + std::to_string(band));
    const TBox ink = Box(0, band * 128, 512, 128, [&](int x, int y) { return at(x, y, 3) > 200; });
    EXPECT_EQ(ink.Empty(), lines[size_t(band)].empty() || band == 7);
    if (ink.Empty()) {
      EXPECT_TRUE(Box(0, band * 128, 512, 128, [&](int x, int y) { return at(x, y, 3) > 0; }).Empty());
      continue;
    }
    EXPECT_NEAR((ink.Left + ink.Right) / 2.0, 256, 16);
    EXPECT_GT(ink.Top, band * 128 + 8);
    EXPECT_LT(ink.Bottom, band * 128 + 120);
  }
  // In the first band, the label's letters (left) are orange and the name's (right) cream.
  const auto blueOfColumn = [&](int x) {
    int most = 0;
    for (int y = 20; y < 70; ++y)
      if (at(x, y, 3) == 255) most = std::max(most, at(x, y, 2));
    return most;
  };
  const TBox first = Box(0, 0, 512, 128, [&](int x, int y) { return at(x, y, 3) == 255; });
  EXPECT_LT(blueOfColumn(first.Left + 4), 120);
  EXPECT_GT(blueOfColumn(first.Right - 4), 180);
}

TEST_F(LetteredLinesTest, EachGreetingFillsItsRowAndTheRestStayBlack) {
  TFontFace regular(art::DefaultRegularFont()), bold(art::DefaultBoldFont());
  const std::vector<std::string> lines = {"hello to", "A Very Long Crew Name Indeed", "x"};
  const art::TPixels p = art::GreetingsPixels(lines, regular, bold);
  ASSERT_EQ(p.Width, 256);
  ASSERT_EQ(p.Height, 16 * 64);
  ASSERT_EQ(p.Channels, 1);
  const auto at = [&](int x, int y) { return int(p.Bytes[size_t(y) * 256 + size_t(x)]); };
  for (int row = 0; row < 16; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    const TBox ink = Box(0, row * 64, 256, 64, [&](int x, int y) { return at(x, y) > 128; });
    EXPECT_EQ(ink.Empty(), row >= 3);
    if (ink.Empty()) {
      EXPECT_TRUE(Box(0, row * 64, 256, 64, [&](int x, int y) { return at(x, y) > 0; }).Empty());
      continue;
    }
    EXPECT_NEAR((ink.Left + ink.Right) / 2.0, 128, 8);
    EXPECT_LE(ink.Right - ink.Left, 256 - 24) << "a long line shrinks to fit";
  }
}

}  // namespace
