// palmBody.tga and palmTop.tga: the trunk and the crown of a palm, drawn into the
// same 8 x 20 unit strip the palm effect shows them on (x -4..4, y 0..20 from the
// image bottom to its top). The effect blends with one-minus-source-alpha as the
// source factor, so these files use inverted alpha: 0 is opaque, 255 transparent.
// The trunk ends and the fronds spring at height 13, where the crown strip is
// attached to the swaying trunk (35 % from the image top).
#include "tools/gen_images/gen_images.h"

#include "platform/image_encode.h"

#include <algorithm>
#include <cmath>

namespace gen {

namespace {

constexpr int kW = 256, kH = 512;
constexpr float kPi = 3.14159265f;
constexpr float kCrownY = 13.0f;
const Frame kStrip{-4, 0, 4, 20, kW, kH};

// The trunk's centre line: a gentle curve that meets the crown at x = 0.
float TrunkCentre(float y) { return 0.35f * std::sin(y / kCrownY * kPi); }
float TrunkRadius(float y) {
  const float flare = y < 1.2f ? 0.3f * (1.2f - y) * (1.2f - y) : 0.0f;
  return 0.6f - 0.22f * Clamp01(y / kCrownY) + flare;
}

void DrawTrunk(Canvas& canvas) {
  // The first rows hold nothing: the texture repeats, and the strip's top edge would
  // otherwise pick up the trunk's foot.
  constexpr float kFoot = 0.15f, kTop = kCrownY + 0.6f;
  auto distance = [](float u, float v) {
    const float across = std::fabs(u - TrunkCentre(v)) - TrunkRadius(v);
    const float along = std::max(kFoot - v, v - kTop);
    return std::max(across, along);
  };
  auto shade = [](float u, float v) {
    const float q = std::clamp((u - TrunkCentre(v)) / TrunkRadius(v), -1.0f, 1.0f);
    const float round = std::sqrt(1 - q * q);
    // Leaf scars: rings every 0.42 units, bowed into chevrons across the trunk.
    const float ring = std::fmod(v + 0.12f * std::fabs(q) + 10, 0.42f) / 0.42f;
    const float scar = SmoothStep(0.72f, 0.9f, ring) * (1 - SmoothStep(0.93f, 1.0f, ring));
    const float fibre = Fbm(q * 3 + 11, v * 14, 131, 3);
    Rgb c = Mix(Rgb{0.30f, 0.21f, 0.14f}, Rgb{0.55f, 0.41f, 0.27f}, 0.35f + 0.4f * round + 0.25f * q);
    c = Scale(c, 0.85f + 0.3f * (fibre - 0.5f));
    c = Mix(c, Rgb{0.17f, 0.11f, 0.08f}, scar * 0.8f);
    return c;
  };
  Fill(canvas, kStrip, -1.2f, 0, 1.2f, kTop + 0.1f, distance, shade);
}

struct P2 {
  float X, Y;
};

// One frond: a midrib that leaves the crown at `Angle` and arches over by `Bend`
// degrees along its length, with leaflets growing from both sides and hanging a little.
struct FrondShape {
  float Angle;   // degrees above the horizontal, pointing outwards on its side
  float Bend;    // degrees the midrib turns downwards from base to tip
  float Length;  // along the midrib
  float Side;    // +1 right, -1 left
  float Shade;   // 0 = back (darker) .. 1 = front
  uint32_t Seed;
};

// The midrib's point at s in 0..1, integrated along its bend. The midrib reaches at
// most 2.7 units sideways, so its leaflets end inside the strip, whose sides the
// repeating texture wraps across.
P2 MidribAt(const FrondShape& f, float s) {
  constexpr int kSteps = 48;
  float x = 0, y = kCrownY;
  const int steps = static_cast<int>(std::lround(s * kSteps));
  for (int k = 0; k < steps; ++k) {
    const float a = (f.Angle - f.Bend * (k + 0.5f) / kSteps) * kPi / 180;
    x += std::cos(a) * f.Length / kSteps;
    y += std::sin(a) * f.Length / kSteps;
  }
  const float frac = s * kSteps - steps;  // between steps: straight on
  const float a = (f.Angle - f.Bend * (steps + 0.5f) / kSteps) * kPi / 180;
  x += std::cos(a) * f.Length / kSteps * frac;
  y += std::sin(a) * f.Length / kSteps * frac;
  return {f.Side * std::min(x, 2.7f), y};
}

void DrawFrond(Canvas& canvas, const FrondShape& f) {
  constexpr int kSegments = 32, kLeaflets = 30;
  const Rgb dark = Mix(Rgb{0.05f, 0.14f, 0.05f}, Rgb{0.12f, 0.30f, 0.09f}, f.Shade);
  const Rgb light = Mix(Rgb{0.16f, 0.30f, 0.09f}, Rgb{0.44f, 0.60f, 0.17f}, f.Shade);
  // Leaflets first, the midrib over them.
  for (int i = 2; i < kLeaflets; ++i) {
    const float s = static_cast<float>(i) / kLeaflets;
    const P2 p = MidribAt(f, s), q = MidribAt(f, std::min(1.0f, s + 0.02f));
    const float tu = q.X - p.X, tv = q.Y - p.Y, tl = std::max(1e-4f, std::hypot(tu, tv));
    const float length = (0.25f + 0.85f * std::pow(std::sin(kPi * std::min(1.0f, s * 1.05f)), 0.7f)) *
                         (0.85f + 0.3f * Hash01(i, 0, f.Seed));
    for (int side = -1; side <= 1; side += 2) {
      const float spread = (35 + 15 * Hash01(i, side, f.Seed + 1)) * kPi / 180;
      const float ca = std::cos(spread), sa = std::sin(spread) * side;
      float du = (tu * ca - tv * sa) / tl, dv = (tu * sa + tv * ca) / tl;
      dv -= 0.35f;  // leaflets hang a little under their own weight
      const float dl = std::hypot(du, dv);
      du /= dl;
      dv /= dl;
      const P2 tip{p.X + du * length, p.Y + dv * length};
      const P2 mid{p.X + du * length * 0.5f, p.Y + dv * length * 0.5f - 0.06f * length};
      const Rgb colour = Mix(dark, light, 0.3f + 0.7f * Hash01(i, side + 5, f.Seed + 2));
      auto shade = [=](float u, float v) {
        const float along = Clamp01(std::hypot(u - p.X, v - p.Y) / length);
        return Mix(colour, Scale(light, 1.1f), along * 0.5f);
      };
      auto distance = [=](float u, float v) {
        return std::min(TaperedSegmentDistance(u, v, p.X, p.Y, mid.X, mid.Y, 0.05f, 0.042f),
                        TaperedSegmentDistance(u, v, mid.X, mid.Y, tip.X, tip.Y, 0.042f, 0.006f));
      };
      Fill(canvas, kStrip, std::min({p.X, tip.X, mid.X}) - 0.1f, std::min({p.Y, tip.Y, mid.Y}) - 0.1f,
           std::max({p.X, tip.X, mid.X}) + 0.1f, std::max({p.Y, tip.Y, mid.Y}) + 0.1f, distance, shade);
    }
  }
  for (int k = 0; k < kSegments; ++k) {
    const float s0 = static_cast<float>(k) / kSegments, s1 = static_cast<float>(k + 1) / kSegments;
    const P2 a = MidribAt(f, s0), b = MidribAt(f, s1);
    const float ra = 0.055f * (1 - s0) + 0.012f, rb = 0.055f * (1 - s1) + 0.012f;
    auto distance = [=](float u, float v) { return TaperedSegmentDistance(u, v, a.X, a.Y, b.X, b.Y, ra, rb); };
    auto shade = [=](float, float) { return Mix(Rgb{0.14f, 0.2f, 0.07f}, Rgb{0.34f, 0.42f, 0.14f}, f.Shade); };
    Fill(canvas, kStrip, std::min(a.X, b.X) - 0.15f, std::min(a.Y, b.Y) - 0.15f, std::max(a.X, b.X) + 0.15f,
         std::max(a.Y, b.Y) + 0.15f, distance, shade);
  }
}

void DrawCoconuts(Canvas& canvas) {
  const P2 nuts[] = {{-0.28f, 12.72f}, {0.3f, 12.68f}, {0.02f, 12.45f}, {-0.05f, 12.95f}};
  for (const P2& n : nuts) {
    auto distance = [=](float u, float v) { return EllipseDistance(u, v, n.X, n.Y, 0.27f, 0.23f); };
    auto shade = [=](float u, float v) {
      const float lit = Clamp01(0.5f + ((u - n.X) * 0.8f + (v - n.Y) * 1.2f) / 0.3f * 0.5f);
      return Mix(Rgb{0.16f, 0.10f, 0.05f}, Rgb{0.48f, 0.33f, 0.14f}, lit);
    };
    Fill(canvas, kStrip, n.X - 0.35f, n.Y - 0.3f, n.X + 0.35f, n.Y + 0.3f, distance, shade);
  }
}

void DrawCrown(Canvas& canvas) {
  // Back fronds first (darker), then the front ones over them; each on both sides.
  const FrondShape shapes[] = {
      {80, 120, 2.6f, 1, 0.15f, 1}, {55, 150, 3.6f, 1, 0.3f, 3},  {30, 125, 4.0f, 1, 0.6f, 5},
      {5, 95, 3.7f, 1, 0.8f, 7},    {-20, 60, 3.0f, 1, 0.9f, 9},  {70, 140, 3.2f, 1, 1.0f, 11},
  };
  for (size_t k = 0; k < std::size(shapes); ++k) {
    for (float side : {1.0f, -1.0f}) {
      FrondShape f = shapes[k];
      f.Side = side;
      f.Seed += side > 0 ? 0 : 100;
      DrawFrond(canvas, f);
    }
    if (k == 1) DrawCoconuts(canvas);
  }
}

}  // namespace

bool WritePalmImages(const Output& out, std::string& error) {
  Canvas body(kW, kH);
  DrawTrunk(body);
  if (!ImageWriteTga(out.Dir + "/palmBody.tga", kW, kH, 4, ToRgba(body, true, 6).data(), false, error)) return false;
  Canvas top(kW, kH);
  DrawCrown(top);
  return ImageWriteTga(out.Dir + "/palmTop.tga", kW, kH, 4, ToRgba(top, true, 7).data(), false, error);
}

}  // namespace gen
