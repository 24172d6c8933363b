// The credits strips: drawn where they were, then moved by velocity × frame time on
// every Draw (so twice per frame while the first feedback warp redraws them), each
// showing its own band of the image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "demo/demo_description.h"
#include "parts/credits.h"
#include "parts/schedule.h"
#include "tests/support/part_fixture.h"

namespace {

struct StripStart {
  float x, y, speed;
};
const StripStart kStarts[TCredits::StripCount] = {
    {0, -30, 0.1f}, {0, -35, 0.1f}, {0, -40, 0.1f}, {-4, -160, 0.103f}, {23, -150, 0.104f}, {-14, -140, 0.105f},
    {-5, -130, 0.106f},
};

// Band b of a 8-band test image: its top half colour A[b], its bottom half colour B[b].
uint32_t BandTop(int band) { return 0x100000FF | uint32_t(band * 30) << 16; }
uint32_t BandBottom(int band) { return 0x00F000FF | uint32_t(band * 30) << 8; }

struct CreditsTest : PartFixture {
  TCredits part;

  void SetUp() override {
    PartFixture::SetUp();
    if (IsSkipped()) return;
    part.Device = device.get();
    part.Enabled = true;
    part.StartTime = 4900;
    part.EndTime = 5900;
    part.TimeOrigin = 3000;
    part.ResetStrips();
    part.Texture = MakeTexture(8, 64, [](int, int y, uint8_t* rgba) {
      const int band = y / 8;
      Fill(rgba, y % 8 < 4 ? BandTop(band) : BandBottom(band));
    });
  }

