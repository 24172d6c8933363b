// gl_test_context.h: a real OpenGL context for tests, with no display.
//
// HeadlessGl makes a headless window (platform/window_system.h: EGL's surfaceless
// platform, Mesa's llvmpipe where there is no GPU) whose pbuffer of the requested size
// stands in for the window, gives it an 8-bit RGBA format with a 24-bit depth buffer,
// creates a compatibility-profile context, loads GL/GLU through the engine's dispatch
// table and makes the context current. One per test (or fixture); destroying it
// releases everything.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class WsWindow;
struct WsContext;

class HeadlessGl {
 public:
  explicit HeadlessGl(int width = 64, int height = 64);
  ~HeadlessGl();
  HeadlessGl(const HeadlessGl&) = delete;
  HeadlessGl& operator=(const HeadlessGl&) = delete;

  bool Ok() const { return ok_; }
  const std::string& Error() const { return error_; }
  void MakeCurrent();

  // RGBA bytes of the colour buffer, bottom row first (as glReadPixels gives them).
  std::vector<uint8_t> ReadPixels(int x, int y, int width, int height) const;
  // One pixel as 0xRRGGBBAA.
  uint32_t Pixel(int x, int y) const;

  // The headless window behind the context (for code that wants a window handle).
  WsWindow* Window() const { return window_.get(); }

 private:
  bool ok_ = false;
  std::string error_;
  std::unique_ptr<WsWindow> window_;
  WsContext* context_ = nullptr;
};

// Skips the current test when no headless context can be made here.
#define DW_REQUIRE_GL(ctx) \
  if (!(ctx).Ok()) GTEST_SKIP() << "no headless OpenGL: " << (ctx).Error()
