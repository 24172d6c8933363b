#include "scene/light.h"

#include <cmath>
#include <cstring>

#include "scene/debug.h"

DW_GR_DEFINE_NODE_CLASS(TgrLight, TgrPositional);

namespace {

float WordAsFloat(int32_t word) {
  float value;
  std::memcpy(&value, &word, sizeof value);
  return value;
}

}  // namespace

bool TgrLight::Read(TStream& stream, bool withHeader) {
  SkipChunkHeader(stream, withHeader);
  ReadNodeHead(stream);
  int32_t L[24];
  stream.ReadArray(L, 24);

  Ambient = TColor::Make(0, 0, 0, 0);
  Position = L[3] > 0 ? TVec4{0, 0, 0, 0} : TVec4{0, 0, 0, 1};
  if (L[2] > 0) {
    const float cone = WordAsFloat(L[16]);
    Spot = true;
    SpotCutoff = cone / 2;
    SpotExponent = float(128.0 / std::sqrt(double(cone) / 4));
    SpotDirection = TVector::Make(0, 0, -1);
  }
  if (L[12] > 0) {
    const double half = double(WordAsFloat(L[14])) / 2;
    Attenuated = true;
    ConstantAttenuation = 1;
    LinearAttenuation = 0;
    QuadraticAttenuation = float(1.0 / (half * half));
  }
  // Scene lights bring their own ambient term (none); the global one goes black too.
  if (gl->LightModelfv) {
    const float black[4] = {0, 0, 0, 0};
    gl->LightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
  }
  const TColor3f c = TColor::Scale(TColor::Make3(WordAsFloat(L[4]), WordAsFloat(L[5]), WordAsFloat(L[6])),
                                   WordAsFloat(L[7]));
  if (L[10] > 0)
    Diffuse.r = c.r, Diffuse.g = c.g, Diffuse.b = c.b;
  else
    Diffuse = TColor::Make(0, 0, 0, 0);
  if (L[11] > 0)
    Specular.r = c.r, Specular.g = c.g, Specular.b = c.b;
  else
    Specular = TColor::Make(0, 0, 0, 0);
  return true;
}

bool TgrLight::Write(TStreamWriter& /*stream*/, bool /*withHeader*/) { return false; }

bool TgrLight::Action() {
  GLint maxLights = 0;
  gl->GetIntegerv(GL_MAX_LIGHTS, &maxLights);
  if (LightIndex < 0 || LightIndex >= maxLights) return true;
  const GLenum light = GL_LIGHT0 + GLenum(LightIndex);
  gl->Enable(light);
  CheckGLError("LIGHT_0");
  gl->Lightfv(light, GL_POSITION, &Position.x);
  gl->Lightfv(light, GL_DIFFUSE, &Diffuse.r);
  gl->Lightfv(light, GL_SPECULAR, &Specular.r);
  gl->Lightfv(light, GL_AMBIENT, &Ambient.r);
  if (Spot) {
    gl->Lightf(light, GL_SPOT_CUTOFF, SpotCutoff);
    gl->Lightf(light, GL_SPOT_EXPONENT, SpotExponent);
    gl->Lightfv(light, GL_SPOT_DIRECTION, &SpotDirection.x);
  } else {
    gl->Lightf(light, GL_SPOT_CUTOFF, 180);
  }
  if (Attenuated) {
    gl->Lightf(light, GL_CONSTANT_ATTENUATION, ConstantAttenuation);
    gl->Lightf(light, GL_LINEAR_ATTENUATION, LinearAttenuation);
    gl->Lightf(light, GL_QUADRATIC_ATTENUATION, QuadraticAttenuation);
  } else {
    gl->Lightf(light, GL_CONSTANT_ATTENUATION, 1);
    gl->Lightf(light, GL_LINEAR_ATTENUATION, 0);
    gl->Lightf(light, GL_QUADRATIC_ATTENUATION, 0);
  }
  CheckGLError("LIGHT_1");
  TgrPositional::Action();
  return true;
}
