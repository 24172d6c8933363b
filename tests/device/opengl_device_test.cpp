// The OpenGL device on a real headless context: the first context, viewports,
// matrices, clears, texture units and the clock's advance on Present.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "device_fixture.h"
#include "platform/window_system_egl.h"

namespace {

using Texts = std::vector<std::string>;

// SetUp has already made main through CreateContext, and nothing here calls SetContext. The checks
// therefore show what the first successful CreateContext does by itself: it makes the context
// current, clears FirstContext, covers the client area with the viewport, turns on depth testing
// (off by default in GL) and puts another factory in place for later contexts.
TEST_F(DeviceFixture, FirstContextBecomesTheCurrentMainContextWithDepthTesting) {
  EXPECT_EQ(device->MainContext, main);
  EXPECT_EQ(device->CurrentContext, main);
  EXPECT_FALSE(device->FirstContext);
  EXPECT_EQ(main->Device, device.get());
  EXPECT_EQ(main->Window, window.get());
  EXPECT_EQ(main->DC, window->GetDC());
  EXPECT_GE(main->PixelFormatIndex, 1);
  EXPECT_TRUE(Enabled(GL_DEPTH_TEST));
  EXPECT_EQ(Integer(GL_DEPTH_BITS), 24);
  EXPECT_EQ(Box(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, kWidth, kHeight}));
  EXPECT_FALSE(Enabled(GL_SCISSOR_TEST));
  EXPECT_EQ(device->GetWidth(), kWidth);
  EXPECT_EQ(device->GetHeight(), kHeight);
  EXPECT_FALSE(device->GLVersion.empty());
  EXPECT_TRUE(device->HasMultitexture);  // llvmpipe's compatibility profile lists it
  EXPECT_TRUE(device->HasPBuffers);
  // With off-screen buffers available the device has moved on from WindowFactory. The test with
  // FallbackFixture further down holds the opposite case, where HasPBuffers is false and
  // WindowFactory stays.
  EXPECT_EQ(device->ContextFactory, &T3dOpenGLDevice::OffscreenFactory);
  EXPECT_EQ(device->DisplayMode, nullptr);  // the request was not full-screen
  EXPECT_TRUE(device->LastError().empty());
}

// The same request that succeeded in SetUp is refused the second time, because FirstContext is now
// false and a ckWindow context is accepted just for the first one. The refusal leaves a message in
// LastError and does not disturb MainContext.
TEST_F(DeviceFixture, AfterTheFirstContextOnlyRenderTargetsCanBeMade) {
  EXPECT_EQ(device->CreateContext(window.get(), ckWindow, MainRequest()), nullptr);
  EXPECT_FALSE(device->LastError().empty());
  EXPECT_EQ(device->MainContext, main);
}

// The order is main context first, render targets after it. A request in the wrong order returns
// nullptr and leaves the device as it was built, so FirstContext stays true and a window context
// could still be asked for.
TEST(OpenGLDevice, ARenderTargetBeforeTheMainContextIsRefused) {
  std::string error;
  auto window = WsWindow::Create({.Backend = WsBackend::Headless, .Width = 64, .Height = 64}, error);
  if (!window) GTEST_SKIP();
  T3dOpenGLDevice device;
  EXPECT_EQ(device.CreateContext(window.get(), ckRenderTarget, {.Width = 64, .Height = 64, .ColorBits = 32, .DepthBits = 24, .ShareLists = true}), nullptr);
  EXPECT_NE(device.LastError().find("main context"), std::string::npos) << device.LastError();
  EXPECT_TRUE(device.FirstContext);
  EXPECT_EQ(device.GetWidth(), -1);  // no current context
  EXPECT_EQ(device.GetHeight(), -1);
  device.Present();                  // does nothing without a current context
  // Present returns before it reaches the clock when there is no current context, so the frame
  // count stays at 0.
  EXPECT_EQ(device.Timing->FrameCount, 0);
}

// A window whose surface offers no pixel format at all.
class FormatlessWindow : public WsWindow {
 public:
  FormatlessWindow() { surface_ = new WsSurface; }
  WsBackend Backend() const override { return WsBackend::Headless; }
  void Show() override {}
  void Hide() override {}
  bool Visible() const override { return false; }
  void SetCaption(const std::string&) override {}
  std::string Caption() const override { return ""; }
  void HideCursor() override {}
  void RaiseAndFocus() override {}
  void GetClientSize(int32_t* w, int32_t* h) const override { *w = *h = 64; }
  void GetDesktopSize(int32_t* w, int32_t* h) const override { *w = *h = 64; }
  void MakeBorderless() override {}
  void MoveToTop(int32_t, int32_t, int32_t, int32_t) override {}
  WsEvents PumpEvents() override { return {}; }
};

