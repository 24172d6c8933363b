// tessellator.h: triangles that fill a set of outlines, through GLU's tessellator.
//
//   TTessellation fill = TessellateNonZero({{{0, 0}, {4, 0}, {4, 4}, {0, 4}}});
//   for (size_t i = 0; i < fill.Triangles.size(); i += 3) ... fill.Points[fill.Triangles[i]] ...
//
// The area is the one the outlines enclose under the non-zero winding rule (a glyph's),
// in the plane z = 0 seen from +z. GLU needs no GL context; when the GL and GLU
// libraries are not loaded yet (a generator at build time) they are loaded here, and
// under the GLES2 renderer GLU is loaded alone (GlLoadGlu, platform/gl_api.h). Calls go
// to the library's own entry points, never to a recording table nor the GLES2 one.
// Throws std::runtime_error when GLU cannot be loaded or rejects the outlines.
// Main thread only, like the GL table.
#pragma once

#include <vector>

struct TPlanePoint {
  double X = 0, Y = 0;
};

using TContour = std::vector<TPlanePoint>;

struct TTessellation {
  // The contours' points in the order given, then the points GLU made where outlines cross.
  std::vector<TPlanePoint> Points;
  std::vector<int> Triangles;  // indexes into Points, three per triangle
};

TTessellation TessellateNonZero(const std::vector<TContour>& contours);
