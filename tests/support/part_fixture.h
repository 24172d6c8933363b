// part_fixture.h: a headless OpenGL device with a 640 x 480 main context, set up each
// frame the way the runner does it, for the tests of the demo's parts. Demo time is set
// directly on the clock. Also small helpers: textures painted by the test, GL state and
// pixels read back, and the generated data folder.
//
//   struct MyTest : PartFixture {};
//   TEST_F(MyTest, ...) { RequireData(); TSun sun; InitPart(sun, 1000, 7268, 3000);
//                         RunFrame(4000, {&sun}); EXPECT_EQ(Pixel(...), ...); }
//
// RequireData makes the generated data folder (DUSKWAVE_DATA) the current directory,
// as the runner does, or skips the test when it is missing.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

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
#include "parts/demo_part.h"
#include "platform/counter.h"
#include "platform/gl_api.h"
#include "platform/window_system.h"

struct PartFixture : ::testing::Test {
  // The runner's first-half clear colour, and as the colour buffer holds it.
  static constexpr float kClear[4] = {17.0f / 255.0f, 33.0f / 255.0f, 204.0f / 255.0f, 0.0f};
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
    window = WsWindow::Create({.Backend = WsBackend::Headless, .Width = Width, .Height = Height}, &error);
    if (!window) GTEST_SKIP() << "no headless window: " << error;
    device = std::make_unique<T3dOpenGLDevice>(&counter);
    device->NoPBuffer = NoPBuffer;
    main = device->CreateContext(window.get(), 0, {false, Width, Height, 32, 24, true});
    if (!main) GTEST_SKIP() << "no main context: " << device->LastError();
    device->SetContext(main);
    // As after an earlier frame: the feedback warp carries these matrices off-screen.
    SetUpMainContext(0);
    setup.Device = device.get();
    setup.Request = {true, 640, 480, 32, 24, true};
  }

  void TearDown() override {
    device.reset();
    window.reset();
  }

  // The generated assets as current directory; false (and the test skipped) without them.
  static std::string DataDir() {
    const char* dir = std::getenv("DUSKWAVE_DATA");
    return dir ? dir : "";
  }
  bool EnterData() {
    const std::string dir = DataDir();
    if (dir.empty() || !std::filesystem::exists(std::filesystem::path(dir) / "tst.jpg")) return false;
    return chdir(dir.c_str()) == 0;
  }

  void SetTime(double t) { device->Timing->Total = t / 100.0; }
  // The last frame's duration, in hundredths of a second.
  void SetFrameTime(float centiseconds) { device->Timing->LastFrameTime = centiseconds / 100.0f; }

  void InitPart(TDemoPart& part, double start, double end, double origin = 0) {
    part.Init(setup);
    part.StartTime = start;
    part.EndTime = end;
    part.TimeOrigin = origin;
  }

  // The runner's set-up of the main context for a frame at t: clear, projection, camera.
  void SetUpMainContext(double t = 0) {
    device->SetContext(main);
    if (t > 7268)
      gl->ClearColor(0.0f, 0.2f, 0.0f, 0.0f);
    else
      gl->ClearColor(kClear[0], kClear[1], kClear[2], kClear[3]);
    device->Clear(3);
    device->SetMatrixMode(0);
    device->LoadIdentity();
    device->Perspective(60.0f, float(Width) / float(Height), 1.0f, 1000.0f);
    device->SetMatrixMode(1);
    device->LoadIdentity();
    device->Translate(0.0f, 0.0f, -40.0f);
  }

  // One frame at t, as the runner draws it, of every part in a schedule's slots (slot order).
  template <typename Slots>
  void RunSlotsFrame(double t, const Slots& slots) {
    SetTime(t);
    for (const auto& part : slots.Parts)
      if (part && part->IsActive(t)) part->Before();
    SetUpMainContext(t);
    for (const auto& part : slots.Parts)
      if (part && part->IsActive(t)) part->Draw();
    gl->Finish();
  }

  // One frame at t as the runner draws it: every active part's Before, the main
  // context set up, every active part's Draw, in the order given.
  void RunFrame(double t, std::initializer_list<TDemoPart*> parts) {
    SetTime(t);
    for (TDemoPart* part : parts)
      if (part->IsActive(t)) part->Before();
    SetUpMainContext(t);
    for (TDemoPart* part : parts)
      if (part->IsActive(t)) part->Draw();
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
    T3dTexture* texture = device->CreateTexture(w, h, 1, 0, 5, 5, 1, nullptr);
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

#define DW_REQUIRE_DATA()                                                             \
  if (!EnterData()) GTEST_SKIP() << "no generated data folder in DUSKWAVE_DATA ("    \
                                 << DataDir() << ")"
