// gen_images: draws the demo's thirteen images procedurally and writes them into the
// data folder at build time. Everything is computed from fixed seeds in floating point
// on one thread, so every run writes the same bytes.
//
// The drawing kit below is deliberately small: a float RGBA canvas holding
// premultiplied colour, shapes given as signed distance functions and filled with
// supersampled coverage, value noise, blurs, and lettering through FreeType.
//
// Texture orientation: rows are stored top first, and the engine uploads the first row
// as texture row t = 0, so "up" in a file is "small t" for the effect that shows it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gen {

struct Rgb {
  float R = 0, G = 0, B = 0;
};
Rgb Mix(Rgb a, Rgb b, float t);
Rgb Scale(Rgb a, float s);
Rgb Add(Rgb a, Rgb b);

float Clamp01(float v);
float SmoothStep(float edge0, float edge1, float v);

// ---- noise (deterministic, integer hashed) ----
float Hash01(int x, int y, uint32_t seed);                 // uniform in [0, 1)
// Smooth value noise in [0, 1]; with period > 0 it wraps every `period` cells in x and y.
float ValueNoise(float x, float y, uint32_t seed, int period = 0);
// Sum of octaves, each twice the frequency and `gain` times the amplitude; result in [0, 1].
float Fbm(float x, float y, uint32_t seed, int octaves, float gain = 0.5f, int period = 0);

// ---- a single-channel float image (coverage, height, brightness) ----
struct Mask {
  int W = 0, H = 0;
  std::vector<float> V;
  Mask() = default;
  Mask(int w, int h) : W(w), H(h), V(static_cast<size_t>(w) * h, 0.0f) {}
  float& At(int x, int y) { return V[static_cast<size_t>(y) * W + x]; }
  float At(int x, int y) const { return V[static_cast<size_t>(y) * W + x]; }
  float Sample(float x, float y) const;  // bilinear, clamped at the edges
};
// Gaussian-like blur (three box passes) of the given radius in pixels, per axis.
Mask Blur(const Mask& m, float radiusX, float radiusY);
Mask Blur(const Mask& m, float radius);

// ---- the canvas: premultiplied RGBA ----
struct Canvas {
  int W = 0, H = 0;
  std::vector<float> Px;  // R, G, B, A per pixel, colour premultiplied by A
  Canvas(int w, int h) : W(w), H(h), Px(static_cast<size_t>(w) * h * 4, 0.0f) {}
  float* At(int x, int y) { return &Px[(static_cast<size_t>(y) * W + x) * 4]; }
  const float* At(int x, int y) const { return &Px[(static_cast<size_t>(y) * W + x) * 4]; }
  // Lays colour `c` with opacity `a` over the pixel (the "over" operator).
  void Over(int x, int y, Rgb c, float a);
  // Fades everything to transparent towards the sides of the rectangle [x0, x1) x [y0, y1):
  // fully clear on its outermost `clear` pixels, then ramping up over `ramp` more. Keeps
  // textures that repeat, or that are cut into bands, from bleeding across their edges.
  void FadeEdges(int x0, int y0, int x1, int y1, int clear, int ramp);
  // Fills every pixel with an opaque colour given per pixel centre (x + 0.5, y + 0.5).
  void Paint(const std::function<Rgb(float x, float y)>& colour);
};

// Maps a shape's own coordinates (units, y up) onto a canvas (pixels, y down).
struct Frame {
  float Left, Bottom, Right, Top;  // the unit rectangle the whole canvas shows
  int W, H;
  float PixelX(float u) const { return (u - Left) / (Right - Left) * W; }
  float PixelY(float v) const { return (Top - v) / (Top - Bottom) * H; }
  float UnitX(float px) const { return Left + px / W * (Right - Left); }
  float UnitY(float py) const { return Top - py / H * (Top - Bottom); }
  float UnitsPerPixel() const;  // the larger of the two axes
};

// A shape for Fill: its signed distance in units (negative inside) and its colour at a point.
using Distance = std::function<float(float u, float v)>;
using Shade = std::function<Rgb(float u, float v)>;

// Fills the shape within the unit box [u0, u1] x [v0, v1] with 4x4 supersampled
// coverage, times `opacity`.
void Fill(Canvas& canvas, const Frame& frame, float u0, float v0, float u1, float v1, const Distance& distance,
          const Shade& shade, float opacity = 1.0f);

// Signed distance helpers (units).
float CircleDistance(float u, float v, float cu, float cv, float radius);
float EllipseDistance(float u, float v, float cu, float cv, float ru, float rv);  // approximate
// A capsule from a to b whose radius runs from ra to rb (a tapered stroke).
float TaperedSegmentDistance(float u, float v, float au, float av, float bu, float bv, float ra, float rb);

// ---- lettering ----
struct Font {
  std::string Path;
};
// One line of text rendered as coverage into a mask of w x h pixels, centred. The glyphs
// are `pixelHeight` pixels per em, stretched by `stretchX` horizontally; the size is
// reduced until the line fits in `maxWidth` pixels. `baselineY` is the baseline's row.
Mask TextLine(const Font& font, const std::string& text, int w, int h, float pixelHeight, float stretchX,
              float maxWidth, float baselineY);
// Width in pixels of a line set at `pixelHeight` per em, stretched by `stretchX`.
float TextWidth(const Font& font, const std::string& text, float pixelHeight, float stretchX);
// The same, but each glyph gets its own offset: `offsetY(i)` moves glyph i down by that many
// pixels; returns the glyphs' horizontal centres in `centres` when given.
Mask TextLineWith(const Font& font, const std::string& text, int w, int h, float pixelHeight, float stretchX,
                  float maxWidth, float baselineY, const std::function<float(int)>& offsetY,
                  std::vector<float>* centres = nullptr);

// ---- output ----
// Opaque RGB (the canvas composited over black), with a sub-level dither.
std::vector<uint8_t> ToRgb(const Canvas& canvas, uint32_t seed);
// RGBA with straight colour. With `invertAlpha`, alpha 0 is opaque and 255 transparent.
// Transparent pixels take the colour of the nearest covered pixels, so that linear
// filtering at the edges does not pull in a foreign colour.
std::vector<uint8_t> ToRgba(const Canvas& canvas, bool invertAlpha, uint32_t seed);
std::vector<uint8_t> ToGrey(const Mask& mask, uint32_t seed);

// ---- the images; each returns false and sets `error` when a file cannot be written ----
struct Output {
  std::string Dir;
  Font Bold, Regular;
};
bool WriteGlowImages(const Output& out, std::string& error);    // tst.jpg, Sun.jpg
bool WriteChromeImage(const Output& out, std::string& error);   // chrome.jpg
bool WriteBeachImages(const Output& out, std::string& error);   // Strand.tga, strand.jpg
bool WritePalmImages(const Output& out, std::string& error);    // palmBody.tga, palmTop.tga
bool WriteHulaImages(const Output& out, std::string& error);    // Hula1.png, Hula2.png
bool WriteTextImages(const Output& out, std::string& error);    // greets.png, credits.png, duskwave.jpg, plastic1.png

}  // namespace gen
