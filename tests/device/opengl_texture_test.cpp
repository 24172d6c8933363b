// Textures: allocation, upload, parameters, binding and the copy from a render target.
#include <gtest/gtest.h>

#include <algorithm>

#include "device_fixture.h"

namespace {

using Texts = std::vector<std::string>;

// The source format number is passed on as the internal format too. By default there is one mip
// level, which means no mip chain, and no window, which means no render context. The cast is valid
// because the device passed in is the OpenGL one.
T3dOpenGLTexture* Create(T3dDevice& device, int w, int h, int d, uint8_t source, uint8_t kind,
                         WsWindow* window = nullptr, int mipLevels = 1) {
  return static_cast<T3dOpenGLTexture*>(device.CreateTexture({.Width = w, .Height = h, .Depth = d, .MipLevels = mipLevels, .SourceFormat = source,
                                                              .InternalFormat = source, .Kind = kind, .RenderTargetWindow = window}));
}

// Bytes per image are width x height x depth x bytes per pixel, doubled except for cube maps. RGBA
// at 4 x 2 gives 2 x 32 = 64, and with depth 3 it gives 2 x 96 = 192. A 4 x 4 cube map has six
// buffers of 4 x 4 x 4 = 64 bytes.
TEST_F(DeviceFixture, AllocateReservesTwiceTheImageOrSixFacesZeroFilled) {
  const struct {
    int w, h, d;
    uint8_t source, kind;
    size_t images, bytes;
  } cases[] = {
      {4, 2, 1, 1, 1, 1, 2 * 8},      // luminance: 1 byte
      {4, 2, 1, 0, 1, 1, 2 * 8},      // alpha: 1 byte
      {4, 2, 1, 4, 1, 1, 2 * 24},     // RGB: 3 bytes
      {4, 2, 1, 5, 1, 1, 2 * 32},     // RGBA: 4 bytes
      {4, 2, 3, 5, 2, 1, 2 * 96},     // depth counts
      {4, 4, 1, 5, 3, 6, 64},         // a cube map: six faces of one image each
      {4, 2, 1, 2, 1, 1, 0},          // a source format without a layout: nothing
  };
  for (const auto& c : cases) {
    T3dOpenGLTexture* t = Create(*device, c.w, c.h, c.d, c.source, c.kind);
    ASSERT_EQ(t->Images.size(), c.images) << int(c.source) << "/" << int(c.kind);
    for (const auto& image : t->Images) {
      EXPECT_EQ(image.size(), c.bytes) << int(c.source) << "/" << int(c.kind);
      EXPECT_TRUE(std::all_of(image.begin(), image.end(), [](uint8_t b) { return b == 0; }));
    }
    EXPECT_EQ(t->GetLastImage(), int(c.images) - 1);
    EXPECT_EQ(t->GetImageIndex(), 0);
    EXPECT_EQ(t->TextureName, 0u);  // no object before the first Upload
    // A buffer without bytes yields a null pointer, so callers that fill pixels must check for it
    // when the source format has no layout.
    EXPECT_EQ(t->Pixels(), c.bytes ? t->Images[0].data() : nullptr);
  }
  T3dOpenGLTexture* cube = Create(*device, 2, 2, 1, 5, 3);
  // SetImageIndex accepts a number outside the six faces; it is Pixels that answers such an index
  // with null.
  cube->SetImageIndex(5);
  EXPECT_EQ(cube->Pixels(), cube->Images[5].data());
  cube->SetImageIndex(6);
  EXPECT_EQ(cube->Pixels(), nullptr);  // outside the buffers: nothing to fill
  cube->SetImageIndex(-1);
  EXPECT_EQ(cube->Pixels(), nullptr);
}

// Zero and negative sides are both raised to 1. The mip count works as a switch here: 0 asks for
// the full chain and 1 for the base level alone.
TEST_F(DeviceFixture, CreateTextureAppliesItsArguments) {
  T3dOpenGLTexture* t = Create(*device, 0, -3, 0, 4, 1, nullptr, /*mipLevels=*/0);
  EXPECT_EQ(t->GetWidth(), 1);  // each side at least 1
  EXPECT_EQ(t->GetHeight(), 1);
  EXPECT_EQ(t->GetDepth(), 1);
  EXPECT_TRUE(t->IsMipmapped());  // 0 levels: the full chain
  EXPECT_EQ(t->GetKind(), 1);
  EXPECT_EQ(t->GetSourceFormat(), 4);
  EXPECT_EQ(t->GetInternalFormat(), 4);
  EXPECT_EQ(t->Device, device.get());
  EXPECT_EQ(t->GetRenderContext(), nullptr);
  EXPECT_FALSE(Create(*device, 8, 8, 1, 4, 1, nullptr, 1)->IsMipmapped());
}

// The texture is made at least 1 wide, but its render target keeps the requested 0.
TEST_F(DeviceFixture, WidthZeroMakesAOnePixelTextureButAZeroWideTarget) {
  T3dOpenGLTexture* t = Create(*device, 0, 64, 1, 5, 1, window.get());
  EXPECT_EQ(t->GetWidth(), 1);
  // The size checks below go through this pointer, so the test stops here if no render context was
  // made.
  ASSERT_NE(t->GetRenderContext(), nullptr);
  EXPECT_EQ(t->GetRenderContext()->GetWidth(), 0);
  EXPECT_EQ(t->GetRenderContext()->GetHeight(), 64);
}

// The two kinds of render context come from different factories, and both must report the
// requested size and not the texture's raised one.
TEST_F(FallbackFixture, WidthZeroOnTheFallbackKeepsTheRequestedZeroToo) {
  T3dOpenGLTexture* t = Create(*device, 0, 64, 1, 5, 1, window.get());
  ASSERT_NE(t->GetRenderContext(), nullptr);
  EXPECT_EQ(t->GetRenderContext()->GetWidth(), 0);
  EXPECT_EQ(t->GetRenderContext()->GetHeight(), 64);
}

// Upload makes a new GL object each time and deletes the one before. A copy of TextureName kept
// outside the texture is therefore stale after the next Upload and must be read again.
TEST_F(DeviceFixture, UploadTwiceReplacesTheObject) {
  T3dOpenGLTexture* t = SolidTexture(4, 4, 0x102030FF);
  const GLuint first = t->TextureName;
  ASSERT_NE(first, 0u);
  EXPECT_TRUE(GlDriver().IsTexture(first));
  t->Upload();
  EXPECT_NE(t->TextureName, first);
  EXPECT_TRUE(GlDriver().IsTexture(t->TextureName));
  EXPECT_FALSE(GlDriver().IsTexture(first));
  EXPECT_FALSE(t->Uploading);
}

// Repeat chooses the wrap for both directions and Linear the magnification filter. The mipmap
// filter needs both Linear and a mip chain: in the third case the chain is built but the filter
// stays GL_NEAREST.
TEST_F(DeviceFixture, UploadSendsWrapFiltersAndPixelsOnlyThen) {
  const struct {
    bool repeat, linear, mipmapped;
    GLint wrap, mag, min;
  } cases[] = {
      {true, true, false, GL_REPEAT, GL_LINEAR, GL_LINEAR},
      {false, true, true, GL_CLAMP, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR},
      {false, false, true, GL_CLAMP, GL_NEAREST, GL_NEAREST},
      {true, false, false, GL_REPEAT, GL_NEAREST, GL_NEAREST},
  };
  for (const auto& c : cases) {
    T3dOpenGLTexture* t = Create(*device, 4, 4, 1, 5, 1);
    t->Repeat = c.repeat;
    t->Linear = c.linear;
    t->SetMipmapped(c.mipmapped);
    t->Upload();
    GLint wrapS = 0, wrapT = 0, mag = 0, min = 0;
    // These queries read the bound texture, so they rely on Upload leaving its object bound.
    GlDriver().GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    GlDriver().GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
    GlDriver().GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
    GlDriver().GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
    EXPECT_EQ(wrapS, c.wrap);
    EXPECT_EQ(wrapT, c.wrap);
    EXPECT_EQ(mag, c.mag);
    EXPECT_EQ(min, c.min);
    GLint levelOneWidth = 0;
    GlDriver().GetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &levelOneWidth);
    // Level 1 of a 4-pixel texture is 4 / 2 = 2 wide. A level that was not specified reports 0.
    EXPECT_EQ(levelOneWidth, c.mipmapped ? 2 : 0) << "mip chain";
  }
  // Once the object exists, Bind only binds: changed parameters wait for the next Upload.
  T3dOpenGLTexture* t = SolidTexture(4, 4, 0xFFFFFFFF);
  t->Repeat = true;
  GlRecorder recorder(/*forward=*/true);
  t->Bind();
  EXPECT_EQ(recorder.Texts(), Texts{"glBindTexture(3553, " + std::to_string(t->TextureName) + ")"});
}

