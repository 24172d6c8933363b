// The generator's own drawing tools beside the shared kit (parts/artwork/picture.h):
// shapes given as signed distances, filled with supersampled coverage.
#include "tools/gen_images/gen_images.h"

#include <algorithm>
#include <cmath>

namespace gen {

// ---- shapes ----

float Frame::UnitsPerPixel() const {
  // The coarser axis sets the scale: an 8 x 20 unit frame on 256 x 512 pixels gives max(0.03125,
  // 0.0390625).
  return std::max((Right - Left) / W, (Top - Bottom) / H);
}

// The box must enclose the shape, since anything beyond its pixel margin is cut off; its corners
// may come in either order.
void Fill(Canvas& canvas, const Frame& frame, float u0, float v0, float u1, float v1, const Distance& distance,
          const Shade& shade, float opacity) {
  constexpr int kSub = 4;
  const int x0 = std::max(0, static_cast<int>(std::floor(frame.PixelX(std::min(u0, u1)))) - 1);
  const int x1 = std::min(canvas.W - 1, static_cast<int>(std::ceil(frame.PixelX(std::max(u0, u1)))) + 1);
  // Pixel rows run downwards, so the larger v gives the first row.
  const int y0 = std::max(0, static_cast<int>(std::floor(frame.PixelY(std::max(v0, v1)))) - 1);
  const int y1 = std::min(canvas.H - 1, static_cast<int>(std::ceil(frame.PixelY(std::min(v0, v1)))) + 1);
  // Each subsample's own coverage ramps over its size, so edges get many levels.
  const float subSize = frame.UnitsPerPixel() / kSub;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      float coverage = 0;
      for (int sy = 0; sy < kSub; ++sy)
        for (int sx = 0; sx < kSub; ++sx) {
          const float u = frame.UnitX(x + (sx + 0.5f) / kSub), v = frame.UnitY(y + (sy + 0.5f) / kSub);
          // A distance of 0 counts half; half a subsample inside counts fully, half outside not at
          // all.
          coverage += Clamp01(0.5f - distance(u, v) / subSize);
        }
      coverage /= kSub * kSub;
      if (coverage <= 0) continue;
      // Colour is sampled once, at the pixel centre; only coverage is supersampled.
      canvas.Over(x, y, shade(frame.UnitX(x + 0.5f), frame.UnitY(y + 0.5f)), coverage * opacity);
    }
}

float CircleDistance(float u, float v, float cu, float cv, float radius) {
  return std::hypot(u - cu, v - cv) - radius;
}

float EllipseDistance(float u, float v, float cu, float cv, float ru, float rv) {
  const float nu = (u - cu) / ru, nv = (v - cv) / rv;
  const float k = std::hypot(nu, nv);
  // First-order distance: the implicit function over its gradient length.
  const float gu = nu / ru, gv = nv / rv;
  const float g = std::hypot(gu, gv);
  // At the centre the gradient vanishes and the quotient below would be 0/0.
  if (g < 1e-6f) return -std::min(ru, rv);
  // With radii 2 and 1, a point 4 along u gives k = 2, g = 1 and distance 2.
  return (k - 1) * k / g;
}

float TaperedSegmentDistance(float u, float v, float au, float av, float bu, float bv, float ra, float rb) {
  const float du = bu - au, dv = bv - av;
  const float len2 = du * du + dv * dv;
  // Coinciding ends would divide by zero; t = 0 leaves a circle of radius ra.
  const float t = len2 > 0 ? Clamp01(((u - au) * du + (v - av) * dv) / len2) : 0;
  const float pu = au + du * t, pv = av + dv * t;
  // The radius is taken at the nearest axis point: from 0.2 to 0.1, halfway gives 0.15.
  return std::hypot(u - pu, v - pv) - (ra + (rb - ra) * t);
}

}  // namespace gen
