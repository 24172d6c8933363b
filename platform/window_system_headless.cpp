// Headless backend: EGL's surfaceless platform; a pbuffer of the window's client size
// stands in for the window. Nothing is shown, so showing, captions, the cursor and
// raising only record what was asked, and no events arrive except injected ones.
#include <algorithm>

#include "platform/window_system_egl.h"

namespace {

class HeadlessWindow final : public WsWindow {
 public:
  HeadlessWindow(EGLDisplay display, const WsWindowOptions& options)
      : caption_(options.Title),
        width_(std::max(1, options.Width)),
        height_(std::max(1, options.Height)),
        desktopWidth_(options.DesktopWidth > 0 ? options.DesktopWidth : width_),
        desktopHeight_(options.DesktopHeight > 0 ? options.DesktopHeight : height_) {
    surface_ = new WsSurface;
    surface_->display = display;
    surface_->surfaceBit = EGL_PBUFFER_BIT;
    surface_->makeDrawable = [this](EGLConfig config) { return MakePbuffer(config); };
  }

  WsBackend Backend() const override { return WsBackend::Headless; }
  void Show() override { visible_ = true; }
  void Hide() override { visible_ = false; }
  bool Visible() const override { return visible_; }
  void SetCaption(const std::string& caption) override { caption_ = caption; }
  std::string Caption() const override { return caption_; }
  void HideCursor() override {}
  void RaiseAndFocus() override {}

  void GetClientSize(int32_t* width, int32_t* height) const override {
    if (width) *width = width_;
    if (height) *height = height_;
  }
  void GetDesktopSize(int32_t* width, int32_t* height) const override {
    if (width) *width = desktopWidth_;
    if (height) *height = desktopHeight_;
  }
  void MakeBorderless() override {}

  // A new size means a new pbuffer; contexts made for the old one carry over.
  void MoveToTop(int32_t, int32_t, int32_t width, int32_t height) override {
    width = std::max(1, width);
    height = std::max(1, height);
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    if (surface_->config) {
      EGLSurface drawable = MakePbuffer(surface_->config);
      if (drawable != EGL_NO_SURFACE) WsReplaceDrawable(surface_, drawable);
    }
  }

  WsEvents PumpEvents() override { return TakeInjected(); }

 private:
  EGLSurface MakePbuffer(EGLConfig config) const {
    const EGLint attributes[] = {EGL_WIDTH, width_, EGL_HEIGHT, height_, EGL_NONE};
    return eglCreatePbufferSurface(surface_->display, config, attributes);
  }

  std::string caption_;
  int32_t width_, height_;
  int32_t desktopWidth_, desktopHeight_;
  bool visible_ = false;
};

}  // namespace

std::unique_ptr<WsWindow> WsCreateHeadlessWindow(const WsWindowOptions& options, std::string& error) {
  std::string why;
  EGLDisplay display = WsOpenDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, why);
  if (display == EGL_NO_DISPLAY) {
    error = "headless window: " + why + " (needs Mesa's surfaceless EGL platform)";
    return nullptr;
  }
  return std::make_unique<HeadlessWindow>(display, options);
}
