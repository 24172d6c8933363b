// headless_context.h: a current OpenGL context with no display, for the tools and the
// tests that paint or load scenes outside the demo's own device.
//
//   WsHeadlessContext context(256, 256);
//   if (!context.Ok()) fail(context.Error());   // GL is loaded and the context current
//   ... gl->Clear(GL_COLOR_BUFFER_BIT); ...
//
// It opens a headless window (EGL's surfaceless platform, Mesa's llvmpipe where there is
// no GPU) whose pbuffer of width × height stands in for the window, gives it the first
// format with 8-bit red, green, blue and alpha and a 24-bit depth buffer, creates a
// compatibility-profile context, loads GL and GLU through the dispatch table and makes
// the context current. Destroying it releases the context and the window. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/window_system.h"

class WsHeadlessContext {
 public:
  WsHeadlessContext(int width, int height);
  ~WsHeadlessContext();
  WsHeadlessContext(const WsHeadlessContext&) = delete;
  WsHeadlessContext& operator=(const WsHeadlessContext&) = delete;

  // False when something could not be made; Error says what.
  bool Ok() const { return ok_; }
  const std::string& Error() const { return error_; }
  // Makes this context current again (after another one was).
  void MakeCurrent();
  // The headless window behind the context (for code that wants a window handle).
  WsWindow* Window() const { return window_.get(); }

 private:
  bool ok_ = false;
  std::string error_;
  std::unique_ptr<WsWindow> window_;
  WsContext* context_ = nullptr;
};
