// The EGL side of the window system, shared by the SDL and headless backends.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/gl_api.h"
#include "platform/window_system_egl.h"

namespace {

WsContext* gCurrentContext = nullptr;  // the pair WsMakeCurrent made current last
WsSurface* gCurrentSurface = nullptr;

bool Es2() { return GlSelectedRenderer() == GlRenderer::Gles2; }

// The API contexts are made for, and the config bit that offers it.
EGLenum ClientApi() { return Es2() ? EGL_OPENGL_ES_API : EGL_OPENGL_API; }
EGLint RenderableBit() { return Es2() ? EGL_OPENGL_ES2_BIT : EGL_OPENGL_BIT; }

// The GLES2 renderer's one real context, shared by all its emulated contexts; made
// with the first of them, destroyed with the last.
struct RealEs2Context {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  int users = 0;
};
RealEs2Context gEs2;

EGLint ConfigAttrib(EGLDisplay display, EGLConfig config, EGLint attribute) {
  EGLint value = 0;
  eglGetConfigAttrib(display, config, attribute, &value);
  return value;
}

std::vector<EGLConfig> AllConfigs(EGLDisplay display) {
  EGLint count = 0;
  if (!eglGetConfigs(display, nullptr, 0, &count) || count <= 0) return {};
  std::vector<EGLConfig> configs(count);
  eglGetConfigs(display, configs.data(), count, &count);
  configs.resize(count);
  return configs;
}

// Floating-point colour buffers neither clamp nor wrap like the fixed-point ones all
// drawing here is written for.
bool FloatingPoint(EGLDisplay d, EGLConfig config) {
  return ConfigAttrib(d, config, EGL_COLOR_COMPONENT_TYPE_EXT) == EGL_COLOR_COMPONENT_TYPE_FLOAT_EXT;
}

// The formats a surface offers: OpenGL-renderable fixed-point RGB configs of the
// surface's kind, single-sampled, with a depth buffer, that the backend accepts.
// Multisampled configs are left out as a window's classic pixel formats are
// single-sampled.
bool Offered(const WsSurface& surface, EGLConfig config) {
  const EGLDisplay d = surface.display;
  return (ConfigAttrib(d, config, EGL_RENDERABLE_TYPE) & RenderableBit()) &&
         (ConfigAttrib(d, config, EGL_SURFACE_TYPE) & surface.surfaceBit) &&
         ConfigAttrib(d, config, EGL_COLOR_BUFFER_TYPE) == EGL_RGB_BUFFER && !FloatingPoint(d, config) &&
         ConfigAttrib(d, config, EGL_SAMPLES) == 0 && ConfigAttrib(d, config, EGL_DEPTH_SIZE) > 0 &&
         (!surface.accepts || surface.accepts(config));
}

void ListFormats(WsSurface* surface) {
  if (surface->formatsListed) return;
  surface->formatsListed = true;
  for (EGLConfig config : AllConfigs(surface->display)) {
    if (Offered(*surface, config)) surface->formats.push_back(config);
  }
}

WsPixelFormatDescriptor Describe(EGLDisplay d, EGLConfig config) {
  WsPixelFormatDescriptor descriptor;
  const EGLint surfaceType = ConfigAttrib(d, config, EGL_SURFACE_TYPE);
  // Window surfaces draw into a back buffer and show it on swap; pbuffers have one buffer.
  if (surfaceType & EGL_WINDOW_BIT) descriptor.Flags |= kWsDrawToWindow | kWsDoubleBuffer;
  if (surfaceType & EGL_PIXMAP_BIT) descriptor.Flags |= kWsDrawToBitmap;
  if (ConfigAttrib(d, config, EGL_CONFIG_CAVEAT) == EGL_SLOW_CONFIG) descriptor.Flags |= kWsGenericFormat;
  descriptor.ColorBits = uint8_t(ConfigAttrib(d, config, EGL_BUFFER_SIZE));
  descriptor.RedBits = uint8_t(ConfigAttrib(d, config, EGL_RED_SIZE));
  descriptor.GreenBits = uint8_t(ConfigAttrib(d, config, EGL_GREEN_SIZE));
  descriptor.BlueBits = uint8_t(ConfigAttrib(d, config, EGL_BLUE_SIZE));
  descriptor.AlphaBits = uint8_t(ConfigAttrib(d, config, EGL_ALPHA_SIZE));
  descriptor.DepthBits = uint8_t(ConfigAttrib(d, config, EGL_DEPTH_SIZE));
  descriptor.StencilBits = uint8_t(ConfigAttrib(d, config, EGL_STENCIL_SIZE));
  descriptor.ConfigId = ConfigAttrib(d, config, EGL_CONFIG_ID);
  return descriptor;
}

bool IsCurrentInEgl(const WsContext* rc) {
  return rc && eglGetCurrentContext() == rc->context;
}

}  // namespace

