// TPalm, TStrand, TBB, TBB2 and TSun with the generated assets: what they draw where,
// the times their motion follows, and the GL state each leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "device/opengl_texture.h"
#include "demo/demo_description.h"
#include "parts/demo_random.h"
#include "parts/fade_overlays.h"
#include "parts/feedback_warp.h"
#include "parts/load_image_texture.h"
#include "parts/palm.h"
#include "parts/schedule.h"
#include "parts/strand.h"
#include "parts/sun.h"
#include "tests/support/part_fixture.h"

namespace {

struct SceneEffectsTest : PartFixture {
  void SetUp() override {
    PartFixture::SetUp();
    if (IsSkipped()) return;
    if (!HaveData()) GTEST_SKIP() << "no generated data folder in DUSKWAVE_DATA (" << DataDir() << ")";
  }
  static bool Enabled(GLenum cap) { return gl->IsEnabled(cap) == GL_TRUE; }
  static bool DepthMask() {
    GLboolean mask = GL_FALSE;
    gl->GetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    return mask == GL_TRUE;
  }
  // Screen position of a point of the runner's z = 0 plane (60° view, 40 units back).
  int ScreenX(double x) const {
    const double halfHeight = 40.0 * std::tan(M_PI / 6.0);
    return int(std::lround((x / (halfHeight * Width / Height) + 1.0) / 2.0 * Width));
  }
  int ScreenY(double y) const {
    const double halfHeight = 40.0 * std::tan(M_PI / 6.0);
    return int(std::lround((y / halfHeight + 1.0) / 2.0 * Height));
  }
};

void ExpectRgbNear(uint32_t pixel, double r, double g, double b, double tolerance) {
  EXPECT_NEAR(PartFixture::Channel(pixel, 0), r, tolerance) << std::hex << pixel;
  EXPECT_NEAR(PartFixture::Channel(pixel, 1), g, tolerance) << std::hex << pixel;
  EXPECT_NEAR(PartFixture::Channel(pixel, 2), b, tolerance) << std::hex << pixel;
}

// ---- fade overlays -----------------------------------------------------------------

TEST_F(SceneEffectsTest, FadeOverlaysBlendTheirColourOverTheWholeView) {
  TBB bb;
  TBB2 bb2;
  InitPart(bb, 0, 1300, 1200);
  InitPart(bb2, 7238, 7268, 7238);
  // Over the runner's clear colour (17, 33, 204).
  struct Case { TDemoPart* part; double t; double r, g, b; };
  const Case cases[] = {
      {&bb, 1150, 8.5, 16.5, 102},                     // black at half opacity
      {&bb, 600, 0, 0, 0},                             // opacity 6: fully black
      {&bb, 1100, 0, 0, 0},                            // opacity exactly 1
      {&bb, 1250, 17, 33, 204},                        // past its origin: transparent
      {&bb2, 7253, 8.5, 0.5 * 33 + 0.5 * 51, 102},     // dark green at half opacity
      {&bb2, 7267.9, 0.1, 51, 0.7},                    // nearly the second half's green
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    RunFrame(c.t, {c.part});
    for (auto [x, y] : {std::pair{0, 0}, {Width - 1, Height - 1}, {Width / 2, Height / 2}, {0, Height - 1}})
      ExpectRgbNear(Pixel(x, y), c.r, c.g, c.b, 1.5);
    // Only the black fade at full opacity hides what was drawn before it.
    EXPECT_EQ(c.part->CoversPicture(c.t), c.part == &bb && c.t <= 1100);
    EXPECT_FALSE(Enabled(GL_BLEND));
    EXPECT_TRUE(Enabled(GL_DEPTH_TEST));
    EXPECT_TRUE(DepthMask());
  }
}

// ---- palms -------------------------------------------------------------------------

TEST_F(SceneEffectsTest, PalmsRiseRestAndSinkOneAfterAnother) {
  TPalm palm;
  InitPart(palm, 1400, 7268, 2276);
  palm.Enabled = true;
  struct Case { double t; float y[5]; };
  const Case cases[] = {
      {2276, {-24, -150, -300, -450, -600}},         // t = origin
      {2252, {-24, -174, -324, -474, -624}},         // palm 0 comes to rest
      {2251, {-25, -175, -325, -475, -625}},
      {2852, {-24, -24, -24, -24, -24}},             // the last one comes to rest
      {7000, {-24, -24, -24, -24, -24}},             // still the rising rule
      {7010, {-24, -24, -24, -24, -24}},             // the setting rule, all resting
      {7100, {-100, -50, -24, -24, -24}},
      {7240, {-240, -190, -140, -90, -40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    RunFrame(c.t, {&palm});
    for (int k = 0; k < 5; ++k) {
      EXPECT_FLOAT_EQ(palm.Positions[size_t(k)].x, -20.0f + 10.0f * k);
      EXPECT_FLOAT_EQ(palm.Positions[size_t(k)].y, c.y[k]) << "palm " << k;
      EXPECT_FLOAT_EQ(palm.Positions[size_t(k)].z, 0.0f);
    }
    EXPECT_FALSE(Enabled(GL_BLEND));
    EXPECT_TRUE(Enabled(GL_DEPTH_TEST));
    EXPECT_FALSE(Enabled(GL_TEXTURE_2D));
  }
  EXPECT_NE(palm.SpareModel, nullptr);
}

TEST_F(SceneEffectsTest, PalmTrunkSwaysMostAtItsTop) {
  // Palm 0 leans as a straight line: 0.2·j·sin φ, 4 units at the top when φ = π/2.
  EXPECT_NEAR(TPalm::TrunkOffset(0, 20, M_PI / 2), 4.0, 1e-6);
  EXPECT_NEAR(TPalm::TrunkOffset(0, 10, M_PI / 2), 2.0, 1e-6);
  EXPECT_NEAR(TPalm::TrunkOffset(3, 0, 1.0), 0.0, 1e-6);
  // Further right the phase shifts with height: palm 4 at φ = 0 curves like sin(j/5).
  EXPECT_NEAR(TPalm::TrunkOffset(4, 10, 0.0), std::sin(2.0) * 2.0, 1e-6);
}

TEST_F(SceneEffectsTest, RestingPalmsShowTheirSwayingTrunksOverTheBackground) {
  TPalm palm;
  InitPart(palm, 1400, 7268, 2276);
  // φ = 4000π/80 = 50π: palm i's trunk at height j sits sin(i·j/20)·0.2·j right of its base.
  const double t = 4000, phi = t * M_PI / 80.0;
  RunFrame(t, {&palm});
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    for (int j : {4, 10}) {
      const double x = -20 + 10 * k + TPalm::TrunkOffset(k, j, phi), y = -24 + j;
      EXPECT_NE(Pixel(ScreenX(x), ScreenY(y)) >> 8, 0x1121CCu) << "trunk at height " << j;
      // Two units to the side of the trunk the background shows through.
      EXPECT_EQ(Pixel(ScreenX(x + 2), ScreenY(y)) >> 8, 0x1121CCu) << "beside the trunk at " << j;
    }
  }
  EXPECT_EQ(Pixel(ScreenX(-25), ScreenY(15)) >> 8, 0x1121CCu);
}

// ---- strand ------------------------------------------------------------------------

TEST_F(SceneEffectsTest, StrandSetsTheSunsetBorderAndCurrentColourEvenWhenInvisible) {
  const TColor3f sunset = TStrand::SunsetColor();
  EXPECT_NEAR(sunset.r, 0.8f, 1e-6);
  EXPECT_NEAR(sunset.g, 0.12941177f, 1e-6);
  EXPECT_NEAR(sunset.b, 0.06666667f, 1e-6);
  for (bool transparent : {false, true}) {
    SCOPED_TRACE(transparent ? "transparent strip" : "Strand.tga");
    TStrand strand;
    InitPart(strand, 1000, 7268, 0);
    std::string error;
    if (transparent) strand.StrandTexture = LoadImageTexture(device.get(), "no such strand.tga", sfRGBA, true, error);
    // The texture the warp leaves bound on unit 0.
    T3dTexture* picture = LoadImageTexture(device.get(), setup.AssetPath("tst.jpg"), sfRGB, false, error);
    SetUpMainContext(2000);
    BindOnUnit0(*device, picture, teModulate);
    SetTime(2000);
    strand.Draw();

    GLfloat border[4] = {}, current[4] = {};
    picture->Bind();
    gl->GetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    gl->GetFloatv(GL_CURRENT_COLOR, current);
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(border[c], (&sunset.r)[c], 1e-6) << c;
      EXPECT_NEAR(current[c], (&sunset.r)[c], 1e-6) << c;
    }
    EXPECT_TRUE(DepthMask());
    EXPECT_FALSE(Enabled(GL_BLEND));
    EXPECT_FALSE(Enabled(GL_TEXTURE_2D));
    if (transparent) {
      EXPECT_EQ(Pixel(Width / 2, 40) >> 8, 0x1121CCu);
    }
  }
}

TEST_F(SceneEffectsTest, StrandCoversTheBottomOfTheViewUpToItsTopEdge) {
  TStrand strand;
  InitPart(strand, 1000, 7268, 0);
  RunFrame(2000, {&strand});
  const int topEdge = ScreenY(-10.2);  // row 134 at 640x480
  int covered = 0, columns = 0;
  for (int x = 8; x < Width; x += 40, ++columns) covered += (Pixel(x, topEdge / 3) >> 8) != 0x1121CCu;
  EXPECT_EQ(covered, columns);
  for (int x = 8; x < Width; x += 40) EXPECT_EQ(Pixel(x, topEdge + 4) >> 8, 0x1121CCu) << x;
}

// ---- sun ---------------------------------------------------------------------------

TEST_F(SceneEffectsTest, SunSpiralsInFromOutsideAndComesToRestUpperLeft) {
  struct Case { double t; double radius; };
  for (const Case& c : {Case{1000, 86.6667}, Case{3000, 20}, Case{3300, 10}, Case{3600, 0}, Case{7000, 0}}) {
    SCOPED_TRACE(c.t);
    EXPECT_NEAR(TSun::SpiralRadius(c.t, 3000), c.radius, 1e-3);
    const TVec3 centre = TSun::Centre(c.t, 3000);
    const double angle = c.t * M_PI / 180.0;
    EXPECT_NEAR(centre.x, -21 - c.radius * std::sin(angle), 1e-3);
    EXPECT_NEAR(centre.y, 18 + c.radius * std::cos(angle), 1e-3);
  }

  TSun sun;
  InitPart(sun, 1000, 7268, 3000);
  RunFrame(4000, {&sun});
  // At rest on (−21, 18): the sprite brightens the background, mostly in red.
  const uint32_t centre = Pixel(ScreenX(-21), ScreenY(18));
  EXPECT_GT(Channel(centre, 0), 17 + 60) << std::hex << centre;
  EXPECT_EQ(Channel(centre, 2) <= 204, true);
  EXPECT_EQ(Pixel(ScreenX(10), ScreenY(18)) >> 8, 0x1121CCu);
  EXPECT_EQ(Pixel(ScreenX(-21), ScreenY(-5)) >> 8, 0x1121CCu);
  EXPECT_TRUE(DepthMask());
  EXPECT_FALSE(Enabled(GL_BLEND));
  EXPECT_FALSE(Enabled(GL_TEXTURE_2D));

  // At the window's start it is far outside the view: nothing changes.
  RunFrame(1000.5, {&sun});
  int changed = 0;
  for (int y = 0; y < Height; y += 16)
    for (int x = 0; x < Width; x += 16) changed += (Pixel(x, y) >> 8) != 0x1121CCu;
  EXPECT_EQ(changed, 0);
}

// ---- the first half as scheduled ---------------------------------------------------

// The scene effects in their slots with their links, the way the runner makes them.
TEST_F(SceneEffectsTest, FirstHalfFrameShowsStrandBelowAndSunUpperLeft) {
  SetDemoRandomSeed(7);
  TPartRegistry registry;
  RegisterScheduleClasses(registry);
  TPartRegistry effects;
  for (const char* name : {"T8x8Clear", "TStrand", "TSun", "TPalm", "TBB", "TBB2"})
    effects.Add(*registry.Find(name));
  const TDemoParts slots = CreateDemoParts(effects, BuiltInDemo(), setup);
  // Strand, sun and palms into the first warp; the credits and the kub are not here.
  auto& warp = static_cast<T8x8Clear&>(*slots.Parts[0]);
  EXPECT_EQ(warp.PrimaryOverlay, slots.Parts[1]);
  EXPECT_EQ(warp.Overlays[0], slots.Parts[3]);
  EXPECT_EQ(warp.Overlays[1], slots.Parts[9]);
  EXPECT_EQ(warp.Overlays[2], nullptr);
  EXPECT_EQ(static_cast<T8x8Clear&>(*slots.Parts[16]).Overlays[0], nullptr);

  auto frame = [&](double t) { RunSlotsFrame(t, slots); };
  for (double t = 3900; t <= 4000; t += 4) frame(t);

  // The strand in the lower part of the view, across its width.
  for (int x : {40, Width / 2, Width - 40}) EXPECT_NE(Pixel(x, 30) >> 8, 0x1121CCu) << x;
  // The sun, at rest after 36 s, brightens the upper left.
  const uint32_t sun = Pixel(ScreenX(-21), ScreenY(18));
  EXPECT_GT(Channel(sun, 0), 17 + 60) << std::hex << sun;
  // The upper right keeps the blue sky: nothing but the faded edges of the picture.
  const uint32_t sky = Pixel(ScreenX(15), ScreenY(12));
  EXPECT_NEAR(Channel(sky, 0), 17, 12) << std::hex << sky;
  EXPECT_NEAR(Channel(sky, 2), 204, 12) << std::hex << sky;
  SetDemoRandomSeed(std::nullopt);
}

}  // namespace
