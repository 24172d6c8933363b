// part_fixture.h: a headless OpenGL device with a 640 x 480 main context, whose frames
// are drawn by the runner's own frame driver (parts/demo_frame.h), for the tests of the
// demo's parts. Demo time is put on the clock with Seek. Also small helpers: textures
// painted by the test, GL state and pixels read back, and the generated data folder.
//
//   struct MyTest : PartFixture {};
//   TEST_F(MyTest, ...) { RequireData(); TSun sun; InitPart(sun, 1000, 7268, 3000);
//                         RunFrame(4000, {&sun}); EXPECT_EQ(Pixel(...), ...); }
//
// DW_REQUIRE_DATA() hands the parts the generated data folder (DUSKWAVE_DATA) through
// the setup, as the runner does, or skips the test when it is missing.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "device/opengl_device.h"
#include "device/opengl_texture.h"
#include "math/geometry.h"
#include "demo/demo_description.h"
#include "parts/demo_frame.h"
#include "parts/demo_part.h"
#include "parts/schedule.h"
#include "platform/counter.h"
#include "platform/gl_api.h"
#include "platform/window_system.h"

struct PartFixture : ::testing::Test {
  // The runner's first-half clear colour as the colour buffer holds it.
  static constexpr uint32_t kClearPixel = 0x1121CC00;

  int Width = 640;
  int Height = 480;
  bool NoPBuffer = false;
  ManualCounter counter;
  std::unique_ptr<WsWindow> window;
  std::unique_ptr<T3dOpenGLDevice> device;
  T3dContext* main = nullptr;
  TDemoSetup setup;

  void SetUp() override {
    std::string error;
    window = WsWindow::Create({.Backend = WsBackend::Headless, .Width = Width, .Height = Height}, error);
    if (!window) GTEST_SKIP() << "no headless window: " << error;
    device = std::make_unique<T3dOpenGLDevice>(&counter);
    device->NoPBuffer = NoPBuffer;
    main = device->CreateContext(window.get(), ckWindow, {.Width = Width, .Height = Height, .ColorBits = 32, .DepthBits = 24, .ShareLists = true});
    if (!main) GTEST_SKIP() << "no main context: " << device->LastError();
    device->SetContext(main);
    // As after an earlier frame: the feedback warp carries these matrices off-screen.
    SetUpMainContext(0);
    setup.Device = device.get();
    setup.Request = {.Fullscreen = true, .Width = 640, .Height = 480, .ColorBits = 32, .DepthBits = 24, .ShareLists = true};
    setup.DataFolder = DataDir();
  }

  void TearDown() override {
    device.reset();
    window.reset();
  }

  // The generated assets' folder (the parts find their files there through the setup).
  static std::string DataDir() {
    const char* dir = std::getenv("DUSKWAVE_DATA");
    return dir ? dir : "";
  }
  static bool HaveData() {
    const std::string dir = DataDir();
    return !dir.empty() && std::filesystem::exists(std::filesystem::path(dir) / "tst.jpg");
  }

  void SetTime(double t) { device->Timing->Seek(t / 100.0); }
  // The last frame's duration, in hundredths of a second.
  void SetFrameTime(float centiseconds) { device->Timing->LastFrameTime = centiseconds / 100.0f; }

  void InitPart(TDemoPart& part, double start, double end, double origin = 0) {
    part.Init(setup);
    part.StartTime = start;
    part.EndTime = end;
    part.TimeOrigin = origin;
  }

  // The runner's set-up of the main context for a frame at t: clear, projection, camera.
  void SetUpMainContext(double t = 0) { ::SetUpMainContext(*device, main, t); }

  // One frame at t, as the runner draws it, of every part in a schedule's slots (slot order).
  void RunSlotsFrame(double t, const TDemoParts& slots) {
    SetTime(t);
    DrawDemoFrame(*device, main, slots.Parts, t);
    gl->Finish();
  }

  // One frame at t as the runner draws it: every active part's Before, the main
  // context set up, every active part's Draw, in the order given.
  void RunFrame(double t, std::initializer_list<TDemoPart*> parts) {
    SetTime(t);
    DrawDemoFrame(*device, main, std::span<TDemoPart* const>(parts.begin(), parts.size()), t);
    gl->Finish();
  }

  // One pixel of the current context's colour buffer as 0xRRGGBBAA (x, y from the bottom left).
  static uint32_t Pixel(int x, int y) {
    uint8_t p[4] = {};
    gl->Finish();
    gl->PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl->ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  }
  // RGBA bytes of a rectangle of the current colour buffer, bottom row first.
  static std::vector<uint8_t> ReadRect(int x, int y, int w, int h) {
    std::vector<uint8_t> out(size_t(w) * size_t(h) * 4);
    gl->Finish();
    gl->PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl->ReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
  }
  static int Channel(uint32_t rgba, int c) { return int(rgba >> (24 - 8 * c)) & 0xFF; }
  // Red, green and blue of a pixel, alpha dropped (the clear alpha is 0 but blending
  // factors may write other alphas).
  static uint32_t Rgb(int x, int y) { return Pixel(x, y) >> 8; }

  static bool Enabled(GLenum cap) { return gl->IsEnabled(cap) == GL_TRUE; }
  static GLint Integer(GLenum name) {
    GLint v = 0;
    gl->GetIntegerv(name, &v);
    return v;
  }
  static GLint TextureEnvMode() {
    GLint v = 0;
    gl->GetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &v);
    return v;
  }
  static TMat4 Modelview() {
    TMat4 m;
    gl->GetFloatv(GL_MODELVIEW_MATRIX, m.m);
    return m;
  }

  // An RGBA texture of w × h painted by `texel(x, y, rgba)` (rows top first, as images
  // load), uploaded without mipmaps, linear, repeating.
  T3dTexture* MakeTexture(int w, int h, const std::function<void(int x, int y, uint8_t* rgba)>& texel) {
    T3dTexture* texture = device->CreateTexture({.Width = w, .Height = h, .MipLevels = 0, .SourceFormat = sfRGBA, .InternalFormat = ifRGBA8});
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) texel(x, y, texture->Pixels() + (size_t(y) * size_t(w) + size_t(x)) * 4);
    texture->Linear = true;
    texture->Repeat = true;
    texture->SetMipmapped(false);
    texture->Upload();
    return texture;
  }
  static void Fill(uint8_t* rgba, uint32_t colour) {
    for (int c = 0; c < 4; ++c) rgba[c] = uint8_t(colour >> (24 - 8 * c));
  }
};

// Screen position of a point of the camera plane 40 units in front of the eye, in
// pixels from the bottom left, for the fixture's 60° view at 4:3.
inline double ScreenX(double x, double distance = 40) {
  return 320 + x / (distance * 0.5773502691896258 * 4.0 / 3.0) * 320;
}
inline double ScreenY(double y, double distance = 40) { return 240 + y / (distance * 0.5773502691896258) * 240; }

#define DW_REQUIRE_DATA()                                                           \
  if (!HaveData()) GTEST_SKIP() << "no generated data folder in DUSKWAVE_DATA ("    \
                                << DataDir() << ")"
