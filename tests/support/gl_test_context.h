// gl_test_context.h: a real OpenGL context for tests, with no display.
//
// HeadlessGl makes a headless window (platform/window_system.h: EGL's surfaceless
// platform, Mesa's llvmpipe where there is no GPU) whose pbuffer of the requested size
// stands in for the window, gives it an 8-bit RGBA format with a 24-bit depth buffer,
// creates a compatibility-profile context, loads GL/GLU through the engine's dispatch
// table and makes the context current. One per test (or fixture); destroying it
// releases everything. SharedHeadlessGl is a fixture whose tests share one.
#pragma once

#include <gtest/gtest.h>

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

// A fixture whose tests share one Width x Height context, made once per suite: each test
// starts with it current and is skipped where none can be made.
//   class LoaderTest : public SharedHeadlessGl<64, 64> { ... };
template <int Width, int Height, typename Base = ::testing::Test>
class SharedHeadlessGl : public Base {
 protected:
  static void SetUpTestSuite() { context_ = new HeadlessGl(Width, Height); }
  static void TearDownTestSuite() {
    delete context_;
    context_ = nullptr;
  }
  void SetUp() override {
    DW_REQUIRE_GL(*context_);
    context_->MakeCurrent();
  }

  inline static HeadlessGl* context_ = nullptr;
};
