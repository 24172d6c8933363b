/*
 * The logo is one textured quad added onto the frame, its strength computed from absolute demo
 * time while its size follows the part's own parameter time. Moving the part in the schedule
 * therefore does not move the fade.
 */
#include "parts/logo.h"

#include <algorithm>

#include "parts/load_image_texture.h"
#include "platform/gl_api.h"

namespace {

constexpr long double kFadeInStart = 3500;
constexpr long double kFadeOutStart = 4000;  // from here the falling ramp decides
constexpr long double kFadeEnd = 4600;
constexpr long double kFadeLength = 500;

}  // namespace

void TLogo::DescribeParams(TParamTable<TLogo>& p) {
  p.File("image", &TLogo::Image, "the logo's picture, added onto the view (black adds nothing)");
  p.Vector("size", &TLogo::LogoSize, "units", "width and height of the logo");
}

void TLogo::Init(const TDemoSetup& setup) {
  TDemoPart::Init(setup);
  Texture = LoadAssetTexture(setup, Image, sfRGB, /*repeat=*/true);
}

float TLogo::Brightness(double t) {
  const long double time = t;
  // Both ramps are clamped to 0 … 1. At 3750 the rise gives 250 / 500 = 0.5; at 4050 the fall
  // gives 550 / 500, clamped to 1, so dimming starts only at 4100; at 4350 it is 0.5 again.
  long double b = std::min(std::max((time - kFadeInStart) / kFadeLength, 0.0L), 1.0L);
  if (time > kFadeOutStart) b = std::max(std::min((kFadeEnd - time) / kFadeLength, 1.0L), 0.0L);
  return static_cast<float>(b);
}

void TLogo::Draw() {
  TDemoPart::Draw();
  Device->SetTexture(0, Texture);
  Device->SetTextureEnv(0, teModulate);
  Device->ApplyTextures();

  const double t = Device->Timing->DemoTime();
  const float b = Brightness(t);
  const auto size = LogoSize.At(ParamTime(*this, t));
  const float kHalfWidth = float(size[0] / 2), kHalfHeight = float(size[1] / 2);
  // Without depth writes the quad cannot hide what is drawn behind it later.
  gl->DepthMask(GL_FALSE);
  gl->Enable(GL_BLEND);
  gl->BlendFunc(GL_ONE, GL_ONE);
  gl->Color3f(b, b, b);

  gl->Begin(GL_TRIANGLE_FAN);
  // Picture rows are stored top first, so v = 1 belongs to the bottom edge.
  gl->TexCoord2f(0, 1);
  gl->Vertex3f(-kHalfWidth, -kHalfHeight, 0);
  gl->TexCoord2f(1, 1);
  gl->Vertex3f(kHalfWidth, -kHalfHeight, 0);
  gl->TexCoord2f(1, 0);
  gl->Vertex3f(kHalfWidth, kHalfHeight, 0);
  gl->TexCoord2f(0, 0);
  gl->Vertex3f(-kHalfWidth, kHalfHeight, 0);
  gl->End();

  Device->SetTexture(0, nullptr);
  Device->ApplyTextures();
  gl->DepthMask(GL_TRUE);
  // Blending stays on with additive factors; the next part sets its own.
}