// With forward off, glGenTextures writes no name, so the binding shows 0. The unpack alignment of
// 1 has to come before glTexImage2D: two RGB pixels take 6 bytes, and with GL's default of 4 the
// rows would be read 8 bytes apart.
TEST_F(DeviceFixture, UploadCallOrder) {
  T3dOpenGLTexture* t = Create(*device, 2, 1, 1, 4, 1);
  t->Linear = true;
  GlRecorder recorder(/*forward=*/false);
  t->Upload();
  EXPECT_EQ(recorder.Texts(),
            (Texts{"glGenTextures(1, ptr)", "glBindTexture(3553, 0)", "glTexParameteri(3553, 10242, 10496)",
                   "glTexParameteri(3553, 10243, 10496)", "glTexParameteri(3553, 10240, 9729)",
                   "glTexParameteri(3553, 10241, 9729)", "glPixelStorei(3317, 1)",
                   "glTexImage2D(3553, 0, 32849, 2, 1, 0, 6407, 5121, ptr)"}));
}

// The faces are sent one after another, from 34069 (positive X) to 34074 (negative Z). Wrap and
// filters belong to the whole cube map object, so they are set once and not per face.
TEST_F(DeviceFixture, ACubeMapUploadsItsSixFaces) {
  T3dOpenGLTexture* t = Create(*device, 2, 2, 1, 1, 3);
  GlRecorder recorder(/*forward=*/true);
  t->Upload();
  Texts faces;
  for (const GlCall& call : recorder.Calls()) {
    if (call.name == "glTexImage2D") faces.push_back(call.args[0]);
  }
  EXPECT_EQ(faces, (Texts{"34069", "34070", "34071", "34072", "34073", "34074"}));
  // A count of 24 would mean that the parameters were sent again for each face.
  EXPECT_EQ(recorder.Count("glTexParameteri"), 4);  // S and T wrap, two filters
}

