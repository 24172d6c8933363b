// T8x8Clear: the grid, the feedback loop on both kinds of render target, the overlay
// gating, the glow quads and the render target without a context.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>

#include "device/opengl_texture.h"
#include "parts/demo_random.h"
#include "parts/feedback_warp.h"
#include "parts/part_state.h"
#include "parts/strand.h"
#include "scene/primitive.h"
#include "tests/support/part_fixture.h"

namespace {

// A part that counts its Draw calls and runs `paint` in each.
struct ProbePart : TDemoPart {
  int Draws = 0;
  std::function<void()> Paint;
  void Draw() override {
    TDemoPart::Draw();
    ++Draws;
    if (Paint) Paint();
  }
};

// An untextured, unblended quad in the caller's modelview.
void FlatQuad(T3dDevice& device, float x0, float y0, float x1, float y1, float r, float g, float b) {
  device.SetTexture(0, nullptr);
  device.ApplyTextures();
  gl->Disable(GL_BLEND);
  gl->Color3f(r, g, b);
  gl->Begin(GL_QUADS);
  gl->Vertex3f(x0, y0, 0), gl->Vertex3f(x1, y0, 0), gl->Vertex3f(x1, y1, 0), gl->Vertex3f(x0, y1, 0);
  gl->End();
}

// The RGB texel at (x, y) of a 256x256 texture, packed 0xRRGGBB.
uint32_t Texel(T3dTexture* texture, int x, int y) {
  std::vector<uint8_t> rgb(256 * 256 * 3);
  texture->Bind();
  gl->PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl->GetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  const uint8_t* p = &rgb[(size_t(y) * 256 + size_t(x)) * 3];
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

struct WarpTest : PartFixture {
  void SetUp() override {
    PartFixture::SetUp();
    if (IsSkipped()) return;
    if (!HaveData()) GTEST_SKIP() << "no generated data folder in DUSKWAVE_DATA (" << DataDir() << ")";
    SetDemoRandomSeed(1234);
  }
  void TearDown() override {
    SetDemoRandomSeed(std::nullopt);
    PartFixture::TearDown();
  }
};

struct WarpOnBothTargets : WarpTest, ::testing::WithParamInterface<bool> {
  void SetUp() override {
    NoPBuffer = GetParam();
    WarpTest::SetUp();
  }
};

TEST_F(WarpTest, GridHasItsVerticesIndexesAndFaceGroup) {
  T8x8Clear warp;
  InitPart(warp, 0, 7268, 0);
  TgrPrimitive& grid = *warp.Grid;
  ASSERT_EQ(grid.VertexCount(), 100);
  ASSERT_EQ(grid.IndexCount(), 600);
  ASSERT_EQ(grid.FaceCount(), 1);
  EXPECT_EQ(grid.Faces[0].Mode, GL_TRIANGLES);
  EXPECT_EQ(grid.Faces[0].MaterialIndex, 0);
  EXPECT_EQ(grid.Faces[0].FirstIndex, 0);
  EXPECT_EQ(grid.Faces[0].IndexCount, 600);

  struct VertexCase { int k; float x, y, u, v; };
  const VertexCase vertices[] = {{0, -500, -500, 0, 0}, {11, -388.889f, -388.889f, 1 / 9.0f, 1 / 9.0f},
                                 {9, 500, -500, 1, 0}, {90, -500, 500, 0, 1}, {99, 500, 500, 1, 1}};
  for (const VertexCase& c : vertices) {
    SCOPED_TRACE(c.k);
    const float* p = grid.VertexPtr(c.k);
    EXPECT_NEAR(p[0], c.x, 1e-3);
    EXPECT_NEAR(p[1], c.y, 1e-3);
    EXPECT_EQ(p[2], 0.0f);
    // Init jitters the base coordinate by a radius below 0.02.
    const float* uv = grid.Vertices.data() + size_t(c.k) * size_t(grid.Stride()) + size_t(grid.TexCoordOffset(0));
    EXPECT_LT(std::hypot(uv[0] - c.u, uv[1] - c.v), 0.02 + 1e-6);
  }

  const std::vector<int32_t> first(grid.Indexes.begin(), grid.Indexes.begin() + 6);
  EXPECT_EQ(first, (std::vector<int32_t>{0, 11, 10, 0, 1, 11}));
  const std::vector<int32_t> lastCell(grid.Indexes.begin() + 480, grid.Indexes.begin() + 486);
  EXPECT_EQ(lastCell, (std::vector<int32_t>{88, 99, 98, 88, 89, 99}));
  for (int i = 486; i < 600; ++i) EXPECT_EQ(grid.Indexes[size_t(i)], 0) << i;
}

TEST_F(WarpTest, JitterIsDrawnOnceFromTheSeedAndTheWobbleStaysWithinItsRadius) {
  T8x8Clear first, second, other;
  InitPart(first, 0, 7268, 0);
  InitPart(second, 0, 7268, 0);  // the fixed seed restarts the same sequence
  SetDemoRandomSeed(99);
  InitPart(other, 0, 7268, 0);
  int differing = 0;
  for (int k = 0; k < 100; ++k) {
    const TJitter &a = first.Jitter[size_t(k)], &b = second.Jitter[size_t(k)], &c = other.Jitter[size_t(k)];
    EXPECT_TRUE(a.a == b.a && a.b == b.b && a.c == b.c) << k;
    for (float value : {a.a, a.b, a.c}) EXPECT_TRUE(value >= 0.0f && value < 1.0f) << k;
    differing += a.a != c.a;
  }
  EXPECT_GT(differing, 90);

  TgrPrimitive& grid = *first.Grid;
  for (double t : {1.0, 333.0, 4321.5, 9000.0}) {
    SetTime(t);
    first.Before();
    for (int k = 0; k < 100; ++k) {
      const float* uv = grid.Vertices.data() + size_t(k) * size_t(grid.Stride()) + size_t(grid.TexCoordOffset(0));
      const double du = uv[0] - (k % 10) / 9.0, dv = uv[1] - (k / 10) / 9.0;
      EXPECT_LE(std::hypot(du, dv), 0.02 * first.Jitter[size_t(k)].a + 1e-6) << "t " << t << " vertex " << k;
    }
  }
}

// An overlay drawn in one frame only leaves a trail in the feedback picture that loses
// about 1 % per frame; regions never drawn stay black, on screen they show the clear
// colour. Both kinds of render target must behave the same.
TEST_P(WarpOnBothTargets, TrailDrawnOnceFadesByOnePercentPerFrame) {
  T8x8Clear warp;
  InitPart(warp, 0, 7268, 0);
  ProbePart overlay;
  InitPart(overlay, 0, 7268, 0);
  bool paint = true;
  overlay.Paint = [&] {
    if (paint) FlatQuad(*device, -25, -10, -5, 10, 1, 1, 1);
  };
  warp.SetLink(0, &overlay);

  // Quad centre in the 256x256 picture and on screen (60° view, 40 units back, 4:3).
  const int tx = 66, ty = 128, sx = 164, sy = 240;
  double t = 100;
  RunFrame(t, {&warp});
  const int start = int(Texel(warp.RenderTexture, tx, ty) >> 16);
  EXPECT_GE(start, 250);
  paint = false;
  int previous = start, value = start;
  const int frames = 40;
  for (int frame = 1; frame <= frames; ++frame) {
    RunFrame(t += 2, {&warp});
    value = int(Texel(warp.RenderTexture, tx, ty) >> 16);
    EXPECT_LT(value, previous) << "frame " << frame;
    EXPECT_GE(value, previous * 0.975) << "frame " << frame;
    previous = value;
  }
  const double perFrame = std::pow(double(value) / start, 1.0 / frames);
  EXPECT_NEAR(perFrame, 0.99, 0.005);

  // Never drawn: black in the picture whatever the clear colour of the screen.
  EXPECT_LE(Texel(warp.RenderTexture, 200, 128), 0x030303u);
  EXPECT_LE(Texel(warp.RenderTexture, 128, 30), 0x030303u);
  // On screen: the runner's clear colour plus 99 % of the picture.
  EXPECT_NEAR(Channel(Pixel(sx, sy), 0), 17 + 0.99 * value, 3);
  EXPECT_NEAR(Channel(Pixel(500, 240), 0), 17, 2);
  EXPECT_NEAR(Channel(Pixel(500, 240), 2), 204, 2);
}

INSTANTIATE_TEST_SUITE_P(RenderTargets, WarpOnBothTargets, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Fallback" : "PBuffer"; });

TEST_F(WarpTest, LinkedPartsAreDrawnOnlyOffScreenAndStrictlyInsideTheirWindows) {
  T8x8Clear warp;
  InitPart(warp, 0, 7268, 0);
  ProbePart primary, overlays[3];
  for (ProbePart* p : {&primary, &overlays[0], &overlays[1], &overlays[2]}) InitPart(*p, 1000, 2000, 0);
  overlays[1].Enabled = false;  // not consulted
  warp.SetLink(0, &primary);
  for (int f = 1; f <= 3; ++f) warp.SetLink(f, &overlays[f - 1]);

  struct Case { double t; int expected; };
  for (const Case& c : {Case{1000, 0}, Case{1000.5, 1}, Case{1999.5, 1}, Case{2000, 0}}) {
    SCOPED_TRACE(c.t);
    for (ProbePart* p : {&primary, &overlays[0], &overlays[1], &overlays[2]}) p->Draws = 0;
    RunFrame(c.t, {&warp});  // Before draws off-screen, Draw on screen
    for (ProbePart* p : {&primary, &overlays[0], &overlays[1], &overlays[2]}) EXPECT_EQ(p->Draws, c.expected);
  }

  // On screen with a primary overlay: neither the overlay nor the glow quads.
  SetTime(1500);
  SetUpMainContext(1500);
  GlRecorder rec(true);
  warp.Draw();
  EXPECT_EQ(primary.Draws + overlays[0].Draws, 0);
  EXPECT_EQ(rec.Count("glBegin"), 0);
}

// The lengths of the eleven glow-quad colours are the brightness g (their direction is
// normalised); the grid's own colour call comes first.
std::vector<double> GlowColourLengths(const GlRecorder& rec) {
  std::vector<double> lengths;
  bool grid = true;
  for (const GlCall& call : rec.Calls()) {
    if (call.name != "glColor3f") continue;
    if (grid) {
      grid = false;
      continue;
    }
    const double r = std::stod(call.args[0]), g = std::stod(call.args[1]), b = std::stod(call.args[2]);
    lengths.push_back(std::sqrt(r * r + g * g + b * b));
  }
  return lengths;
}

TEST_F(WarpTest, GlowQuadsFadeInFromTheTimeOriginAndVanishAfter10000) {
  T8x8Clear warp;
  InitPart(warp, 7268, 307268, 7328);
  struct Case { double t; double g; };
  const Case cases[] = {{7300, 0}, {7328, 0}, {7378, 0.5}, {7428, 1}, {9000, 1}, {10000, 1}, {10000.5, 0}, {11400, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_NEAR(T8x8Clear::GlowBrightness(c.t, 7328), c.g, 1e-9);
    SetTime(c.t);
    SetUpMainContext(c.t);
    GlRecorder rec(true);
    warp.Draw();
    const std::vector<double> lengths = GlowColourLengths(rec);
    if (c.g == 0) {
      // Black quads would add nothing: none is drawn, and the colour they would have
      // left is current all the same.
      EXPECT_EQ(rec.Count("glBegin"), 0);
      ASSERT_EQ(lengths.size(), 1u);
      EXPECT_EQ(lengths[0], 0.0);
      continue;
    }
    ASSERT_EQ(lengths.size(), 11u);
    for (double length : lengths) EXPECT_NEAR(length, c.g, 1e-4);
    EXPECT_EQ(rec.Count("glBegin"), 11);
  }
}

TEST_F(WarpTest, GlowQuadsAreDrawnInBothPassesWithoutAPrimaryOverlay) {
  T8x8Clear warp;
  InitPart(warp, 7268, 307268, 7328);
  SetTime(8000);
  GlRecorder rec(true);
  warp.Before();
  EXPECT_EQ(rec.Count("glBegin"), 11);
  SetUpMainContext(8000);
  warp.Draw();
  EXPECT_EQ(rec.Count("glBegin"), 22);
}

TEST_F(WarpTest, WithoutARenderContextTheTextureIsShownUnchanged) {
  T8x8Clear warp;
  InitPart(warp, 0, 7268, 0);
  auto* texture = static_cast<T3dOpenGLTexture*>(warp.RenderTexture);
  uint8_t* p = texture->Pixels();
  for (int i = 0; i < 256 * 256; ++i) p[3 * i] = 200, p[3 * i + 1] = 0, p[3 * i + 2] = 0;
  texture->Upload();
  texture->SetRenderContext(nullptr);
  ProbePart overlay;
  InitPart(overlay, 0, 7268, 0);
  overlay.Paint = [&] { FlatQuad(*device, -25, -10, -5, 10, 0, 1, 0); };
  warp.SetLink(0, &overlay);

  for (double t : {100.0, 102.0, 104.0}) {
    SetTime(t);
    warp.Before();  // no off-screen pass: no context switch, nothing drawn
    EXPECT_EQ(device->CurrentContext, main);
    EXPECT_EQ(overlay.Draws, 0);
    SetUpMainContext(t);
    warp.Draw();
    EXPECT_EQ(Texel(texture, 128, 128), 0xC80000u);
    EXPECT_NEAR(Channel(Pixel(320, 240), 0), 17 + 0.99 * 200, 2);
  }
}

TEST_F(WarpTest, ClearsWhatWasDrawnBeforeItAndKeepsWhatIsDrawnAfter) {
  T8x8Clear warp;
  InitPart(warp, 0, 7268, 0);
  ProbePart before, after;
  InitPart(before, 0, 7268, 0);
  InitPart(after, 0, 7268, 0);
  before.Paint = [&] { FlatQuad(*device, -30, -22, 30, 22, 0, 1, 0); };
  after.Paint = [&] { FlatQuad(*device, 5, -5, 15, 5, 1, 1, 1); };
  RunFrame(100, {&before, &warp, &after});
  EXPECT_EQ(Pixel(100, 100) >> 8, 0x1121CCu);  // the clear colour, not the green quad
  EXPECT_EQ(Pixel(420, 240) >> 8, 0xFFFFFFu);
}

// The strand drawn inside the warp sets the sunset colour as the border of the warp's
// picture, which the wobbling grid samples at the picture's edges: a state kept before
// the strand's first frame (10 s) holds the black border, and restored after the strand
// has drawn, the same frames paint the same picture again, byte for byte (with the
// sunset border left in place they paint red edges the first pass did not).
TEST_F(WarpTest, AKeptStateCarriesThePicturesBorderAndItsReplayPaintsTheSamePicture) {
  T8x8Clear warp;
  InitPart(warp, 0, 7268, 0);
  TStrand strand;
  InitPart(strand, 1000, 7268, 0);
  warp.SetLink(0, &strand);
  const auto picture = [&](const TPartState& state) {
    return dynamic_cast<const TPicturesState&>(state).Pictures.at(0);
  };
  const auto run = [&](double from, double to) {
    for (double t = from; t <= to + 1e-9; t += 4) RunFrame(t, {&warp});
  };
  run(900, 956);
  const std::shared_ptr<const TPartState> kept = warp.KeepState();
  EXPECT_EQ(picture(*kept).Border, (std::array<float, 4>{0, 0, 0, 0})) << "before the strand's first frame";
  run(960, 1100);
  const TKeptPicture first = picture(*warp.KeepState());
  const TColor3f sunset = TStrand::SunsetColor();
  EXPECT_EQ(first.Border, (std::array<float, 4>{sunset.r, sunset.g, sunset.b, 1.0f})) << "the strand has drawn";
  warp.RestoreState(*kept);
  EXPECT_EQ(picture(*warp.KeepState()), picture(*kept)) << "pixels and border as kept";
  run(960, 1100);
  const TKeptPicture again = picture(*warp.KeepState());
  EXPECT_TRUE(again.Pixels == first.Pixels) << "the replayed frames paint the first pass's picture";
}

}  // namespace