// Two refusals on one device: a window without a pixel format, then no window at all. Each one
// replaces the text in LastError, which is why the message is checked after each call.
TEST(OpenGLDevice, NoPixelFormatMeansNoContextAndAMessageSayingSo) {
  std::string error;
  // The libraries are loaded up front so that the failure below comes from the pixel format and
  // not from the loading step, which has its own message and its own test.
  if (!GlLoadLibraries(error)) GTEST_SKIP() << error;
  FormatlessWindow window;
  T3dOpenGLDevice device;
  EXPECT_EQ(device.CreateContext(&window, ckWindow, {.Fullscreen = true, .Width = 640, .Height = 480, .ColorBits = 32, .DepthBits = 24, .ShareLists = true}), nullptr);
  EXPECT_NE(device.LastError().find("no OpenGL pixel format"), std::string::npos) << device.LastError();
  EXPECT_TRUE(device.FirstContext);  // still in its first state
  EXPECT_EQ(device.MainContext, nullptr);
  EXPECT_EQ(device.CreateContext(nullptr, ckWindow, {}), nullptr);
  EXPECT_NE(device.LastError().find("no window"), std::string::npos) << device.LastError();
}

// Loading the libraries happens once per process, so the failure is shown in a
// child process that starts without them.
TEST(OpenGLDeviceDeathTest, MissingOpenGLLibrariesAreNamedInTheMessage) {
  // In the threadsafe style the child runs the test program again from its start. With the fast
  // style it would be forked from this process and inherit any GL libraries that earlier tests had
  // loaded.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit code tells the cases apart: 0 when no context came back and the message names the
  // library, 1 when either of these does not hold, 3 when the libraries were loaded before the
  // test could change the variable. The variable must be set before CreateContext, as that call is
  // what triggers the loading here.
  EXPECT_EXIT(
      {
        if (GlLibrariesLoaded()) std::exit(3);
        setenv("DUSKWAVE_GL_LIBS", "libduskwave-no-such-gl.so.1:libGLU.so.1", 1);
        T3dOpenGLDevice device;
        FormatlessWindow window;
        const bool none = device.CreateContext(&window, ckWindow, {}) == nullptr;
        const bool named = device.LastError().find("libduskwave-no-such-gl.so.1") != std::string::npos;
        std::exit(none && named ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Asks for 640 x 480 on the fixture's 320 x 272 window, so that the requested size and the
// resulting size can be told apart.
struct FullscreenFixture : DeviceFixture {
  TContextRequest MainRequest() override { return {.Fullscreen = true, .Width = 640, .Height = 480, .ColorBits = 32, .DepthBits = 24, .ShareLists = true}; }
};

// The requested numbers go into DisplayMode, while the context takes its size from the window.
// Here the mode says 640 and GetWidth says 320.
TEST_F(FullscreenFixture, AFullScreenRequestRecordsTheModeAndCoversTheDesktop) {
  ASSERT_NE(device->DisplayMode, nullptr);
  const auto& mode = device->DisplayMode->RequestedMode;
  EXPECT_EQ(mode.PelsWidth, 640u);
  EXPECT_EQ(mode.PelsHeight, 480u);
  EXPECT_EQ(mode.BitsPerPel, 32u);
  // Fields has one bit for each value that was set, so the comparison also fails if a value nobody
  // asked for is marked as requested.
  EXPECT_EQ(mode.Fields, TResChange::kPelsWidth | TResChange::kPelsHeight | TResChange::kBitsPerPel);
  // Headless, the desktop is the window's own size; the context follows the window.
  EXPECT_EQ(device->GetWidth(), kWidth);
  // Releasing drops the recorded mode and leaves a null pointer, so code that reads DisplayMode
  // must test it first.
  device->ReleaseDisplayMode();
  EXPECT_EQ(device->DisplayMode, nullptr);
}

// Window, desktop and request all differ: 64 x 48, 200 x 150 and 0 x 480. A result of 200 x 150
// can therefore come from the desktop size alone. The zero width stops a mode from being recorded
// but does not stop the window from being enlarged.
TEST(OpenGLDevice, FullScreenSizesTheWindowToTheDesktopEvenWithZeroWidth) {
  std::string error;
  auto window = WsWindow::Create(
      {.Backend = WsBackend::Headless, .Width = 64, .Height = 48, .DesktopWidth = 200, .DesktopHeight = 150}, error);
  if (!window) GTEST_SKIP();
  T3dOpenGLDevice device;
  T3dContext* main = device.CreateContext(window.get(), ckWindow, {.Fullscreen = true, .Width = 0, .Height = 480, .ColorBits = 32, .DepthBits = 24, .ShareLists = true});
  if (!main) GTEST_SKIP() << device.LastError();
  EXPECT_EQ(device.DisplayMode, nullptr);  // no mode without a positive size
  EXPECT_EQ(main->GetWidth(), 200);
  EXPECT_EQ(main->GetHeight(), 150);
  // SetContext sets the viewport again from the context's size, so the values read below are those
  // of the enlarged window.
  device.SetContext(main);
  GLint viewport[4] = {};
  GlDriver().GetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 200);
  EXPECT_EQ(viewport[3], 150);
  // The surface really is the desktop's size: a pixel near its far corner is drawable.
  GlDriver().ClearColor(0, 1, 0, 1);
  GlDriver().Clear(GL_COLOR_BUFFER_BIT);
  uint8_t p[4] = {};
  // Columns run from 0 to 199 and rows from 0 to 149, so this is the last pixel of a 200 x 150
  // surface. p[1] is the green byte, which the clear colour sets to 255.
  GlDriver().ReadPixels(199, 149, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  EXPECT_EQ(p[1], 255);
}

// SetContext takes no shortcut when it is given the context that is already current. Callers can
// use that to bring the viewport back after direct GL calls have changed it.
TEST_F(DeviceFixture, SetContextWithTheCurrentContextStillDeactivatesActivatesAndResetsTheViewport) {
  struct Spy : T3dOpenglContext {
    std::vector<std::string>* log;
    void Activate() override { log->push_back("Activate"), T3dOpenglContext::Activate(); }
    // Only logs, without calling the base, so the GL context that the spy shares with main is not
    // released between the two calls.
    void Deactivate() override { log->push_back("Deactivate"); }
  };
  std::vector<std::string> log;
  auto* opengl = static_cast<T3dOpenglContext*>(main);
  Spy spy;
  spy.log = &log;
  // The spy borrows main's window, device context and GL context. Activating it therefore binds
  // the same GL context as main, and the viewport read afterwards belongs to a surface of kWidth x
  // kHeight.
  spy.Window = opengl->Window;
  spy.DC = opengl->DC;
  spy.RC = opengl->RC;
  // Main is deactivated here, which the log does not see, so the first entry is the spy's
  // Activate.
  device->SetContext(&spy);
  // An odd viewport set behind the device's back. If the second SetContext did nothing, the box
  // would still read 1, 2, 3, 4.
  gl->Viewport(1, 2, 3, 4);
  device->SetContext(&spy);
  EXPECT_EQ(log, (std::vector<std::string>{"Activate", "Deactivate", "Activate"}));
  EXPECT_EQ(Box(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, kWidth, kHeight}));
  // The spy lives on the stack, so the device must be switched back to main before the test ends,
  // or CurrentContext would point at a destroyed object.
  device->SetContext(main);
  EXPECT_EQ(log.back(), "Deactivate");
}

TEST_F(DeviceFixture, SetViewportAndResetViewport) {
  // The values are x, y, width, height, the near and far ends of the depth range, and the scissor
  // switch. With the switch on, the scissor box follows the viewport.
  device->SetViewport({10, 20, 30, 40, 0.25f, 0.75f, true});
  EXPECT_EQ(Box(GL_VIEWPORT), (std::array<GLint, 4>{10, 20, 30, 40}));
  EXPECT_EQ(Box(GL_SCISSOR_BOX), (std::array<GLint, 4>{10, 20, 30, 40}));
  EXPECT_TRUE(Enabled(GL_SCISSOR_TEST));
  device->ResetViewport();  // the whole client area, the depth range kept, scissor off
  EXPECT_EQ(Box(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, kWidth, kHeight}));
  EXPECT_FALSE(Enabled(GL_SCISSOR_TEST));
  GLfloat range[2] = {};
  GlDriver().GetFloatv(GL_DEPTH_RANGE, range);
  EXPECT_FLOAT_EQ(range[0], 0.25f);
  EXPECT_FLOAT_EQ(range[1], 0.75f);
}

// Bit 0 selects colour (16384), bit 1 depth (256) and bit 2 stencil (1024). The masks add up, so 7
// gives 16384 + 256 + 1024 = 17664. Higher bits are dropped: 0xF9 has just bit 0 among the low
// three and gives 16384. With no known bit set, glClear is still called, with 0.
TEST_F(DeviceFixture, ClearBuildsTheMaskFromTheBits) {
  const struct {
    uint8_t bits;
    const char* call;
  } cases[] = {{0, "glClear(0)"},       {1, "glClear(16384)"}, {2, "glClear(256)"},  {3, "glClear(16640)"},
               {4, "glClear(1024)"},    {7, "glClear(17664)"}, {8, "glClear(0)"},   {0xF9, "glClear(16384)"}};
  for (const auto& c : cases) {
    // With forward off the calls are recorded and do not reach the driver. A new recorder for each
    // case keeps the lists apart.
    GlRecorder recorder(/*forward=*/false);
    device->Clear(c.bits);
    EXPECT_EQ(recorder.Texts(), Texts{c.call}) << int(c.bits);
  }
}

// Each clear is given new clear values first, so a buffer that should have been left alone would
// show the new value. Clear(4) must keep the pixel red while the stencil becomes 5, and Clear(3)
// must turn the pixel blue while the stencil stays 5.
TEST_F(DeviceFixture, ClearOfStencilAloneLeavesColourAndDepth) {
  gl->ClearColor(1, 0, 0, 1);
  gl->ClearStencil(0);
  device->Clear(7);
  gl->ClearColor(0, 0, 1, 1);
  gl->ClearStencil(5);
  device->Clear(4);
  EXPECT_EQ(Pixel(5, 5), 0xFF0000FFu);
  GLint stencil = 0;
  GlDriver().ReadPixels(5, 5, 1, 1, GL_STENCIL_INDEX, GL_INT, &stencil);
  EXPECT_EQ(stencil, 5);
  device->Clear(3);
  EXPECT_EQ(Pixel(5, 5), 0x0000FFFFu);
  GlDriver().ReadPixels(5, 5, 1, 1, GL_STENCIL_INDEX, GL_INT, &stencil);
  EXPECT_EQ(stencil, 5);
}

// Mode 0 is projection (5889), 1 is modelview (5888), and 2 and 4 give the second modelview matrix
// (34058). From 5 to 8 the mode selects the texture matrix (5890) of unit mode - 5, so 8 activates
// 33984 + 3 = 33987. From 9 on no GL call is made.
TEST_F(DeviceFixture, MatrixModesSelectTheMatrixAndTheTextureUnit) {
  const struct {
    uint8_t mode;
    Texts calls;
  } cases[] = {
      {0, {"glMatrixMode(5889)"}},
      {1, {"glMatrixMode(5888)"}},
      {2, {"glMatrixMode(34058)"}},
      {4, {"glMatrixMode(34058)"}},
      {5, {"glMatrixMode(5890)", "glActiveTextureARB(33984)"}},
      {6, {"glMatrixMode(5890)", "glActiveTextureARB(33985)"}},
      {8, {"glMatrixMode(5890)", "glActiveTextureARB(33987)"}},
      {9, {}},
      {200, {}},
  };
  for (const auto& c : cases) {
    GlRecorder recorder(/*forward=*/false);
    device->SetMatrixMode(c.mode);
    EXPECT_EQ(recorder.Texts(), c.calls) << int(c.mode);
    // The mode is stored even when it made no GL call, so GetMatrixMode can return a number that
    // GL was not told about.
    EXPECT_EQ(device->GetMatrixMode(), c.mode);
  }
}

// A texture-matrix mode changes the active unit as a side effect and does not put it back. Code
// that binds textures after it must select its unit first, or it will work on the unit left
// behind, here unit 1.
TEST_F(DeviceFixture, MatrixMode6LeavesTextureUnit1Active) {
  device->SetMatrixMode(6);
  EXPECT_EQ(Integer(GL_MATRIX_MODE), GL_TEXTURE);
  EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
  device->LoadIdentity();
  device->Translate(0.5f, 0, 0);
  EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE1);  // stays after the call
  TMat4 m;
  device->GetMatrix(5, m);  // unit 0's texture matrix is untouched
  EXPECT_EQ(m[12], 0);
  device->GetMatrix(6, m);
  // Matrices are stored by column, so the x translation is element 12.
  EXPECT_EQ(m[12], 0.5f);
}

TEST_F(DeviceFixture, SetMatrixAndGetMatrixRoundTripPerMode) {
  for (uint8_t mode : {0, 1, 5, 6, 7, 8}) {
    TMat4 m = TMatrix::Identity();
    // The translation differs from mode to mode, so a value left over from the mode before would
    // not pass.
    m[12] = float(mode) + 1;
    m[5] = 2;
    device->SetMatrix(mode, m);
    TMat4 back;
    device->GetMatrix(mode, back);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(back[i], m[i]) << int(mode) << " element " << i;
  }
  // Modes without a readable matrix give the identity, whatever m held.
  for (uint8_t mode : {2, 3, 4, 9, 12, 13, 255}) {
    TMat4 m;
    // Filling the target with 7 shows that GetMatrix writes the whole identity. An output left
    // untouched would fail on the first element.
    for (float& v : m.m) v = 7;
    device->GetMatrix(mode, m);
    const TMat4 identity = TMatrix::Identity();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], identity[i]) << int(mode);
  }
}

