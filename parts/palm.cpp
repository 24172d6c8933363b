/*
 * Draws a centred row of swaying palms, each as two textured triangle strips. Init loads the
 * textures and sizes Positions, so it must run before Draw. Each Draw derives one sway phase and
 * the base positions from the demo time, then draws trunk and crown at each base.
 */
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

void TPalm::DescribeParams(TParamTable<TPalm>& p) {
  p.File("body", &TPalm::Body, "the trunk's picture, with alpha (1: the background shows)");
  p.File("top", &TPalm::Top, "the crown's picture, with alpha (1: the background shows)");
  p.Integer("count", &TPalm::Count, 0, 100, "", "how many palms stand in the row");
  p.Number("spacing", &TPalm::Spacing, "units", "distance between neighbouring palms; the row stays centred");
  // A setting is given in seconds but kept in centiseconds: 70 becomes 7000 in SinkTime.
  p.Seconds("sink", &TPalm::SinkTime, "demo time from which the palms sink again, one after another");
}

void TPalm::Init(const TDemoSetup& setup) {
  TDemoPart::Init(setup);
  // Draw indexes this by palm up to Count, so Count must not grow after Init.
  Positions.assign(size_t(Count), TVec3{});
  BodyTexture = LoadAssetTexture(setup, Body, sfRGBA, true);
  TopTexture = LoadAssetTexture(setup, Top, sfRGBA, true);
  SpareModel = LoadAssetObject(setup, "trumpet.y3d", "Trumpet");
}

// Rising: palm k climbs one unit per hundredth of a second and rests at −24 from
// timeOrigin + 150k − 24. Setting (after 7000): it stays until 7024 + 50k, then sinks.
TVec3 TPalm::PalmPosition(int k, double t, double timeOrigin, double firstX, double spacing, double sinkTime) {
  const double x = firstX + spacing * k;
  // The min caps the height at −24 in both branches. With sinkTime 7000, palm 2 gets 7100 − t:
  // still capped at t = 7100, down to −30 at t = 7130.
  const double y = t > sinkTime ? std::min(-24.0, (sinkTime + 50.0 * k) - t)
                                : std::min(-24.0, t - (timeOrigin + 150.0 * k));
  return TVector::Make(float(x), float(y), 0.0f);
}

float TPalm::TrunkOffset(int i, int j, double phi) {
  // The swing grows with height, so the root at j = 0 stays put. The phase grows with i × j: palm
  // 0 leans as a straight line, later palms curve.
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
  const TParamTime time = ParamTime(*this, t);
  const double spacing = Spacing.At(time);
  // Five palms 10 apart run from −20 to 20.
  const double firstX = -0.5 * spacing * (Count - 1);
  const double sinkTime = SinkTime.At(time);
  for (int k = 0; k < Count; ++k) Positions[size_t(k)] = PalmPosition(k, t, TimeOrigin, firstX, spacing, sinkTime);
  for (int i = 0; i < Count; ++i) {
    gl->PushMatrix();
    const TVec3& p = Positions[size_t(i)];
    Device->Translate(p.x, p.y, p.z);
    DrawTrunk(i, phi);
    // With depth testing off, the draw order alone puts the crown over the trunk.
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
  // 2.6 is TrunkOffset's 0.2 × j at height 13, so it must change together with kCrownHeight.
  const float c = float(2.6 * std::sin(phi + kCrownHeight * double(i) / 20.0));
  for (int j = 0; j <= kStripSteps; ++j) {
    const float v = 1.0f - float(j) / kStripSteps;
    gl->TexCoord2f(1, v), gl->Vertex3f(c - 4, float(j), 1);
    gl->TexCoord2f(0, v), gl->Vertex3f(c + 4, float(j), 1);
  }
  gl->End();
}
