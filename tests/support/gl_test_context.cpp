#include "tests/support/gl_test_context.h"

#include "platform/gl_api.h"
#include "platform/window_system.h"

namespace {

// The first format with 8-bit RGBA and a 24-bit depth buffer, 0 if none.
int RgbaDepth24Format(WsSurface* dc) {
  const int count = WsDescribePixelFormat(dc, 0, nullptr);
  for (int index = 1; index <= count; ++index) {
    WsPixelFormatDescriptor d;
    WsDescribePixelFormat(dc, index, &d);
    if (d.RedBits == 8 && d.GreenBits == 8 && d.BlueBits == 8 && d.AlphaBits == 8 && d.DepthBits == 24) {
      return index;
    }
  }
  return 0;
}

}  // namespace

HeadlessGl::HeadlessGl(int width, int height) {
  if (!GlLoadLibraries(&error_)) return;
  window_ = WsWindow::Create({.Backend = WsBackend::Headless, .Width = width, .Height = height}, &error_);
  if (!window_) return;
  WsSurface* dc = window_->GetDC();
  const int format = RgbaDepth24Format(dc);
  if (!format) {
    error_ = "no 8-bit RGBA pixel format with a 24-bit depth buffer";
    return;
  }
  if (!WsSetPixelFormat(dc, format) || !(context_ = WsCreateContext(dc, nullptr))) {
    error_ = "cannot create a pbuffer context: " + WsLastError();
    return;
  }
  MakeCurrent();
  GlLoadExtensions(&WsGetProcAddress);
  ok_ = true;
}

HeadlessGl::~HeadlessGl() {
  WsDeleteContext(context_);
  window_.reset();
}

void HeadlessGl::MakeCurrent() {
  if (window_) WsMakeCurrent(window_->GetDC(), context_);
}

std::vector<uint8_t> HeadlessGl::ReadPixels(int x, int y, int width, int height) const {
  std::vector<uint8_t> pixels(size_t(width) * height * 4);
  GlDriver().Finish();
  GlDriver().PixelStorei(GL_PACK_ALIGNMENT, 1);
  GlDriver().ReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

uint32_t HeadlessGl::Pixel(int x, int y) const {
  std::vector<uint8_t> p = ReadPixels(x, y, 1, 1);
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
