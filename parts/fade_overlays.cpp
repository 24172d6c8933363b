#include "parts/fade_overlays.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "parts/load_image_texture.h"
#include "platform/gl_api.h"

namespace {

// Distance that puts the ±500 quad, seen through the runner's 60° view from 40 units
// back, over the whole view.
const float kQuadDistance = float(0.9 * 500.0 / std::tan(std::numbers::pi / 6.0));

// Whether the texturing the caller left on changes nothing in a quad of colour c: black
// modulated by a picture without alpha stays black at c's own alpha, as untextured. Only
// then is the quad drawn untextured, which the software rasteriser fills without a lookup
// per pixel (a warp's picture left bound would also be filtered against its border).
bool TextureChangesNothing(const T3dDevice& device, const TColor4f& c) {
  if (c.r != 0.0f || c.g != 0.0f || c.b != 0.0f) return false;
  for (int unit = 1; unit < T3dDevice::kUnits; ++unit)
    if (device.Textures[unit]) return false;
  T3dTexture* texture = device.Textures[0];
  if (!texture) return true;
  const uint8_t format = texture->GetInternalFormat();
  return device.TextureEnv[0] == teModulate && texture->GetKind() == tk2D &&
         (format == ifRGB8 || format == ifRGB5 || format == ifLuminance);
}

void DrawFadeQuadShape() {
  gl->Begin(GL_TRIANGLE_FAN);
  gl->Vertex3f(-500, -500, 0);
  gl->Vertex3f(500, -500, 0);
  gl->Vertex3f(500, 500, 0);
  gl->Vertex3f(-500, 500, 0);
  gl->End();
}

}  // namespace

void DrawFadeQuad(T3dDevice& device, const TColor4f& c) {
  gl->DepthMask(GL_FALSE);
  gl->Disable(GL_DEPTH_TEST);
  gl->PushMatrix();
  device.Translate(0.0f, 0.0f, -kQuadDistance);
  gl->Scalef(float(double(device.GetWidth()) / double(device.GetHeight())), 1.0f, 1.0f);
  gl->Enable(GL_BLEND);
  gl->BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  const GLfloat colour[4] = {c.r, c.g, c.b, c.a};
  gl->Color4fv(colour);
  // Blended at opacity 0 every pixel stays as it is, so nothing is drawn; at opacity 1
  // or more (clamped to 1) the quad's colour replaces them, the same without blending,
  // which the software rasteriser does without reading the picture back.
  if (c.a >= 1.0f) gl->Disable(GL_BLEND);
  // The caller's texture is put back as it was, for the parts after this one.
  T3dTexture* texture = device.Textures[0];
  if (c.a > 0.0f && texture && TextureChangesNothing(device, c)) {
    const uint8_t env = device.TextureEnv[0];
    UnbindUnit0(device);
    DrawFadeQuadShape();
    BindOnUnit0(device, texture, env);
  } else if (c.a > 0.0f) {
    DrawFadeQuadShape();
  }
  gl->Disable(GL_BLEND);
  gl->Enable(GL_DEPTH_TEST);
  gl->DepthMask(GL_TRUE);
  gl->PopMatrix();
}

namespace {

TColor3f ColorAt(const TVec3Param& color, const TParamTime& time) {
  const auto c = color.At(time);
  return TColor::Make3(float(c[0]), float(c[1]), float(c[2]));
}

template <class P>
void DescribeFadeParams(TParamTable<P>& p) {
  p.Color("color", &P::Color, "the overlay's colour");
  p.Seconds("length", &P::Length, "how long the fade takes");
}

}  // namespace

void TBB::DescribeParams(TParamTable<TBB>& p) { DescribeFadeParams(p); }

// With timeOrigin 500 and length 100, t = 450 gives alpha 0.5 and t = 300 gives 2, which draws as
// opaque; past 500 the alpha is held at 0.
TColor4f TBB::OverlayColor(double t, double timeOrigin, const TColor3f& color, double length) {
  return TColor::Make(color.r, color.g, color.b, float(std::max(0.0, (timeOrigin - t) / length)));
}

TColor4f TBB::OverlayColorAt(double t) const {
  const TParamTime time = ParamTime(*this, t);
  return OverlayColor(t, TimeOrigin, ColorAt(Color, time), Length.At(time));
}

bool TBB::CoversPicture(double t) const { return OverlayColorAt(t).a >= 1.0f; }

void TBB::Draw() {
  TDemoPart::Draw();
  const TColor4f c = OverlayColorAt(Device->Timing->DemoTime());
  DrawnOpacity = c.a;
  DrawFadeQuad(*Device, c);
}

void TBB2::DescribeParams(TParamTable<TBB2>& p) { DescribeFadeParams(p); }

// With timeOrigin 500 and length 30, t = 515 gives alpha 0.5 and t = 530 gives 1; before 500 it is
// held at 0.
TColor4f TBB2::OverlayColor(double t, double timeOrigin, const TColor3f& color, double length) {
  return TColor::Make(color.r, color.g, color.b, float(std::max(0.0, (t - timeOrigin) / length)));
}

void TBB2::Draw() {
  TDemoPart::Draw();
  const double t = Device->Timing->DemoTime();
  const TParamTime time = ParamTime(*this, t);
  const TColor4f c = OverlayColor(t, TimeOrigin, ColorAt(Color, time), Length.At(time));
  DrawnOpacity = c.a;
  DrawFadeQuad(*Device, c);
}

void TFadePart::DescribeParams(TParamTable<TFadePart>& p) {
  p.Color("color", &TFadePart::Color, "the colour laid over the view");
  p.Number("opacity", &TFadePart::Opacity, "", "0 invisible … 1 the colour alone");
}

TColor4f TFadePart::ColorAt(double t) const {
  const TParamTime time = ParamTime(*this, t);
  // The leading :: reaches the free function, which the member of the same name hides here.
  const TColor3f c = ::ColorAt(Color, time);
  return TColor::Make(c.r, c.g, c.b, float(Opacity.At(time)));
}

bool TFadePart::CoversPicture(double t) const { return ColorAt(t).a >= 1.0f; }

void TFadePart::Draw() {
  TDemoPart::Draw();
  const TColor4f c = ColorAt(Device->Timing->DemoTime());
  DrawnOpacity = c.a;
  DrawFadeQuad(*Device, c);
}