// BeginFrame and EndFrame add nothing to the list, so what GL receives comes from the matrix calls
// alone, in the order they were made.
TEST_F(DeviceFixture, FrameSetUpCallsReachGl) {
  GlRecorder recorder(/*forward=*/false);
  device->BeginFrame();
  device->SetMatrixMode(mmProjection);
  device->LoadIdentity();
  device->Perspective(60, 4.0f / 3.0f, 1, 1000);
  device->SetMatrixMode(mmModelview);
  device->Translate(0, 0, -40);
  device->Rotate(90, 0, 1, 0);
  device->EndFrame();
  EXPECT_EQ(recorder.Texts(),
            (Texts{"glMatrixMode(5889)", "glLoadIdentity()", "gluPerspective(60, 1.33333, 1, 1000)",
                   "glMatrixMode(5888)", "glTranslatef(0, 0, -40)", "glRotatef(90, 0, 1, 0)"}));
}

// Environment and coordinate generation are stored but do not make ApplyTextures start working; a
// SetTexture call has to come first. The recorder is installed after the two setters, so the empty
// list speaks for ApplyTextures alone.
TEST_F(DeviceFixture, ApplyTexturesBeforeAnySetTextureDoesNothing) {
  device->SetTextureEnv(0, 2);
  device->SetTexGen(0, 0, 1);
  GlRecorder recorder(/*forward=*/false);
  device->ApplyTextures();
  EXPECT_TRUE(recorder.Calls().empty());
}

