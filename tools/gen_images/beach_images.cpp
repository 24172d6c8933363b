// Strand.tga: the beach strip under the palms at dusk: evening sea with glints of the
// sunset, a wavy line of surf, wet and then dry sand; transparent at the top, fading
// in over the sea (ordinary alpha). strand.jpg: a tileable sand texture.
#include "tools/gen_images/gen_images.h"

#include "platform/image_encode.h"

#include <cmath>

namespace gen {

namespace {

constexpr float kPi = 3.14159265f;

// The strip is 64 x 18 units on screen; coordinates here are in those units, with
// x wrapping every 64 units (the texture repeats) and f the fraction from the top.
struct BeachPoint {
  float X, F;
};

float Shoreline(float x) {
  const float u = x / 64;
  return 0.40f + 0.025f * std::sin(2 * kPi * (3 * u) + 1.3f) + 0.012f * std::sin(2 * kPi * (7 * u) + 0.4f) +
         0.03f * (Fbm(u * 16, 0.5f, 71, 3, 0.5f, 16) - 0.5f);
}

Rgb Sea(const BeachPoint& p) {
  const float depth = p.F / 0.4f;
  Rgb c = Mix(Rgb{0.30f, 0.14f, 0.30f}, Rgb{0.10f, 0.26f, 0.34f}, Clamp01(depth));
  // Long horizontal glints of the sunset on the water.
  const float glint = Fbm(p.X / 64 * 8, p.F * 60, 73, 4, 0.55f, 8);
  c = Add(c, Scale(Rgb{1.0f, 0.55f, 0.3f}, 0.8f * SmoothStep(0.55f, 0.8f, glint)));
  return c;
}

// Foam of a wave crest running along `line` (a fraction from the top), `width` thick.
float Foam(const BeachPoint& p, float line, float width, uint32_t seed) {
  const float lace = Fbm(p.X / 64 * 32, p.F * 40, seed, 4, 0.55f, 32);
  const float d = std::fabs(p.F - line) / width;
  return Clamp01((1 - d) * 1.6f) * SmoothStep(0.35f, 0.6f, lace + 0.25f * (1 - d));
}

Rgb Sand(const BeachPoint& p, float shore) {
  const float u = p.X / 64;
  const float grain = Hash01(static_cast<int>(p.X * 16), static_cast<int>(p.F * 256), 79) - 0.5f;
  const float patches = Fbm(u * 12, p.F * 8, 83, 4, 0.5f, 12);
  const float ripples = 0.5f + 0.5f * std::sin(p.F * 140 + 6 * Fbm(u * 8, p.F * 3, 89, 3, 0.5f, 8));
  Rgb dry = Mix(Rgb{0.80f, 0.56f, 0.38f}, Rgb{0.93f, 0.70f, 0.48f}, patches);
  dry = Scale(dry, 0.9f + 0.1f * ripples + 0.14f * grain);
  dry = Scale(dry, 1 - 0.35f * SmoothStep(0.6f, 1.0f, p.F));  // darker nearer the viewer's feet
  // Wet sand just above the surf line: darker, with a pink sheen of the sky.
  const float wet = 1 - SmoothStep(shore, shore + 0.09f, p.F);
  const Rgb wetColour = Add(Scale(dry, 0.55f), Scale(Rgb{0.45f, 0.25f, 0.28f}, 0.35f));
  return Mix(dry, wetColour, wet);
}

Rgb Beach(const BeachPoint& p) {
  const float shore = Shoreline(p.X);
  const float edge = SmoothStep(shore - 0.006f, shore + 0.006f, p.F);  // water above, sand below
  Rgb c = Mix(Sea(p), Sand(p, shore), edge);
  // The surf: the main wash at the shore line, and two breaking crests further out.
  const float wash = Foam(p, shore - 0.01f, 0.03f, 91);
  const float crest1 = 0.8f * Foam(p, shore - 0.09f + 0.01f * std::sin(p.X / 64 * 2 * kPi * 5), 0.014f, 97);
  const float crest2 = 0.5f * Foam(p, shore - 0.17f + 0.01f * std::sin(p.X / 64 * 2 * kPi * 4 + 2), 0.01f, 101);
  const float foam = Clamp01(wash + crest1 + crest2);
  c = Mix(c, Rgb{1.0f, 0.93f, 0.88f}, foam * 0.9f);
  return c;
}

}  // namespace

bool WriteBeachImages(const Output& out, std::string& error) {
  constexpr int kW = 1024, kH = 256;
  Canvas strand(kW, kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      Rgb sum;
      for (int s = 0; s < 4; ++s) {
        const BeachPoint p{(x + 0.25f + 0.5f * (s & 1)) / kW * 64, (y + 0.25f + 0.5f * (s >> 1)) / kH};
        sum = Add(sum, Beach(p));
      }
      const float f = (y + 0.5f) / kH;
      // Transparent at the top, fading in over the sea. The last rows, which lie below
      // the bottom of the screen, are transparent too: the texture repeats, and its top
      // edge would otherwise pick up half a row of opaque sand.
      float alpha = SmoothStep(0.0f, 0.30f, f);
      if (y >= kH - 3) alpha = 0;
      strand.Over(x, y, Scale(sum, 0.25f), alpha);
    }
  if (!ImageWriteTga(out.Dir + "/Strand.tga", kW, kH, 4, ToRgba(strand, false, 4).data(), false, error)) return false;

  constexpr int kSand = 256;
  Canvas sand(kSand, kSand);
  sand.Paint([](float px, float py) {
    const float u = px / kSand, v = py / kSand;
    const float patches = Fbm(u * 8, v * 8, 103, 5, 0.5f, 8);
    const float ripples = 0.5f + 0.5f * std::sin(2 * kPi * (v * 6 + 0.6f * Fbm(u * 4, v * 4, 107, 3, 0.5f, 4)));
    const float grain = Hash01(static_cast<int>(px), static_cast<int>(py), 109);
    const float speck = grain > 0.985f ? 0.25f : 0.0f;
    Rgb c = Mix(Rgb{0.72f, 0.56f, 0.38f}, Rgb{0.92f, 0.78f, 0.56f}, patches);
    c = Scale(c, 0.86f + 0.1f * ripples + 0.12f * (grain - 0.5f) - speck);
    return Rgb{Clamp01(c.R), Clamp01(c.G), Clamp01(c.B)};
  });
  return ImageWriteJpeg(out.Dir + "/strand.jpg", kSand, kSand, 3, ToRgb(sand, 5).data(), 90, error);
}

}  // namespace gen
