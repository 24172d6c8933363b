// lettering.h: solid extruded lettering from a TrueType font: the chrome titles' words,
// built by the model generator into scene files and by the parts at run time from a
// maker's text, with one implementation.
//
// BuildLettering lays a line out with the font's advances and kerning, flattens each
// glyph outline into polygons, fills the front and back faces with GLU's tessellator
// (platform/tessellator.h) and joins them with side walls. The result stands in the
// z-up convention of a modelling tool: the line reads along +x, its letters rise along
// +z and its front face looks down -y, so a viewer in front of it (at -y) reads it.
// The letters' bounding box is centred on the origin. A character the font lacks shows
// as its .notdef glyph; spaces take their width and add no faces.
//
// Normals: the front and back faces are flat; the side walls are smooth along curves
// and sharp where the outline turns by more than the crease angle.
//
// ChromeLetteringFile is the whole scene file of a chrome word (object "Text01", the
// chrome material, a camera and a light), as presents.y3d, an.y3d and OpenGL.y3d are.
//
//   TFontFace font(path);
//   TgrLoader loader; loader.LoadFromStream(TStream(EncodeModelFile(ChromeLetteringFile(font, "hi"))));
//
// Throws EFontError naming the font when a glyph cannot be read, std::runtime_error
// when GLU cannot be loaded or rejects an outline. Main thread only (GLU).
#pragma once

#include <string>

#include "parts/artwork/model_file.h"
#include "parts/artwork/model_mesh.h"

class TFontFace;

namespace art {

struct TLetteringStyle {
  double EmHeight = 16;        // model units per em
  double Depth = 4;            // thickness along y
  double CurveStep = 0.35;     // longest straight piece that stands in for a curve
  double CreaseDegrees = 35;   // outline turns sharper than this keep a hard edge
};

TModelMesh BuildLettering(TFontFace& font, const std::string& text, const TLetteringStyle& style);

// The object a chrome word's scene file holds.
inline constexpr const char* ChromeLetteringObject = "Text01";

TModelFile ChromeLetteringFile(TFontFace& font, const std::string& word);

}  // namespace art