// The unit number loses its top bit before the range check, so 255 becomes 127 and is ignored,
// while 130 becomes 2 and is used. The device keeps settings for 8 units, and the loop over them
// shows that no ignored call wrote into a valid one.
TEST_F(DeviceFixture, UnitsAreTakenModulo128AndUnitsFrom8OnAreIgnored) {
  T3dOpenGLTexture* texture = SolidTexture(2, 2, 0xFFFFFFFF);
  device->SetTexture(129, texture);  // 129 mod 128 = unit 1
  EXPECT_EQ(device->Textures[1], texture);
  device->SetTextureEnv(130, 4);
  EXPECT_EQ(device->TextureEnv[2], 4);
  for (uint8_t unit : {8, 9, 127, 255}) {
    device->SetTexture(unit, texture);
    device->SetTextureEnv(unit, 3);
    device->SetTexGen(unit, 0, 1);
  }
  device->SetTexGen(0, 4, 1);    // no coordinate 4
  device->SetTexGen(0, 255, 1);
  for (int u = 0; u < 8; ++u) {
    EXPECT_EQ(device->Textures[u], u == 1 ? texture : nullptr) << u;
    EXPECT_EQ(device->TextureEnv[u], u == 2 ? 4 : 0) << u;
    for (int c = 0; c < 4; ++c) EXPECT_FALSE(device->TexGen[u][c].Enabled) << u << " " << c;
  }
  // The generation mode is stored as given, without a range check at this point.
  device->SetTexGen(3, 2, 7);
  EXPECT_TRUE(device->TexGen[3][2].Enabled);
  EXPECT_EQ(device->TexGen[3][2].Mode, 7);
}

