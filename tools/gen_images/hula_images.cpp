// Hula1.png and Hula2.png: two frames of a hula dancer at dusk, a dark figure with a
// swinging grass skirt, a lei and a flower in her hair; her arms and hips change sides
// between the frames. The sprite shows the middle 80 % of the width and 98 % of the
// height, so the figure stays inside those. The hula effect blends with
// one-minus-source-alpha as the source factor: inverted alpha, 0 opaque.
#include "tools/gen_images/gen_images.h"

#include "platform/image_encode.h"

#include <algorithm>
#include <cmath>

namespace gen {

namespace {

constexpr int kW = 128, kH = 256;
// The shown part (x -1.7..1.7, y 0..10.2) is the middle 80 % by 98 % of the image.
const Frame kSprite{-2.125f, -0.1041f, 2.125f, 10.3041f, kW, kH};

const Rgb kSkin{0.28f, 0.15f, 0.11f};
const Rgb kSkinLit{0.55f, 0.30f, 0.18f};
const Rgb kHair{0.05f, 0.03f, 0.04f};

struct P2 {
  float X, Y;
};

// Skin lit from the upper left, where the sun hangs.
Rgb SkinAt(float u, float v, P2 centre, float radius) {
  const float lit = Clamp01(0.5f - ((u - centre.X) * 0.9f - (v - centre.Y) * 0.4f) / radius * 0.5f);
  return Mix(kSkin, kSkinLit, lit * lit);
}

void Limb(Canvas& canvas, P2 a, P2 b, float ra, float rb, Rgb colour, bool lit = true) {
  auto distance = [=](float u, float v) { return TaperedSegmentDistance(u, v, a.X, a.Y, b.X, b.Y, ra, rb); };
  auto shade = [=](float u, float v) {
    if (!lit) return colour;
    const float t = Clamp01(((u - a.X) * (b.X - a.X) + (v - a.Y) * (b.Y - a.Y)) /
                            std::max(1e-6f, (b.X - a.X) * (b.X - a.X) + (b.Y - a.Y) * (b.Y - a.Y)));
    const P2 centre{a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t};
    return SkinAt(u, v, centre, ra + (rb - ra) * t);
  };
  const float r = std::max(ra, rb) + 0.05f;
  Fill(canvas, kSprite, std::min(a.X, b.X) - r, std::min(a.Y, b.Y) - r, std::max(a.X, b.X) + r,
       std::max(a.Y, b.Y) + r, distance, shade);
}

void Blob(Canvas& canvas, P2 c, float ru, float rv, Rgb colour, bool lit = false) {
  auto distance = [=](float u, float v) { return EllipseDistance(u, v, c.X, c.Y, ru, rv); };
  auto shade = [=](float u, float v) { return lit ? SkinAt(u, v, c, std::max(ru, rv)) : colour; };
  Fill(canvas, kSprite, c.X - ru - 0.05f, c.Y - rv - 0.05f, c.X + ru + 0.05f, c.Y + rv + 0.05f, distance, shade);
}

void Flower(Canvas& canvas, P2 c, float size, Rgb petal) {
  for (int k = 0; k < 5; ++k) {
    const float a = k * 2 * 3.14159265f / 5 + 0.3f;
    Blob(canvas, {c.X + std::cos(a) * size * 0.55f, c.Y + std::sin(a) * size * 0.55f}, size * 0.5f, size * 0.5f, petal);
  }
  Blob(canvas, c, size * 0.3f, size * 0.3f, Rgb{1.0f, 0.85f, 0.3f});
}

// One frame; `side` is +1 or -1 and mirrors the pose.
void DrawDancer(Canvas& canvas, float side) {
  const float hipShift = 0.22f * side;
  const P2 head{-0.05f * side, 9.05f};
  const P2 neck{0.0f, 8.35f};
  const P2 chest{0.0f, 7.55f};
  const P2 waist{0.08f * side, 6.05f};
  const P2 hips{hipShift, 5.35f};

  // Hair falling behind the shoulders.
  for (int s = -1; s <= 1; s += 2)
    Limb(canvas, {head.X + 0.25f * s, 9.15f}, {head.X + 0.55f * s - 0.1f * side, 6.9f}, 0.3f, 0.12f, kHair, false);

  // Legs: the weight on one leg, the other knee bent forwards.
  for (int s = -1; s <= 1; s += 2) {
    const bool bent = s == static_cast<int>(side);
    const P2 top{hips.X + 0.3f * s, 4.9f};
    const P2 knee{hips.X + (bent ? 0.5f : 0.3f) * s, bent ? 2.75f : 2.6f};
    const P2 ankle{0.35f * s + (bent ? 0.05f * s : 0.0f), bent ? 0.75f : 0.55f};
    Limb(canvas, top, knee, 0.26f, 0.16f, kSkin);
    Limb(canvas, knee, ankle, 0.16f, 0.09f, kSkin);
    Blob(canvas, {ankle.X + 0.12f * s, ankle.Y - 0.15f}, 0.24f, 0.09f, kSkin, true);
  }

  // Body.
  Limb(canvas, neck, head, 0.13f, 0.13f, kSkin);
  Limb(canvas, chest, waist, 0.5f, 0.36f, kSkin);
  Limb(canvas, {-0.55f, 7.78f}, {0.55f, 7.78f}, 0.2f, 0.2f, kSkin);
  Blob(canvas, hips, 0.62f, 0.55f, kSkin, true);
  Blob(canvas, head, 0.4f, 0.52f, kSkin, true);
  // Hair on the head and a flower behind the ear.
  Blob(canvas, {head.X - 0.06f * side, head.Y + 0.34f}, 0.45f, 0.26f, kHair);
  Flower(canvas, {head.X + 0.36f * side, head.Y + 0.2f}, 0.2f, Rgb{1.0f, 0.45f, 0.65f});
  // Top.
  Limb(canvas, {-0.38f, 7.25f}, {0.38f, 7.25f}, 0.2f, 0.2f, Rgb{0.8f, 0.2f, 0.22f}, false);

  // Arms: one raised in an arch over the head, the other swinging out and down.
  const P2 raisedShoulder{-0.6f * side, 7.8f}, lowShoulder{0.6f * side, 7.8f};
  const P2 raisedElbow{-1.3f * side, 8.75f}, raisedHand{-0.55f * side, 9.85f};
  const P2 lowElbow{1.2f * side, 7.15f}, lowHand{1.6f * side, 6.55f};
  Limb(canvas, raisedShoulder, raisedElbow, 0.15f, 0.11f, kSkin);
  Limb(canvas, raisedElbow, raisedHand, 0.11f, 0.07f, kSkin);
  Blob(canvas, raisedHand, 0.11f, 0.1f, kSkin, true);
  Limb(canvas, lowShoulder, lowElbow, 0.15f, 0.11f, kSkin);
  Limb(canvas, lowElbow, lowHand, 0.11f, 0.07f, kSkin);
  Blob(canvas, lowHand, 0.11f, 0.1f, kSkin, true);

  // Lei: a ring of flowers around the neck.
  for (int k = 0; k <= 8; ++k) {
    const float a = 3.14159265f * (1.1f + 0.8f * k / 8);
    const P2 c{0.45f * std::cos(a), 8.1f + 0.42f * std::sin(a)};
    const Rgb colours[3] = {{1.0f, 0.4f, 0.6f}, {1.0f, 0.85f, 0.3f}, {1.0f, 0.95f, 0.9f}};
    Flower(canvas, c, 0.13f, colours[k % 3]);
  }

  // Grass skirt: strands from the waistband, swinging away from the hips.
  constexpr int kStrands = 34;
  for (int i = 0; i < kStrands; ++i) {
    const float f = (i + 0.5f) / kStrands * 2 - 1;  // -1 .. 1 across the waist
    const P2 root{hips.X + 0.62f * f, 5.75f - 0.1f * (1 - f * f)};
    const float swing = -0.35f * side + 0.08f * (Hash01(i, 1, 151) - 0.5f);
    const P2 mid{root.X + 0.25f * f + swing * 0.4f, 4.2f};
    const P2 end{root.X + 0.45f * f + swing, 2.55f + 0.3f * Hash01(i, 2, 151)};
    const Rgb straw = Mix(Rgb{0.32f, 0.42f, 0.12f}, Rgb{0.72f, 0.66f, 0.28f}, Hash01(i, 3, 151));
    Limb(canvas, root, mid, 0.07f, 0.055f, straw, false);
    Limb(canvas, mid, end, 0.055f, 0.03f, Scale(straw, 0.9f), false);
  }
  Limb(canvas, {hips.X - 0.66f, 5.78f}, {hips.X + 0.66f, 5.78f}, 0.09f, 0.09f, Rgb{0.55f, 0.35f, 0.12f}, false);
  Flower(canvas, {hips.X - 0.3f * side, 5.8f}, 0.17f, Rgb{1.0f, 0.55f, 0.2f});
}

}  // namespace

bool WriteHulaImages(const Output& out, std::string& error) {
  const float sides[2] = {1, -1};
  const char* names[2] = {"/Hula1.png", "/Hula2.png"};
  for (int frame = 0; frame < 2; ++frame) {
    Canvas canvas(kW, kH);
    DrawDancer(canvas, sides[frame]);
    if (!ImageWritePng(out.Dir + names[frame], kW, kH, 4, ToRgba(canvas, true, 8 + frame).data(), error)) return false;
  }
  return true;
}

}  // namespace gen
