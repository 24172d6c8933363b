// picture.h: the drawing kit of pictures made from code: colours, noise, a float canvas of
// premultiplied RGBA, single-channel masks with blurs, lines of text as coverage
// (through platform/font.h), and the conversion to file or texture pixels. The image
// generator draws the demo's pictures with it at build time, and parts draw a maker's
// lettering with it at run time (parts/artwork/lettered_pictures.h).
//
//   Canvas canvas(512, 128);
//   const Mask text = TextLine(font, "hello", 512, 128, 48, 1, 488, 80);
//   canvas.Over(x, y, Rgb{1, 1, 1}, text.At(x, y));
//   std::vector<uint8_t> rgba = ToRgba(canvas, false, 11);
//
// Everything is plain floating point on one thread with fixed seeds, so the same calls
// give the same bytes in every run. Rows are stored top first. Any thread (fonts: one
// face per thread).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TFontFace;

namespace art {

struct Rgb {
  float R = 0, G = 0, B = 0;
};
Rgb Mix(Rgb a, Rgb b, float t);
Rgb Scale(Rgb a, float s);
Rgb Add(Rgb a, Rgb b);

float Clamp01(float v);
float SmoothStep(float edge0, float edge1, float v);

// ---- noise (deterministic, integer hashed) ----
float Hash01(int x, int y, uint32_t seed);  // uniform in [0, 1)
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

// ---- lettering ----
// One line of text rendered as coverage into a mask of w x h pixels, centred. The glyphs
// are `pixelHeight` pixels per em, stretched by `stretchX` horizontally; the size is
// reduced until the line fits in `maxWidth` pixels. `baselineY` is the baseline's row.
Mask TextLine(TFontFace& font, const std::string& text, int w, int h, float pixelHeight, float stretchX,
              float maxWidth, float baselineY);
// Width in pixels of a line set at `pixelHeight` per em, stretched by `stretchX`.
float TextWidth(TFontFace& font, const std::string& text, float pixelHeight, float stretchX);
// The same, but each glyph gets its own offset: `offsetY(i)` moves glyph i down by that many
// pixels; returns the glyphs' horizontal centres in `centres` when given.
Mask TextLineWith(TFontFace& font, const std::string& text, int w, int h, float pixelHeight, float stretchX,
                  float maxWidth, float baselineY, const std::function<float(int)>& offsetY,
                  std::vector<float>* centres = nullptr);

// ---- output ----
// 8-bit pixels, rows top first, as files and textures hold them.
struct TPixels {
  int Width = 0, Height = 0;
  int Channels = 0;  // 1 grey, 3 RGB, 4 RGBA (straight alpha)
  std::vector<uint8_t> Bytes;
};
// Opaque RGB (the canvas composited over black), with a sub-level dither.
std::vector<uint8_t> ToRgb(const Canvas& canvas, uint32_t seed);
// RGBA with straight colour. With `invertAlpha`, alpha 0 is opaque and 255 transparent.
// Transparent pixels take the colour of the nearest covered pixels, so that linear
// filtering at the edges does not pull in a foreign colour.
std::vector<uint8_t> ToRgba(const Canvas& canvas, bool invertAlpha, uint32_t seed);
std::vector<uint8_t> ToGrey(const Mask& mask, uint32_t seed);

}  // namespace art
