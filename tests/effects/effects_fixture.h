// A headless OpenGL device with its main context, set up each frame the way the runner
// does it, for the scene effects' tests. Demo time is set directly on the clock.
//
//   struct MyTest : EffectsFixture {};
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
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "device/opengl_device.h"
#include "parts/demo_part.h"
#include "platform/counter.h"
#include "platform/gl_api.h"
#include "platform/window_system.h"

struct EffectsFixture : ::testing::Test {
  // The runner's first-half clear colour.
  static constexpr float kClear[4] = {17.0f / 255.0f, 33.0f / 255.0f, 204.0f / 255.0f, 0.0f};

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

  void InitPart(TDemoPart& part, double start, double end, double origin) {
    part.Init(setup);
    part.StartTime = start;
    part.EndTime = end;
    part.TimeOrigin = origin;
  }

  // The runner's set-up of the main context for a frame at t: clear, projection, camera.
  void SetUpMainContext(double t) {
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
};

#define DW_REQUIRE_DATA()                                                             \
  if (!EnterData()) GTEST_SKIP() << "no generated data folder in DUSKWAVE_DATA ("    \
                                 << DataDir() << ")"
