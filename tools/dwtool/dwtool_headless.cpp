#include <stdexcept>
#include <string>

#include "platform/gl_api.h"
#include "platform/window_system.h"
#include "tools/dwtool/dwtool.h"

namespace {

// The first format with 8-bit colour channels and a 24-bit depth buffer, else the first.
int ChooseFormat(WsSurface* dc) {
  int count = WsDescribePixelFormat(dc, 0, nullptr);
  for (int i = 1; i <= count; ++i) {
    WsPixelFormatDescriptor d;
    WsDescribePixelFormat(dc, i, &d);
    if (d.RedBits == 8 && d.GreenBits == 8 && d.BlueBits == 8 && d.DepthBits >= 24) return i;
  }
  return 1;
}

}  // namespace

DwtoolHeadlessContext::DwtoolHeadlessContext(int width, int height) {
  std::string error;
  window_ = WsWindow::Create({.Backend = WsBackend::Headless, .Width = width, .Height = height}, &error);
  if (!window_) throw std::runtime_error("no headless surface: " + error);
  WsSurface* dc = window_->GetDC();
  if (!WsSetPixelFormat(dc, ChooseFormat(dc))) throw std::runtime_error("no pixel format: " + WsLastError());
  context_ = WsCreateContext(dc, nullptr);
  if (!context_ || !WsMakeCurrent(dc, context_)) throw std::runtime_error("no GL context: " + WsLastError());
  if (!GlLoadLibraries(&error)) throw std::runtime_error(error);
  GlLoadExtensions(&WsGetProcAddress);
}

DwtoolHeadlessContext::~DwtoolHeadlessContext() {
  if (context_) WsDeleteContext(context_);
}
