#include "parts/feedback_warp.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "device/opengl_texture.h"
#include "math/geometry.h"
#include "parts/part_state.h"
#include "parts/sprite_scissor.h"
#include "parts/demo_random.h"
#include "parts/load_image_texture.h"
#include "platform/gl_api.h"
#include "scene/primitive.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr int kVertexCount = T8x8Clear::GridWidth * T8x8Clear::GridHeight;
constexpr int kIndexCount = kVertexCount * 6;  // the last 114 stay 0: degenerate triangles

// Distance that makes the ±500 grid fill a 60° view with a 1 % margin.
const float kGridDistance = float(0.99 * 500.0 / std::tan(std::numbers::pi / 6.0));

// The linked part is drawn only while its own window strictly contains t.
bool WindowContains(const TDemoPart& part, double t) { return part.StartTime < t && t < part.EndTime; }

}  // namespace

// ---- grid -------------------------------------------------------------------------

void T8x8Clear::GridVertex(int k, float& x, float& y, float& u, float& v) {
  const int row = k / GridWidth, col = k % GridWidth;
  x = float(col * 1000.0 / 9.0 - 500.0);
  y = float(row * 1000.0 / 9.0 - 500.0);
  u = float(col / 9.0);
  v = float(row / 9.0);
}

void T8x8Clear::WobbledTexCoord(int k, const TJitter& jitter, double t, float& u, float& v, double radius) {
  float x, y;
  GridVertex(k, x, y, u, v);
  const double r = radius * jitter.a * (0.8 + 0.2 * std::sin(t / 50.0));
  const double phi = jitter.c * t / 50.0 + kTwoPi * jitter.b;
  u = float(u + r * std::cos(phi));
  v = float(v + r * std::sin(phi));
}

void T8x8Clear::BuildGrid() {
  Grid = std::make_shared<TgrPrimitive>();
  Grid->SetPositionXYZ();
  Grid->AddTexCoord2();
  Grid->SetVertexCount(kVertexCount);
  Grid->SetIndexCount(kIndexCount);
  Grid->SetFaceCount(1);
  Grid->Faces[0] = {GL_TRIANGLES, 0, 0, kIndexCount};

  // The jitter is drawn once; a fixed seed (offline rendering) repeats it exactly.
  DemoRandomize();
  for (int k = 0; k < kVertexCount; ++k) {
    float x, y, u, v;
    GridVertex(k, x, y, u, v);
    Grid->SetVertex(k, x, y, 0.0f);
    TJitter& j = Jitter[size_t(k)];
    j.a = float(DemoRandom());
    j.b = float(DemoRandom());
    j.c = float(DemoRandom());
    const double radius = 0.02 * DemoRandom();
    const double angle = kTwoPi * DemoRandom();
    Grid->SetTexCoord(0, k, float(u + radius * std::cos(angle)), float(v + radius * std::sin(angle)));
  }

  int n = 0;
  for (int r = 0; r < GridHeight - 1; ++r)
    for (int c = 0; c < GridWidth - 1; ++c) {
      const int a = r * GridWidth + c;
      for (int index : {a, a + 11, a + 10, a, a + 1, a + 11}) Grid->Indexes[size_t(n++)] = index;
    }
  Grid->ChoosePaintPath();
}

void T8x8Clear::WobbleGrid(double t) {
  const double radius = Wobble.At(ParamTime(*this, t));
  for (int k = 0; k < kVertexCount; ++k) {
    float x, y, u, v;
    GridVertex(k, x, y, u, v);
    Grid->SetVertex(k, x, y, 0.0f);
    WobbledTexCoord(k, Jitter[size_t(k)], t, u, v, radius);
    Grid->SetTexCoord(0, k, u, v);
  }
}

// ---- part -------------------------------------------------------------------------

void T8x8Clear::DescribeParams(TParamTable<T8x8Clear>& p) {
  p.File("image", &T8x8Clear::Image, "the picture of the glow quads drawn while no primary part is linked");
  p.Integer("size", &T8x8Clear::Size, 16, 4096, "pixels", "side of the square feedback picture");
  p.Number("decay", &T8x8Clear::Decay, "", "brightness the previous picture keeps each frame (1: trails never fade)");
  p.Number("zoom", &T8x8Clear::Zoom, "", "scale of the previous picture each frame (above 1 the trails flow outwards)");
  p.Number("turn", &T8x8Clear::Turn, "degrees", "how far the previous picture turns each frame");
  p.Number("wobble", &T8x8Clear::Wobble, "of the picture", "how far the grid's points wander");
  p.Part("primary", &T8x8Clear::PrimaryId, &T8x8Clear::PrimaryOverlay,
         "the part drawn into the picture in place of the glow quads");
  p.Parts("overlays", &T8x8Clear::OverlayIds, &T8x8Clear::Overlays, "the parts drawn into the picture after it");
}

