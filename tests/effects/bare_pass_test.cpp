// The bare passes --bench-parts sets each part beside: each covers every pixel of the
// main context with what it says (a flat blended colour, a sampled picture) and leaves
// the state its header promises, so the parts measured after it are not changed by it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "parts/bare_pass.h"
#include "tests/support/part_fixture.h"

namespace {

struct BarePassTest : PartFixture {};

TEST_F(BarePassTest, EachPassCoversThePictureAndLeavesTheStateItSays) {
  struct Case {
    TBarePass Pass;
    const char* Name;
    int Expected;  // every channel of every pixel over white
  };
  // Black at half opacity over white; the picture's zeros modulated, unblended.
  const Case cases[] = {{TBarePass::FlatBlended, "flat blended", 128},
                        {TBarePass::Textured, "textured", 0},
                        {TBarePass::FlatOpaque, "flat opaque", 0}};
  TBarePasses bare(*device);
  ASSERT_TRUE(bare.Ready());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    gl->ClearColor(1, 1, 1, 1);
    device->Clear(cbColor | cbDepth);
    bare.Draw(c.Pass);
    const std::vector<uint8_t> pixels = ReadRect(0, 0, Width, Height);
    int off = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
      if (i % 4 != 3 && std::abs(int(pixels[i]) - c.Expected) > 1) ++off;
    EXPECT_EQ(off, 0) << "channels not covered as the pass says";
    EXPECT_EQ(device->CurrentContext, main);
    EXPECT_FALSE(gl->IsEnabled(GL_BLEND));
    EXPECT_TRUE(gl->IsEnabled(GL_DEPTH_TEST));
    EXPECT_GT(bare.MeanMs(c.Pass, 3), 0.0);
  }
}

// The sprite pass fills the centred rectangle it is given and nothing beyond it.
TEST_F(BarePassTest, TheSpritePassCoversItsRectangleOnly) {
  TBarePasses bare(*device);
  ASSERT_TRUE(bare.Ready());
  gl->ClearColor(1, 1, 1, 1);
  device->Clear(cbColor | cbDepth);
  bare.Draw(TBarePass::BlendedSprite, {.TexelsPerPixel = 1.5, .WidthShare = 0.5, .HeightShare = 0.25});
  const std::vector<uint8_t> pixels = ReadRect(0, 0, Width, Height);
  int outsideChanged = 0, insideChanged = 0;
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) {
      const bool inside = std::abs(x + 0.5 - Width / 2.0) < Width / 4.0 - 1 && std::abs(y + 0.5 - Height / 2.0) < Height / 8.0 - 1;
      const bool outside = std::abs(x + 0.5 - Width / 2.0) > Width / 4.0 + 1 || std::abs(y + 0.5 - Height / 2.0) > Height / 8.0 + 1;
      const uint8_t* p = &pixels[(size_t(y) * size_t(Width) + size_t(x)) * 4];
      const bool changed = p[0] != 255 || p[1] != 255 || p[2] != 255;
      outsideChanged += outside && changed;
      insideChanged += inside && changed;
    }
  EXPECT_EQ(outsideChanged, 0);
  EXPECT_GT(insideChanged, Width * Height / 8 / 2) << "the sprite's translucent and opaque texels";
  EXPECT_FALSE(gl->IsEnabled(GL_BLEND));
  EXPECT_TRUE(gl->IsEnabled(GL_DEPTH_TEST));
  EXPECT_EQ(device->Textures[0], nullptr);
  EXPECT_GT(bare.MeanMs(TBarePass::BlendedSprite, 3, {.WidthShare = 0.5, .HeightShare = 0.5}), 0.0);
}

}  // namespace