// The device stores 8 units, but ApplyTextures walks through the first four, 33984 to 33987. A
// unit with a texture gets environment, binding, enable and then coordinate generation. A unit
// without one has its cube, 3D, 2D and 1D targets disabled and its generation switched off.
TEST_F(DeviceFixture, ApplyTexturesDrivesFourUnitsThenReturnsToUnit0) {
  T3dOpenGLTexture* texture = SolidTexture(2, 2, 0xFFFFFFFF);
  device->SetTexture(1, texture);
  device->SetTextureEnv(1, 4);
  device->SetTexGen(1, 0, 1);
  device->SetTexGen(1, 1, 2);  // on, mode left as GL had it
  {
    // Calls are passed on here, because the list depends on the driver's answer about its number
    // of units and the state is read back from GL afterwards.
    GlRecorder recorder(/*forward=*/true);
    device->ApplyTextures();
    const std::string bind = "glBindTexture(3553, " + std::to_string(texture->TextureName) + ")";
    // The four switches are coordinate generation for S, T, R and Q.
    const Texts texGenOff = {"glDisable(3168)", "glDisable(3169)", "glDisable(3170)", "glDisable(3171)"};
    Texts expected = {"glGetIntegerv(34018, ptr)", "glActiveTextureARB(33984)", "glDisable(34067)",
                      "glDisable(32879)", "glDisable(3553)", "glDisable(3552)"};
    expected.insert(expected.end(), texGenOff.begin(), texGenOff.end());
    // Environment mode 4 becomes GL_ADD (260). Generation mode 1 on S sends GL_SPHERE_MAP (9218),
    // while mode 2 on T enables generation without a glTexGeni.
    expected.insert(expected.end(), {"glActiveTextureARB(33985)", "glTexEnvi(8960, 8704, 260)", bind,
                                     "glEnable(3553)", "glEnable(3168)", "glTexGeni(8192, 9472, 9218)",
                                     "glEnable(3169)", "glDisable(3170)", "glDisable(3171)"});
    for (GLenum unit : {33986, 33987}) {
      expected.push_back("glActiveTextureARB(" + std::to_string(unit) + ")");
      expected.insert(expected.end(), {"glDisable(34067)", "glDisable(32879)", "glDisable(3553)", "glDisable(3552)"});
      expected.insert(expected.end(), texGenOff.begin(), texGenOff.end());
    }
    // Ending on unit 0 matters to callers, since plain texture calls after this act on the active
    // unit.
    expected.push_back("glActiveTextureARB(33984)");
    EXPECT_EQ(recorder.Texts(), expected);
  }
  // And the state really is in GL: unit 1 textured with GL_ADD, unit 0 not.
  EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
  EXPECT_FALSE(Enabled(GL_TEXTURE_2D));
  // The enable flag, the binding and the environment belong to the active unit, so unit 1 must be
  // selected before they are read. The last line selects unit 0 again.
  gl->ActiveTextureARB(GL_TEXTURE1);
  EXPECT_TRUE(Enabled(GL_TEXTURE_2D));
  EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), GLint(texture->TextureName));
  GLint env = 0;
  GlDriver().GetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
  EXPECT_EQ(env, GL_ADD);
  EXPECT_TRUE(Enabled(GL_TEXTURE_GEN_S));
  EXPECT_TRUE(Enabled(GL_TEXTURE_GEN_T));
  gl->ActiveTextureARB(GL_TEXTURE0);
}

