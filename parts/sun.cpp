#include "parts/sun.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "parts/load_image_texture.h"
#include "platform/gl_api.h"

void TSun::DescribeParams(TParamTable<TSun>& p) {
  p.File("image", &TSun::Image, "the sun's picture, blended by its own colour");
  p.Vector("place", &TSun::Place, "units", "where the spiral ends and the sun stays, in the view");
  p.Number("size", &TSun::SpriteSize, "units", "side of the sun's square");
}

void TSun::Init(const TDemoSetup& setup) {
  TDemoPart::Init(setup);
  SunTexture = LoadAssetTexture(setup, Image, sfRGB, true);
}

double TSun::SpiralRadius(double t, double timeOrigin) { return std::max(0.0, 20.0 - (t - timeOrigin) / 30.0); }

TVec3 TSun::Centre(double t, double timeOrigin) {
  const double r = SpiralRadius(t, timeOrigin);
  const double angle = t * std::numbers::pi / 180.0;
  return TVector::Make(float(-21.0 - r * std::sin(angle)), float(18.0 + r * std::cos(angle)), 0.0f);
}

void TSun::Draw() {
  TDemoPart::Draw();
  const double t = Device->Timing->DemoTime();
  const TParamTime time = ParamTime(*this, t);
  const auto place = Place.At(time);
  gl->PushMatrix();
  gl->DepthMask(GL_FALSE);
  Device->Translate(float(place[0]), float(place[1]), 0.0f);
  gl->Rotatef(float(t), 0.0f, 0.0f, 1.0f);
  gl->Translatef(0.0f, float(SpiralRadius(t, TimeOrigin)), 0.0f);
  Device->Rotate(float(30.0 * std::sin(0.01 * t)), 0.0f, 0.0f, 1.0f);
  gl->Scalef(float(1.0 + 0.017 * std::sin(0.1 * t)), float(1.0 + 0.02 * std::sin(0.01 * t)), 1.0f);
  BindOnUnit0(*Device, SunTexture, teModulate);
  gl->Enable(GL_BLEND);
  gl->BlendFunc(GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR);
  gl->Color3f(1.0f, float(0.9 + 0.1 * std::sin(0.01 * t)), 0.0f);
  const float h = float(SpriteSize.At(time) / 2);
  gl->Begin(GL_TRIANGLE_FAN);
  gl->TexCoord2f(0, 1), gl->Vertex3f(-h, -h, 0);
  gl->TexCoord2f(1, 1), gl->Vertex3f(h, -h, 0);
  gl->TexCoord2f(1, 0), gl->Vertex3f(h, h, 0);
  gl->TexCoord2f(0, 0), gl->Vertex3f(-h, h, 0);
  gl->End();
  UnbindUnit0(*Device);
  gl->Disable(GL_BLEND);
  gl->PopMatrix();
  gl->DepthMask(GL_TRUE);
}
