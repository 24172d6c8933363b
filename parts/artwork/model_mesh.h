// model_mesh.h: the triangle mesh the model generators build (and the run-time lettering,
// parts/artwork/lettering.h), and the shape makers they build it from.
//
// A TModelMesh is what one scene-file mesh will hold: vertices with a position and a
// unit normal, and triangles that each name a material slot. Shapes are appended
// with the makers below (surfaces of revolution, swept tubes, flat polygons) and the
// mesh is then moved, scaled or centred as a whole. Every triangle is stored wound
// counter-clockwise when seen from the side its vertex normals point to, whatever
// order the maker produced it in, so back-face culling and two-sided lighting agree
// with the normals.
//
// No OpenGL, no scene nodes: plain arrays the scene-file writer copies. Arithmetic is in
// double precision and rounded once when stored, so the same input gives the same bytes
// in every run, at build time and at run time alike. Any thread.
#pragma once

#include <cstdint>
#include <vector>

namespace art {

struct TVec3d {
  double x = 0, y = 0, z = 0;
};

TVec3d operator+(TVec3d a, TVec3d b);
TVec3d operator-(TVec3d a, TVec3d b);
TVec3d operator*(TVec3d a, double s);
double Dot(TVec3d a, TVec3d b);
TVec3d Cross(TVec3d a, TVec3d b);
double Length(TVec3d a);
// a / |a|; the zero vector stays zero.
TVec3d Normalised(TVec3d a);
// Any unit vector perpendicular to the unit vector a.
TVec3d Perpendicular(TVec3d a);

struct TModelVertex {
  float Position[3];
  float Normal[3];
};

struct TModelTriangle {
  uint32_t A, B, C;
  int Material;
};

struct TBounds {
  TVec3d Min, Max;
  TVec3d Centre() const { return (Min + Max) * 0.5; }
};

class TModelMesh {
 public:
  // Material slot of the triangles added from now on (0 at first).
  void UseMaterial(int material) { material_ = material; }

  uint32_t AddVertex(TVec3d position, TVec3d normal);
  // Adds the triangle a, b, c, turned round when its winding disagrees with the mean
  // of its vertex normals. Degenerate triangles (no area, or slivers thinner than a
  // hundred-thousandth of their length) are dropped.
  void AddTriangle(uint32_t a, uint32_t b, uint32_t c);
  // Two triangles a-b-c and a-c-d.
  void AddQuad(uint32_t a, uint32_t b, uint32_t c, uint32_t d);

  void Translate(TVec3d offset);
  void Scale(double factor);
  TBounds Bounds() const;

  const std::vector<TModelVertex>& Vertices() const { return vertices_; }
  const std::vector<TModelTriangle>& Triangles() const { return triangles_; }
  // The highest material slot used, plus one.
  int MaterialCount() const;

 private:
  std::vector<TModelVertex> vertices_;
  std::vector<TModelTriangle> triangles_;
  int material_ = 0;
};

// A point of a revolution profile: distance from the axis, height along it and the
// outward normal in that (radius, height) plane. ProfileNormals fills the normals.
struct TProfilePoint {
  double Radius = 0, Height = 0;
  double NormalRadius = 0, NormalHeight = 0;
};

// Normals of a smooth profile polyline, taken from the neighbouring points. Drawn with
// the radius to the right and the height up, `outside` +1 puts them on the right of
// the direction of travel (outward for a profile that runs up the outside of a
// shape), -1 on the left.
void ProfileNormals(std::vector<TProfilePoint>& profile, double outside);

// Where a surface of revolution or a tube stands: its axis runs from Origin along
// Axis (unit); angle 0 of the revolution points along Reference (unit, perpendicular).
struct TFrame {
  TVec3d Origin;
  TVec3d Axis{0, 0, 1};
  TVec3d Reference{1, 0, 0};
};

// Sweeps `profile` once round the frame's axis in `segments` steps. Points on the
// axis (radius 0) close the surface without slivers.
void AddLathe(TModelMesh& mesh, const std::vector<TProfilePoint>& profile, int segments,
              const TFrame& frame);

// A path with its sharp corners replaced by circular arcs of `radius` (smaller where
// the neighbouring legs are too short), each arc drawn with `arcSteps` pieces.
std::vector<TVec3d> RoundedPath(const std::vector<TVec3d>& corners, double radius, int arcSteps);

// A tube of circular section swept along a path (one ring per path point, the rings
// kept from twisting by carrying each one's frame to the next). The ends are left
// open: the makers bury them inside other parts.
void AddTube(TModelMesh& mesh, const std::vector<TVec3d>& path, double radius, int sides);

// A closed torus round the frame's axis.
void AddTorus(TModelMesh& mesh, const TFrame& frame, double majorRadius, double minorRadius,
              int majorSegments, int minorSegments);

// A solid cylinder (side and both end discs) along the frame's axis, from height 0 to
// `height`.
void AddCylinder(TModelMesh& mesh, const TFrame& frame, double radius, double height,
                 int segments);

}  // namespace art
