#include "platform/headless_context.h"

#include "platform/gl_api.h"

namespace {

// The first format with 8-bit RGBA and a 24-bit depth buffer, 0 if none.
int RgbaDepth24Format(WsSurface* dc) {
  const int count = WsDescribePixelFormat(dc, 0, nullptr);
  for (int index = 1; index <= count; ++index) {
    WsPixelFormatDescriptor d;
    WsDescribePixelFormat(dc, index, &d);
    if (d.RedBits == 8 && d.GreenBits == 8 && d.BlueBits == 8 && d.AlphaBits == 8 && d.DepthBits == 24) return index;
  }
  return 0;
}

}  // namespace

WsHeadlessContext::WsHeadlessContext(int width, int height) {
  if (!GlLoadLibraries(error_)) return;
  window_ = WsWindow::Create({.Backend = WsBackend::Headless, .Width = width, .Height = height}, error_);
  if (!window_) return;
  WsSurface* dc = window_->GetDC();
  const int format = RgbaDepth24Format(dc);
  if (!format) {
    error_ = "no 8-bit RGBA pixel format with a 24-bit depth buffer";
    return;
  }
  std::string why;
  if (!WsSetPixelFormat(dc, format, why) || !(context_ = WsCreateContext(dc, nullptr, why))) {
    error_ = "cannot create a pbuffer context: " + why;
    return;
  }
  MakeCurrent();
  GlLoadExtensions(&WsGetProcAddress);
  ok_ = true;
}

WsHeadlessContext::~WsHeadlessContext() {
  if (context_) WsDeleteContext(context_);
  window_.reset();
}

void WsHeadlessContext::MakeCurrent() {
  if (window_ && context_) WsMakeCurrent(window_->GetDC(), context_);
}