void T8x8Clear::Init(const TDemoSetup& setup) {
  TDemoPart::Init(setup);
  ImageTexture = LoadAssetTexture(setup, Image, sfRGB, true);

  RenderTexture = Device->CreateTexture(
      {.Width = Size, .Height = Size, .MipLevels = 0, .SourceFormat = sfRGB, .InternalFormat = ifRGB8,
       .RenderTargetWindow = Device->CurrentContext ? Device->CurrentContext->Window : nullptr});
  RenderTexture->Linear = true;
  RenderTexture->Repeat = false;  // GL_CLAMP: the border colour joins in at the edges
  RenderTexture->SetMipmapped(false);
  RenderTexture->Upload();

  BuildGrid();
}

// The texture's own pixels are still the zeros it was allocated with; only the copies
// from the render target changed what GL holds.
void T8x8Clear::Rewind() { RenderTexture->Upload(); }

// The linked parts the off-screen pass would draw, in the same order.
void T8x8Clear::AdvanceBefore() {
  if (!RenderTexture->GetRenderContext()) return;
  const double t = Device->Timing->DemoTime();
  if (PrimaryOverlay && WindowContains(*PrimaryOverlay, t)) PrimaryOverlay->AdvanceDraw();
  for (TDemoPart* overlay : Overlays)
    if (overlay && WindowContains(*overlay, t)) overlay->AdvanceDraw();
}

std::shared_ptr<const TPartState> T8x8Clear::KeepState() {
  auto kept = std::make_shared<TPicturesState>();
  const auto* texture = dynamic_cast<const T3dOpenGLTexture*>(RenderTexture);
  if (texture) kept->Pictures.push_back(KeepTexturePicture(texture->TextureName, Size, Size, GL_RGB, GL_UNSIGNED_BYTE));
  return kept;
}

void T8x8Clear::RestoreState(const TPartState& state) {
  const auto* kept = dynamic_cast<const TPicturesState*>(&state);
  const auto* texture = dynamic_cast<const T3dOpenGLTexture*>(RenderTexture);
  if (!kept || !texture || kept->Pictures.size() != 1 || kept->Pictures[0].Width != Size) return;
  RestoreTexturePicture(texture->TextureName, kept->Pictures[0]);
}

void T8x8Clear::SetLink(int field, TDemoPart* part) {
  if (field == 0)
    PrimaryOverlay = part;
  else if (field >= 1 && field < LinkCount)
    Overlays[size_t(field - 1)] = part;
}

double T8x8Clear::GlowBrightness(double t, double timeOrigin) {
  if (t > 10000.0) return 0.0;
  return std::clamp((t - timeOrigin) / 100.0, 0.0, 1.0);
}

void T8x8Clear::Before() {
  const double t = Device->Timing->DemoTime();
  WobbleGrid(t);
  // Without a render target the texture keeps its last picture; nothing is drawn.
  T3dContext* target = RenderTexture->GetRenderContext();
  if (!target) return;
  CarryMainMatrices(target);
  RenderOffscreen();
  RenderTexture->CopyFromContext();
}

// The off-screen picture is drawn with the main context's projection and camera.
void T8x8Clear::CarryMainMatrices(T3dContext* target) {
  TMat4 projection, modelview;
  Device->SetContext(Device->MainContext);
  Device->GetMatrix(mmProjection, projection);
  Device->GetMatrix(mmModelview, modelview);
  Device->SetContext(target);
  Device->SetMatrix(mmProjection, projection);
  Device->SetMatrix(mmModelview, modelview);
}

// A render target on the window's fallback corner shares the main context's state, so
// its clear colour is the runner's; the picture must start from black there as in an
// off-screen buffer, or the feedback would pile the clear colour up to white.
void T8x8Clear::RenderOffscreen() {
  LinkedMs = 0;
  GLfloat saved[4] = {};
  gl->GetFloatv(GL_COLOR_CLEAR_VALUE, saved);
  gl->ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  Device->Clear(cbColor | cbDepth);
  RenderingOffscreen = true;
  Draw();
  RenderingOffscreen = false;
  gl->ClearColor(saved[0], saved[1], saved[2], saved[3]);
}