// ---- shared helpers ----------------------------------------------------------------

bool WsFail(std::string& error, const std::string& what) {
  error = what;
  return false;
}

std::string WsEglErrorName() {
  switch (eglGetError()) {
    case EGL_SUCCESS: return "EGL_SUCCESS";
    case EGL_NOT_INITIALIZED: return "EGL_NOT_INITIALIZED";
    case EGL_BAD_ACCESS: return "EGL_BAD_ACCESS";
    case EGL_BAD_ALLOC: return "EGL_BAD_ALLOC";
    case EGL_BAD_ATTRIBUTE: return "EGL_BAD_ATTRIBUTE";
    case EGL_BAD_CONFIG: return "EGL_BAD_CONFIG";
    case EGL_BAD_CONTEXT: return "EGL_BAD_CONTEXT";
    case EGL_BAD_CURRENT_SURFACE: return "EGL_BAD_CURRENT_SURFACE";
    case EGL_BAD_DISPLAY: return "EGL_BAD_DISPLAY";
    case EGL_BAD_MATCH: return "EGL_BAD_MATCH";
    case EGL_BAD_NATIVE_PIXMAP: return "EGL_BAD_NATIVE_PIXMAP";
    case EGL_BAD_NATIVE_WINDOW: return "EGL_BAD_NATIVE_WINDOW";
    case EGL_BAD_PARAMETER: return "EGL_BAD_PARAMETER";
    case EGL_BAD_SURFACE: return "EGL_BAD_SURFACE";
    case EGL_CONTEXT_LOST: return "EGL_CONTEXT_LOST";
    default: return "an unknown EGL error";
  }
}

int WsSoftwareRasterThreads(unsigned cores) { return static_cast<int>(std::clamp(2u * cores, 2u, 16u)); }

void WsTuneSoftwareRasterizer() {
  const std::string threads = std::to_string(WsSoftwareRasterThreads(std::thread::hardware_concurrency()));
  ::setenv("LP_NUM_THREADS", threads.c_str(), /*overwrite=*/0);
}

EGLDisplay WsOpenDisplay(EGLenum platform, void* nativeDisplay, std::string& error) {
  WsTuneSoftwareRasterizer();
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) {
    error = "EGL lacks eglGetPlatformDisplayEXT (EGL_EXT_platform_base)";
    return EGL_NO_DISPLAY;
  }
  EGLDisplay display = getPlatformDisplay(platform, nativeDisplay, nullptr);
  // Displays are initialised once per process and never terminated: terminating one
  // would pull the contexts from under every other user of the same display.
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
    error = "cannot open an EGL display (" + WsEglErrorName() + ")";
    return EGL_NO_DISPLAY;
  }
  if (!eglBindAPI(ClientApi())) {
    error = Es2() ? "the EGL display does not offer OpenGL ES" : "the EGL display does not offer desktop OpenGL";
    return EGL_NO_DISPLAY;
  }
  return display;
}

