// window_system_egl.h: what the window-system backends share (not for other layers).
//
// Every surface, context and pbuffer lives on an EGL display. A window's surface is
// made by its backend with two hooks: which configs the window can use, and how the
// drawable for a chosen config is made (an EGL window surface, or a pbuffer standing
// in for the window).
#pragma once

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gles2/gles2_renderer.h"
#include "platform/window_system.h"

struct WsSurface {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLSurface drawable = EGL_NO_SURFACE;
  EGLConfig config = nullptr;
  int formatIndex = 0;                  // 1-based, 0 until a format is set
  EGLint surfaceBit = EGL_WINDOW_BIT;   // the surface kind this surface's formats must offer
  std::vector<EGLConfig> formats;       // the formats offered, listed on first use
  bool formatsListed = false;
  std::function<bool(EGLConfig)> accepts;        // backend's extra filter (may be empty)
  std::function<EGLSurface(EGLConfig)> makeDrawable;
  // Under the GLES2 renderer an off-screen buffer is a framebuffer object drawn by the
  // real context wherever that is current (surfaceless when nowhere).
  bool framebufferObject = false;
  Es2Framebuffer framebuffer;
};

// Under the GLES2 renderer every context shares one real GLES2 context (`context`) and
// is a GL 1.x state of its own (`emulated`).
struct WsContext {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  Es2Context* emulated = nullptr;
};

struct WsPbuffer {
  WsSurface surface;
};

// Puts `what` into `error`; returns false for convenience.
bool WsFail(std::string& error, const std::string& what);
// "EGL_BAD_MATCH" for the last EGL error.
std::string WsEglErrorName();
// Raster threads asked of Mesa's software rasteriser (llvmpipe) on a machine with
// `cores` cores: twice as many, at least 2 and at most 16. llvmpipe starts one per core;
// on a shared machine a raster thread that loses its core holds the whole frame up,
// while spare threads let the other cores take over the rest of the picture (on two
// cores the demo's slowest frames at 640x480 fell from about 18 ms to about 14 ms).
int WsSoftwareRasterThreads(unsigned cores);
// Sets LP_NUM_THREADS to WsSoftwareRasterThreads(the machine's cores) unless it is set
// already; it must happen before the driver starts. Other drivers ignore the variable.
void WsTuneSoftwareRasterizer();
// eglGetPlatformDisplay(platform, native) initialised for OpenGL, or EGL_NO_DISPLAY
// with the reason in `error`. Tunes the software rasteriser first.
EGLDisplay WsOpenDisplay(EGLenum platform, void* nativeDisplay, std::string& error);
// Releases the drawable of a window surface: no longer current, then destroyed.
void WsReleaseDrawable(WsSurface* surface);
// Replaces a surface's drawable by a new one (after a resize), keeping it current
// if it was.
void WsReplaceDrawable(WsSurface* surface, EGLSurface drawable);

// The backends' factories.
std::unique_ptr<WsWindow> WsCreateSdlWindow(const WsWindowOptions& options, std::string& error);
std::unique_ptr<WsWindow> WsCreateHeadlessWindow(const WsWindowOptions& options, std::string& error);
