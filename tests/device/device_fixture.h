// A headless window with an OpenGL device and its main context, for the device tests.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "device/opengl_context.h"
#include "device/opengl_device.h"
#include "device/opengl_texture.h"
#include "platform/counter.h"
#include "platform/gl_api.h"
#include "platform/window_system.h"

struct DeviceFixture : ::testing::Test {
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 272;  // taller than a 256-pixel render target, for the fallback

  ManualCounter counter;
  std::unique_ptr<WsWindow> window;
  std::unique_ptr<T3dOpenGLDevice> device;
  T3dContext* main = nullptr;

  // Override to change the device before its first context (NoPBuffer…).
  virtual void Prepare(T3dOpenGLDevice&) {}
  virtual TContextRequest MainRequest() { return {.Width = kWidth, .Height = kHeight, .ColorBits = 32, .DepthBits = 24, .ShareLists = true}; }

  void SetUp() override {
    std::string error;
    window = WsWindow::Create({.Backend = WsBackend::Headless, .Width = kWidth, .Height = kHeight}, error);
    if (!window) GTEST_SKIP() << "no headless window: " << error;
    device = std::make_unique<T3dOpenGLDevice>(&counter);
    Prepare(*device);
    main = device->CreateContext(window.get(), ckWindow, MainRequest());
    if (!main) GTEST_SKIP() << "no main context: " << device->LastError();
  }

  void TearDown() override {
    device.reset();
    window.reset();
  }

  GLint Integer(GLenum name) {
    GLint value[4] = {};
    GlDriver().GetIntegerv(name, value);
    return value[0];
  }
  std::array<GLint, 4> Box(GLenum name) {
    std::array<GLint, 4> value{};
    GlDriver().GetIntegerv(name, value.data());
    return value;
  }
  bool Enabled(GLenum cap) { return GlDriver().IsEnabled(cap); }
  // One pixel of the current context's colour buffer as 0xRRGGBBAA.
  uint32_t Pixel(int x, int y) {
    uint8_t p[4] = {};
    GlDriver().Finish();
    GlDriver().PixelStorei(GL_PACK_ALIGNMENT, 1);
    GlDriver().ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  }
  // A texture of one colour, uploaded, nearest filtering.
  T3dOpenGLTexture* SolidTexture(int width, int height, uint32_t rgba) {
    auto* texture = static_cast<T3dOpenGLTexture*>(device->CreateTexture(
        {.Width = width, .Height = height, .MipLevels = 0, .SourceFormat = sfRGBA, .InternalFormat = ifRGBA8}));
    uint8_t* p = texture->Pixels();
    for (int i = 0; i < width * height; ++i) {
      p[4 * i + 0] = uint8_t(rgba >> 24);
      p[4 * i + 1] = uint8_t(rgba >> 16);
      p[4 * i + 2] = uint8_t(rgba >> 8);
      p[4 * i + 3] = uint8_t(rgba);
    }
    texture->SetMipmapped(false);
    texture->Upload();
    return texture;
  }
};

// The same fixture on a driver without off-screen buffers.
struct FallbackFixture : DeviceFixture {
  void Prepare(T3dOpenGLDevice& d) override { d.NoPBuffer = true; }
};

// Makes a recorder answer GL_MAX_TEXTURE_UNITS with a number of its own, as a driver
// with fewer units would. Install after the GlRecorder; lives no longer than it.
class MaxTextureUnitsHook {
 public:
  explicit MaxTextureUnitsHook(GLint units) {
    units_ = units;
    forward_ = gl->GetIntegerv;
    gl->GetIntegerv = &Answer;
  }
  ~MaxTextureUnitsHook() { gl->GetIntegerv = forward_; }

 private:
  static void Answer(GLenum name, GLint* value) {
    if (name == GL_MAX_TEXTURE_UNITS_ARB) {
      *value = units_;
      return;
    }
    forward_(name, value);
  }
  static inline GLint units_ = 0;
  static inline void (*forward_)(GLenum, GLint*) = nullptr;
};