void T8x8Clear::Draw() {
  TDemoPart::Draw();
  const double t = Device->Timing->DemoTime();
  gl->PushMatrix();
  gl->PushMatrix();
  gl->BlendFunc(GL_ONE, GL_ONE);
  // Off-screen, RenderOffscreen has just cleared the picture to black: adding onto it is
  // writing, and a second clear would change nothing, so neither is asked of the driver.
  if (!RenderingOffscreen) {
    gl->Enable(GL_BLEND);
    Device->Clear(cbColor | cbDepth);
  }
  gl->Disable(GL_DEPTH_TEST);
  PaintWarpedPicture(t);
  gl->PopMatrix();
  gl->Disable(GL_BLEND);
  gl->Enable(GL_DEPTH_TEST);
  DrawPrimaryOverlayStep(t);
  DrawOverlays(t);
}

// The previous picture at Decay (99 %), added onto the freshly cleared buffer, grown by
// Zoom and turned by Turn.
void T8x8Clear::PaintWarpedPicture(double t) {
  const TParamTime time = ParamTime(*this, t);
  Device->LoadIdentity();
  BindOnUnit0(*Device, RenderTexture, teModulate);
  Device->Translate(0.0f, 0.0f, -kGridDistance);
  const double turn = Turn.At(time);
  if (turn != 0) gl->Rotatef(float(turn), 0.0f, 0.0f, 1.0f);
  const double zoom = Zoom.At(time);
  T3dContext* main = Device->MainContext;
  gl->Scalef(float(double(main->GetWidth()) / double(main->GetHeight()) * zoom), float(zoom), 1.0f);
  const float decay = float(Decay.At(time));
  gl->Color3f(decay, decay, decay);
  Grid->Action();
}

void T8x8Clear::DrawPrimaryOverlayStep(double t) {
  if (PrimaryOverlay) {
    if (RenderingOffscreen && WindowContains(*PrimaryOverlay, t)) DrawLinked(*PrimaryOverlay);
  } else {
    DrawGlowQuads(t);
  }
  gl->PopMatrix();
}

void T8x8Clear::DrawOverlays(double t) {
  for (TDemoPart* overlay : Overlays)
    if (overlay && WindowContains(*overlay, t) && RenderingOffscreen) DrawLinked(*overlay);
}

void T8x8Clear::DrawLinked(TDemoPart& part) {
  if (!TimeLinkedDraws) {
    part.Draw();
    return;
  }
  gl->Finish();
  const auto start = std::chrono::steady_clock::now();
  part.Draw();
  gl->Finish();
  LinkedMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Eleven additive quads of tst.jpg drifting in front of the camera, mostly green.
void T8x8Clear::DrawGlowQuads(double t) {
  gl->Enable(GL_BLEND);
  gl->Disable(GL_DEPTH_TEST);
  Device->LoadIdentity();
  Device->Translate(0.0f, 0.0f, -40.0f);
  Device->SetTexture(0, ImageTexture);
  Device->SetTextureEnv(0, teModulate);
  const float g = float(GlowBrightness(t, TimeOrigin));
  Device->ApplyTextures();
  // Black quads added onto the picture change no pixel; only the colour they would
  // have left current is set.
  if (g == 0.0f) gl->Color3f(0.0f, 0.0f, 0.0f);
  if (!RenderingOffscreen) GlowShare = 0;
  for (int i = 0; i <= 10 && g != 0.0f; ++i) {
    const TJitter& j = Jitter[size_t(i)];
    gl->PushMatrix();
    Device->Translate(float(40.0 * std::sin(0.02 * j.a * t)), float(40.0 * std::cos(0.05 * j.b * t)),
                      float(10.0 * std::sin(0.003 * t + i) - 10.0));
    const TVec3 n = TVector::Normalize(TVector::Make(float(std::sin(0.06 * t + 4.0 * j.a)),
                                                     float(7.0 * std::sin(0.013 * t + 4.0 * j.b)),
                                                     float(std::sin(0.024 * t + 4.0 * j.c))));
    gl->Color3f(g * n.x, g * n.y, g * n.z);
    if (!RenderingOffscreen) GlowShare += ViewShareOfRectangle(10, 10);
    gl->Begin(GL_QUADS);
    gl->TexCoord2f(0, 0), gl->Vertex3f(-10, -10, 0);
    gl->TexCoord2f(1, 0), gl->Vertex3f(10, -10, 0);
    gl->TexCoord2f(1, 1), gl->Vertex3f(10, 10, 0);
    gl->TexCoord2f(0, 1), gl->Vertex3f(-10, 10, 0);
    gl->End();
    gl->PopMatrix();
  }
  gl->Disable(GL_BLEND);
  gl->Enable(GL_DEPTH_TEST);
  gl->PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}
