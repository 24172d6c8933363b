// Window, off-screen and fallback contexts.
#include <gtest/gtest.h>

#include <algorithm>

#include "device_fixture.h"

namespace {

// Depth is asked for at 24 bits, which the GL_DEPTH_BITS check below relies on. Lists are shared
// unless a test passes false.
TContextRequest Target(int width, int height, bool share = true) { return {.Width = width, .Height = height, .ColorBits = 32, .DepthBits = 24, .ShareLists = share}; }

TEST_F(DeviceFixture, AnOffscreenBufferHasTheRequestedSizeAndGlDefaults) {
  auto* target = dynamic_cast<T3dPBufferContext*>(device->CreateContext(window.get(), ckRenderTarget, Target(256, 128)));
  ASSERT_NE(target, nullptr);
  EXPECT_TRUE(target->Created);
  EXPECT_EQ(target->Window, window.get());
  EXPECT_EQ(target->Device, device.get());
  EXPECT_EQ(target->GetWidth(), 256);
  EXPECT_EQ(target->GetHeight(), 128);
  // A separate rendering context, not just a separate surface. The differing depth-test state
  // checked further down depends on it.
  EXPECT_NE(target->RC, static_cast<T3dOpenglContext*>(main)->RC);
  // The GL queries below answer for whichever context is current, so the switch has to come first.
  device->SetContext(target);
  EXPECT_EQ(device->GetWidth(), 256);
  EXPECT_EQ(Box(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, 256, 128}));
  EXPECT_FALSE(Enabled(GL_SCISSOR_TEST));
  EXPECT_FALSE(Enabled(GL_DEPTH_TEST));  // its own state, from GL's defaults
  EXPECT_GE(Integer(GL_DEPTH_BITS), 24);
  // Its own surface: drawing here leaves the window's picture alone.
  gl->ClearColor(1, 0, 0, 1);
  device->Clear(cbColor);
  // The far corner of a 256x128 surface, so the clear reached its full extent. Pixel packs red in
  // the top byte and alpha in the lowest, so opaque red reads 0xFF0000FF.
  EXPECT_EQ(Pixel(255, 127), 0xFF0000FFu);
  device->SetContext(main);
  EXPECT_TRUE(Enabled(GL_DEPTH_TEST));
  EXPECT_NE(Pixel(0, 0), 0xFF0000FFu);
}

// The getters must report the stored numbers, 10 and 20, even though the buffer was requested as
// 32x32.
TEST_F(DeviceFixture, OffscreenSizeSettersStoreAlways) {
  auto* target = dynamic_cast<T3dPBufferContext*>(device->CreateContext(window.get(), ckRenderTarget, Target(32, 32)));
  ASSERT_NE(target, nullptr);
  target->SetWidth(10);
  target->SetHeight(20);
  EXPECT_EQ(target->GetWidth(), 10);
  EXPECT_EQ(target->GetHeight(), 20);
}

TEST_F(DeviceFixture, AWindowContextFollowsTheWindowAndIgnoresSetWidth) {
  main->SetWidth(5);
  main->SetHeight(5);
  EXPECT_EQ(main->GetWidth(), kWidth);
  EXPECT_EQ(main->GetHeight(), kHeight);
  // The new size must show at once, with no SetContext between the move and the getters.
  window->MoveToTop(0, 0, 300, 200);
  EXPECT_EQ(main->GetWidth(), 300);
  EXPECT_EQ(main->GetHeight(), 200);
}

// Texture names belong to a share group. With sharing on, the new context knows the main context's
// name; with it off, the same number names nothing there.
TEST_F(DeviceFixture, ShareListsDecidesWhetherTheMainContextsTexturesAreVisible) {
  T3dOpenGLTexture* texture = SolidTexture(4, 4, 0x00FF00FF);
  const struct {
    bool share;
    bool visible;
  } cases[] = {{true, true}, {false, false}};
  for (const auto& c : cases) {
    T3dContext* target = device->CreateContext(window.get(), ckRenderTarget, Target(16, 16, c.share));
    ASSERT_NE(target, nullptr);
    device->SetContext(target);
    EXPECT_EQ(bool(GlDriver().IsTexture(texture->TextureName)), c.visible) << "ShareLists " << c.share;
    // Back to the main context, so the second target is created from the same starting point as
    // the first.
    device->SetContext(main);
  }
}

// A zero-sized request cannot make a buffer; the context is kept without one, and
// making it current leaves no context current until the main one is made current.
TEST_F(DeviceFixture, ABufferThatCannotBeMadeDrawsNothing) {
  auto* target = dynamic_cast<T3dPBufferContext*>(device->CreateContext(window.get(), ckRenderTarget, Target(0, 64)));
  ASSERT_NE(target, nullptr);
  EXPECT_FALSE(target->Created);
  EXPECT_EQ(target->PBuffer, nullptr);
  EXPECT_EQ(target->GetWidth(), 0);
  EXPECT_FALSE(device->LastError().empty());
  device->SetContext(target);
  EXPECT_EQ(WsGetCurrentContext(), nullptr);
  gl->Clear(GL_COLOR_BUFFER_BIT);  // no context: nothing happens, nothing crashes
  device->SetContext(main);
  EXPECT_NE(WsGetCurrentContext(), nullptr);
  EXPECT_EQ(Box(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, kWidth, kHeight}));
}

