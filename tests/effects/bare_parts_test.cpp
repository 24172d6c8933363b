// The parts at their bare work: the plastic title's scissor (parts/sprite_scissor.h)
// leaves exactly the pixels its whole quad leaves, the fades' untextured quad exactly
// those of the textured one it replaces, and --bench-parts' fair comparison
// (parts/bare_work.h) counts each frame against the pass its part drew in it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "parts/bare_pass.h"
#include "parts/bare_work.h"
#include "parts/fade_overlays.h"
#include "parts/feedback_floor.h"
#include "parts/load_image_texture.h"
#include "parts/sprite_scissor.h"
#include "tests/support/part_fixture.h"

namespace {

// A picture of `bands` frames of 128 x 64, each transparent but for a block of letters
// in its middle and lone texels near its edges, where the filter's reach is tested:
// one four texels inside the left edge, one on the last row (which the first row of
// the next frame, or of the first, filters against when the picture repeats).
std::vector<uint8_t> FramesPicture(int bands) {
  const int w = 128, bandHeight = 64;
  std::vector<uint8_t> rgba(size_t(w) * size_t(bandHeight * bands) * 4, 0);
  auto put = [&](int x, int y, uint8_t a) {
    uint8_t* p = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
    p[0] = uint8_t(40 * x), p[1] = uint8_t(7 * y), p[2] = 200, p[3] = a;
  };
  for (int band = 0; band < bands; ++band) {
    const int top = band * bandHeight;
    for (int y = 24; y < 40; ++y)
      for (int x = 30 + 8 * band; x < 90; ++x) put(x, top + y, uint8_t((x * 13 + y * 7) % 256 | 1));
    put(4, top + 30, 255);
  }
  put(120, bands * bandHeight - 1, 255);  // the last frame's last row, right of the letters
  return rgba;
}

struct SpriteScissorTest : PartFixture {
  // Noise the sprite is blended over, so a pixel it should have changed shows.
  void DrawBackground(T3dTexture* noise) {
    gl->Disable(GL_BLEND);
    gl->Disable(GL_DEPTH_TEST);
    BindOnUnit0(*device, noise, teReplace);
    FullViewQuad(*device);
  }
  // The plastic title's quad, as TPlastcText draws it: band `band` of `bands`.
  void DrawSprite(T3dTexture* sprite, int band, int bands, float hw, float hh) {
    BindOnUnit0(*device, sprite, teReplace);
    gl->Enable(GL_BLEND);
    gl->BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const float size = 1.0f / float(bands), v = size * float(band);
    gl->Begin(GL_QUADS);
    gl->TexCoord2f(0, v + size), gl->Vertex3f(-hw, -hh, 0);
    gl->TexCoord2f(1, v + size), gl->Vertex3f(hw, -hh, 0);
    gl->TexCoord2f(1, v), gl->Vertex3f(hw, hh, 0);
    gl->TexCoord2f(0, v), gl->Vertex3f(-hw, hh, 0);
    gl->End();
    gl->Disable(GL_BLEND);
  }
};

TEST_F(SpriteScissorTest, TheScissoredSpriteLeavesEveryPixelItsWholeQuadLeaves) {
  constexpr int kBands = 2;
  const std::vector<uint8_t> picture = FramesPicture(kBands);
  const TSpriteContent content(picture.data(), 128, 64 * kBands, kBands);
  T3dTexture* sprite = PixelTexture(device.get(), 128, 64 * kBands, sfRGBA, picture.data(), 4, true, true);
  T3dTexture* noise = MakeTexture(64, 64, [](int x, int y, uint8_t* p) {
    Fill(p, uint32_t((x * 2654435761u) ^ (y * 40503u)) | 0xFF);
  });
  struct Case {
    const char* Name;
    float Distance, HalfWidth, HalfHeight;  // in front of the eye
    float X, Angle;                         // the quad's centre along x; a turn about the view's axis
    int Band;
    bool Box;    // a scissor box is given (square on)
    bool Crops;  // and it is smaller than the quad
  };
  const Case cases[] = {
      {"enlarged about 4 times", 40, 20, 10, 0, 0, 0, true, true},
      {"shrunk four times: two mipmap levels and the next", 130, 5, 2.5f, 0, 0, 1, true, false},
      {"the first band at the second's last row", 60, 30, 15, 0, 0, 0, true, true},
      {"half beyond the left edge", 40, 20, 10, -30, 0, 1, true, true},
      {"turned: no box", 40, 20, 10, 0, 30, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<uint8_t> pictures[2];
    for (int scissored = 0; scissored < 2; ++scissored) {
      SetUpMainContext(0);
      DrawBackground(noise);
      device->SetMatrixMode(mmProjection);
      device->LoadIdentity();
      device->Perspective(60, float(Width) / float(Height), 1, 1000);
      device->SetMatrixMode(mmModelview);
      device->LoadIdentity();
      device->Translate(c.X, 0, -c.Distance);
      if (c.Angle != 0) device->Rotate(c.Angle, 0, 0, 1);
      const auto view = content.View({.Band = c.Band, .HalfWidth = c.HalfWidth, .HalfHeight = c.HalfHeight,
                                      .Mipmapped = true});
      if (scissored == 1) {
        EXPECT_EQ(view.has_value(), c.Box);
        // The quad's share of the view's height, seen through the 60° view.
        if (view && c.Crops) {
          EXPECT_LT(view->HeightShare, 0.8 * c.HalfHeight / (c.Distance * std::tan(M_PI / 6))) << "no crop";
        }
      }
      const TScissorState state = LimitScissor(scissored && view ? std::optional(view->Box) : std::nullopt);
      DrawSprite(sprite, c.Band, kBands, c.HalfWidth, c.HalfHeight);
      RestoreScissor(state);
      EXPECT_FALSE(Enabled(GL_SCISSOR_TEST)) << "the scissor as it was";
      pictures[scissored] = ReadRect(0, 0, Width, Height);
    }
    size_t differing = 0;
    for (size_t i = 0; i < pictures[0].size(); ++i) differing += pictures[0][i] != pictures[1][i];
    EXPECT_EQ(differing, 0u) << "bytes the scissor cut from the sprite";
  }
}

TEST_F(SpriteScissorTest, AScissorAlreadySetStaysTheLimit) {
  gl->Enable(GL_SCISSOR_TEST);
  gl->Scissor(0, 0, 0, 0);  // as a part below a covering one draws
  const TScissorState state = LimitScissor(std::array<int, 4>{10, 10, 100, 100});
  GLint box[4] = {};
  gl->GetIntegerv(GL_SCISSOR_BOX, box);
  EXPECT_EQ(box[2] * box[3], 0) << "the empty scissor let pixels through";
  RestoreScissor(state);
  EXPECT_TRUE(Enabled(GL_SCISSOR_TEST));
}

TEST(SpriteContentTest, TheVisibleTexelsOfEachBandWithTheFiltersReach) {
  const std::vector<uint8_t> picture = FramesPicture(2);
  const TSpriteContent content(picture.data(), 128, 128, 2);
  struct Case {
    const char* Name;
    int Band, Margin;
    TSpriteContent::TTexels Expected;
  };
  const Case cases[] = {
      {"the letters, the texel by the left edge and the last row", 1, 0, {4, 24, 121, 64}},
      {"the last row of its own band", 1, 1, {3, 23, 122, 64}},
      {"the last band's last row, wrapped to the top", 0, 2, {2, 0, 123, 42}},
      {"a reach past a whole band: all of it", 0, 64, {0, 0, 128, 64}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TSpriteContent::TTexels t = content.Content(c.Band, c.Margin);
    EXPECT_EQ(t.X0, c.Expected.X0);
    EXPECT_EQ(t.Y0, c.Expected.Y0);
    EXPECT_EQ(t.X1, c.Expected.X1);
    EXPECT_EQ(t.Y1, c.Expected.Y1);
  }
  const std::vector<uint8_t> clear(64 * 64 * 4, 0);
  EXPECT_TRUE(TSpriteContent(clear.data(), 64, 64, 1).Content(0, 3).Empty()) << "a clear picture has nothing to draw";
  EXPECT_TRUE(TSpriteContent(clear.data(), 64, 63, 2).Content(0, 0).Empty()) << "bands of no whole row are not cropped";
  EXPECT_FALSE(TSpriteContent(clear.data(), 64, 63, 2).View({.HalfWidth = 1, .HalfHeight = 1}).has_value());
  // One level per halving, and one more for trilinear filtering: a margin of 2^(L+1) + 1.
  EXPECT_EQ(TSpriteContent::FilterMargin(0.5, true), 3);
  EXPECT_EQ(TSpriteContent::FilterMargin(4.0, true), 17);
  EXPECT_EQ(TSpriteContent::FilterMargin(4.0, false), 3);
}

struct FadeQuadTest : PartFixture {};

TEST_F(FadeQuadTest, ABlackFadeOverATextureWithoutAlphaIsDrawnUntexturedAndTheTextureStays) {
  T3dTexture* rgb = device->CreateTexture({.Width = 8, .Height = 8, .MipLevels = 0, .SourceFormat = sfRGB,
                                           .InternalFormat = ifRGB8});
  for (int i = 0; i < 8 * 8 * 3; ++i) rgb->Pixels()[i] = uint8_t(i * 37);
  rgb->SetMipmapped(false);
  rgb->Upload();
  T3dTexture* halfAlpha = MakeTexture(8, 8, [](int, int, uint8_t* p) { Fill(p, 0xFFFFFF80); });
  struct Case {
    const char* Name;
    T3dTexture* Texture;
    TColor4f Colour;
    int Expected;  // every colour channel over white
  };
  const Case cases[] = {
      {"black at half opacity over the picture without alpha", rgb, {0, 0, 0, 0.5f}, 128},
      {"opaque black", rgb, {0, 0, 0, 1.0f}, 0},
      {"over a half transparent picture: its alpha still counts", halfAlpha, {0, 0, 0, 0.5f}, 191},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SetUpMainContext(0);
    gl->ClearColor(1, 1, 1, 1);
    device->Clear(cbColor | cbDepth);
    BindOnUnit0(*device, c.Texture, teModulate);
    gl->TexCoord2f(0.3f, 0.6f);
    DrawFadeQuad(*device, c.Colour);
    EXPECT_NEAR(Channel(Pixel(Width / 2, Height / 2), 0), c.Expected, 1);
    EXPECT_NEAR(Channel(Pixel(3, Height - 3), 1), c.Expected, 1);
    EXPECT_EQ(device->Textures[0], c.Texture) << "the caller's texture";
    EXPECT_TRUE(Enabled(GL_TEXTURE_2D));
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), GLint(static_cast<T3dOpenGLTexture*>(c.Texture)->TextureName));
  }
}

struct BareComparisonTest : PartFixture {};

TEST_F(BareComparisonTest, EachPaintedFrameCountsAgainstThePassItsPartDrewTimedBesideIt) {
  TBareStage stage(*device);
  ASSERT_TRUE(stage.Ready());
  TBB fade;
  TBareComparison fair(/*warmup=*/2, {"TBB", "", "TStrand"});
  // The main context as a part left it: its picture, its texture, its matrix mode.
  gl->ClearColor(1, 1, 1, 1);
  device->Clear(cbColor | cbDepth);
  T3dTexture* texture = MakeTexture(4, 4, [](int, int, uint8_t* p) { Fill(p, 0x808080FF); });
  BindOnUnit0(*device, texture, teDecal);
  device->SetMatrixMode(mmModelview);
  // (opacity, painted): the warm-up frame, two opaque frames, one blended, one clear,
  // one cut away by a part above.
  const std::pair<float, bool> frames[] = {{1, true}, {1, true}, {1, true}, {0.5f, true}, {0, true}, {1, false}};
  for (const auto& [opacity, painted] : frames) {
    fair.BeginFrame();
    fade.DrawnOpacity = opacity;
    fair.Add(0, 0.5, &fade, painted, stage);   // Before
    fair.Add(0, 1.0, &fade, painted, stage);   // Draw
    fair.Add(2, 1.0, nullptr, true, stage);    // a part without a fair pass
    fair.Add(2, 1.0, nullptr, true, stage);
  }
  const std::string json = fair.JsonField();
  EXPECT_NE(json.find("{\"slot\":0,\"class\":\"TBB\",\"bare\":\"flat opaque + flat blended\",\"frames\":4,"
                      "\"ms\":1.500,"),
            std::string::npos)
      << json;
  EXPECT_EQ(json.find("TStrand"), std::string::npos) << json;
  EXPECT_EQ(json.find("\"x_bare\":null"), std::string::npos) << json;
  EXPECT_NE(json.find("\"x_before\":null"), std::string::npos) << "a fade has no pass before: " << json;
  // The passes were drawn in the stage's own context.
  EXPECT_EQ(device->CurrentContext, main);
  EXPECT_EQ(Rgb(Width / 2, Height / 2), 0xFFFFFFu) << "the main context's picture";
  EXPECT_EQ(device->Textures[0], texture);
  EXPECT_EQ(device->TextureEnv[0], teDecal);
  EXPECT_EQ(device->MatrixMode, mmModelview);
}

}  // namespace
