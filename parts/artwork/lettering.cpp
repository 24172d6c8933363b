#include "parts/artwork/lettering.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <vector>

#include "platform/font.h"
#include "platform/tessellator.h"

namespace art {
namespace {

// ---- flattening outlines -----------------------------------------------------------

// Collects an outline's contours as polylines, curves cut into pieces no longer than
// `step` (in font units), everything shifted by `penX`.
struct TFlattener {
  std::vector<TContour> contours;
  TPlanePoint current;
  double step = 1;
  double penX = 0;

  TPlanePoint At(TOutlinePoint p) const { return {p.X + penX, p.Y}; }

  int PiecesFor(double controlLength) const {
    return std::clamp(int(std::ceil(controlLength / step)), 1, 24);
  }

  static double Distance(TPlanePoint a, TPlanePoint b) { return std::hypot(b.X - a.X, b.Y - a.Y); }

  void LineTo(TPlanePoint p) {
    contours.back().push_back(p);
    current = p;
  }

  void ConicTo(TPlanePoint p1, TPlanePoint p2) {
    TPlanePoint p0 = current;
    int pieces = PiecesFor(Distance(p0, p1) + Distance(p1, p2));
    for (int i = 1; i <= pieces; ++i) {
      double t = double(i) / pieces, u = 1 - t;
      LineTo({u * u * p0.X + 2 * u * t * p1.X + t * t * p2.X, u * u * p0.Y + 2 * u * t * p1.Y + t * t * p2.Y});
    }
  }

  void CubicTo(TPlanePoint p1, TPlanePoint p2, TPlanePoint p3) {
    TPlanePoint p0 = current;
    int pieces = PiecesFor(Distance(p0, p1) + Distance(p1, p2) + Distance(p2, p3));
    for (int i = 1; i <= pieces; ++i) {
      double t = double(i) / pieces, u = 1 - t;
      double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
      LineTo({a * p0.X + b * p1.X + c * p2.X + d * p3.X, a * p0.Y + b * p1.Y + c * p2.Y + d * p3.Y});
    }
  }