TEST_F(FallbackFixture, TheFallbackReportsItsRequestedSizeAndFencesItsCorner) {
  auto* target = dynamic_cast<T3dOpenglContext*>(device->CreateContext(window.get(), ckRenderTarget, Target(100, 50)));
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(dynamic_cast<T3dPBufferContext*>(target), nullptr);
  EXPECT_TRUE(target->FixedSize);
  EXPECT_EQ(target->RC, static_cast<T3dOpenglContext*>(main)->RC);  // the main context's, borrowed
  EXPECT_EQ(target->DC, window->GetDC());
  EXPECT_EQ(target->PixelFormatIndex, 0);
  EXPECT_EQ(target->GetWidth(), 100);
  EXPECT_EQ(target->GetHeight(), 50);
  device->SetContext(target);
  EXPECT_EQ(device->GetWidth(), 100);
  // The target borrows the main rendering context, so it has no surface of its own and is confined
  // to a corner of the window.
  EXPECT_EQ(Box(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, 100, 50}));
  // The viewport alone would not confine a clear, because glClear ignores it and obeys the scissor
  // box.
  EXPECT_EQ(Box(GL_SCISSOR_BOX), (std::array<GLint, 4>{0, 0, 100, 50}));
  EXPECT_TRUE(Enabled(GL_SCISSOR_TEST));
  gl->ClearColor(1, 1, 0, 1);
  device->Clear(cbColor);
  // Columns 0 to 99 and rows 0 to 49 are inside, so (99, 49) is the last pixel of the corner and
  // (100, 50) lies just past it diagonally.
  EXPECT_EQ(Pixel(99, 49), 0xFFFF00FFu);  // inside the corner
  EXPECT_NE(Pixel(100, 50), 0xFFFF00FFu);  // outside it
  target->SetWidth(64);                     // a fixed-size context stores its size
  EXPECT_EQ(target->GetWidth(), 64);
  device->SetContext(main);
  // The scissor state lives in the shared rendering context. Left on, it would clip later drawing
  // in the window to the 100x50 corner.
  EXPECT_FALSE(Enabled(GL_SCISSOR_TEST));
}

TEST_F(FallbackFixture, ATargetOfEitherKindIsAFallbackOnThisDriver) {
  for (uint8_t kind : {0, 1}) {
    auto* target = dynamic_cast<T3dOpenglContext*>(device->CreateContext(window.get(), kind, Target(8, 8)));
    ASSERT_NE(target, nullptr) << int(kind);
    EXPECT_TRUE(target->FixedSize);
  }
  // Creating targets must not replace the device's main context.
  EXPECT_EQ(device->MainContext, main);
}

}  // namespace

