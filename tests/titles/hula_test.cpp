// The hula sprite: which frame is shown when, where it walks, and its inverted-alpha
// blending.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "parts/hula.h"
#include "tests/support/part_fixture.h"

namespace {

constexpr float kCentreY = -17.5f;

struct HulaTest : PartFixture {
  THula part;

  void SetUp() override {
    PartFixture::SetUp();
    if (IsSkipped()) return;
    part.Device = device.get();
    part.Enabled = true;
    part.StartTime = 1000;
    part.EndTime = 7500;
    part.TimeOrigin = 3000;
    // Alpha 0 is drawn opaque under the sprite's blending.
    part.Textures = {MakeTexture(4, 4, [](int, int, uint8_t* rgba) { Fill(rgba, 0xFF000000); }),
                     MakeTexture(4, 4, [](int, int, uint8_t* rgba) { Fill(rgba, 0x00FF0000); })};
  }
};

struct FrameCase {
  double t;
  int frame;
  uint32_t rgb;
};

TEST_F(HulaTest, AlternatesItsFramesEveryFortyHundredths) {
  const FrameCase cases[] = {{5920, 1, 0xFF0000}, {5960, 2, 0x00FF00}, {5959, 1, 0xFF0000},
                             {6000, 1, 0xFF0000}, {1001, 2, 0x00FF00}, {1040, 1, 0xFF0000}};
  for (const FrameCase& c : cases) {
    SCOPED_TRACE("t=" + std::to_string(c.t));
    EXPECT_EQ(THula::FrameAt(c.t), c.frame);
    RunFrame(c.t, {&part});
    const double x = THula::CentreX(c.t);
    if (x > -30 && x < 30) {
      EXPECT_EQ(Rgb(int(ScreenX(x)), int(ScreenY(kCentreY))), c.rgb);
    }
  }
}

struct PathCase {
  double t;
  const char* translation;
};

TEST_F(HulaTest, WalksFromRightToLeftAlongTheBottom) {
  const PathCase cases[] = {{1000.5, "glTranslatef(122.988, -17.5, 0)"},
                            {4800, "glTranslatef(28, -17.5, 0)"},
                            {5920, "glTranslatef(0, -17.5, 0)"},
                            {7499, "glTranslatef(-39.475, -17.5, 0)"}};
  for (const PathCase& c : cases) {
    GlRecorder rec(/*forward=*/true);
    RunFrame(c.t, {&part});
    const auto texts = rec.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), c.translation), texts.end()) << "t=" << c.t;
  }
}

// At 5920 the 3.4 × 10.2 sprite is centred on (0, −17.5) in the camera plane.
TEST_F(HulaTest, IsCentredBelowTheMiddleAt5920) {
  RunFrame(5920, {&part});
  const int y = int(ScreenY(kCentreY));
  EXPECT_EQ(Rgb(int(ScreenX(-1.5)), y), 0xFF0000u);
  EXPECT_EQ(Rgb(int(ScreenX(1.5)), y), 0xFF0000u);
  EXPECT_EQ(Rgb(int(ScreenX(-1.95)), y), kClearPixel >> 8);
  EXPECT_EQ(Rgb(int(ScreenX(1.95)), y), kClearPixel >> 8);
  EXPECT_EQ(Rgb(320, int(ScreenY(kCentreY + 4.9))), 0xFF0000u);
  EXPECT_EQ(Rgb(320, int(ScreenY(kCentreY + 5.35))), kClearPixel >> 8);
}

TEST_F(HulaTest, OpaqueTexelsLeaveThePictureAndClearOnesCoverIt) {
  part.Textures[0] = MakeTexture(4, 4, [](int, int, uint8_t* rgba) { Fill(rgba, 0xFFFFFFFF); });
  RunFrame(5920, {&part});
  EXPECT_EQ(Rgb(320, int(ScreenY(kCentreY))), kClearPixel >> 8);
  EXPECT_FALSE(Enabled(GL_BLEND));
  EXPECT_EQ(Integer(GL_DEPTH_WRITEMASK), GL_TRUE);
  EXPECT_FALSE(Enabled(GL_TEXTURE_2D));
  EXPECT_EQ(TextureEnvMode(), GL_REPLACE);
  EXPECT_FLOAT_EQ(Modelview()[14], -40);
}

TEST_F(HulaTest, InitLoadsBothFrames) {
  DW_REQUIRE_DATA();
  THula loaded;
  InitPart(loaded, 1000, 7500, 3000);
  for (T3dTexture* texture : {loaded.Textures[0], loaded.Textures[1]}) {
    EXPECT_EQ(texture->GetWidth(), 128);
    EXPECT_EQ(texture->GetHeight(), 256);
    EXPECT_EQ(texture->GetSourceFormat(), 5);
  }
  EXPECT_NE(loaded.Textures[0], loaded.Textures[1]);
  EXPECT_NE(std::memcmp(loaded.Textures[0]->Pixels(), loaded.Textures[1]->Pixels(), 128 * 256 * 4), 0);
}

}  // namespace
