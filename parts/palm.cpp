#include "parts/palm.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "parts/load_image_texture.h"
#include "parts/load_scene_object.h"
#include "platform/gl_api.h"

namespace {

constexpr int kStripSteps = 20;  // 21 vertex pairs per strip
// The crown follows the trunk's sway at this height.
constexpr int kCrownHeight = 13;

}  // namespace

void TPalm::Init(const TDemoSetup& setup) {
  TDemoPart::Init(setup);
  BodyTexture = LoadAssetTexture(setup, "palmBody.tga", sfRGBA, true);
  TopTexture = LoadAssetTexture(setup, "palmTop.tga", sfRGBA, true);
  SpareModel = LoadAssetObject(setup, "trumpet.y3d", "Trumpet");
}

// Rising: palm k climbs one unit per hundredth of a second and rests at −24 from
// timeOrigin + 150k − 24. Setting (after 7000): it stays until 7024 + 50k, then sinks.
TVec3 TPalm::PalmPosition(int k, double t, double timeOrigin) {
  const double x = -20.0 + 10.0 * k;
  const double y = t > 7000.0 ? std::min(-24.0, (7000.0 + 50.0 * k) - t)
                              : std::min(-24.0, t - (timeOrigin + 150.0 * k));
  return TVector::Make(float(x), float(y), 0.0f);
}

float TPalm::TrunkOffset(int i, int j, double phi) {
  return float(std::sin(phi + double(i) * j / 20.0) * 0.2 * j);
}

void TPalm::Draw() {
  TDemoPart::Draw();
  const double t = Device->Timing->DemoTime();
  gl->PushMatrix();
  const double phi = t * std::numbers::pi / 80.0;
  gl->Disable(GL_DEPTH_TEST);
  gl->BlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA);
  gl->Enable(GL_BLEND);
  for (int k = 0; k < PalmCount; ++k) Positions[size_t(k)] = PalmPosition(k, t, TimeOrigin);
  for (int i = 0; i < PalmCount; ++i) {
    gl->PushMatrix();
    const TVec3& p = Positions[size_t(i)];
    Device->Translate(p.x, p.y, p.z);
    DrawTrunk(i, phi);
    DrawCrown(i, phi);
    gl->PolygonMode(GL_FRONT, GL_FILL);
    gl->PopMatrix();
  }
  gl->Disable(GL_BLEND);
  gl->Enable(GL_DEPTH_TEST);
  UnbindUnit0(*Device);
  gl->PopMatrix();
}

void TPalm::DrawTrunk(int i, double phi) {
  BindOnUnit0(*Device, BodyTexture, teReplace);
  gl->Begin(GL_TRIANGLE_STRIP);
  gl->Color3f(1, 1, 1);
  for (int j = 0; j <= kStripSteps; ++j) {
    const float s = TrunkOffset(i, j, phi);
    const float v = 1.0f - float(j) / kStripSteps;
    gl->TexCoord2f(1, v), gl->Vertex3f(s - 4, float(j), 0);
    gl->TexCoord2f(0, v), gl->Vertex3f(s + 4, float(j), 0);
  }
  gl->End();
}

// The crown does not bend: it moves as one piece with the trunk's offset at height 13.
void TPalm::DrawCrown(int i, double phi) {
  BindOnUnit0(*Device, TopTexture, teReplace);
  gl->Begin(GL_TRIANGLE_STRIP);
  gl->Color3f(1, 1, 1);
  const float c = float(2.6 * std::sin(phi + kCrownHeight * double(i) / 20.0));
  for (int j = 0; j <= kStripSteps; ++j) {
    const float v = 1.0f - float(j) / kStripSteps;
    gl->TexCoord2f(1, v), gl->Vertex3f(c - 4, float(j), 1);
    gl->TexCoord2f(0, v), gl->Vertex3f(c + 4, float(j), 1);
  }
  gl->End();
}
