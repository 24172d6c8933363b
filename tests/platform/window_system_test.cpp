// The window system on EGL: the headless window, formats, contexts, pbuffers; and the
// SDL window when a display is reachable (run under xvfb-run to include it).
#include "platform/window_system.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>

#include <X11/Xlib.h>

#include "platform/gl_api.h"
#include "platform/window_system_egl.h"
#include "tests/support/temp_dir.h"

namespace {

std::unique_ptr<WsWindow> Headless(int width, int height, int desktopWidth = 0, int desktopHeight = 0) {
  std::string error;
  auto window = WsWindow::Create({.Backend = WsBackend::Headless,
                                  .Width = width,
                                  .Height = height,
                                  .DesktopWidth = desktopWidth,
                                  .DesktopHeight = desktopHeight},
                                 error);
  if (window) GlLoadLibraries(error);
  return window;
}

#define REQUIRE_WINDOW(w) \
  if (!(w)) GTEST_SKIP() << "no headless EGL here"

// A format with 8-bit RGBA and depth, as most callers want.
int Rgba8Format(WsSurface* dc) {
  for (int i = 1, n = WsDescribePixelFormat(dc, 0, nullptr); i <= n; ++i) {
    WsPixelFormatDescriptor d;
    WsDescribePixelFormat(dc, i, &d);
    if (d.RedBits == 8 && d.AlphaBits == 8 && d.DepthBits == 24) return i;
  }
  return 0;
}

uint32_t Pixel(int x, int y) {
  uint8_t p[4] = {};
  GlDriver().ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

TEST(HeadlessWindow, StartsHiddenAndKeepsWhatTheRunnerSets) {
  auto window = Headless(64, 48);
  REQUIRE_WINDOW(window);
  EXPECT_EQ(window->Backend(), WsBackend::Headless);
  EXPECT_FALSE(window->Visible());
  EXPECT_EQ(window->Caption(), "duskwave");
  window->Show();
  EXPECT_TRUE(window->Visible());
  window->SetCaption("Total:1.00, songpos:0, FPR:60.00");
  EXPECT_EQ(window->Caption(), "Total:1.00, songpos:0, FPR:60.00");
  window->HideCursor();
  window->RaiseAndFocus();
  window->MakeBorderless();
  int32_t w = 0, h = 0;
  window->GetClientSize(&w, &h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  window->GetDesktopSize(&w, &h);  // the window's own size unless told otherwise
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  EXPECT_NE(window->GetDC(), nullptr);
}

TEST(HeadlessWindow, InjectedEventsAreReportedOnce) {
  auto window = Headless(8, 8);
  REQUIRE_WINDOW(window);
  EXPECT_FALSE(window->PumpEvents().EscapePressed);
  window->InjectEscape();
  WsEvents events = window->PumpEvents();
  EXPECT_TRUE(events.EscapePressed);
  EXPECT_FALSE(events.CloseRequested);
  window->InjectClose();
  events = window->PumpEvents();
  EXPECT_TRUE(events.CloseRequested);
  EXPECT_FALSE(events.EscapePressed);
  events = window->PumpEvents();
  EXPECT_FALSE(events.CloseRequested || events.EscapePressed);
}

TEST(HeadlessWindow, FormatsAreNumberedFromOneAndUsable) {
  auto window = Headless(8, 8);
  REQUIRE_WINDOW(window);
  WsSurface* dc = window->GetDC();
  const int count = WsDescribePixelFormat(dc, 0, nullptr);
  ASSERT_GT(count, 0);
  for (int i = 1; i <= count; ++i) {
    WsPixelFormatDescriptor d;
    EXPECT_EQ(WsDescribePixelFormat(dc, i, &d), count);
    EXPECT_EQ(d.Size, 40);
    EXPECT_GT(d.DepthBits, 0) << i;
    EXPECT_LE(d.RedBits, 10) << "floating-point formats are not offered";
    EXPECT_EQ(d.ColorBits, d.RedBits + d.GreenBits + d.BlueBits + d.AlphaBits) << i;
  }
  WsPixelFormatDescriptor untouched;
  untouched.ColorBits = 77;
  EXPECT_EQ(WsDescribePixelFormat(dc, count + 1, &untouched), 0);
  EXPECT_EQ(WsDescribePixelFormat(dc, -1, &untouched), 0);
  EXPECT_EQ(WsDescribePixelFormat(nullptr, 0, nullptr), 0);
  EXPECT_EQ(untouched.ColorBits, 77);
}

TEST(HeadlessWindow, APixelFormatIsSetOnce) {
  auto window = Headless(8, 8);
  REQUIRE_WINDOW(window);
  WsSurface* dc = window->GetDC();
  std::string error;
  EXPECT_EQ(WsCreateContext(dc, nullptr, error), nullptr);  // no format yet
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(WsSetPixelFormat(dc, 0, error));
  EXPECT_FALSE(WsSetPixelFormat(dc, WsDescribePixelFormat(dc, 0, nullptr) + 1, error));
  const int format = Rgba8Format(dc);
  ASSERT_GT(format, 0);
  EXPECT_TRUE(WsSetPixelFormat(dc, format, error));
  EXPECT_TRUE(WsSetPixelFormat(dc, format, error));  // the same again is fine
  EXPECT_FALSE(WsSetPixelFormat(dc, format == 1 ? 2 : 1, error));
}

TEST(HeadlessWindow, ContextsRenderAndTrackWhatIsCurrent) {
  auto window = Headless(32, 16);
  REQUIRE_WINDOW(window);
  WsSurface* dc = window->GetDC();
  std::string error;
  ASSERT_TRUE(WsSetPixelFormat(dc, Rgba8Format(dc), error));
  WsContext* rc = WsCreateContext(dc, nullptr, error);
  ASSERT_NE(rc, nullptr);
  EXPECT_TRUE(WsMakeCurrent(dc, rc));
  EXPECT_EQ(WsGetCurrentContext(), rc);
  EXPECT_EQ(WsGetCurrentDC(), dc);
  EXPECT_NE(WsGetProcAddress("glActiveTextureARB"), nullptr);
  GlDriver().ClearColor(0, 1, 0, 1);
  GlDriver().Clear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(Pixel(31, 15), 0x00FF00FFu);
  EXPECT_TRUE(WsSwapBuffers(dc));
  EXPECT_FALSE(WsMakeCurrent(dc, nullptr));  // no context current afterwards
  EXPECT_EQ(WsGetCurrentContext(), nullptr);
  EXPECT_EQ(WsGetCurrentDC(), nullptr);
  WsMakeCurrent(dc, rc);
  WsDeleteContext(rc);  // deleting the current context leaves none current
  EXPECT_EQ(WsGetCurrentContext(), nullptr);
}

TEST(HeadlessWindow, ResizingReplacesTheSurfaceAndKeepsTheContextCurrent) {
  auto window = Headless(16, 16, 48, 40);
  REQUIRE_WINDOW(window);
  WsSurface* dc = window->GetDC();
  std::string error;
  ASSERT_TRUE(WsSetPixelFormat(dc, Rgba8Format(dc), error));
  WsContext* rc = WsCreateContext(dc, nullptr, error);
  ASSERT_TRUE(WsMakeCurrent(dc, rc));
  int32_t w = 0, h = 0;
  window->GetDesktopSize(&w, &h);
  window->MoveToTop(0, 0, w, h);
  window->GetClientSize(&w, &h);
  EXPECT_EQ(w, 48);
  EXPECT_EQ(h, 40);
  EXPECT_EQ(WsGetCurrentContext(), rc);
  GlDriver().Viewport(0, 0, 48, 40);
  GlDriver().ClearColor(1, 0, 1, 1);
  GlDriver().Clear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(Pixel(47, 39), 0xFF00FFFFu);
  WsDeleteContext(rc);
}

TEST(HeadlessWindow, PbuffersChooseEightBitChannelsAndRefuseEmptySizes) {
  auto window = Headless(8, 8);
  REQUIRE_WINDOW(window);
  WsSurface* dc = window->GetDC();
  std::string error;
  ASSERT_TRUE(WsPbuffersAvailable(dc));
  int formats[256];
  const int count = WsChoosePbufferFormats(dc, 32, 24, formats, 256);
  ASSERT_GT(count, 0);
  EXPECT_EQ(WsChoosePbufferFormats(dc, 32, 24, formats, 1), 1);
  EXPECT_EQ(WsChoosePbufferFormats(dc, 32, 24, formats, 0), 0);

  WsPbuffer* pbuffer = WsCreatePbuffer(dc, formats[0], 24, 12, error);
  ASSERT_NE(pbuffer, nullptr);
  WsSurface* pdc = WsGetPbufferDC(pbuffer);
  WsContext* rc = WsCreateContext(pdc, nullptr, error);
  ASSERT_TRUE(WsMakeCurrent(pdc, rc));
  GLint bits[3] = {};
  GlDriver().GetIntegerv(GL_RED_BITS, &bits[0]);
  GlDriver().GetIntegerv(GL_ALPHA_BITS, &bits[1]);
  GlDriver().GetIntegerv(GL_DEPTH_BITS, &bits[2]);
  EXPECT_EQ(bits[0], 8);
  EXPECT_EQ(bits[1], 8);
  EXPECT_GE(bits[2], 24);
  WsDeleteContext(rc);
  WsDestroyPbuffer(pbuffer);

  for (auto size : {std::pair{0, 8}, std::pair{8, 0}, std::pair{-1, -1}}) {
    EXPECT_EQ(WsCreatePbuffer(dc, formats[0], size.first, size.second, error), nullptr);
    EXPECT_NE(error.find("pixels"), std::string::npos) << error;
  }
  EXPECT_EQ(WsCreatePbuffer(dc, 0, 8, 8, error), nullptr);
  EXPECT_EQ(WsCreatePbuffer(dc, 100000, 8, 8, error), nullptr);
}

// Only with a display (DISPLAY or WAYLAND_DISPLAY); under xvfb-run it runs.
TEST(SdlWindow, RendersIntoARealWindow) {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!(display && *display) && !(wayland && *wayland)) GTEST_SKIP() << "no display";
  std::string error;
  auto window = WsWindow::Create({.Backend = WsBackend::Auto, .Width = 160, .Height = 120, .Windowed = true}, error);
  ASSERT_TRUE(window) << error;
  ASSERT_TRUE(GlLoadLibraries(error));
  EXPECT_EQ(window->Backend(), WsBackend::Sdl);
  EXPECT_FALSE(window->Visible());
  EXPECT_EQ(window->Caption(), "duskwave");
  WsSurface* dc = window->GetDC();
  const int count = WsDescribePixelFormat(dc, 0, nullptr);
  ASSERT_GT(count, 0);
  int best = 0;
  for (int i = 1; i <= count && !best; ++i) {
    WsPixelFormatDescriptor d;
    WsDescribePixelFormat(dc, i, &d);
    EXPECT_TRUE(d.Flags & kWsDrawToWindow);
    EXPECT_TRUE(d.Flags & kWsDoubleBuffer);
    if (d.DepthBits == 24) best = i;
  }
  ASSERT_TRUE(WsSetPixelFormat(dc, best, error)) << error;
  WsContext* rc = WsCreateContext(dc, nullptr, error);
  ASSERT_NE(rc, nullptr) << error;
  ASSERT_TRUE(WsMakeCurrent(dc, rc));
  window->Show();
  window->SetCaption("frame");
  EXPECT_EQ(window->Caption(), "frame");
  GlDriver().ClearColor(1, 0, 0, 1);
  GlDriver().Clear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(Pixel(5, 5) & 0xFFFFFF00u, 0xFF000000u);
  EXPECT_TRUE(WsSwapBuffers(dc));
  window->MakeBorderless();
  int32_t w = 0, h = 0;
  window->GetDesktopSize(&w, &h);
  EXPECT_GT(w, 0);
  window->MoveToTop(0, 0, w, h);
  window->PumpEvents();
  window->InjectEscape();
  EXPECT_TRUE(window->PumpEvents().EscapePressed);
  WsDeleteContext(rc);
}

// An environment variable set for one scope and put back as it was afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* before = std::getenv(name);
    if (before) saved_ = before;
    hadValue_ = before != nullptr;
    if (value) ::setenv(name, value, 1); else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (hadValue_) ::setenv(name_, saved_.c_str(), 1); else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::string saved_;
  bool hadValue_ = false;
};

// A display that is named but not there (no X server on it, no compositor): SDL falls back
// to a driver without a native window, and the error says what is missing.
TEST(SdlWindow, ADisplayThatCannotBeReachedIsReportedAsSuch) {
  const TTempDir runtime("duskwave-no-compositor");
  {
    ScopedEnv x11("DISPLAY", ":4093");
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.Path().c_str());
    std::string error;
    auto window = WsWindow::Create({.Backend = WsBackend::Auto, .Width = 160, .Height = 120}, error);
    EXPECT_FALSE(window);
    EXPECT_NE(error.find("no X11 or Wayland display could be reached"), std::string::npos) << error;
  }
}

