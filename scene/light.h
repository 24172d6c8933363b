// light.h: one of GL's fixed-function lights.
//
// TgrLight enables and configures GL_LIGHT0 + LightIndex when painted; it does not
// switch lighting as a whole on (the effect that paints the scene does) and its
// PostAction leaves the light enabled. Position and spot direction are transformed
// by the modelview matrix in force when the light is painted, so a light placed by
// the transform nodes above it moves with them.
//
//   auto light = std::make_shared<TgrLight>();
//   light->SetPosition({0, 0, 100, 0});   // directional, along z
//   light->AutoPost = false;
//   light->Action(); scene->Action(); light->PostAction();   // every frame
//
// Read sets GL's global ambient light to black, so a light chunk is read with the
// rendering context current. Rendering thread only.
#pragma once

#include "math/color.h"
#include "math/geometry.h"
#include "scene/transform.h"

class TgrLight : public TgrPositional {
  DW_GR_NODE_CLASS()

  int32_t LightIndex = 0;  // GL_LIGHT0 + LightIndex
  TVec4 Position{0, 0, 0, 1};
  bool Spot = false;
  bool Attenuated = false;
  TColor4f Ambient{0.1f, 0.1f, 0.1f, 1.0f};
  TColor4f Diffuse{1, 1, 1, 1};
  TColor4f Specular{1, 1, 1, 1};
  float SpotCutoff = 0;
  float SpotExponent = 0;
  TVec3 SpotDirection;
  float ConstantAttenuation = 0;
  float LinearAttenuation = 0;
  float QuadraticAttenuation = 0;

  void SetLightIndex(int32_t value) { LightIndex = value; }
  void SetSpot(bool value) { Spot = value; }
  void SetAttenuated(bool value) { Attenuated = value; }
  void SetPosition(TVec4 p) { Position = p; }

  // LGHT payload after the node head: 24 words, of which 2, 3, 10, 11, 12 (integers)
  // and 4..7, 14, 16 (floats) are used.
  bool Read(TStream& stream, bool withHeader) override;
  bool Write(TStreamWriter& stream, bool withHeader) override;
  // A LightIndex outside GL_MAX_LIGHTS does nothing beyond the query, children
  // included.
  bool Action() override;
};
