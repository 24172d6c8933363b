// The lettered images: greets.png (sixteen greetings for the cube's panels),
// credits.png (the rising credit strips), duskwave.jpg (the logo, shown additively)
// and plastic1.png (four frames of the glossy title sprite). Every crew and person
// named here is invented.
#include "tools/gen_images/gen_images.h"

#include "platform/image_encode.h"

#include <algorithm>
#include <cmath>

namespace gen {

namespace {

constexpr float kPi = 3.14159265f;

// ---- greets.png ----
// 16 bands of 256 x 64 pixels; a panel shows one band on a 3:1 quad, so the
// lettering is drawn 4/3 wider than it should look. Rows at the band edges stay
// black: the panels' linear filtering reaches half a texel into the next band.
bool WriteGreets(const Output& out, std::string& error) {
  constexpr int kW = 256, kBand = 64, kBands = 16;
  const char* greets[kBands] = {"greetings to", "Lumentide", "Saltwire", "Coralstatic", "Nightfold",
                                "Pixelharbour", "Driftglass", "Moonbrine", "Kelp Engine", "Velvetsurf",
                                "Hexabay", "Lowtide Crew", "Amberreef", "Neonlagoon", "Paperfleet",
                                "Orbital Pier"};
  Mask all(kW, kBand * kBands);
  for (int b = 0; b < kBands; ++b) {
    const Font& font = b == 0 ? out.Regular : out.Bold;
    const Mask text = TextLine(font, greets[b], kW, kBand, 30, 4.0f / 3, kW - 24, 42);
    const Mask glow = Blur(text, 4);
    for (int y = 0; y < kBand; ++y)
      for (int x = 0; x < kW; ++x) {
        const float edge = SmoothStep(0, 6, y) * SmoothStep(0, 6, kBand - 1 - y);  // dark gaps
        all.At(x, b * kBand + y) = Clamp01((text.At(x, y) * 0.95f + glow.At(x, y) * 0.45f) * edge);
      }
  }
  return ImageWritePng(out.Dir + "/greets.png", kW, kBand * kBands, 1, ToGrey(all, 10).data(), error);
}

// ---- credits.png ----
// 8 bands of 512 x 128 pixels, each shown on a 4:1 strip; band 7 is never shown and
// stays empty. Ordinary alpha: cream lettering with an orange label, a dark rim and a
// soft shadow so they read over the bright sunset.
struct CreditLine {
  const char* Label;
  const char* Name;
};

bool WriteCredits(const Output& out, std::string& error) {
  constexpr int kW = 512, kBand = 128, kBands = 8;
  const CreditLine lines[7] = {{"code  ", "Ivo Marrowind"},   {"music  ", "Pell Hartsong"},
                               {"graphics  ", "Nadia Quenlow"}, {"models  ", "Teo Varkhelm"},
                               {"tools  ", "Suvi Oradel"},      {"", "made at dusk, by the sea"},
                               {"", "thanks for watching"}};
  // One size for every line: the largest at which the longest one fits.
  float size = 48;
  for (const CreditLine& line : lines)
    size = std::min(size, 48 * (kW - 28) / TextWidth(out.Bold, std::string(line.Label) + line.Name, 48, 1));
  Canvas canvas(kW, kBand * kBands);
  for (int b = 0; b < 7; ++b) {
    const std::string label = lines[b].Label, full = label + lines[b].Name;
    const float width = TextWidth(out.Bold, full, size, 1);
    const float labelEnd = (kW - width) / 2 + (label.empty() ? 0 : TextWidth(out.Bold, label, size, 1));
    const Mask text = TextLine(out.Bold, full, kW, kBand, size, 1, kW - 24, 80);
    const Mask rim = Blur(text, 3.5f);
    const Mask shadow = Blur(text, 8);
    for (int y = 0; y < kBand; ++y)
      for (int x = 0; x < kW; ++x) {
        const int row = b * kBand + y;
        const float s = shadow.Sample(x - 3.5f, y - 4.5f);
        canvas.Over(x, row, Rgb{0.08f, 0.02f, 0.06f}, Clamp01(s * 1.4f) * 0.55f);
        canvas.Over(x, row, Rgb{0.14f, 0.04f, 0.08f}, Clamp01(rim.At(x, y) * 3.0f) * 0.85f);
        const float t = static_cast<float>(y) / kBand;
        const Rgb cream = Mix(Rgb{1.0f, 0.97f, 0.88f}, Rgb{1.0f, 0.82f, 0.62f}, SmoothStep(0.35f, 0.7f, t));
        const Rgb orange = Mix(Rgb{1.0f, 0.68f, 0.25f}, Rgb{0.98f, 0.42f, 0.18f}, SmoothStep(0.35f, 0.7f, t));
        canvas.Over(x, row, x < labelEnd ? orange : cream, text.At(x, y));
      }
  }
  // Keep every band's edges clear: strips sample half a texel beyond their band, and the
  // texture repeats sideways.
  for (int b = 0; b < kBands; ++b) canvas.FadeEdges(0, b * kBand, kW, (b + 1) * kBand, 2, 4);
  return ImageWritePng(out.Dir + "/credits.png", kW, kBand * kBands, 4, ToRgba(canvas, false, 11).data(), error);
}

// ---- duskwave.jpg ----
// 512 x 128 shown on a 7:2 quad, so the lettering is drawn 8/7 wider. Black is
// invisible (the logo is added to the picture), so the background stays black.
bool WriteLogo(const Output& out, std::string& error) {
  constexpr int kW = 512, kH = 128;
  constexpr float kBaseline = 92, kSize = 96;
  const Mask text = TextLine(out.Bold, "duskwave", kW, kH, kSize, 8.0f / 7, kW - 40, kBaseline);
  const Mask glow = Blur(text, 10);
  const Mask edge = Blur(text, 1.5f);
  Canvas canvas(kW, kH);
  canvas.Paint([&](float px, float py) {
    const int x = std::min(kW - 1, static_cast<int>(px)), y = std::min(kH - 1, static_cast<int>(py));
    const float t = Clamp01((py - 22) / (kBaseline - 22));  // 0 at the top of the tall letters, 1 at the baseline
    // Sunset fill: gold at the top through orange to magenta, with the horizontal cuts of
    // a setting sun in the lower half, wider towards the bottom.
    Rgb fill = Mix(Rgb{1.0f, 0.92f, 0.45f}, Rgb{1.0f, 0.5f, 0.16f}, SmoothStep(0.0f, 0.55f, t));
    fill = Mix(fill, Rgb{0.9f, 0.16f, 0.52f}, SmoothStep(0.5f, 1.0f, t));
    float cut = 1;
    if (t > 0.5f) {
      const float band = (t - 0.5f) * 5.0f;  // 2.5 stripes
      const float phase = band - std::floor(band);
      const float gap = 0.1f + 0.3f * (t - 0.5f) * 2;
      cut = SmoothStep(gap - 0.05f, gap + 0.05f, phase);
    }
    const float rim = Clamp01((edge.At(x, y) - text.At(x, y)) * 3.0f + (1 - cut) * text.At(x, y) * 0.25f);
    const Rgb halo = Scale(Rgb{0.55f, 0.12f, 0.65f}, glow.At(x, y) * 0.75f);
    Rgb c = Add(Scale(fill, text.At(x, y) * cut), halo);
    c = Add(c, Scale(Rgb{1.0f, 0.8f, 0.95f}, rim * 0.6f));
    const float fade = SmoothStep(0, 8, px) * SmoothStep(0, 8, kW - px) * SmoothStep(0, 6, py) * SmoothStep(0, 6, kH - py);
    return Scale(Rgb{Clamp01(c.R), Clamp01(c.G), Clamp01(c.B)}, fade);
  });
  return ImageWriteJpeg(out.Dir + "/duskwave.jpg", kW, kH, 3, ToRgb(canvas, 12).data(), 94, error);
}

// ---- plastic1.png ----
// Four 1024 x 512 frames (2:1, like the sprite) stacked vertically: glossy turquoise
// letters with a dark rim and a soft shadow, bobbing in a wave, a glint sweeping
// across. Ordinary alpha; every frame keeps clear margins (the texture is mipmapped).
void DrawPlasticFrame(const Output& out, Canvas& canvas, int frame, int top) {
  constexpr int kW = 1024, kH = 512;
  constexpr float kBaseline = 340;
  auto bob = [frame](int i) { return 16.0f * std::sin(frame * kPi / 2 + i * 0.9f); };
  const Mask text = TextLineWith(out.Bold, "duskwave", kW, kH, 300, 1, kW - 110, kBaseline, bob);
  const Mask height = Blur(text, 14);
  const Mask rim = Blur(text, 7);
  const Mask shadow = Blur(text, 18);
  const float lx = -0.45f, ly = -0.6f, lz = 0.66f;               // light from the upper left
  const float hx = lx, hy = ly, hz = lz + 1;                      // half vector towards the viewer
  const float hl = std::sqrt(hx * hx + hy * hy + hz * hz);
  const float glint = -200 + frame * 380.0f;                      // the glint's diagonal position
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const int row = top + y;
      canvas.Over(x, row, Rgb{0.02f, 0.02f, 0.08f}, Clamp01(shadow.Sample(x - 14.5f, y - 20.5f) * 1.3f) * 0.5f);
      canvas.Over(x, row, Rgb{0.02f, 0.08f, 0.22f}, Clamp01(rim.At(x, y) * 2.6f));
      const float cover = text.At(x, y);
      if (cover <= 0) continue;
      const float gx = (height.At(std::min(x + 1, kW - 1), y) - height.At(std::max(x - 1, 0), y)) * 6;
      const float gy = (height.At(x, std::min(y + 1, kH - 1)) - height.At(x, std::max(y - 1, 0))) * 6;
      const float nl = std::sqrt(gx * gx + gy * gy + 1);
      const float nx = -gx / nl, ny = -gy / nl, nz = 1 / nl;
      const float diffuse = std::max(0.0f, nx * lx + ny * ly + nz * lz);
      const float specular = std::pow(std::max(0.0f, (nx * hx + ny * hy + nz * hz) / hl), 60.0f);
      const float t = Clamp01((y - 110.0f) / (kBaseline - 110.0f));
      Rgb c = Mix(Rgb{0.35f, 0.95f, 0.95f}, Rgb{0.05f, 0.42f, 0.78f}, t);
      c = Scale(c, 0.45f + 0.65f * diffuse);
      // The gloss: a soft white sheen over the upper part of the letters.
      c = Mix(c, Rgb{1, 1, 1}, 0.35f * (1 - SmoothStep(0.25f, 0.5f, t)) * height.At(x, y));
      const float sweep = std::exp(-std::pow((x + 0.6f * y - glint) / 40.0f, 2.0f));
      c = Add(c, Scale(Rgb{1, 1, 1}, specular * 0.9f + sweep * 0.45f));
      canvas.Over(x, row, Rgb{Clamp01(c.R), Clamp01(c.G), Clamp01(c.B)}, cover);
    }
}

bool WritePlastic(const Output& out, std::string& error) {
  constexpr int kW = 1024, kFrame = 512;
  Canvas canvas(kW, kFrame * 4);
  for (int frame = 0; frame < 4; ++frame) {
    DrawPlasticFrame(out, canvas, frame, frame * kFrame);
    canvas.FadeEdges(0, frame * kFrame, kW, (frame + 1) * kFrame, 8, 8);
  }
  return ImageWritePng(out.Dir + "/plastic1.png", kW, kFrame * 4, 4, ToRgba(canvas, false, 13).data(), error);
}

}  // namespace

bool WriteTextImages(const Output& out, std::string& error) {
  return WriteGreets(out, error) && WriteCredits(out, error) && WriteLogo(out, error) && WritePlastic(out, error);
}

}  // namespace gen