// The X window titled `title` below `window`, or 0.
Window FindWindowTitled(Display* display, Window window, const std::string& title) {
  char* name = nullptr;
  if (XFetchName(display, window, &name) && name) {
    const bool found = title == name;
    XFree(name);
    if (found) return window;
  }
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) found = FindWindowTitled(display, children[i], title);
  if (children) XFree(children);
  return found;
}

// Another X client destroys the window, as a window manager's kill or `xdotool
// windowclose` does: the next requests on it fail with BadWindow, which Xlib's default
// handler answers by ending the process. The window reports a close request, once, and
// every call on it afterwards (caption, swap, destruction) leaves the process running.
TEST(SdlWindow, AWindowDestroyedByAnotherClientEndsLikeACloseRequest) {
  const char* display = std::getenv("DISPLAY");
  if (!(display && *display)) GTEST_SKIP() << "no X display";
  ScopedEnv x11Only("WAYLAND_DISPLAY", nullptr);
  const std::string title = "duskwave-destroyed-" + std::to_string(::getpid());
  std::string error;
  auto window =
      WsWindow::Create({.Backend = WsBackend::Auto, .Title = title, .Width = 160, .Height = 120, .Windowed = true},
                       error);
  ASSERT_TRUE(window) << error;
  ASSERT_TRUE(GlLoadLibraries(error)) << error;
  WsSurface* dc = window->GetDC();
  ASSERT_TRUE(WsSetPixelFormat(dc, 1, error)) << error;
  WsContext* rc = WsCreateContext(dc, nullptr, error);
  ASSERT_NE(rc, nullptr) << error;
  ASSERT_TRUE(WsMakeCurrent(dc, rc));
  window->Show();
  EXPECT_TRUE(WsSwapBuffers(dc));
  EXPECT_FALSE(window->PumpEvents().CloseRequested);

  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  const Window target = FindWindowTitled(other, DefaultRootWindow(other), title);
  ASSERT_NE(target, 0u) << "no window titled " << title;
  XDestroyWindow(other, target);
  XSync(other, False);
  XCloseDisplay(other);

  bool closed = false;
  for (int frame = 0; frame < 100 && !closed; ++frame) {
    GlDriver().Clear(GL_COLOR_BUFFER_BIT);
    WsSwapBuffers(dc);
    window->SetCaption("frame " + std::to_string(frame));
    closed = window->PumpEvents().CloseRequested;
    if (!closed) ::usleep(20000);
  }
  EXPECT_TRUE(closed);
  window->SetCaption("after the end");
  EXPECT_FALSE(window->PumpEvents().CloseRequested) << "reported twice";
  WsMakeCurrent(nullptr, nullptr);
  WsDeleteContext(rc);
  window.reset();
}

}  // namespace

// Spare raster threads for the software rasteriser, within its limits; a value the user
// chose is left alone.
TEST(SoftwareRasterizer, AsksForTwiceTheCoresUnlessTheUserChose) {
  const std::pair<unsigned, int> cases[] = {{0, 2}, {1, 2}, {2, 4}, {4, 8}, {8, 16}, {64, 16}};
  for (const auto& [cores, threads] : cases) EXPECT_EQ(WsSoftwareRasterThreads(cores), threads) << cores;

  {
    ScopedEnv chosen("LP_NUM_THREADS", "3");
    WsTuneSoftwareRasterizer();
    EXPECT_STREQ(std::getenv("LP_NUM_THREADS"), "3");
  }
  ScopedEnv unset("LP_NUM_THREADS", nullptr);
  WsTuneSoftwareRasterizer();
  ASSERT_NE(std::getenv("LP_NUM_THREADS"), nullptr);
  EXPECT_GE(std::atoi(std::getenv("LP_NUM_THREADS")), 2);
}
