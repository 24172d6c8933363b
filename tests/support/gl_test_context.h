// gl_test_context.h: a real OpenGL context for tests, with no display.
//
// HeadlessGl is the platform's headless context (platform/headless_context.h: a
// surfaceless pbuffer of the requested size, 8-bit RGBA with a 24-bit depth buffer, GL
// and GLU loaded, current) with read-back helpers. One per test (or fixture);
// destroying it releases everything. SharedHeadlessGl is a fixture whose tests share one.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/headless_context.h"

class HeadlessGl : public WsHeadlessContext {
 public:
  explicit HeadlessGl(int width = 64, int height = 64) : WsHeadlessContext(width, height) {}

  // RGBA bytes of the colour buffer, bottom row first (as glReadPixels gives them).
  std::vector<uint8_t> ReadPixels(int x, int y, int width, int height) const;
  // One pixel as 0xRRGGBBAA.
  uint32_t Pixel(int x, int y) const;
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
