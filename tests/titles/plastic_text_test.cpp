// The plastic title sprite: which of the four stacked frames is shown when, where the
// sprite stands, and how it is blended.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "parts/plastic_text.h"
#include "tests/support/part_fixture.h"

namespace {

constexpr double kDistance = 130;  // the frame's 40 plus the sprite's own 90
// One solid colour per frame, top to bottom, opaque.
constexpr uint32_t kFrameColours[4] = {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFFFFFF};

struct PlasticTextTest : PartFixture {
  TPlastcText part;

  void SetUp() override {
    PartFixture::SetUp();
    if (IsSkipped()) return;
    part.Device = device.get();
    part.Enabled = true;
    part.StartTime = 250;
    part.EndTime = 1000;
    part.Texture = MakeTexture(16, 64, [](int, int y, uint8_t* rgba) { Fill(rgba, kFrameColours[y / 16]); });
  }

  // The last column of row `y` that is not the clear colour (−1: none).
  int RightEdge(int y) const {
    for (int x = Width - 1; x >= 0; --x)
      if (Rgb(x, y) != kClearPixel >> 8) return x;
    return -1;
  }
};

struct FrameCase {
  double t;
  int frame;
};

TEST_F(PlasticTextTest, ShowsTheFrameOfTheTimeTopRowsUp) {
  const FrameCase cases[] = {{403, 0}, {404, 1}, {600, 2}, {412, 3}, {416, 0}, {990, 3}};
  for (const FrameCase& c : cases) {
    SCOPED_TRACE("t=" + std::to_string(c.t));
    EXPECT_EQ(TPlastcText::FrameAt(c.t), c.frame);
    RunFrame(c.t, {&part});
    // inside the sprite (it reaches 320 pixels either side of its centre) and the view
    const int x = std::clamp(int(ScreenX(TPlastcText::CentreX(c.t), kDistance)), 5, 634);
    EXPECT_EQ(Pixel(x, 240) >> 8, kFrameColours[c.frame] >> 8);
  }
}

// Centred at x = t/2 − 300, y = 0, 130 units in front of the eye: 200 × 100 units.
TEST_F(PlasticTextTest, SlidesRightAt130UnitsDepth) {
  RunFrame(300, {&part});  // centre −150: right edge at −50
  EXPECT_NEAR(RightEdge(240), ScreenX(-50, kDistance), 1.5);
  RunFrame(500, {&part});  // centre −50: right edge at 50
  EXPECT_NEAR(RightEdge(240), ScreenX(50, kDistance), 1.5);

  GlRecorder rec(/*forward=*/true);
  RunFrame(600, {&part});
  const auto texts = rec.Texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "glTranslatef(0, 0, -90)"), texts.end());
  // vertically centred: 50 units up and down
  EXPECT_NE(Rgb(320, int(ScreenY(48, kDistance))), kClearPixel >> 8);
  EXPECT_EQ(Rgb(320, int(ScreenY(52, kDistance))), kClearPixel >> 8);
  EXPECT_NE(Rgb(320, int(ScreenY(-48, kDistance))), kClearPixel >> 8);
  EXPECT_EQ(Rgb(320, int(ScreenY(-52, kDistance))), kClearPixel >> 8);
}

TEST_F(PlasticTextTest, BlendsByAlphaWithoutWritingDepthAndRestoresBoth) {
  // Half-transparent white over the clear colour.
  part.Texture = MakeTexture(4, 4, [](int, int, uint8_t* rgba) { Fill(rgba, 0xFFFFFF80); });
  RunFrame(600, {&part});
  const uint32_t p = Rgb(320, 240);
  EXPECT_NEAR(int(p >> 16), (17 * 127 + 255 * 128) / 255, 2);
  EXPECT_NEAR(int(p >> 8 & 0xFF), (33 * 127 + 255 * 128) / 255, 2);
  EXPECT_NEAR(int(p & 0xFF), (204 * 127 + 255 * 128) / 255, 2);
  // the depth buffer still holds the clear depth where the sprite was
  float depth = 0;
  gl->ReadPixels(320, 240, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  EXPECT_EQ(depth, 1.0f);
}

TEST_F(PlasticTextTest, InitLoadsTheFourFrameImageMipmapped) {
  DW_REQUIRE_DATA();
  TPlastcText loaded;
  InitPart(loaded, 250, 1000, 800);
  EXPECT_EQ(loaded.Texture->GetWidth(), 1024);
  EXPECT_EQ(loaded.Texture->GetHeight(), 2048);
  EXPECT_EQ(loaded.Texture->GetSourceFormat(), 5);
  EXPECT_TRUE(loaded.Texture->IsMipmapped());
  EXPECT_TRUE(loaded.Texture->Repeat);
}

}  // namespace
