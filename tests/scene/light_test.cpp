// Lights: defaults as GL sees them, what a light chunk turns into, the index limit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/gl_api.h"
#include "scene/scene.h"
#include "tests/scene/scene_probe.h"
#include "tests/support/gl_test_context.h"

namespace {

// Four floats are the most these queries return, so the buffer has that size whatever the count
// asked for. The -99 filling makes a value GL did not write stand out.
std::vector<float> LightValue(GLenum light, GLenum what, int count) {
  std::vector<float> v(4, -99);
  gl->GetLightfv(light, what, v.data());
  v.resize(size_t(count));
  return v;
}

TEST(TgrLight, NewLightPaintsAsLightZeroWithItsDefaults) {
  HeadlessGl ctx;
  DW_REQUIRE_GL(ctx);
  ResetGlState();
  // Both values differ from the light's defaults, so reading back 180 and 1 proves that Action
  // writes them even for a light that is no spot and has no attenuation.
  gl->Lightf(GL_LIGHT0, GL_SPOT_CUTOFF, 30);
  gl->Lightf(GL_LIGHT0, GL_CONSTANT_ATTENUATION, 3);
  TgrLight light;
  light.Action();
  light.PostAction();
  EXPECT_TRUE(gl->IsEnabled(GL_LIGHT0)) << "the light stays enabled after PostAction";
  EXPECT_FALSE(gl->IsEnabled(GL_LIGHTING)) << "lighting as a whole is the painter's business";
  EXPECT_EQ(LightValue(GL_LIGHT0, GL_POSITION, 4), (std::vector<float>{0, 0, 0, 1}));
  EXPECT_EQ(LightValue(GL_LIGHT0, GL_AMBIENT, 4), (std::vector<float>{0.1f, 0.1f, 0.1f, 1}));
  EXPECT_EQ(LightValue(GL_LIGHT0, GL_DIFFUSE, 4), (std::vector<float>{1, 1, 1, 1}));
  EXPECT_EQ(LightValue(GL_LIGHT0, GL_SPECULAR, 4), (std::vector<float>{1, 1, 1, 1}));
  EXPECT_EQ(LightValue(GL_LIGHT0, GL_SPOT_CUTOFF, 1), (std::vector<float>{180}));
  EXPECT_EQ(LightValue(GL_LIGHT0, GL_CONSTANT_ATTENUATION, 1), (std::vector<float>{1}));
  EXPECT_EQ(LightValue(GL_LIGHT0, GL_LINEAR_ATTENUATION, 1), (std::vector<float>{0}));
  EXPECT_EQ(LightValue(GL_LIGHT0, GL_QUADRATIC_ATTENUATION, 1), (std::vector<float>{0}));
  // PostAction leaves the light on, so the test has to switch it off itself.
  gl->Disable(GL_LIGHT0);
}

TEST(TgrLight, PositionIsTransformedByTheModelviewInForce) {
  HeadlessGl ctx;
  DW_REQUIRE_GL(ctx);
  ResetGlState();
  TgrPRS prs;
  // GL multiplies a light position by the modelview at the moment it is set. With x moved by 5,
  // the default (0, 0, 0, 1) is stored as (5, 0, 0, 1), provided the parent's matrix is still in
  // force when the child paints.
  prs.Transform = TMatrix::Identity();
  prs.Transform[12] = 5;
  auto light = prs.AddChild(std::make_shared<TgrLight>());
  light->SetLightIndex(2);
  prs.Action();
  EXPECT_EQ(LightValue(GL_LIGHT2, GL_POSITION, 4), (std::vector<float>{5, 0, 0, 1}));
  gl->Disable(GL_LIGHT2);
}

// The 24 words of a light chunk, with the floats written as floats.
struct LightWords {
  int32_t w[24] = {};
  // Copies the bit pattern; a plain assignment would convert 1.0f to the integer 1, which reads
  // back as a tiny float. The index has to stay within 0 to 23.
  void Float(int i, float v) { std::memcpy(&w[i], &v, 4); }
  TStream Stream() const {
    PayloadBuilder p;
    p.Head(2, 0, "Omni01");
    for (int32_t v : w) p.I(v);
    return p.Stream();
  }
};

TEST(TgrLightRead, WordsOfTheLightChunk) {
  HeadlessGl ctx;
  DW_REQUIRE_GL(ctx);
  // Not black beforehand, so the zeros found at the end must come from Read.
  const float ambientBefore[4] = {0.3f, 0.3f, 0.3f, 1};
  gl->LightModelfv(GL_LIGHT_MODEL_AMBIENT, ambientBefore);

  LightWords spot;
  // Word 2 makes the light a spot. Word 16 holds the full cone angle, while GL measures the cutoff
  // from the axis: 90 becomes 45.
  spot.w[2] = 1;
  spot.Float(16, 90);
  spot.w[10] = 1;
  // Words 4 to 6 are the colour and word 7 its multiplier: (1, 0.5, 0) times 2 gives (2, 1, 0),
  // with no clamping to 1. Word 10 lets it through to the diffuse colour.
  spot.Float(4, 1), spot.Float(5, 0.5f), spot.Float(6, 0), spot.Float(7, 2);
  TStream stream = spot.Stream();
  TgrLight light;
  light.Read(stream, false);
  EXPECT_EQ(stream.Remaining(), 0u);
  EXPECT_EQ(light.Name, "Omni01");
  EXPECT_TRUE(light.Spot);
  EXPECT_EQ(light.SpotCutoff, 45);
  EXPECT_NEAR(light.SpotExponent, 26.98f, 0.01f);
  EXPECT_EQ(light.SpotDirection.z, -1);
  EXPECT_FALSE(light.Attenuated);
  EXPECT_EQ(light.Position.w, 1) << "word 3 = 0: positional";
  EXPECT_EQ(light.Ambient.a, 0);
  EXPECT_EQ(light.Diffuse.r, 2);
  EXPECT_EQ(light.Diffuse.g, 1);
  EXPECT_EQ(light.Diffuse.b, 0);
  EXPECT_EQ(light.Diffuse.a, 1) << "alpha keeps its default";
  EXPECT_EQ(light.Specular.r, 0);
  EXPECT_EQ(light.Specular.a, 0) << "word 11 = 0: black specular, alpha included";
  float ambient[4] = {-1, -1, -1, -1};
  gl->GetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient);
  EXPECT_EQ(std::vector<float>(ambient, ambient + 4), (std::vector<float>{0, 0, 0, 0}))
      << "reading a light turns the global ambient light black";

