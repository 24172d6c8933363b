// End to end: draw into a 256 × 256 render target, copy it into its texture, draw the
// texture in the main context and read the picture back, on both kinds of target.
#include <gtest/gtest.h>

#include "device_fixture.h"

namespace {

class RenderTargetTest : public DeviceFixture, public ::testing::WithParamInterface<bool> {
 public:
  void Prepare(T3dOpenGLDevice& d) override { d.NoPBuffer = GetParam(); }

  void Ortho(double width, double height) {
    device->SetMatrixMode(mmProjection);
    device->LoadIdentity();
    gl->Ortho(0, width, 0, height, -1, 1);
    device->SetMatrixMode(mmModelview);
    device->LoadIdentity();
  }

  void Quad(float x0, float y0, float x1, float y1) {
    gl->Begin(GL_QUADS);
    gl->TexCoord2f(0, 0), gl->Vertex2f(x0, y0);
    gl->TexCoord2f(1, 0), gl->Vertex2f(x1, y0);
    gl->TexCoord2f(1, 1), gl->Vertex2f(x1, y1);
    gl->TexCoord2f(0, 1), gl->Vertex2f(x0, y1);
    gl->End();
  }
};

TEST_P(RenderTargetTest, TheTargetsPictureReachesTheMainContextThroughItsTexture) {
  auto* texture = static_cast<T3dOpenGLTexture*>(device->CreateTexture({.Width = 256, .Height = 256, .MipLevels = 0, .SourceFormat = sfRGBA,
                                                                      .InternalFormat = ifRGBA8, .RenderTargetWindow = window.get()}));
  texture->SetMipmapped(false);
  texture->Upload();
  T3dContext* target = texture->GetRenderContext();
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(dynamic_cast<T3dPBufferContext*>(target) == nullptr, GetParam());

  // As a part's Before does it: left half red, right half green.
  device->SetContext(target);
  EXPECT_EQ(device->GetWidth(), 256);
  EXPECT_EQ(device->GetHeight(), 256);
  Ortho(1, 1);
  gl->ClearColor(1, 0, 0, 1);
  device->Clear(cbColor | cbDepth);
  gl->Color3f(0, 1, 0);
  Quad(0.5f, 0, 1, 1);
  texture->CopyFromContext();

  // As the runner's frame does it: the main context, cleared; the fallback's corner is gone.
  device->SetContext(main);
  gl->ClearColor(0, 0, 1, 1);
  device->Clear(cbColor | cbDepth);
  EXPECT_EQ(Pixel(10, 10), 0x0000FFFFu);

  // A part's Draw: the texture one texel per pixel in the lower-left corner.
  Ortho(kWidth, kHeight);
  device->SetTexture(0, texture);
  device->SetTextureEnv(0, teReplace);
  device->ApplyTextures();
  gl->Color3f(1, 1, 1);
  Quad(0, 0, 256, 256);
  device->SetTexture(0, nullptr);
  device->ApplyTextures();

  const struct {
    int x, y;
    uint32_t rgba;
  } expected[] = {{10, 10, 0xFF0000FF},   {127, 200, 0xFF0000FF}, {128, 10, 0x00FF00FF},
                  {255, 255, 0x00FF00FF}, {300, 10, 0x0000FFFF},  {10, 265, 0x0000FFFF}};
  for (const auto& e : expected) EXPECT_EQ(Pixel(e.x, e.y), e.rgba) << e.x << ", " << e.y;
}

INSTANTIATE_TEST_SUITE_P(BothTargets, RenderTargetTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Fallback" : "PBuffer"; });

}  // namespace