  void Add(const TGlyphOutline& outline) {
    for (const TOutlineSegment& s : outline.Segments) {
      switch (s.Step) {
        case TOutlineSegment::Move:
          contours.emplace_back();
          LineTo(At(s.To));
          break;
        case TOutlineSegment::Line: LineTo(At(s.To)); break;
        case TOutlineSegment::Conic: ConicTo(At(s.Control1), At(s.To)); break;
        case TOutlineSegment::Cubic: CubicTo(At(s.Control1), At(s.Control2), At(s.To)); break;
      }
    }
  }
};

// Drops repeated points (including the closing copy of the first) and contours that
// enclose nothing.
std::vector<TContour> CleanContours(const std::vector<TContour>& raw, double tolerance) {
  std::vector<TContour> clean;
  for (const TContour& contour : raw) {
    TContour kept;
    for (TPlanePoint p : contour)
      if (kept.empty() || TFlattener::Distance(kept.back(), p) > tolerance) kept.push_back(p);
    while (kept.size() > 1 && TFlattener::Distance(kept.front(), kept.back()) <= tolerance)
      kept.pop_back();
    if (kept.size() >= 3) clean.push_back(std::move(kept));
  }
  return clean;
}

// ---- which side of an outline is solid -----------------------------------------------

// Winding number of the contours round q (non-zero: q lies inside the glyph, the
// fill rule of TrueType outlines).
int WindingNumber(const std::vector<TContour>& contours, TPlanePoint q) {
  int winding = 0;
  for (const TContour& c : contours) {
    for (size_t i = 0; i < c.size(); ++i) {
      TPlanePoint a = c[i], b = c[(i + 1) % c.size()];
      double side = (b.X - a.X) * (q.Y - a.Y) - (q.X - a.X) * (b.Y - a.Y);
      if (a.Y <= q.Y && b.Y > q.Y && side > 0) ++winding;
      if (a.Y > q.Y && b.Y <= q.Y && side < 0) --winding;
    }
  }
  return winding;
}

// True when the glyph is solid on the left of `contour`'s direction of travel. Tested
// beside the midpoint of its longest edge, so the answer holds whichever way the font
// winds its outlines.
bool SolidOnLeft(const std::vector<TContour>& glyph, const TContour& contour) {
  size_t longest = 0;
  double best = -1;
  for (size_t i = 0; i < contour.size(); ++i) {
    double length = TFlattener::Distance(contour[i], contour[(i + 1) % contour.size()]);
    if (length > best) best = length, longest = i;
  }
  TPlanePoint a = contour[longest], b = contour[(longest + 1) % contour.size()];
  double ex = (b.X - a.X) / best, ey = (b.Y - a.Y) / best;
  double nudge = std::min(best * 0.25, 1.0);
  TPlanePoint left{(a.X + b.X) / 2 - ey * nudge, (a.Y + b.Y) / 2 + ex * nudge};
  return WindingNumber(glyph, left) != 0;
}

// ---- building the solid ------------------------------------------------------------

// Glyph-plane point (font units) to model space: x stays, the glyph's up is +z.
struct TPlacement {
  double scale;
  double halfDepth;
  TVec3d At(TPlanePoint p, double side) const { return {p.X * scale, side * halfDepth, p.Y * scale}; }
};

void AddCaps(TModelMesh& mesh, const TTessellation& tess, const TPlacement& place) {
  for (double side : {-1.0, 1.0}) {
    std::map<int, uint32_t> made;  // tessellator vertex id -> mesh vertex
    auto vertexFor = [&](int id) {
      auto found = made.find(id);
      if (found != made.end()) return found->second;
      uint32_t index = mesh.AddVertex(place.At(tess.Points[size_t(id)], side), {0, side, 0});
      made.emplace(id, index);
      return index;
    };
    for (size_t t = 0; t + 2 < tess.Triangles.size(); t += 3)
      mesh.AddTriangle(vertexFor(tess.Triangles[t]), vertexFor(tess.Triangles[t + 1]),
                       vertexFor(tess.Triangles[t + 2]));
  }
}

// The side wall of one contour: a quad per outline edge, normals shared across
// gentle bends and split at corners.
void AddWall(TModelMesh& mesh, const TContour& contour, bool solidOnLeft, double creaseDegrees,
             const TPlacement& place) {
  size_t count = contour.size();
  std::vector<TPlanePoint> edgeNormal(count);  // outward normal of edge i (point i to i + 1)
  for (size_t i = 0; i < count; ++i) {
    TPlanePoint a = contour[i], b = contour[(i + 1) % count];
    double length = TFlattener::Distance(a, b);
    double outward = solidOnLeft ? 1 : -1;  // the left normal points into the solid
    edgeNormal[i] = {outward * (b.Y - a.Y) / length, -outward * (b.X - a.X) / length};
  }
  double creaseCos = std::cos(creaseDegrees * std::numbers::pi / 180);
  auto normalAt = [&](size_t point, size_t edge) {
    TPlanePoint in = edgeNormal[(point + count - 1) % count], out = edgeNormal[point];
    if (in.X * out.X + in.Y * out.Y < creaseCos) return edgeNormal[edge];
    TPlanePoint mean{in.X + out.X, in.Y + out.Y};
    return mean;
  };
  for (size_t i = 0; i < count; ++i) {
    size_t j = (i + 1) % count;
    TPlanePoint ni = normalAt(i, i), nj = normalAt(j, i);
    TVec3d normalI{ni.X, 0, ni.Y}, normalJ{nj.X, 0, nj.Y};
    uint32_t a = mesh.AddVertex(place.At(contour[i], -1), normalI);
    uint32_t b = mesh.AddVertex(place.At(contour[j], -1), normalJ);
    uint32_t c = mesh.AddVertex(place.At(contour[j], 1), normalJ);
    uint32_t d = mesh.AddVertex(place.At(contour[i], 1), normalI);
    mesh.AddQuad(a, b, c, d);
  }
}

}  // namespace

TModelMesh BuildLettering(TFontFace& font, const std::string& text, const TLetteringStyle& style) {
  TPlacement place{style.EmHeight / font.UnitsPerEm(), style.Depth / 2};
  double step = style.CurveStep / place.scale;

  TModelMesh mesh;
  double penX = 0;
  uint32_t previous = 0;
  for (char32_t character : Utf8Characters(text)) {
    uint32_t glyph = font.GlyphIndex(character);
    penX += font.Kerning(previous, glyph);
    previous = glyph;

    TGlyphOutline outline = font.Outline(glyph);
    TFlattener flattener;
    flattener.step = step;
    flattener.penX = penX;
    flattener.Add(outline);
    penX += outline.Advance;

    std::vector<TContour> contours = CleanContours(flattener.contours, 0.5);
    if (contours.empty()) continue;  // a space
    AddCaps(mesh, TessellateNonZero(contours), place);
    for (const TContour& contour : contours)
      AddWall(mesh, contour, SolidOnLeft(contours, contour), style.CreaseDegrees, place);
  }
  TVec3d centre = mesh.Bounds().Centre();
  mesh.Translate({-centre.x, 0, -centre.z});
  return mesh;
}

TModelFile ChromeLetteringFile(TFontFace& font, const std::string& word) {
  TModelFile file;
  file.ObjectName = ChromeLetteringObject;
  // About 16 units to the em: "presents" comes out some 77 units wide, half the
  // view's width at the 100 units' distance the titles are drawn at.
  file.Mesh = BuildLettering(font, word, TLetteringStyle{});
  TModelMaterial chrome;
  chrome.Name = "Chrome";
  const float diffuse[3] = {0.78f, 0.78f, 0.8f};
  for (int i = 0; i < 3; ++i) {
    chrome.Diffuse[i] = diffuse[i];
    chrome.Ambient[i] = diffuse[i] * 0.3f;
    chrome.Specular[i] = 0.9f;
  }
  chrome.Shininess = 0.4f;
  file.Materials = {chrome};
  file.WithCamera = true;
  file.WithLight = true;
  return file;
}

}  // namespace art
