/*
 * Shapes are reduced to rings of vertices appended to a TModelMesh, with StitchRings joining
 * consecutive rings by quads. The lathe, tube and torus makers note the current vertex count,
 * append their rings in order and then stitch from that index, so no other vertices may be added
 * in between. The quads end in AddTriangle, which drops slivers and settles the winding from the
 * vertex normals, so a maker has to get its normals right rather than its index order. AddCylinder
 * is a profile handed to AddLathe, and RoundedPath prepares point lists of the kind AddTube
 * sweeps.
 */
#include "parts/artwork/model_mesh.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace art {

TVec3d operator+(TVec3d a, TVec3d b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
TVec3d operator-(TVec3d a, TVec3d b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
TVec3d operator*(TVec3d a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(TVec3d a, TVec3d b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
TVec3d Cross(TVec3d a, TVec3d b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Length(TVec3d a) { return std::sqrt(Dot(a, a)); }
TVec3d Normalised(TVec3d a) {
  double length = Length(a);
  return length > 0 ? a * (1 / length) : a;
}
TVec3d Perpendicular(TVec3d a) {
  // Cross with the coordinate axis least aligned with a, so the result never vanishes.
  TVec3d axis = std::fabs(a.x) < 0.6 ? TVec3d{1, 0, 0} : TVec3d{0, 1, 0};
  // For a unit vector the product cannot come near zero: with |x| under 0.6 it is longer than 0.8,
  // and otherwise |y| is at most 0.8, which leaves at least 0.6 against the y axis.
  return Normalised(Cross(a, axis));
}

namespace {

TVec3d Stored(const float v[3]) { return {v[0], v[1], v[2]}; }

void Store(float out[3], TVec3d v) {
  out[0] = float(v.x);
  out[1] = float(v.y);
  out[2] = float(v.z);
}

// v rotated by `angle` radians about the unit vector `axis` (Rodrigues' formula).
TVec3d Rotated(TVec3d v, TVec3d axis, double angle) {
  double c = std::cos(angle), s = std::sin(angle);
  return v * c + Cross(axis, v) * s + axis * (Dot(axis, v) * (1 - c));
}

// With the default frame this is z cross x, which is y, so angles grow from x towards y. It is a
// unit vector only while Axis and Reference are unit and perpendicular.
TVec3d Bitangent(const TFrame& frame) { return Cross(frame.Axis, frame.Reference); }

// The unit direction at angle `turn` (radians) round the frame's axis.
TVec3d Around(const TFrame& frame, double turn) {
  return frame.Reference * std::cos(turn) + Bitangent(frame) * std::sin(turn);
}

// Quads between consecutive rings of `sides` vertices starting at `first`; `rings`
// rings, each closed on itself.
void StitchRings(TModelMesh& mesh, uint32_t first, int rings, int sides) {
  for (int ring = 0; ring + 1 < rings; ++ring) {
    // With 8 sides and first = 0, ring 1 joins vertices 8..15 to 16..23. The modulo below brings
    // side 7 back to side 0; without it the last quad would reach into the following ring.
    uint32_t a = first + uint32_t(ring * sides), b = a + uint32_t(sides);
    for (int side = 0; side < sides; ++side) {
      int next = (side + 1) % sides;
      mesh.AddQuad(a + side, a + next, b + next, b + side);
    }
  }
}

}  // namespace

uint32_t TModelMesh::AddVertex(TVec3d position, TVec3d normal) {
  TModelVertex vertex;
  Store(vertex.Position, position);
  // Makers may pass a normal of any length. A zero normal stays zero and then has no say in the
  // winding AddTriangle picks.
  Store(vertex.Normal, Normalised(normal));
  vertices_.push_back(vertex);
  return uint32_t(vertices_.size() - 1);
}

void TModelMesh::AddTriangle(uint32_t a, uint32_t b, uint32_t c) {
  // The indexes are not checked, so the three vertices must have been added before the triangle.
  const TModelVertex &va = vertices_[a], &vb = vertices_[b], &vc = vertices_[c];
  TVec3d pa = Stored(va.Position), pb = Stored(vb.Position), pc = Stored(vc.Position);
  TVec3d face = Cross(pb - pa, pc - pa);
  // Slivers thinner than 1e-5 of their length carry no surface, and rounding the
  // stored floats (or moving the mesh later) could turn their winding either way.
  double longest = std::max({Length(pb - pa), Length(pc - pb), Length(pa - pc)});
  // The cross product's length is the longest edge times the height above it, so this compares
  // height with length: at a longest edge of 10, a height up to 0.0001 is dropped. Using <= also
  // catches three coincident points, where both sides are 0.
  if (Length(face) <= 1e-5 * longest * longest) return;
  TVec3d normals = Stored(va.Normal) + Stored(vb.Normal) + Stored(vc.Normal);
  // Only the sign matters, so the sum of the normals serves as their mean. If the normals cancel
  // out, the given order is kept.
  if (Dot(face, normals) < 0) std::swap(b, c);
  triangles_.push_back({a, b, c, material_});
}

void TModelMesh::AddQuad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  // The halves are judged separately. Where a ring has shrunk to a point on the axis, one half has
  // no area and is dropped while the other still closes the surface.
  AddTriangle(a, b, c);
  AddTriangle(a, c, d);
}

void TModelMesh::Translate(TVec3d offset) {
  // Positions are rounded to float again on every call, so many small moves lose more precision
  // than one large one.
  for (TModelVertex& v : vertices_) Store(v.Position, Stored(v.Position) + offset);
}

void TModelMesh::Scale(double factor) {
  // Normals are left as they are, which suits a positive factor. A negative one would turn the
  // solid inside out under unchanged normals.
  for (TModelVertex& v : vertices_) Store(v.Position, Stored(v.Position) * factor);
}

TBounds TModelMesh::Bounds() const {
  // An empty mesh gives a box of no size at the origin.
  if (vertices_.empty()) return {};
  // Starting from a real vertex keeps the origin out of the box when the mesh stands away from it.
  TBounds bounds{Stored(vertices_[0].Position), Stored(vertices_[0].Position)};
  for (const TModelVertex& v : vertices_) {
    bounds.Min = {std::min(bounds.Min.x, double(v.Position[0])),
                  std::min(bounds.Min.y, double(v.Position[1])),
                  std::min(bounds.Min.z, double(v.Position[2]))};
    bounds.Max = {std::max(bounds.Max.x, double(v.Position[0])),
                  std::max(bounds.Max.y, double(v.Position[1])),
                  std::max(bounds.Max.z, double(v.Position[2]))};
  }
  return bounds;
}

int TModelMesh::MaterialCount() const {
  int count = 0;
  // Slots are counted from the triangles that were kept, and gaps count too: slots 0 and 2 give 3.
  for (const TModelTriangle& t : triangles_) count = std::max(count, t.Material + 1);
  return count;
}

void ProfileNormals(std::vector<TProfilePoint>& profile, double outside) {
  size_t count = profile.size();
  for (size_t i = 0; i < count; ++i) {
    const TProfilePoint& before = profile[i == 0 ? 0 : i - 1];
    const TProfilePoint& after = profile[i + 1 == count ? i : i + 1];
    double dr = after.Radius - before.Radius, dh = after.Height - before.Height;
    double length = std::hypot(dr, dh);
    // Neighbours at the same place give no direction, so the point keeps the normal it already
    // had.
    if (length == 0) continue;
    // This is the travel direction turned a quarter to the right: running straight up, (0, 1)
    // becomes (1, 0), away from the axis.
    profile[i].NormalRadius = outside * dh / length;
    profile[i].NormalHeight = -outside * dr / length;
  }
}

void AddLathe(TModelMesh& mesh, const std::vector<TProfilePoint>& profile, int segments,
              const TFrame& frame) {
  uint32_t first = uint32_t(mesh.Vertices().size());
  for (const TProfilePoint& point : profile) {
    for (int s = 0; s < segments; ++s) {
      // The last segment stops one step short of the full turn; StitchRings closes the seam by
      // wrapping to the ring's first vertex.
      TVec3d radial = Around(frame, 2 * std::numbers::pi * s / segments);
      TVec3d position = frame.Origin + frame.Axis * point.Height + radial * point.Radius;
      TVec3d normal = radial * point.NormalRadius + frame.Axis * point.NormalHeight;
      mesh.AddVertex(position, normal);
    }
  }
  StitchRings(mesh, first, int(profile.size()), segments);
}

std::vector<TVec3d> RoundedPath(const std::vector<TVec3d>& corners, double radius, int arcSteps) {
  std::vector<TVec3d> path;
  if (corners.empty()) return path;
  path.push_back(corners.front());
  for (size_t i = 1; i + 1 < corners.size(); ++i) {
    TVec3d corner = corners[i];
    TVec3d toBefore = corners[i - 1] - corner, toAfter = corners[i + 1] - corner;
    TVec3d u = Normalised(toBefore), v = Normalised(toAfter);
    double opening = std::acos(std::clamp(Dot(u, v), -1.0, 1.0));  // angle between the legs
    // Legs in one line or folded back on each other have no usable arc: the cross product gives no
    // axis, and the tangent below runs towards infinity or zero. The corner is kept as a plain
    // point.
    if (opening > std::numbers::pi - 1e-6 || opening < 1e-6) {
      path.push_back(corner);
      continue;
    }
    // The arc touches both legs at `reach` from the corner; keep it within half of
    // either leg so neighbouring arcs never overlap.
    double reach = radius / std::tan(opening / 2);
    double limit = std::min(Length(toBefore), Length(toAfter)) / 2;
    double arcRadius = radius;
    // Shrinking radius and reach by the same ratio keeps the arc tangent to both legs. For a right
    // angle with radius 2 the reach is 2; if the shorter leg is 3 long, the limit is 1.5 and both
    // become 1.5.
    if (reach > limit) {
      arcRadius *= limit / reach;
      reach = limit;
    }
    TVec3d centre = corner + Normalised(u + v) * (arcRadius / std::sin(opening / 2));
    TVec3d start = corner + u * reach, end = corner + v * reach;
    TVec3d from = Normalised(start - centre), to = Normalised(end - centre);
    TVec3d axis = Normalised(Cross(from, to));
    double sweep = std::acos(std::clamp(Dot(from, to), -1.0, 1.0));
    // Both end points are included, giving arcSteps + 1 points. arcSteps must be at least 1, since
    // 0 would divide zero by zero.
    for (int step = 0; step <= arcSteps; ++step)
      path.push_back(centre + Rotated(from, axis, sweep * step / arcSteps) * arcRadius);
  }
  if (corners.size() > 1) path.push_back(corners.back());
  // Two arcs squeezed onto one short leg meet in a single point; keep it once.
  std::vector<TVec3d> distinct;
  // A repeated point at either end of the path would leave AddTube with a zero tangent there.
  for (TVec3d p : path)
    if (distinct.empty() || Length(p - distinct.back()) > 1e-9) distinct.push_back(p);
  return distinct;
}

void AddTube(TModelMesh& mesh, const std::vector<TVec3d>& path, double radius, int sides) {
  size_t count = path.size();
  if (count < 2) return;
  uint32_t first = uint32_t(mesh.Vertices().size());
  TVec3d previousTangent, normal;
  for (size_t i = 0; i < count; ++i) {
    // Inner points take the direction between their two neighbours, so a ring at a bend stands
    // between the two legs; the end points use their single leg. A hard corner therefore pinches
    // the tube.
    TVec3d tangent = Normalised(path[i + 1 == count ? i : i + 1] - path[i == 0 ? 0 : i - 1]);
    if (i == 0) {
      normal = Perpendicular(tangent);
    } else {
      // Carry the previous ring's frame over by the turn between the two tangents.
      TVec3d axis = Cross(previousTangent, tangent);
      // atan2 of sine and cosine needs no clamping and stays accurate for the tiny turns of a
      // finely divided arc.
      double turn = std::atan2(Length(axis), Dot(previousTangent, tangent));
      if (turn > 1e-9) normal = Rotated(normal, Normalised(axis), turn);
      // Removes the small part along the tangent that rounding leaves behind, so it cannot build
      // up over a long path.
      normal = Normalised(normal - tangent * Dot(normal, tangent));
    }
    previousTangent = tangent;
    TVec3d binormal = Cross(tangent, normal);
    for (int s = 0; s < sides; ++s) {
      double a = 2 * std::numbers::pi * s / sides;
      TVec3d out = normal * std::cos(a) + binormal * std::sin(a);
      mesh.AddVertex(path[i] + out * radius, out);
    }
  }
  StitchRings(mesh, first, int(count), sides);
}

void AddTorus(TModelMesh& mesh, const TFrame& frame, double majorRadius, double minorRadius,
              int majorSegments, int minorSegments) {
  uint32_t first = uint32_t(mesh.Vertices().size());
  // One ring more than majorSegments, because StitchRings does not join the last ring to the
  // first. The modulo gives the extra ring angle 0 exactly, so it coincides with the first and
  // leaves no crack.
  for (int m = 0; m <= majorSegments; ++m) {
    TVec3d radial = Around(frame, 2 * std::numbers::pi * (m % majorSegments) / majorSegments);
    TVec3d centre = frame.Origin + radial * majorRadius;
    for (int n = 0; n < minorSegments; ++n) {
      double a = 2 * std::numbers::pi * n / minorSegments;
      TVec3d out = radial * std::cos(a) + frame.Axis * std::sin(a);
      mesh.AddVertex(centre + out * minorRadius, out);
    }
  }
  StitchRings(mesh, first, majorSegments + 1, minorSegments);
}

void AddCylinder(TModelMesh& mesh, const TFrame& frame, double radius, double height,
                 int segments) {
  // Repeated points with different normals make the rims sharp; the quads between
  // them have no area and are dropped.
  std::vector<TProfilePoint> profile = {
      {0, 0, 0, -1},      {radius, 0, 0, -1},     {radius, 0, 1, 0},
      {radius, height, 1, 0}, {radius, height, 0, 1}, {0, height, 0, 1},
  };
  // Of the five strips between the six points, the bottom disc, the wall and the top disc remain.
  // The height must be positive, or the fixed normals of the discs would point into the solid.
  AddLathe(mesh, profile, segments, frame);
}

}  // namespace art