// SaveStates / RestoreStates: whatever is drawn in between leaves no GL state behind in
// any context, and the device's own bookkeeping comes back with it.
TEST_F(DeviceFixture, RestoreStatesUndoesEveryContextsChangesSinceSaveStates) {
  T3dContext* target = device->CreateContext(window.get(), ckRenderTarget, Target(64, 64));
  ASSERT_NE(target, nullptr);
  T3dTexture* texture = device->CreateTexture({.Width = 8, .Height = 8, .MipLevels = 0});
  device->SetContext(main);
  device->SetMatrixMode(mmModelview);
  device->SetTextureEnv(0, teModulate);

  // Read from GL itself rather than from the device's records, so a record that disagrees with the
  // driver cannot hide a leak.
  struct TSeen {
    bool Cull, Blend;
    GLfloat Clear[4], Projection[16], Modelview[16];
    GLint MatrixMode;
  };
  // Leaves the context it inspected current, so callers must switch back themselves and check
  // CurrentContext before calling it.
  auto seen = [&](T3dContext* context) {
    device->SetContext(context);
    TSeen s{};
    s.Cull = Enabled(GL_CULL_FACE);
    s.Blend = Enabled(GL_BLEND);
    GlDriver().GetFloatv(GL_COLOR_CLEAR_VALUE, s.Clear);
    GlDriver().GetFloatv(GL_PROJECTION_MATRIX, s.Projection);
    GlDriver().GetFloatv(GL_MODELVIEW_MATRIX, s.Modelview);
    s.MatrixMode = Integer(GL_MATRIX_MODE);
    return s;
  };
  // Floats are compared exactly: restoring must bring back the same values, not close ones.
  auto same = [](const TSeen& a, const TSeen& b) {
    return a.Cull == b.Cull && a.Blend == b.Blend && a.MatrixMode == b.MatrixMode &&
           std::equal(a.Clear, a.Clear + 4, b.Clear) && std::equal(a.Projection, a.Projection + 16, b.Projection) &&
           std::equal(a.Modelview, a.Modelview + 16, b.Modelview);
  };
  const TSeen mainBefore = seen(main), targetBefore = seen(target);
  // The second snapshot left the target current. SaveStates has to run with the main context
  // current for this scenario.
  device->SetContext(main);

  device->SaveStates();
  // Both contexts are changed after a single SaveStates, made while only the main one was current.
  // Each field of TSeen is altered, including the matrix mode, which ends on projection.
  for (T3dContext* context : {main, target}) {
    device->SetContext(context);
    gl->Enable(GL_CULL_FACE);
    gl->Enable(GL_BLEND);
    gl->ClearColor(0.5f, 0.25f, 0.125f, 1.0f);
    device->SetMatrixMode(mmProjection);
    device->Perspective(60.0f, 1.0f, 1.0f, 100.0f);
    device->SetMatrixMode(mmModelview);
    device->Translate(1.0f, 2.0f, 3.0f);
    device->SetMatrixMode(mmProjection);
  }
  device->SetTexture(0, texture);
  device->SetTextureEnv(0, teAdd);
  // RestoreStates is called from a different context than SaveStates was.
  device->SetContext(target);
  device->RestoreStates();

  // Restoring visits the changed contexts but must leave the caller's one current. This has to be
  // checked before seen() switches contexts.
  EXPECT_EQ(device->CurrentContext, target);
  EXPECT_EQ(device->MatrixMode, 1);
  EXPECT_EQ(device->Textures[0], nullptr);
  EXPECT_EQ(device->TextureEnv[0], 2);
  EXPECT_TRUE(same(seen(main), mainBefore));
  EXPECT_TRUE(same(seen(target), targetBefore));
  EXPECT_FALSE(Enabled(GL_CULL_FACE));
}

TEST_F(DeviceFixture, AWindowContextWithAnAspectDrawsIntoTheCentredPictureBetweenBlackBars) {
  auto* windowContext = static_cast<T3dOpenglContext*>(main);
  windowContext->PictureAspect = 4.0 / 3.0;
  // Letterboxed in the fixture's 320x272 window: 240 rows, 16 black ones above and below.
  gl->ClearColor(1, 1, 1, 1);
  // An enabled scissor would keep the white fill from reaching the bar rows, and the later check
  // for black there would prove less.
  gl->Disable(GL_SCISSOR_TEST);
  gl->Clear(GL_COLOR_BUFFER_BIT);  // whatever the back buffer held before
  // The picture must come out in this red, so painting the bars may not leave another clear colour
  // behind.
  gl->ClearColor(1, 0, 0, 1);
  device->SetContext(main);
  device->Clear(cbColor);
  EXPECT_EQ(device->GetWidth(), 320);
  EXPECT_EQ(device->GetHeight(), 240);
  EXPECT_EQ(Box(GL_VIEWPORT), (std::array<GLint, 4>{0, 16, 320, 240}));
  EXPECT_TRUE(Enabled(GL_SCISSOR_TEST)) << "clears stay inside the picture";
  // Rows 16 to 255 are the picture, so 15 and 256 are the bar rows touching it. The expected value
  // has zero alpha too.
  for (int y : {0, 15, 256, 271}) EXPECT_EQ(Pixel(160, y), 0x00000000u) << "bar row " << y;
  for (int y : {16, 136, 255}) EXPECT_EQ(Pixel(160, y), 0xFF0000FFu) << "picture row " << y;

  // The shape follows the window: pillarboxed when wider, the whole area when it fits.
  const struct {
    int width, height;
    // As x, y, width, height. For 320x180 the width is 180 * 4 / 3 = 240, leaving (320 - 240) / 2
    // = 40 each side; for 100x101 the height is 75, leaving (101 - 75) / 2 = 13.
    std::array<GLint, 4> picture;
  } cases[] = {{320, 180, {40, 0, 240, 180}}, {240, 180, {0, 0, 240, 180}}, {100, 101, {0, 13, 100, 75}}};
  for (const auto& c : cases) {
    window->MoveToTop(0, 0, c.width, c.height);
    device->SetContext(main);
    EXPECT_EQ(Box(GL_VIEWPORT), c.picture) << c.width << "x" << c.height;
    EXPECT_EQ(main->GetWidth(), c.picture[2]);
    EXPECT_EQ(main->GetHeight(), c.picture[3]);
  }
  // Zero turns the aspect off: the picture is the whole window again, still 100x101 from the last
  // case, and the scissor is released with it.
  windowContext->PictureAspect = 0;
  device->SetContext(main);
  EXPECT_EQ(Box(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, 100, 101}));
  EXPECT_FALSE(Enabled(GL_SCISSOR_TEST));
}
