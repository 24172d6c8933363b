#include "parts/artwork/lettered_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "parts/artwork/picture.h"
#include "platform/font.h"

namespace art {

namespace {

// A released demo carries its own copies of the faces (a clean system has no DejaVu):
// its start script names their folder in DUSKWAVE_FONTS. Unset, the build's faces.
std::string DefaultFace(const char* buildPath) {
  const char* folder = std::getenv("DUSKWAVE_FONTS");
  if (!folder || !*folder) return buildPath;
  return (std::filesystem::path(folder) / std::filesystem::path(buildPath).filename()).string();
}

}  // namespace

const std::string& DefaultBoldFont() {
  static const std::string path = DefaultFace(DUSKWAVE_FONT_BOLD);
  return path;
}

const std::string& DefaultRegularFont() {
  static const std::string path = DefaultFace(DUSKWAVE_FONT_REGULAR);
  return path;
}

namespace {

constexpr float kPi = 3.14159265f;

TPixels Pixels(int width, int height, int channels, std::vector<uint8_t> bytes) {
  return {width, height, channels, std::move(bytes)};
}

}  // namespace

// ---- greetings ----
// A panel shows one row on a 3:1 quad, so the lettering is drawn 4/3 wider than it
// should look. Rows at the band edges stay black: the panels' linear filtering reaches
// half a texel into the next band. Every crew named here is invented.

const std::vector<std::string> DemoGreetings = {
    "greetings to", "Lumentide",  "Saltwire", "Coralstatic",  "Nightfold", "Pixelharbour",
    "Driftglass",   "Moonbrine",  "Kelp Engine", "Velvetsurf", "Hexabay",  "Lowtide Crew",
    "Amberreef",    "Neonlagoon", "Paperfleet",  "Orbital Pier"};

TPixels GreetingsPixels(const std::vector<std::string>& lines, TFontFace& heading, TFontFace& bold) {
  constexpr int kW = 256, kBand = 64;
  Mask all(kW, kBand * GreetingRows);
  const int rows = std::min(int(lines.size()), GreetingRows);
  for (int b = 0; b < rows; ++b) {
    TFontFace& font = b == 0 ? heading : bold;
    const Mask text = TextLine(font, lines[size_t(b)], kW, kBand, 30, 4.0f / 3, kW - 24, 42);
    const Mask glow = Blur(text, 4);
    for (int y = 0; y < kBand; ++y)
      for (int x = 0; x < kW; ++x) {
        const float edge = SmoothStep(0, 6, y) * SmoothStep(0, 6, kBand - 1 - y);  // dark gaps
        all.At(x, b * kBand + y) = Clamp01((text.At(x, y) * 0.95f + glow.At(x, y) * 0.45f) * edge);
      }
  }
  return Pixels(kW, kBand * GreetingRows, 1, ToGrey(all, 10));
}

// ---- credits ----
// Each band is shown on a 4:1 strip. Ordinary alpha: cream lettering with an orange
// label, a dark rim and a soft shadow so they read over the bright sunset. Every person
// named here is invented.

const std::vector<std::string> DemoCredits = {
    "code  Ivo Marrowind",  "music  Pell Hartsong", "graphics  Nadia Quenlow", "models  Teo Varkhelm",
    "tools  Suvi Oradel",   "made at dusk, by the sea", "thanks for watching"};

std::string CreditLabel(const std::string& line) {
  const size_t gap = line.find("  ");
  return gap == std::string::npos ? std::string() : line.substr(0, gap + 2);
}

TPixels CreditsPixels(const std::vector<std::string>& lines, TFontFace& bold) {
  constexpr int kW = 512, kBand = 128;
  const int count = std::min(int(lines.size()), CreditLines);
  // One size for every line: the largest at which the longest one fits.
  float size = 48;
  for (int b = 0; b < count; ++b) size = std::min(size, 48 * (kW - 28) / TextWidth(bold, lines[size_t(b)], 48, 1));
  Canvas canvas(kW, kBand * CreditBands);
  for (int b = 0; b < count; ++b) {
    const std::string& full = lines[size_t(b)];
    const std::string label = CreditLabel(full);
    const float width = TextWidth(bold, full, size, 1);
    const float labelEnd = (kW - width) / 2 + (label.empty() ? 0 : TextWidth(bold, label, size, 1));
    const Mask text = TextLine(bold, full, kW, kBand, size, 1, kW - 24, 80);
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
  for (int b = 0; b < CreditBands; ++b) canvas.FadeEdges(0, b * kBand, kW, (b + 1) * kBand, 2, 4);
  return Pixels(kW, kBand * CreditBands, 4, ToRgba(canvas, false, 11));
}

// ---- plastic ----
// Glossy turquoise letters with a dark rim and a soft shadow, bobbing in a wave, a glint
// sweeping across. Ordinary alpha; every frame keeps clear margins (the texture is
// mipmapped). Every length below is plastic1.png's (Scale 1) times the scale.

namespace {

// The letters of one frame, bobbing; returns the pixels per em they were set at.
float PlasticLetters(const std::string& text, TFontFace& bold, const TPlasticLayout& layout, int frame, Mask& letters) {
  const float s = layout.Scale;
  const int w = layout.Width, h = int(std::lround(512 * s));
  const float bobHeight = 16.0f * s;
  auto bob = [frame, bobHeight](int i) { return bobHeight * std::sin(frame * kPi / 2 + i * 0.9f); };
  letters = Mask(w, h);
  return bold.RenderLine(text, {.Width = w, .Height = h, .PixelHeight = 300 * s, .StretchX = 1,
                                .MaxWidth = w - 110 * s, .BaselineY = 340 * s, .OffsetY = bob},
                         letters.V.data());
}

void DrawPlasticFrame(const Mask& text, const TPlasticLayout& layout, int frame, int top, Canvas& canvas) {
  const float s = layout.Scale;
  const int kW = text.W, kH = text.H;
  const float kBaseline = 340 * s;
  const Mask height = Blur(text, 14 * s);
  const Mask rim = Blur(text, 7 * s);
  const Mask shadow = Blur(text, 18 * s);
  const float lx = -0.45f, ly = -0.6f, lz = 0.66f;               // light from the upper left
  const float hx = lx, hy = ly, hz = lz + 1;                      // half vector towards the viewer
  const float hl = std::sqrt(hx * hx + hy * hy + hz * hz);
  const float glint = (-200 + frame * 380.0f) * s;                // the glint's diagonal position
  const float slope = 6 * s;                                      // height differences to normals
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const int row = top + y;
      canvas.Over(x, row, Rgb{0.02f, 0.02f, 0.08f},
                  Clamp01(shadow.Sample(x - 14.5f * s, y - 20.5f * s) * 1.3f) * 0.5f);
      canvas.Over(x, row, Rgb{0.02f, 0.08f, 0.22f}, Clamp01(rim.At(x, y) * 2.6f));
      const float cover = text.At(x, y);
      if (cover <= 0) continue;
      const float gx = (height.At(std::min(x + 1, kW - 1), y) - height.At(std::max(x - 1, 0), y)) * slope;
      const float gy = (height.At(x, std::min(y + 1, kH - 1)) - height.At(x, std::max(y - 1, 0))) * slope;
      const float nl = std::sqrt(gx * gx + gy * gy + 1);
      const float nx = -gx / nl, ny = -gy / nl, nz = 1 / nl;
      const float diffuse = std::max(0.0f, nx * lx + ny * ly + nz * lz);
      const float specular = std::pow(std::max(0.0f, (nx * hx + ny * hy + nz * hz) / hl), 60.0f);
      const float t = Clamp01((y - 110.0f * s) / (kBaseline - 110.0f * s));
      Rgb c = Mix(Rgb{0.35f, 0.95f, 0.95f}, Rgb{0.05f, 0.42f, 0.78f}, t);
      c = Scale(c, 0.45f + 0.65f * diffuse);
      // The gloss: a soft white sheen over the upper part of the letters.
      c = Mix(c, Rgb{1, 1, 1}, 0.35f * (1 - SmoothStep(0.25f, 0.5f, t)) * height.At(x, y));
      const float sweep = std::exp(-std::pow((x + 0.6f * y - glint) / (40.0f * s), 2.0f));
      c = Add(c, Scale(Rgb{1, 1, 1}, specular * 0.9f + sweep * 0.45f));
      canvas.Over(x, row, Rgb{Clamp01(c.R), Clamp01(c.G), Clamp01(c.B)}, cover);
    }
}

// Grows the box to hold the mask's pixels that are more than half covered.
void AddInk(const Mask& letters, TPlasticPicture& picture, bool& any) {
  for (int y = 0; y < letters.H; ++y)
    for (int x = 0; x < letters.W; ++x) {
      if (letters.At(x, y) <= 0.5f) continue;
      if (!any) picture.InkLeft = picture.InkRight = float(x), picture.InkTop = picture.InkBottom = float(y);
      any = true;
      picture.InkLeft = std::min(picture.InkLeft, float(x));
      picture.InkRight = std::max(picture.InkRight, float(x + 1));
      picture.InkTop = std::min(picture.InkTop, float(y));
      picture.InkBottom = std::max(picture.InkBottom, float(y + 1));
    }
}

}  // namespace

TPlasticPicture PlasticPicture(const std::string& text, TFontFace& bold, const TPlasticLayout& layout) {
  TPlasticPicture picture;
  picture.FrameHeight = int(std::lround(512 * layout.Scale));
  const int margin = int(std::lround(8 * layout.Scale));
  Canvas canvas(layout.Width, picture.FrameHeight * PlasticFrames);
  bool any = false;
  for (int frame = 0; frame < PlasticFrames; ++frame) {
    Mask letters;
    picture.PixelsPerEm = PlasticLetters(text, bold, layout, frame, letters);
    AddInk(letters, picture, any);
    const int top = frame * picture.FrameHeight;
    DrawPlasticFrame(letters, layout, frame, top, canvas);
    canvas.FadeEdges(0, top, layout.Width, top + picture.FrameHeight, margin, margin);
  }
  picture.Pixels = Pixels(canvas.W, canvas.H, 4, ToRgba(canvas, false, 13));
  return picture;
}

TPlasticLayout PlasticLayoutFor(const std::string& text, TFontFace& bold, float scale, int maxWidth) {
  const auto needed = [&] { return TextWidth(bold, text, 300 * scale, 1) + 110 * scale; };
  while (scale > 0.125f && needed() > maxWidth) scale /= 2;
  int width = 64;
  while (width < needed() && width < maxWidth) width *= 2;
  return {width, scale};
}

}  // namespace art
