#include "parts/artwork/chrome_map.h"

#include <algorithm>
#include <cmath>

#include "parts/artwork/picture.h"

namespace art {

namespace {

struct Vec {
  float X, Y, Z;
};
float Dot(Vec a, Vec b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }
Vec Normalised(Vec v) {
  const float l = std::sqrt(Dot(v, v));
  return {v.X / l, v.Y / l, v.Z / l};
}

// The world around the viewer, in eye space: y up, the viewer looking along -z.
Rgb Environment(Vec r) {
  const Vec sun = Normalised({-0.45f, 0.42f, 0.78f});
  const float h = r.Y;
  Rgb c;
  if (h >= 0) {
    const Rgb horizon{1.0f, 0.80f, 0.58f}, middle{0.56f, 0.70f, 0.96f}, zenith{0.14f, 0.26f, 0.66f};
    c = Mix(Mix(horizon, middle, SmoothStep(0.0f, 0.35f, h)), zenith, SmoothStep(0.3f, 1.0f, h));
    // Clouds on a plane above the viewer: long streaks, thinning towards the zenith.
    const float k = 1.0f / (h + 0.12f);
    const float cloud = Fbm(r.X * k * 1.2f + 7, r.Z * k * 4.0f + 3, 41, 5);
    const float amount = SmoothStep(0.52f, 0.8f, cloud) * (1 - SmoothStep(0.35f, 0.9f, h)) * SmoothStep(0.0f, 0.04f, h);
    c = Mix(c, Rgb{1.0f, 0.9f, 0.88f}, amount * 0.75f);
    // The bright line just above the horizon that makes chrome read as chrome.
    c = Mix(c, Rgb{1.0f, 1.0f, 0.97f}, 1 - SmoothStep(0.0f, 0.05f, h));
  } else {
    const float g = -h;
    const Rgb dark{0.10f, 0.07f, 0.07f}, earth{0.33f, 0.23f, 0.16f}, sand{0.66f, 0.53f, 0.39f};
    c = Mix(Mix(dark, earth, SmoothStep(0.02f, 0.3f, g)), sand, SmoothStep(0.25f, 0.95f, g));
    // Ground texture on the plane below: ripples and patches, fading into the distance.
    const float k = 1.0f / (g + 0.08f);
    const float ripples = 0.5f + 0.5f * std::sin(r.Z * k * 9 + 4 * Fbm(r.X * k, r.Z * k, 57, 3));
    const float patches = Fbm(r.X * k * 0.8f, r.Z * k * 0.8f, 61, 4);
    c = Scale(c, 0.82f + 0.18f * ripples * SmoothStep(0.05f, 0.4f, g) + 0.2f * (patches - 0.5f));
    c = Mix(c, Rgb{0.02f, 0.02f, 0.03f}, 1 - SmoothStep(0.0f, 0.03f, g));  // crisp dark edge under the horizon
  }
  // The sun, with a tight highlight and a wider sheen.
  const float toSun = std::max(0.0f, Dot(r, sun));
  c = Add(c, Scale(Rgb{1.0f, 0.96f, 0.85f}, 2.5f * std::pow(toSun, 900.0f) + 0.35f * std::pow(toSun, 40.0f)));
  // A soft rectangular window high on the right, behind the viewer.
  const float azimuth = std::atan2(r.X, r.Z), elevation = std::asin(std::clamp(r.Y, -1.0f, 1.0f));
  const float window = SmoothStep(0.35f, 0.45f, azimuth) * (1 - SmoothStep(0.85f, 0.95f, azimuth)) *
                       SmoothStep(0.35f, 0.42f, elevation) * (1 - SmoothStep(0.95f, 1.02f, elevation));
  c = Add(c, Scale(Rgb{0.9f, 0.95f, 1.0f}, 0.8f * window));
  return {Clamp01(c.R), Clamp01(c.G), Clamp01(c.B)};
}

// The eye-space reflection seen at sphere-map coordinates (s, t).
Vec ReflectionAt(float s, float t) {
  float x = 2 * s - 1, y = 2 * t - 1;
  const float rr = x * x + y * y;
  if (rr > 0.998f) {  // outside the disc: continue the rim
    const float k = std::sqrt(0.998f / rr);
    x *= k;
    y *= k;
  }
  const float z = std::sqrt(std::max(0.0f, 1 - x * x - y * y));
  return {2 * z * x, 2 * z * y, 2 * z * z - 1};
}

}  // namespace

TPixels ChromeMapPixels(int size) {
  Canvas canvas(size, size);
  canvas.Paint([size](float px, float py) {
    Rgb sum;
    for (int sy = 0; sy < 3; ++sy)
      for (int sx = 0; sx < 3; ++sx) {
        const float s = (px - 0.5f + (sx + 0.5f) / 3) / size, t = (py - 0.5f + (sy + 0.5f) / 3) / size;
        sum = Add(sum, Environment(ReflectionAt(s, t)));
      }
    return Scale(sum, 1.0f / 9);
  });
  return {size, size, 3, ToRgb(canvas, 3)};
}

}  // namespace art