  // The translations Draw made, one per strip, in order.
  static std::vector<std::string> Translations(const GlRecorder& rec) {
    std::vector<std::string> out;
    for (const GlCall& call : rec.Calls())
      if (call.name == "glTranslatef") out.push_back(call.Text());
    return out;
  }
};

TEST_F(CreditsTest, DrawsEachStripWhereItWasThenMovesItByVelocityTimesFrameTime) {
  SetFrameTime(2);
  GlRecorder rec(/*forward=*/true);
  RunFrame(5000, {&part});
  const std::vector<std::string> moves = Translations(rec);
  ASSERT_EQ(moves.size(), 1u + TCredits::StripCount);  // the frame's camera, then the strips
  for (int i = 0; i < TCredits::StripCount; ++i) {
    SCOPED_TRACE("strip " + std::to_string(i));
    char expected[64];
    std::snprintf(expected, sizeof expected, "glTranslatef(%g, %g, 0)", kStarts[i].x, kStarts[i].y);
    EXPECT_EQ(moves[size_t(i) + 1], expected);
    EXPECT_FLOAT_EQ(part.Positions[i].x, kStarts[i].x);
    EXPECT_NEAR(part.Positions[i].y, kStarts[i].y + 2 * kStarts[i].speed, 1e-5);
    EXPECT_EQ(part.Positions[i].z, 0);
  }
  EXPECT_NEAR(part.Positions[0].y, -29.8, 1e-5);
}

TEST_F(CreditsTest, HundredDrawsOfFrameTimeOneRaiseStripSixBy10_6) {
  SetFrameTime(1);
  for (int k = 0; k < 100; ++k) RunFrame(5000 + k, {&part});
  EXPECT_NEAR(part.Positions[6].y - kStarts[6].y, 10.6, 1e-3);
  EXPECT_NEAR(part.Positions[0].y - kStarts[0].y, 10.0, 1e-3);
  part.Rewind();  // back at the start, as Init left them
  for (int i = 0; i < TCredits::StripCount; ++i) EXPECT_EQ(part.Positions[i].y, kStarts[i].y) << i;
}

TEST_F(CreditsTest, StripThreeShowsRows0_375To0_5) {
  GlRecorder rec(/*forward=*/true);
  RunFrame(5000, {&part});
  std::vector<std::string> coords;
  for (const GlCall& call : rec.Calls())
    if (call.name == "glTexCoord2f") coords.push_back(call.Text());
  ASSERT_EQ(coords.size(), 4u * TCredits::StripCount);
  EXPECT_EQ(coords[12], "glTexCoord2f(0, 0.5)");
  EXPECT_EQ(coords[13], "glTexCoord2f(1, 0.5)");
  EXPECT_EQ(coords[14], "glTexCoord2f(1, 0.375)");
  EXPECT_EQ(coords[15], "glTexCoord2f(0, 0.375)");
}

// On screen: strip i shows band i, the band's first rows at the strip's top, a 24 × 6
// strip centred on its position in the camera plane.
TEST_F(CreditsTest, EachStripShowsItsBandUprightAtItsPosition) {
  for (int strip : {0, 3, 6}) {
    SCOPED_TRACE("strip " + std::to_string(strip));
    part.ResetStrips();
    for (int i = 0; i < TCredits::StripCount; ++i) part.Positions[i] = TVector::Make(0, i == strip ? 5 : 200, 0);
    SetFrameTime(0);
    RunFrame(5000, {&part});
    const int x = int(ScreenX(0));
    EXPECT_EQ(Rgb(x, int(ScreenY(5 + 1.5))), BandTop(strip) >> 8);
    EXPECT_EQ(Rgb(x, int(ScreenY(5 - 1.5))), BandBottom(strip) >> 8);
    EXPECT_EQ(Rgb(x, int(ScreenY(5 + 3.3))), kClearPixel >> 8);
    EXPECT_EQ(Rgb(x, int(ScreenY(5 - 3.3))), kClearPixel >> 8);
    EXPECT_NE(Rgb(int(ScreenX(11.8)), int(ScreenY(5))), kClearPixel >> 8);
    EXPECT_EQ(Rgb(int(ScreenX(12.3)), int(ScreenY(5))), kClearPixel >> 8);
  }
}

// In the first half the feedback warp in slot 0 draws the credits into its picture in
// its Before, and the runner draws them again in slot 4: every strip moves twice per
// frame. Run with the demo's own schedule, as the runner wires it.
TEST_F(CreditsTest, InsideTheWarpEveryStripMovesTwicePerFrame) {
  DW_REQUIRE_DATA();
  TPartRegistry registry;
  RegisterScheduleClasses(registry);
  if (!registry.Find("T8x8Clear")) GTEST_SKIP() << "the feedback warp is not registered";
  const TDemoParts slots = CreateDemoParts(registry, BuiltInDemo(), setup);
  auto* credits = dynamic_cast<TCredits*>(slots.Parts[4]);
  ASSERT_NE(credits, nullptr);

  const int frames = 10;
  const float frameTime = 1.5f;
  for (int k = 0; k < frames; ++k) {
    const double t = 5000 + k * frameTime;
    SetTime(t);
    SetFrameTime(frameTime);
    for (auto& p : slots.Parts)
      if (p && p->IsActive(t)) p->Before();
    SetUpMainContext();
    for (auto& p : slots.Parts)
      if (p && p->IsActive(t)) p->Draw();
  }
  for (int i = 0; i < TCredits::StripCount; ++i)
    EXPECT_NEAR(credits->Positions[i].y - kStarts[i].y, 2 * frames * frameTime * kStarts[i].speed, 1e-3)
        << "strip " << i;
}

TEST_F(CreditsTest, LeavesBlendingOffDepthWritesOnAndReplaceEnvironment) {
  RunFrame(5000, {&part});
  EXPECT_FALSE(Enabled(GL_BLEND));
  EXPECT_EQ(Integer(GL_DEPTH_WRITEMASK), GL_TRUE);
  EXPECT_FALSE(Enabled(GL_TEXTURE_2D));
  EXPECT_EQ(TextureEnvMode(), GL_REPLACE);
  EXPECT_FLOAT_EQ(Modelview()[14], -40);
}

TEST_F(CreditsTest, InitSetsTheStripsAndLoadsTheEightBandImage) {
  DW_REQUIRE_DATA();
  TCredits loaded;
  InitPart(loaded, 4900, 5900, 3000);
  for (int i = 0; i < TCredits::StripCount; ++i) {
    EXPECT_EQ(loaded.Positions[i].x, kStarts[i].x);
    EXPECT_EQ(loaded.Positions[i].y, kStarts[i].y);
    EXPECT_EQ(loaded.Velocities[i].y, kStarts[i].speed);
  }
  EXPECT_EQ(loaded.Texture->GetWidth(), 512);
  EXPECT_EQ(loaded.Texture->GetHeight(), 1024);
  EXPECT_FALSE(loaded.Texture->IsMipmapped());
}

}  // namespace
