#include "tools/gen_models/lettering.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace gm {
namespace {

struct TPoint2 {
  double x = 0, y = 0;
};

using TContour = std::vector<TPoint2>;

// ---- reading the font --------------------------------------------------------------

class TFontFile {
 public:
  explicit TFontFile(const std::string& fileName) : fileName_(fileName) {
    if (FT_Init_FreeType(&library_) != 0) Fail("cannot start FreeType");
    if (FT_New_Face(library_, fileName.c_str(), 0, &face_) != 0) Fail("cannot read the font");
    if (!FT_IS_SCALABLE(face_)) Fail("the font has no outlines");
  }
  ~TFontFile() {
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
  }
  TFontFile(const TFontFile&) = delete;
  TFontFile& operator=(const TFontFile&) = delete;

  FT_Face Face() const { return face_; }
  double UnitsPerEm() const { return face_->units_per_EM; }

  // Loads the glyph of `character` unscaled and unhinted, so the outline is in font
  // units exactly as designed.
  FT_UInt LoadGlyph(unsigned char character) {
    FT_UInt index = FT_Get_Char_Index(face_, character);
    if (index == 0) Fail(std::string("no glyph for '") + char(character) + "'");
    if (FT_Load_Glyph(face_, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        face_->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
      Fail(std::string("cannot load the outline of '") + char(character) + "'");
    return index;
  }

  double Kerning(FT_UInt left, FT_UInt right) const {
    if (left == 0 || !FT_HAS_KERNING(face_)) return 0;
    FT_Vector delta{};
    FT_Get_Kerning(face_, left, right, FT_KERNING_UNSCALED, &delta);
    return double(delta.x);
  }

 private:
  [[noreturn]] void Fail(const std::string& problem) const {
    throw std::runtime_error(fileName_ + ": " + problem);
  }

  std::string fileName_;
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

// ---- flattening outlines -----------------------------------------------------------

// Collects an outline's contours as polylines, curves cut into pieces no longer than
// `step` (in font units), everything shifted by `penX`.
struct TFlattener {
  std::vector<TContour> contours;
  TPoint2 current;
  double step = 1;
  double penX = 0;

  TPoint2 At(const FT_Vector* v) const { return {double(v->x) + penX, double(v->y)}; }

  int PiecesFor(double controlLength) const {
    return std::clamp(int(std::ceil(controlLength / step)), 1, 24);
  }

  void LineTo(TPoint2 p) {
    contours.back().push_back(p);
    current = p;
  }

  static double Distance(TPoint2 a, TPoint2 b) { return std::hypot(b.x - a.x, b.y - a.y); }

  static int MoveTo(const FT_Vector* to, void* user) {
    auto* self = static_cast<TFlattener*>(user);
    self->contours.emplace_back();
    self->LineTo(self->At(to));
    return 0;
  }
  static int LineToCallback(const FT_Vector* to, void* user) {
    auto* self = static_cast<TFlattener*>(user);
    self->LineTo(self->At(to));
    return 0;
  }
  static int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* self = static_cast<TFlattener*>(user);
    TPoint2 p0 = self->current, p1 = self->At(control), p2 = self->At(to);
    int pieces = self->PiecesFor(Distance(p0, p1) + Distance(p1, p2));
    for (int i = 1; i <= pieces; ++i) {
      double t = double(i) / pieces, u = 1 - t;
      self->LineTo({u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x,
                    u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y});
    }
    return 0;
  }
  static int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* self = static_cast<TFlattener*>(user);
    TPoint2 p0 = self->current, p1 = self->At(c1), p2 = self->At(c2), p3 = self->At(to);
    int pieces = self->PiecesFor(Distance(p0, p1) + Distance(p1, p2) + Distance(p2, p3));
    for (int i = 1; i <= pieces; ++i) {
      double t = double(i) / pieces, u = 1 - t;
      double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
      self->LineTo({a * p0.x + b * p1.x + c * p2.x + d * p3.x,
                    a * p0.y + b * p1.y + c * p2.y + d * p3.y});
    }
    return 0;
  }
};

// Drops repeated points (including the closing copy of the first) and contours that
// enclose nothing.
std::vector<TContour> CleanContours(const std::vector<TContour>& raw, double tolerance) {
  std::vector<TContour> clean;
  for (const TContour& contour : raw) {
    TContour kept;
    for (TPoint2 p : contour)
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
int WindingNumber(const std::vector<TContour>& contours, TPoint2 q) {
  int winding = 0;
  for (const TContour& c : contours) {
    for (size_t i = 0; i < c.size(); ++i) {
      TPoint2 a = c[i], b = c[(i + 1) % c.size()];
      double side = (b.x - a.x) * (q.y - a.y) - (q.x - a.x) * (b.y - a.y);
      if (a.y <= q.y && b.y > q.y && side > 0) ++winding;
      if (a.y > q.y && b.y <= q.y && side < 0) --winding;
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
  TPoint2 a = contour[longest], b = contour[(longest + 1) % contour.size()];
  double ex = (b.x - a.x) / best, ey = (b.y - a.y) / best;
  double nudge = std::min(best * 0.25, 1.0);
  TPoint2 left{(a.x + b.x) / 2 - ey * nudge, (a.y + b.y) / 2 + ex * nudge};
  return WindingNumber(glyph, left) != 0;
}

// ---- filling the faces -------------------------------------------------------------

// One outline point or a point the tessellator made where outlines cross.
struct TTessVertex {
  GLdouble xyz[3];
  int id;
};

struct TTessellation {
  std::deque<TTessVertex> vertices;  // a deque keeps the addresses GLU holds valid
  std::vector<int> triangles;        // vertex ids, three per triangle
  bool failed = false;

  TTessVertex* Add(double x, double y) {
    vertices.push_back({{x, y, 0}, int(vertices.size())});
    return &vertices.back();
  }
};

void GLAPIENTRY TessBegin(GLenum, void*) {}
void GLAPIENTRY TessEnd(void*) {}
// Registering an edge-flag callback makes GLU emit separate triangles only.
void GLAPIENTRY TessEdgeFlag(GLboolean, void*) {}
void GLAPIENTRY TessVertex(void* vertex, void* user) {
  static_cast<TTessellation*>(user)->triangles.push_back(static_cast<TTessVertex*>(vertex)->id);
}
void GLAPIENTRY TessCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* user) {
  *out = static_cast<TTessellation*>(user)->Add(coords[0], coords[1]);
}
void GLAPIENTRY TessError(GLenum, void* user) { static_cast<TTessellation*>(user)->failed = true; }

template <typename F>
_GLUfuncptr Callback(F* function) {
  return reinterpret_cast<_GLUfuncptr>(function);
}

// Triangulates the area the contours enclose under the non-zero rule. The first
// vertices of the result are the contours' points, in order.
TTessellation Tessellate(const std::vector<TContour>& contours) {
  TTessellation result;
  for (const TContour& c : contours)
    for (TPoint2 p : c) result.Add(p.x, p.y);

  std::unique_ptr<GLUtesselator, void (*)(GLUtesselator*)> tess(gluNewTess(), gluDeleteTess);
  if (!tess) throw std::runtime_error("cannot create a GLU tessellator");
  gluTessProperty(tess.get(), GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
  gluTessNormal(tess.get(), 0, 0, 1);
  gluTessCallback(tess.get(), GLU_TESS_BEGIN_DATA, Callback(TessBegin));
  gluTessCallback(tess.get(), GLU_TESS_END_DATA, Callback(TessEnd));
  gluTessCallback(tess.get(), GLU_TESS_EDGE_FLAG_DATA, Callback(TessEdgeFlag));
  gluTessCallback(tess.get(), GLU_TESS_VERTEX_DATA, Callback(TessVertex));
  gluTessCallback(tess.get(), GLU_TESS_COMBINE_DATA, Callback(TessCombine));
  gluTessCallback(tess.get(), GLU_TESS_ERROR_DATA, Callback(TessError));

  gluTessBeginPolygon(tess.get(), &result);
  size_t next = 0;
  for (const TContour& c : contours) {
    gluTessBeginContour(tess.get());
    for (size_t i = 0; i < c.size(); ++i, ++next)
      gluTessVertex(tess.get(), result.vertices[next].xyz, &result.vertices[next]);
    gluTessEndContour(tess.get());
  }
  gluTessEndPolygon(tess.get());
  if (result.failed) throw std::runtime_error("the GLU tessellator rejected a glyph outline");
  return result;
}

// ---- building the solid ------------------------------------------------------------

// Glyph-plane point (font units) to model space: x stays, the glyph's up is +z.
struct TPlacement {
  double scale;
  double halfDepth;
  TVec3d At(TPoint2 p, double side) const { return {p.x * scale, side * halfDepth, p.y * scale}; }
};

void AddCaps(TModelMesh& mesh, const TTessellation& tess, const TPlacement& place) {
  for (double side : {-1.0, 1.0}) {
    std::map<int, uint32_t> made;  // tessellator vertex id -> mesh vertex
    auto vertexFor = [&](int id) {
      auto found = made.find(id);
      if (found != made.end()) return found->second;
      const TTessVertex& v = tess.vertices[size_t(id)];
      uint32_t index = mesh.AddVertex(place.At({v.xyz[0], v.xyz[1]}, side), {0, side, 0});
      made.emplace(id, index);
      return index;
    };
    for (size_t t = 0; t + 2 < tess.triangles.size(); t += 3)
      mesh.AddTriangle(vertexFor(tess.triangles[t]), vertexFor(tess.triangles[t + 1]),
                       vertexFor(tess.triangles[t + 2]));
  }
}

// The side wall of one contour: a quad per outline edge, normals shared across
// gentle bends and split at corners.
void AddWall(TModelMesh& mesh, const TContour& contour, bool solidOnLeft, double creaseDegrees,
             const TPlacement& place) {
  size_t count = contour.size();
  std::vector<TPoint2> edgeNormal(count);  // outward normal of edge i (point i to i + 1)
  for (size_t i = 0; i < count; ++i) {
    TPoint2 a = contour[i], b = contour[(i + 1) % count];
    double length = TFlattener::Distance(a, b);
    double outward = solidOnLeft ? 1 : -1;  // the left normal points into the solid
    edgeNormal[i] = {outward * (b.y - a.y) / length, -outward * (b.x - a.x) / length};
  }
  double creaseCos = std::cos(creaseDegrees * std::numbers::pi / 180);
  auto normalAt = [&](size_t point, size_t edge) {
    TPoint2 in = edgeNormal[(point + count - 1) % count], out = edgeNormal[point];
    if (in.x * out.x + in.y * out.y < creaseCos) return edgeNormal[edge];
    TPoint2 mean{in.x + out.x, in.y + out.y};
    return mean;
  };
  for (size_t i = 0; i < count; ++i) {
    size_t j = (i + 1) % count;
    TPoint2 ni = normalAt(i, i), nj = normalAt(j, i);
    TVec3d normalI{ni.x, 0, ni.y}, normalJ{nj.x, 0, nj.y};
    uint32_t a = mesh.AddVertex(place.At(contour[i], -1), normalI);
    uint32_t b = mesh.AddVertex(place.At(contour[j], -1), normalJ);
    uint32_t c = mesh.AddVertex(place.At(contour[j], 1), normalJ);
    uint32_t d = mesh.AddVertex(place.At(contour[i], 1), normalI);
    mesh.AddQuad(a, b, c, d);
  }
}

}  // namespace

TModelMesh BuildLettering(const std::string& fontFile, const std::string& text,
                          const TLetteringStyle& style) {
  TFontFile font(fontFile);
  TPlacement place{style.EmHeight / font.UnitsPerEm(), style.Depth / 2};
  double step = style.CurveStep / place.scale;

  TModelMesh mesh;
  double penX = 0;
  FT_UInt previous = 0;
  for (unsigned char character : text) {
    FT_UInt glyph = font.LoadGlyph(character);
    penX += font.Kerning(previous, glyph);
    previous = glyph;

    TFlattener flattener;
    flattener.step = step;
    flattener.penX = penX;
    FT_Outline_Funcs funcs{&TFlattener::MoveTo, &TFlattener::LineToCallback, &TFlattener::ConicTo,
                           &TFlattener::CubicTo, 0, 0};
    if (FT_Outline_Decompose(&font.Face()->glyph->outline, &funcs, &flattener) != 0)
      throw std::runtime_error(fontFile + ": cannot read the outline of '" + char(character) + "'");
    penX += double(font.Face()->glyph->advance.x);

    std::vector<TContour> contours = CleanContours(flattener.contours, 0.5);
    if (contours.empty()) continue;  // a space
    AddCaps(mesh, Tessellate(contours), place);
    for (const TContour& contour : contours)
      AddWall(mesh, contour, SolidOnLeft(contours, contour), style.CreaseDegrees, place);
  }
  TVec3d centre = mesh.Bounds().Centre();
  mesh.Translate({-centre.x, 0, -centre.z});
  return mesh;
}

}  // namespace gm