// Textures are set on four units, yet the driver's limit of 2 ends the walk after 33985. The third
// entry, 33984, is the return to unit 0 and not another unit being driven.
TEST_F(DeviceFixture, ADriverWithTwoUnitsLeavesUnits2And3Alone) {
  T3dOpenGLTexture* texture = SolidTexture(2, 2, 0xFFFFFFFF);
  for (uint8_t unit = 0; unit < 4; ++unit) device->SetTexture(unit, texture);
  GlRecorder recorder(/*forward=*/true);
  // Declared after the recorder, so it is destroyed first and puts the recorder's function back
  // before the recorder itself goes away.
  MaxTextureUnitsHook twoUnits(2);
  device->ApplyTextures();
  Texts units;
  for (const GlCall& call : recorder.Calls()) {
    if (call.name == "glActiveTextureARB") units.push_back(call.args[0]);
  }
  EXPECT_EQ(units, (Texts{"33984", "33985", "33984"}));
}

// The texture is still applied; the environment call is left out, so the unit keeps the mode GL
// had before.
TEST_F(DeviceFixture, AModeAbove4SetsNoEnvironment) {
  T3dOpenGLTexture* texture = SolidTexture(2, 2, 0xFFFFFFFF);
  device->SetTexture(0, texture);
  device->SetTextureEnv(0, 5);
  GlRecorder recorder(/*forward=*/true);
  device->ApplyTextures();
  EXPECT_EQ(recorder.Count("glTexEnvi"), 0);
}

