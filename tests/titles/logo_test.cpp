// The logo: its brightness over the fade, added onto the picture, and the blending it
// leaves switched on for the part after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "parts/logo.h"
#include "tests/support/part_fixture.h"

namespace {

struct LogoTest : PartFixture {
  TLogo part;

  // A skip raised in the base SetUp only ends that function, so IsSkipped() is checked before the
  // device is used.
  void SetUp() override {
    PartFixture::SetUp();
    if (IsSkipped()) return;
    part.Device = device.get();
    part.Enabled = true;
    part.StartTime = 1000;
    part.EndTime = 4600;
    part.TimeOrigin = 3000;
    part.Texture = MakeTexture(4, 4, [](int, int, uint8_t* rgba) { Fill(rgba, 0xFFFFFFFF); });
  }
};

struct BrightnessCase {
  double t;
  float b;
};

// A white logo adds b to every channel of the clear colour (17, 33, 204) inside its
// 28 × 8 quad and nothing outside it.
TEST_F(LogoTest, AddsItsBrightnessOntoThePicture) {
  // The values follow a ramp up from 3500 to 4000, full brightness until 4100 and a ramp down to
  // 4600, each ramp 500 long: (3750 - 3500) / 500 = 0.5 and (4600 - 4599) / 500 = 0.002.
  const BrightnessCase cases[] = {{2000, 0}, {3500, 0}, {3750, 0.5f}, {3999, 0.998f},
                                  {4001, 1}, {4100, 1}, {4350, 0.5f}, {4599, 0.002f}};
  for (const BrightnessCase& c : cases) {
    SCOPED_TRACE("t=" + std::to_string(c.t));
    EXPECT_NEAR(TLogo::Brightness(c.t), c.b, 1e-6);
    RunFrame(c.t, {&part});
    GLfloat colour[4] = {};
    gl->GetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_NEAR(colour[0], c.b, 1e-6);
    EXPECT_EQ(colour[0], colour[1]);
    EXPECT_EQ(colour[0], colour[2]);

    // At 0.5 this is 128, so red should be 17 + 128 = 145 and green 161, while blue, 204 + 128 =
    // 332, saturates at 255.
    const int add = int(std::lround(c.b * 255));
    const uint32_t inside = Rgb(320, 240);
    EXPECT_NEAR(int(inside >> 16), std::min(255, 17 + add), 1);
    EXPECT_NEAR(int(inside >> 8 & 0xFF), std::min(255, 33 + add), 1);
    EXPECT_NEAR(int(inside & 0xFF), std::min(255, 204 + add), 1);
    // At 0.002 the logo adds about half a step of 255, which may round away, so a visible change
    // is required only above 0.01. This probe lies just inside the half extents 14 and 4, the next
    // two just outside.
    if (c.b > 0.01f) {
      EXPECT_NE(Rgb(int(ScreenX(13.8)), int(ScreenY(3.8))), kClearPixel >> 8);
    }
    EXPECT_EQ(Rgb(int(ScreenX(14.3)), 240), kClearPixel >> 8);
    EXPECT_EQ(Rgb(320, int(ScreenY(4.3))), kClearPixel >> 8);
  }
}

TEST_F(LogoTest, IsBlackOutsideTheFade) {
  for (double t : {-1e9, 0.0, 1000.0, 3500.0, 4600.0, 4601.0, 1e9}) EXPECT_EQ(TLogo::Brightness(t), 0) << t;
}

TEST_F(LogoTest, LeavesAdditiveBlendingOnWithDepthWritesAndNoTexture) {
  RunFrame(3750, {&part});
  EXPECT_TRUE(Enabled(GL_BLEND));
  EXPECT_EQ(Integer(GL_BLEND_SRC), GL_ONE);
  EXPECT_EQ(Integer(GL_BLEND_DST), GL_ONE);
  EXPECT_EQ(Integer(GL_DEPTH_WRITEMASK), GL_TRUE);
  EXPECT_FALSE(Enabled(GL_TEXTURE_2D));
  EXPECT_EQ(TextureEnvMode(), GL_MODULATE);
  // Element 14 of a column-major matrix is the z translation, so the frame's 40 units of distance
  // must survive the draw.
  EXPECT_FLOAT_EQ(Modelview()[14], -40);
}

TEST_F(LogoTest, InitLoadsTheLogoImage) {
  DW_REQUIRE_DATA();
  TLogo loaded;
  InitPart(loaded, 1000, 4600, 3000);
  EXPECT_EQ(loaded.Texture->GetWidth(), 512);
  EXPECT_EQ(loaded.Texture->GetHeight(), 128);
  EXPECT_EQ(loaded.Texture->GetSourceFormat(), 4);
  EXPECT_FALSE(loaded.Texture->IsMipmapped());
}

}  // namespace