  // Both rows fit 1 / (distance / 2)^2: 200 gives 1 / 100^2 and 10 gives 1 / 5^2 = 0.04. With a
  // constant term of 1 and no linear one, the light falls to half at half the distance.
  const struct {
    float distance;
    float quadratic;
  } attenuation[] = {{200, 1.0f / 10000}, {10, 0.04f}};
  for (const auto& c : attenuation) {
    LightWords directional;
    directional.w[3] = 1;
    directional.w[12] = 1;
    directional.w[11] = 1;
    directional.Float(14, c.distance);
    // The colour is white and word 10 stays 0, so the black diffuse expected below is due to that
    // switch and not to the colour.
    directional.Float(4, 1), directional.Float(5, 1), directional.Float(6, 1), directional.Float(7, 1);
    TStream s = directional.Stream();
    TgrLight l;
    l.Read(s, false);
    EXPECT_EQ(l.Position.w, 0) << "word 3 > 0: directional";
    EXPECT_TRUE(l.Attenuated);
    EXPECT_EQ(l.ConstantAttenuation, 1);
    EXPECT_EQ(l.LinearAttenuation, 0);
    EXPECT_FLOAT_EQ(l.QuadraticAttenuation, c.quadratic);
    EXPECT_EQ(l.Diffuse.a, 0) << "word 10 = 0: black diffuse, alpha included";
    EXPECT_EQ(l.Specular.r, 1);
  }
}

TEST(TgrLight, SpotAndAttenuationReachGl) {
  HeadlessGl ctx;
  DW_REQUIRE_GL(ctx);
  ResetGlState();
  TgrLight light;
  light.SetLightIndex(1);
  light.SetSpot(true);
  light.SpotCutoff = 45;
  light.SpotExponent = 10;
  light.SpotDirection = {0, 0, -1};
  light.SetAttenuated(true);
  light.ConstantAttenuation = 1;
  light.QuadraticAttenuation = 0.04f;
  light.Action();
  EXPECT_EQ(LightValue(GL_LIGHT1, GL_SPOT_CUTOFF, 1), (std::vector<float>{45}));
  EXPECT_EQ(LightValue(GL_LIGHT1, GL_SPOT_EXPONENT, 1), (std::vector<float>{10}));
  EXPECT_EQ(LightValue(GL_LIGHT1, GL_SPOT_DIRECTION, 3), (std::vector<float>{0, 0, -1}));
  EXPECT_EQ(LightValue(GL_LIGHT1, GL_QUADRATIC_ATTENUATION, 1), (std::vector<float>{0.04f}));
  gl->Disable(GL_LIGHT1);
}

TEST(TgrLight, IndexBeyondTheDriversLightsDoesNothingButAsk) {
  HeadlessGl ctx;
  DW_REQUIRE_GL(ctx);
  GLint maxLights = 0;
  gl->GetIntegerv(GL_MAX_LIGHTS, &maxLights);
  // Valid indexes run from 0 to maxLights - 1, so these two lie just outside either end. The limit
  // is asked for because it depends on the driver.
  for (int32_t index : {maxLights, -1}) {
    auto log = std::make_shared<ProbeLog>();
    TgrLight light;
    light.SetLightIndex(index);
    light.AddChild(MakeProbe(log, "child"));
    GlRecorder rec(/*forward=*/true);
    light.Action();
    // 3377 is GL_MAX_LIGHTS. The recorder forwards, so the light gets the driver's real answer and
    // compares its index with that.
    EXPECT_EQ(rec.Texts(), (std::vector<std::string>{"glGetIntegerv(3377, ptr)"})) << "index " << index;
    EXPECT_TRUE(log->empty()) << "the children are not painted either";
  }
}

}  // namespace
