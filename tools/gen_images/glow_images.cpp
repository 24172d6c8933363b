// tst.jpg: the soft white glow of the feedback warp's glow quads (tinted by the
// effect, so it is neutral here). Sun.jpg: the sun disc with its corona, on black.
// Both are shown additively or by their own colour, so black means "nothing"; both
// reach pure black well before their edges, which the texture also wraps across.
#include "tools/gen_images/gen_images.h"

#include "platform/image_encode.h"

#include <cmath>

namespace gen {

namespace {

constexpr float kPi = 3.14159265f;

// Rays: a brightness factor around 1 that varies with the angle only.
float Rays(float angle, uint32_t seed, int count, float depth) {
  const float turns = (angle / (2 * kPi) + 0.5f) * count;
  return 1 - depth + depth * Fbm(turns, 0.5f, seed, 3, 0.5f, count);
}

Rgb Glow(float x, float y) {
  const float r = std::hypot(x, y), angle = std::atan2(y, x);
  const float core = std::exp(-(r / 0.07f) * (r / 0.07f));
  const float halo = 0.6f * std::exp(-(r / 0.34f) * (r / 0.34f)) * Rays(angle, 11, 24, 0.35f);
  const float wide = 0.22f * std::exp(-r * 4.5f);
  const float window = 1 - SmoothStep(0.55f, 0.98f, r);
  const float v = (core + halo + wide) * window;
  return {Clamp01(v), Clamp01(v * 0.98f), Clamp01(v * 0.96f)};
}

Rgb SunDisc(float x, float y) {
  constexpr float kRadius = 0.40f, kEdge = 0.012f;
  const float r = std::hypot(x, y), angle = std::atan2(y, x);
  const float inside = 1 - SmoothStep(kRadius - kEdge, kRadius + kEdge, r);
  const float limb = std::sqrt(Clamp01(1 - (r / kRadius) * (r / kRadius)));  // darker towards the rim
  const float grain = 0.96f + 0.04f * Fbm(x * 14 + 3, y * 14 + 5, 23, 3);
  const Rgb disc = Mix(Rgb{1.0f, 0.72f, 0.35f}, Rgb{1.0f, 0.98f, 0.9f}, std::pow(limb, 0.6f));
  const float outside = std::max(0.0f, r - kRadius);
  const float corona = (0.75f * std::exp(-outside / 0.05f) + 0.35f * std::exp(-outside / 0.16f)) *
                       Rays(angle, 29, 36, 0.45f) * (1 - SmoothStep(0.6f, 0.97f, r));
  const Rgb glow = Scale(Rgb{1.0f, 0.62f, 0.25f}, corona);
  const Rgb c = Add(Scale(disc, inside * grain), Scale(glow, 1 - inside));
  return {Clamp01(c.R), Clamp01(c.G), Clamp01(c.B)};
}

// Paints f over [-1, 1]^2 with 3x3 supersampling.
Canvas PaintCentred(int size, Rgb (*f)(float, float)) {
  Canvas canvas(size, size);
  canvas.Paint([&](float px, float py) {
    Rgb sum;
    for (int sy = 0; sy < 3; ++sy)
      for (int sx = 0; sx < 3; ++sx) {
        const float x = (px - 0.5f + (sx + 0.5f) / 3) / size * 2 - 1;
        const float y = (py - 0.5f + (sy + 0.5f) / 3) / size * 2 - 1;
        sum = Add(sum, f(x, y));
      }
    return Scale(sum, 1.0f / 9);
  });
  return canvas;
}

}  // namespace

bool WriteGlowImages(const Output& out, std::string& error) {
  const Canvas glow = PaintCentred(256, Glow);
  if (!ImageWriteJpeg(out.Dir + "/tst.jpg", glow.W, glow.H, 3, ToRgb(glow, 1).data(), 92, error)) return false;
  const Canvas sun = PaintCentred(256, SunDisc);
  return ImageWriteJpeg(out.Dir + "/Sun.jpg", sun.W, sun.H, 3, ToRgb(sun, 2).data(), 92, error);
}

}  // namespace gen