// This path asks for no unit limit and calls no glActiveTextureARB. Its order also differs from
// the multitexture path: generation first, then binding and enable, and the environment last.
// Environment mode 0 becomes GL_REPLACE (7681), and the texture stored for unit 1 is ignored.
TEST_F(DeviceFixture, WithoutMultitextureOnlyUnit0IsDriven) {
  device->HasMultitexture = false;  // as on a driver without GL_ARB_multitexture
  T3dOpenGLTexture* texture = SolidTexture(2, 2, 0xFFFFFFFF);
  device->SetTexture(0, texture);
  device->SetTexture(1, texture);
  device->SetTextureEnv(0, 0);
  {
    // The inner block ends this recorder before the next one is installed further down.
    GlRecorder recorder(/*forward=*/true);
    device->ApplyTextures();
    EXPECT_EQ(recorder.Texts(),
              (Texts{"glDisable(3168)", "glDisable(3169)", "glDisable(3170)", "glDisable(3171)",
                     "glBindTexture(3553, " + std::to_string(texture->TextureName) + ")", "glEnable(3553)",
                     "glTexEnvi(8960, 8704, 7681)"}));
  }
  // Setting null still leaves ApplyTextures with work to do: it must disable the targets, or the
  // old texture would stay in effect.
  device->SetTexture(0, nullptr);
  GlRecorder recorder(/*forward=*/true);
  device->ApplyTextures();
  const Texts calls = recorder.Texts();
  EXPECT_EQ(Texts(calls.end() - 3, calls.end()), (Texts{"glDisable(32879)", "glDisable(3553)", "glDisable(3552)"}));
  EXPECT_EQ(recorder.Count("glActiveTextureARB"), 0);
  EXPECT_EQ(recorder.Count("glMatrixMode"), 0);
  // With no multitexture, a texture-matrix mode selects no unit either.
  recorder.Clear();
  device->SetMatrixMode(6);
  EXPECT_EQ(recorder.Texts(), Texts{"glMatrixMode(5890)"});
}

// The counter is moved by hand, so the times are exact: 20,000,000 ticks add 2.0 to DemoTime.
// Present on a render target leaves the clock's last reading in place, so the next Present on main
// takes in the whole gap since then, 2.0 + 2.0 = 4.0, as a single frame.
TEST_F(DeviceFixture, PresentAdvancesTheClockOnlyForTheMainContext) {
  device->Timing->Reset();
  counter.Advance(20'000'000);
  device->Present();
  EXPECT_EQ(device->Timing->FrameCount, 1);
  EXPECT_NEAR(device->Timing->DemoTime(), 2.0, 1e-6);

  T3dContext* target = device->CreateContext(window.get(), ckRenderTarget, {.Width = 64, .Height = 64, .ColorBits = 32, .DepthBits = 24, .ShareLists = true});
  ASSERT_NE(target, nullptr);
  device->SetContext(target);
  counter.Advance(20'000'000);
  device->Present();  // swaps the off-screen buffer, leaves the clock
  EXPECT_EQ(device->Timing->FrameCount, 1);
  EXPECT_NEAR(device->Timing->DemoTime(), 2.0, 1e-6);

  device->SetContext(main);
  device->Present();  // the off-screen frame's time is not lost: it enters now
  EXPECT_EQ(device->Timing->FrameCount, 2);
  EXPECT_NEAR(device->Timing->DemoTime(), 4.0, 1e-6);
}

