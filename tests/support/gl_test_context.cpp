#include "tests/support/gl_test_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "platform/gl_api.h"

namespace {

EGLDisplay SurfacelessDisplay() {
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) return EGL_NO_DISPLAY;
  return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

void* LookUp(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

}  // namespace

HeadlessGl::HeadlessGl(int width, int height) {
  if (!GlLoadLibraries(&error_)) return;
  EGLDisplay display = SurfacelessDisplay();
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
    error_ = "no surfaceless EGL display";
    return;
  }
  display_ = display;
  const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RED_SIZE, 8,
                                  EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                  EGL_DEPTH_SIZE, 24, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                  EGL_NONE};
  EGLConfig config;
  EGLint count = 0;
  if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count < 1) {
    error_ = "no pbuffer config";
    return;
  }
  const EGLint surfaceAttribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
  surface_ = eglCreatePbufferSurface(display, config, surfaceAttribs);
  eglBindAPI(EGL_OPENGL_API);
  context_ = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
  if (surface_ == EGL_NO_SURFACE || context_ == EGL_NO_CONTEXT) {
    error_ = "cannot create a pbuffer context";
    return;
  }
  MakeCurrent();
  GlLoadExtensions(&LookUp);
  ok_ = true;
}

HeadlessGl::~HeadlessGl() {
  if (!display_) return;
  eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
  if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
}

void HeadlessGl::MakeCurrent() { eglMakeCurrent(display_, surface_, surface_, context_); }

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
