// lettering.h: solid extruded lettering from a TrueType font.
//
// BuildLettering lays a word out with the font's advances and kerning, flattens each
// glyph outline into polygons, fills the front and back faces with the GLU
// tessellator and joins them with side walls. The result stands in the z-up
// convention of a modelling tool: the word reads along +x, its letters rise along
// +z and its front face looks down -y, so a viewer in front of it (at -y) reads it.
// The word is centred on the origin.
//
// Normals: the front and back faces are flat; the side walls are smooth along curves
// and sharp where the outline turns by more than the crease angle.
//
// Throws std::runtime_error naming the font file when it cannot be read or lacks a
// glyph.
#pragma once

#include <string>

#include "tools/gen_models/model_mesh.h"

namespace gm {

struct TLetteringStyle {
  double EmHeight = 16;        // model units per em
  double Depth = 4;            // thickness along y
  double CurveStep = 0.35;     // longest straight piece that stands in for a curve
  double CreaseDegrees = 35;   // outline turns sharper than this keep a hard edge
};

TModelMesh BuildLettering(const std::string& fontFile, const std::string& text,
                          const TLetteringStyle& style);

}  // namespace gm