// The variable is read when a device is constructed, and its later changes do not affect that
// device. The value 0 counts as off, so its mere presence does not select the fallback.
TEST(OpenGLDevice, EnvironmentVariableSelectsTheFallback) {
  setenv("DUSKWAVE_NO_PBUFFER", "1", 1);
  T3dOpenGLDevice forced;
  setenv("DUSKWAVE_NO_PBUFFER", "0", 1);
  T3dOpenGLDevice notForced;
  // Removed again so that devices built later in this process do not inherit it.
  unsetenv("DUSKWAVE_NO_PBUFFER");
  T3dOpenGLDevice plain;
  EXPECT_TRUE(forced.NoPBuffer);
  EXPECT_FALSE(notForced.NoPBuffer);
  EXPECT_FALSE(plain.NoPBuffer);
}

// Prepare sets NoPBuffer before the first context is made, which is when the device settles on its
// factory.
TEST_F(FallbackFixture, WithoutOffscreenBuffersTheWindowFactoryStays) {
  EXPECT_FALSE(device->HasPBuffers);
  EXPECT_EQ(device->ContextFactory, &T3dOpenGLDevice::WindowFactory);
}

// Each setter changes a value and its bit in Fields together. Zero stores 0 and clears that bit
// alone, so the height and depth requests survive SetWidth(0), and a later non-zero width sets the
// bit again.
TEST(ResChange, SettingZeroDeselectsAndNonZeroSelectsAgain) {
  TResChange change;
  EXPECT_EQ(change.RequestedMode.Size, 156);
  EXPECT_EQ(change.RequestedMode.Fields, 0u);
  change.SetWidth(640);
  change.SetHeight(480);
  change.SetBitsPerPixel(32);
  EXPECT_EQ(change.RequestedMode.Fields, TResChange::kPelsWidth | TResChange::kPelsHeight | TResChange::kBitsPerPel);
  change.SetWidth(0);
  EXPECT_EQ(change.RequestedMode.Fields, TResChange::kPelsHeight | TResChange::kBitsPerPel);
  EXPECT_EQ(change.RequestedMode.PelsWidth, 0u);
  change.SetWidth(800);
  EXPECT_EQ(change.RequestedMode.PelsWidth, 800u);
  EXPECT_TRUE(change.RequestedMode.Fields & TResChange::kPelsWidth);
  change.Restore();
  EXPECT_EQ(change.RestoreCount, 1);
  EXPECT_EQ(change.RequestedMode.PelsWidth, 800u);  // restoring switches nothing
}

}  // namespace

namespace {

// The runner's start-up on a real window; only with a display (run under xvfb-run).
TEST(OpenGLDeviceOnSdl, MainContextCoversTheDesktopAndRenderTargetsWork) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no X display";
  std::string error;
  auto window = WsWindow::Create({.Backend = WsBackend::Sdl, .Width = 640, .Height = 480}, error);
  // Once a display is present, failures count as errors. The skip above is for machines without
  // one.
  ASSERT_TRUE(window) << error;
  T3dOpenGLDevice device;
  T3dContext* main = device.CreateContext(window.get(), ckWindow, {.Fullscreen = true, .Width = 640, .Height = 480, .ColorBits = 32, .DepthBits = 24, .ShareLists = true});
  ASSERT_NE(main, nullptr) << device.LastError();
  int32_t desktopWidth = 0, desktopHeight = 0;
  window->GetDesktopSize(&desktopWidth, &desktopHeight);
  EXPECT_EQ(device.GetWidth(), desktopWidth);
  EXPECT_EQ(device.GetHeight(), desktopHeight);
  GLint depthBits = 0;
  GlDriver().GetIntegerv(GL_DEPTH_BITS, &depthBits);
  EXPECT_EQ(depthBits, 24);
  window->Show();
  T3dContext* target = device.CreateContext(window.get(), ckRenderTarget, {.Width = 128, .Height = 128, .ColorBits = 32, .DepthBits = 24, .ShareLists = true});
  ASSERT_NE(target, nullptr) << device.LastError();
  device.SetContext(target);
  EXPECT_EQ(device.GetWidth(), 128);
  // Main must be current again before Present, because a Present on the render target would not
  // count a frame.
  device.SetContext(main);
  device.Clear(3);
  device.Present();
  EXPECT_EQ(device.Timing->FrameCount, 1);
}

}  // namespace