// CopyFromContext takes its pixels from the current context, so it must refuse while another one
// is active. Otherwise the main window's blue would end up in the texture.
TEST_F(DeviceFixture, CopyFromContextOnlyWhenItsRenderContextIsCurrent) {
  T3dOpenGLTexture* t = Create(*device, 16, 16, 1, 5, 1, window.get());
  t->SetMipmapped(false);
  // The texture object must exist before the copy, and its zeroed pixels give a known starting
  // value that neither clear colour matches.
  t->Upload();
  ASSERT_NE(t->GetRenderContext(), nullptr);

  // Reads the whole level, 16 x 16 x 4 = 1024 bytes, and packs the first texel as 0xRRGGBBAA. It
  // binds the texture itself, since the bindings of the two contexts are separate.
  auto texel = [&]() {
    std::vector<uint8_t> pixels(16 * 16 * 4);
    GlDriver().BindTexture(GL_TEXTURE_2D, t->TextureName);
    GlDriver().GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return uint32_t(pixels[0]) << 24 | uint32_t(pixels[1]) << 16 | uint32_t(pixels[2]) << 8 | pixels[3];
  };
  // The main context is current: nothing is copied.
  gl->ClearColor(0, 0, 1, 1);
  device->Clear(cbColor);
  t->CopyFromContext();
  EXPECT_EQ(texel(), 0x00000000u);  // still the zeroed upload

  device->SetContext(t->GetRenderContext());
  // The clear colour belongs to the GL context, so it is set after the switch to the render
  // context.
  gl->ClearColor(1, 0, 0, 1);
  device->Clear(cbColor);
  t->CopyFromContext();
  // The result is read with main current, which also shows that the copied pixels are visible from
  // the other context.
  device->SetContext(main);
  EXPECT_EQ(texel(), 0xFF0000FFu);
}

}  // namespace