void WsReleaseDrawable(WsSurface* surface) {
  if (surface && surface->framebufferObject) {
    if (gCurrentSurface == surface) {
      Es2MakeCurrent(nullptr, 0, 0, 0);
      gCurrentSurface = nullptr;
      gCurrentContext = nullptr;
    }
    // Objects of a real context that is gone went with it.
    if (gEs2.context != EGL_NO_CONTEXT && eglGetCurrentContext() == gEs2.context)
      Es2DestroyFramebuffer(surface->framebuffer);
    surface->framebufferObject = false;
    return;
  }
  if (!surface || surface->drawable == EGL_NO_SURFACE) return;
  if (gCurrentSurface == surface || eglGetCurrentSurface(EGL_DRAW) == surface->drawable) {
    eglMakeCurrent(surface->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    gCurrentSurface = nullptr;
    gCurrentContext = nullptr;
  }
  eglDestroySurface(surface->display, surface->drawable);
  surface->drawable = EGL_NO_SURFACE;
}

void WsReplaceDrawable(WsSurface* surface, EGLSurface drawable) {
  const EGLSurface old = surface->drawable;
  surface->drawable = drawable;
  if (gCurrentSurface == surface && IsCurrentInEgl(gCurrentContext)) {
    eglMakeCurrent(surface->display, drawable, drawable, gCurrentContext->context);
  }
  if (old != EGL_NO_SURFACE) eglDestroySurface(surface->display, old);
}

// ---- the window --------------------------------------------------------------------

std::unique_ptr<WsWindow> WsWindow::Create(const WsWindowOptions& options, std::string& error) {
  WsBackend backend = options.Backend;
  if (backend == WsBackend::Auto) {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool displayReachable = (x11 && *x11) || (wayland && *wayland);
    backend = displayReachable ? WsBackend::Sdl : WsBackend::Headless;
  }
  if (backend == WsBackend::Sdl) return WsCreateSdlWindow(options, error);
  return WsCreateHeadlessWindow(options, error);
}

WsWindow::~WsWindow() {
  WsReleaseDrawable(surface_);
  delete surface_;
}

WsEvents WsWindow::TakeInjected() {
  WsEvents events = injected_;
  injected_ = {};
  return events;
}

// ---- pixel formats -----------------------------------------------------------------

int WsDescribePixelFormat(WsSurface* dc, int index, WsPixelFormatDescriptor* descriptor) {
  if (!dc || dc->display == EGL_NO_DISPLAY) return 0;
  ListFormats(dc);
  const int count = static_cast<int>(dc->formats.size());
  if (index < 0 || index > count) return 0;
  if (index > 0 && descriptor) *descriptor = Describe(dc->display, dc->formats[index - 1]);
  return count;
}

bool WsSetPixelFormat(WsSurface* dc, int index, std::string& error) {
  if (!dc) return WsFail(error, "no surface to give a pixel format");
  if (dc->formatIndex != 0) {
    return dc->formatIndex == index ||
           WsFail(error, "the surface already has pixel format " + std::to_string(dc->formatIndex));
  }
  ListFormats(dc);
  if (index < 1 || index > static_cast<int>(dc->formats.size())) {
    return WsFail(error, "pixel format " + std::to_string(index) + " is not offered by the surface");
  }
  EGLConfig config = dc->formats[index - 1];
  EGLSurface drawable = dc->makeDrawable ? dc->makeDrawable(config) : EGL_NO_SURFACE;
  if (drawable == EGL_NO_SURFACE) return WsFail(error, "cannot create the window's surface (" + WsEglErrorName() + ")");
  dc->config = config;
  dc->drawable = drawable;
  dc->formatIndex = index;
  return true;
}

// ---- contexts ----------------------------------------------------------------------

namespace {

// An emulated context on the shared real one, which is made on first use.
WsContext* CreateEs2Context(WsSurface* dc, std::string& error) {
  if (gEs2.context == EGL_NO_CONTEXT) {
    eglBindAPI(EGL_OPENGL_ES_API);
    // ES 3.0 where the driver has it (shader parts' `#version 300 es` needs it; the
    // renderer's own programs are ES 2.0's, which 3.0 runs alike), else ES 2.0.
    const EGLint es3[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
    const EGLint es2[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    gEs2.context = eglCreateContext(dc->display, dc->config, EGL_NO_CONTEXT, es3);
    if (gEs2.context == EGL_NO_CONTEXT) gEs2.context = eglCreateContext(dc->display, dc->config, EGL_NO_CONTEXT, es2);
    if (gEs2.context == EGL_NO_CONTEXT) {
      WsFail(error, "eglCreateContext for OpenGL ES 2.0 failed (" + WsEglErrorName() + ")");
      return nullptr;
    }
    gEs2.display = dc->display;
  }
  ++gEs2.users;
  return new WsContext{gEs2.display, gEs2.context, Es2CreateContext()};
}

void DeleteEs2Context(WsContext* rc) {
  if (gCurrentContext == rc) {
    Es2MakeCurrent(nullptr, 0, 0, 0);
    gCurrentContext = nullptr;
    gCurrentSurface = nullptr;
  }
  Es2DeleteContext(rc->emulated);
  delete rc;
  if (--gEs2.users > 0) return;
  if (eglGetCurrentContext() == gEs2.context) {
    eglMakeCurrent(gEs2.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    gCurrentContext = nullptr;
    gCurrentSurface = nullptr;
  }
  eglDestroyContext(gEs2.display, gEs2.context);
  Es2ForgetObjects();
  gEs2 = {};
}

void SurfaceSize(const WsSurface* dc, int& width, int& height) {
  if (dc->framebufferObject) {
    width = dc->framebuffer.Width, height = dc->framebuffer.Height;
    return;
  }
  EGLint w = 0, h = 0;
  eglQuerySurface(dc->display, dc->drawable, EGL_WIDTH, &w);
  eglQuerySurface(dc->display, dc->drawable, EGL_HEIGHT, &h);
  width = w, height = h;
}

// The real context current on the window's drawable, or for a framebuffer object on
// whatever it is current on already (none when it is not current: surfaceless).
bool MakeEs2Current(WsSurface* dc, WsContext* rc) {
  if (dc->framebufferObject) {
    if (eglGetCurrentContext() != rc->context &&
        !eglMakeCurrent(dc->display, EGL_NO_SURFACE, EGL_NO_SURFACE, rc->context))
      return false;
  } else if (eglGetCurrentContext() != rc->context || eglGetCurrentSurface(EGL_DRAW) != dc->drawable) {
    if (!eglMakeCurrent(dc->display, dc->drawable, dc->drawable, rc->context)) return false;
  }
  int width = 0, height = 0;
  SurfaceSize(dc, width, height);
  Es2MakeCurrent(rc->emulated, dc->framebufferObject ? dc->framebuffer.Framebuffer : 0, width, height);
  return true;
}

}  // namespace

WsContext* WsCreateContext(WsSurface* dc, WsContext* shareWith, std::string& error) {
  if (!dc || !dc->config) {
    WsFail(error, "cannot create a context: the surface has no pixel format");
    return nullptr;
  }
  if (Es2()) return CreateEs2Context(dc, error);  // objects are always shared there
  eglBindAPI(EGL_OPENGL_API);
  const EGLContext share = shareWith ? shareWith->context : EGL_NO_CONTEXT;
  EGLContext context = eglCreateContext(dc->display, dc->config, share, nullptr);
  if (context == EGL_NO_CONTEXT) {
    WsFail(error, "eglCreateContext failed (" + WsEglErrorName() + ")");
    return nullptr;
  }
  return new WsContext{dc->display, context};
}

void WsDeleteContext(WsContext* rc) {
  if (!rc) return;
  if (rc->emulated) return DeleteEs2Context(rc);
  if (gCurrentContext == rc || IsCurrentInEgl(rc)) {
    eglMakeCurrent(rc->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    gCurrentContext = nullptr;
    gCurrentSurface = nullptr;
  }
  eglDestroyContext(rc->display, rc->context);
  delete rc;
}

bool WsMakeCurrent(WsSurface* dc, WsContext* rc) {
  if (!dc || !rc || (dc->drawable == EGL_NO_SURFACE && !dc->framebufferObject)) {
    if (Es2()) Es2MakeCurrent(nullptr, 0, 0, 0);
    EGLDisplay display = eglGetCurrentDisplay();
    if (display != EGL_NO_DISPLAY) eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    gCurrentContext = nullptr;
    gCurrentSurface = nullptr;
    return false;
  }
  if (rc->emulated ? !MakeEs2Current(dc, rc) : !eglMakeCurrent(dc->display, dc->drawable, dc->drawable, rc->context)) {
    return false;
  }
  gCurrentContext = rc;
  gCurrentSurface = dc;
  return true;
}

WsContext* WsGetCurrentContext() { return IsCurrentInEgl(gCurrentContext) ? gCurrentContext : nullptr; }

WsSurface* WsGetCurrentDC() { return IsCurrentInEgl(gCurrentContext) ? gCurrentSurface : nullptr; }

bool WsSwapBuffers(WsSurface* dc) {
  if (dc && dc->framebufferObject) return true;  // an off-screen buffer shows nothing
  if (!dc || dc->drawable == EGL_NO_SURFACE) return false;
  return eglSwapBuffers(dc->display, dc->drawable);
}

void* WsGetProcAddress(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

const char* WsGetExtensionsString(WsSurface* dc) {
  if (!dc || dc->display == EGL_NO_DISPLAY) return "";
  const char* extensions = eglQueryString(dc->display, EGL_EXTENSIONS);
  return extensions ? extensions : "";
}

// ---- off-screen buffers ------------------------------------------------------------

bool WsPbuffersAvailable(WsSurface* dc) {
  if (!dc || dc->display == EGL_NO_DISPLAY) return false;
  if (Es2()) return true;  // framebuffer objects
  const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
  EGLint count = 0;
  return eglChooseConfig(dc->display, attributes, nullptr, 0, &count) && count > 0;
}

int WsChoosePbufferFormats(WsSurface* dc, int colorBits, int depthBits, int* formats, int maxFormats) {
  if (!dc || dc->display == EGL_NO_DISPLAY || !formats || maxFormats <= 0) return 0;
  // 24 and 32 colour bits mean 8 bits per channel, with or without alpha; other
  // counts are passed as a plain buffer size.
  const bool eightBitChannels = colorBits >= 24;
  std::vector<EGLint> attributes = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, RenderableBit(),
                                    EGL_DEPTH_SIZE, depthBits > 0 ? depthBits : 0};
  if (eightBitChannels) {
    attributes.insert(attributes.end(), {EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
                                         EGL_ALPHA_SIZE, colorBits - 24});
  } else if (colorBits > 0) {
    attributes.insert(attributes.end(), {EGL_BUFFER_SIZE, colorBits});
  }
  attributes.push_back(EGL_NONE);
  EGLint count = 0;
  if (!eglChooseConfig(dc->display, attributes.data(), nullptr, 0, &count) || count <= 0) return 0;
  std::vector<EGLConfig> chosen(count);
  eglChooseConfig(dc->display, attributes.data(), chosen.data(), count, &count);
  chosen.resize(count);

  // EGL ranks deeper channels first; exact 8-bit channels are what was asked for, so
  // they go ahead (stably); multisampled and floating-point configs are dropped.
  auto exact = [&](EGLConfig c) {
    return !eightBitChannels || (ConfigAttrib(dc->display, c, EGL_RED_SIZE) == 8 &&
                                 ConfigAttrib(dc->display, c, EGL_GREEN_SIZE) == 8 &&
                                 ConfigAttrib(dc->display, c, EGL_BLUE_SIZE) == 8);
  };
  std::vector<EGLConfig> ranked;
  for (int pass = 0; pass < 2; ++pass) {
    for (EGLConfig c : chosen) {
      if (exact(c) == (pass == 0) && ConfigAttrib(dc->display, c, EGL_SAMPLES) == 0 && !FloatingPoint(dc->display, c)) {
        ranked.push_back(c);
      }
    }
  }
  const std::vector<EGLConfig> all = AllConfigs(dc->display);
  int written = 0;
  for (EGLConfig c : ranked) {
    if (written == maxFormats) break;
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i] == c) {
        formats[written++] = static_cast<int>(i) + 1;
        break;
      }
    }
  }
  return written;
}

WsPbuffer* WsCreatePbuffer(WsSurface* dc, int format, int width, int height, std::string& error) {
  if (!dc || dc->display == EGL_NO_DISPLAY) {
    WsFail(error, "cannot create a pbuffer: no surface");
    return nullptr;
  }
  const std::vector<EGLConfig> all = AllConfigs(dc->display);
  if (format < 1 || format > static_cast<int>(all.size())) {
    WsFail(error, "cannot create a pbuffer: format " + std::to_string(format) + " does not exist");
    return nullptr;
  }
  if (width <= 0 || height <= 0) {
    WsFail(error, "cannot create a pbuffer of " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
    return nullptr;
  }
  EGLConfig config = all[format - 1];
  if (Es2()) {
    // A framebuffer object on the real context, which is current now (it chose the format).
    auto* pbuffer = new WsPbuffer;
    WsSurface& surface = pbuffer->surface;
    if (eglGetCurrentContext() == EGL_NO_CONTEXT ||
        !Es2CreateFramebuffer(width, height, surface.framebuffer, error)) {
      if (eglGetCurrentContext() == EGL_NO_CONTEXT) error = "cannot create an off-screen buffer: no context is current";
      delete pbuffer;
      return nullptr;
    }
    surface.display = dc->display;
    surface.config = config;
    surface.formatIndex = format;
    surface.surfaceBit = EGL_PBUFFER_BIT;
    surface.formatsListed = true;
    surface.framebufferObject = true;
    return pbuffer;
  }
  const EGLint attributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
  EGLSurface drawable = eglCreatePbufferSurface(dc->display, config, attributes);
  if (drawable == EGL_NO_SURFACE) {
    WsFail(error, "eglCreatePbufferSurface failed (" + WsEglErrorName() + ")");
    return nullptr;
  }
  auto* pbuffer = new WsPbuffer;
  pbuffer->surface.display = dc->display;
  pbuffer->surface.drawable = drawable;
  pbuffer->surface.config = config;
  pbuffer->surface.formatIndex = format;
  pbuffer->surface.surfaceBit = EGL_PBUFFER_BIT;
  pbuffer->surface.formatsListed = true;
  return pbuffer;
}

WsSurface* WsGetPbufferDC(WsPbuffer* pbuffer) { return pbuffer ? &pbuffer->surface : nullptr; }

void WsDestroyPbuffer(WsPbuffer* pbuffer) {
  if (!pbuffer) return;
  WsReleaseDrawable(&pbuffer->surface);
  delete pbuffer;
}
