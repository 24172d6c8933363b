/*
 * Pictures are composed in floating point and turned into bytes at the end. Text is rendered into
 * a Mask, which Blur can soften, while a Canvas holds colour already multiplied by coverage. Over
 * and FadeEdges keep to that form, ToRgba divides the coverage out again, and ToRgb writes the
 * stored colour as it stands. Noise and dithering both rest on HashInts, which depends only on
 * coordinates and seed, so the same input gives the same pattern.
 */
#include "parts/artwork/picture.h"

#include <algorithm>
#include <cmath>

#include "platform/font.h"

namespace art {

Rgb Mix(Rgb a, Rgb b, float t) { return {a.R + (b.R - a.R) * t, a.G + (b.G - a.G) * t, a.B + (b.B - a.B) * t}; }
Rgb Scale(Rgb a, float s) { return {a.R * s, a.G * s, a.B * s}; }
Rgb Add(Rgb a, Rgb b) { return {a.R + b.R, a.G + b.G, a.B + b.B}; }
float Clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
float SmoothStep(float edge0, float edge1, float v) {
  // The edges must differ, or this divides by zero. With edge0 above edge1 the step falls instead
  // of rising.
  const float t = Clamp01((v - edge0) / (edge1 - edge0));
  return t * t * (3 - 2 * t);
}

namespace {
uint32_t HashInts(int x, int y, uint32_t seed) {
  // Unsigned arithmetic makes overflow and negative coordinates well defined. Changing a constant
  // or a shift alters the noise and the dither that existing seeds give.
  uint32_t h = seed * 0x9E3779B9u ^ static_cast<uint32_t>(x) * 0x85EBCA6Bu ^ static_cast<uint32_t>(y) * 0xC2B2AE35u;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}
// The remainder of a negative number is negative in C++, hence the second step: -1 with period 8
// gives -1, then 7. A period of 0 or less means no wrapping.
int Wrap(int v, int period) { return period > 0 ? ((v % period) + period) % period : v; }
}  // namespace

// The upper 24 bits fit a float exactly, so the result runs from 0 to just below 1 and never
// rounds up to 1.
float Hash01(int x, int y, uint32_t seed) { return (HashInts(x, y, seed) >> 8) * (1.0f / 16777216.0f); }

float ValueNoise(float x, float y, uint32_t seed, int period) {
  // floor rather than a plain cast, which would round towards zero and make the cells on either
  // side of 0 share an index.
  const float fx = std::floor(x), fy = std::floor(y);
  const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  float tx = x - fx, ty = y - fy;
  // The eased weights have zero slope at the lattice lines, so neighbouring cells meet without a
  // visible crease.
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  // Both corners are wrapped: with period 8, cell 7 blends lattice point 7 with point 0, and the
  // pattern tiles without a seam.
  const int x0 = Wrap(ix, period), x1 = Wrap(ix + 1, period);
  const int y0 = Wrap(iy, period), y1 = Wrap(iy + 1, period);
  const float a = Hash01(x0, y0, seed), b = Hash01(x1, y0, seed);
  const float c = Hash01(x0, y1, seed), d = Hash01(x1, y1, seed);
  return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

float Fbm(float x, float y, uint32_t seed, int octaves, float gain, int period) {
  float sum = 0, amplitude = 1, total = 0;
  for (int o = 0; o < octaves; ++o) {
    // A separate seed per octave keeps the layers from repeating the same lattice values at
    // another scale.
    sum += ValueNoise(x, y, seed + 101u * o, period) * amplitude;
    total += amplitude;
    amplitude *= gain;
    x *= 2;
    y *= 2;
    // The coordinates have just doubled, so the period must double too for the finer octave to
    // tile over the same distance.
    if (period > 0) period *= 2;
  }
  // Dividing by the summed weights brings the result back to the range of a single octave; three
  // octaves at gain 0.5 divide by 1.75. At least one octave is needed, or this is 0 / 0.
  return sum / total;
}

// ---- masks ----

float Mask::Sample(float x, float y) const {
  // Values sit at pixel centres: x = 0.5 reads pixel 0 alone, and x = 2 lies halfway between
  // pixels 1 and 2. Positions outside take the border value.
  x = std::clamp(x - 0.5f, 0.0f, static_cast<float>(W - 1));
  y = std::clamp(y - 0.5f, 0.0f, static_cast<float>(H - 1));
  const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
  const int x1 = std::min(x0 + 1, W - 1), y1 = std::min(y0 + 1, H - 1);
  const float tx = x - x0, ty = y - y0;
  const float top = At(x0, y0) + (At(x1, y0) - At(x0, y0)) * tx;
  const float bottom = At(x0, y1) + (At(x1, y1) - At(x0, y1)) * tx;
  return top + (bottom - top) * ty;
}

namespace {
// One box pass of half-width r along a line of n values spaced by `stride`; edges clamp.
void BoxLine(float* line, int n, size_t stride, int r, std::vector<float>& scratch) {
  if (r <= 0) return;
  scratch.resize(n);
  // The line is overwritten while the running sum still needs the old values, so it reads from a
  // copy.
  for (int i = 0; i < n; ++i) scratch[i] = line[i * stride];
  float sum = 0;
  for (int k = -r; k <= r; ++k) sum += scratch[std::clamp(k, 0, n - 1)];
  const float norm = 1.0f / (2 * r + 1);
  for (int i = 0; i < n; ++i) {
    line[i * stride] = sum * norm;
    // Slides the window by one value, so the cost does not grow with r. With r = 1, the window at
    // 0 holds values 0, 0, 1; adding value 2 and taking off one value 0 makes it 0, 1, 2.
    sum += scratch[std::min(i + r + 1, n - 1)] - scratch[std::max(i - r, 0)];
  }
}
}  // namespace

Mask Blur(const Mask& m, float radiusX, float radiusY) {
  Mask out = m;
  std::vector<float> scratch;
  // Three box passes approximate a Gaussian of standard deviation ~ radius / 1.7.
  const int rx = static_cast<int>(std::lround(radiusX / 1.7f)), ry = static_cast<int>(std::lround(radiusY / 1.7f));
  // A radius of 10 gives a half-width of 6, a window of 13 values. Below about 0.85 the half-width
  // rounds to 0 and that direction is left unblurred.
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < out.H; ++y) BoxLine(&out.V[static_cast<size_t>(y) * out.W], out.W, 1, rx, scratch);
    for (int x = 0; x < out.W; ++x) BoxLine(&out.V[x], out.H, out.W, ry, scratch);
  }
  return out;
}

Mask Blur(const Mask& m, float radius) { return Blur(m, radius, radius); }

// ---- canvas ----

void Canvas::Over(int x, int y, Rgb c, float a) {
  // Points outside the canvas are ignored, so a caller may draw across the edges.
  if (x < 0 || y < 0 || x >= W || y >= H || a <= 0) return;
  a = std::min(a, 1.0f);
  float* p = At(x, y);
  // The colour comes in plain and is multiplied by its coverage here. Half-covering red over an
  // empty pixel stores 0.5 red and 0.5 alpha; a second layer makes both 0.75, which still divides
  // out to full red.
  p[0] = c.R * a + p[0] * (1 - a);
  p[1] = c.G * a + p[1] * (1 - a);
  p[2] = c.B * a + p[2] * (1 - a);
  p[3] = a + p[3] * (1 - a);
}

void Canvas::FadeEdges(int x0, int y0, int x1, int y1, int clear, int ramp) {
  // The rectangle excludes x1 and y1 and is not clipped here, so it must lie within the canvas.
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const int inset = std::min({x - x0, y - y0, x1 - 1 - x, y1 - 1 - y});
      if (inset >= clear + ramp) continue;
      // With clear 2 and ramp 3, insets 0 and 1 are wiped, insets 2, 3 and 4 ease through 0.25,
      // 0.5 and 0.75, and pixels from 5 inwards stay untouched.
      const float keep = inset < clear ? 0.0f : SmoothStep(0, 1, (inset - clear + 1.0f) / (ramp + 1.0f));
      float* p = At(x, y);
      // Colour and alpha shrink together; scaling alpha alone would brighten the colour once
      // ToRgba divides it out.
      for (int c = 0; c < 4; ++c) p[c] *= keep;
    }
}

void Canvas::Paint(const std::function<Rgb(float x, float y)>& colour) {
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const Rgb c = colour(x + 0.5f, y + 0.5f);
      float* p = At(x, y);
      p[0] = c.R;
      p[1] = c.G;
      p[2] = c.B;
      p[3] = 1;
    }
}

// ---- lettering ----

Mask TextLineWith(TFontFace& font, const std::string& text, int w, int h, float pixelHeight, float stretchX,
                  float maxWidth, float baselineY, const std::function<float(int)>& offsetY,
                  std::vector<float>* centres) {
  Mask mask(w, h);
  // RenderLine gets a bare pointer, so Width and Height must match the size the mask was made
  // with.
  font.RenderLine(text, {.Width = w, .Height = h, .PixelHeight = pixelHeight, .StretchX = stretchX,
                         .MaxWidth = maxWidth, .BaselineY = baselineY, .OffsetY = offsetY},
                  mask.V.data(), centres);
  return mask;
}

float TextWidth(TFontFace& font, const std::string& text, float pixelHeight, float stretchX) {
  return font.LineWidth(text, pixelHeight, stretchX);
}

Mask TextLine(TFontFace& font, const std::string& text, int w, int h, float pixelHeight, float stretchX,
              float maxWidth, float baselineY) {
  return TextLineWith(font, text, w, h, pixelHeight, stretchX, maxWidth, baselineY, nullptr);
}

// ---- output ----

namespace {
uint8_t Quantise(float v, int x, int y, uint32_t seed) {
  // Shifts the value by up to half a step, so that in-between values become a mixture: 100.3 turns
  // into 101 for about three pixels in ten and 100 for the rest. This breaks up bands in smooth
  // gradients.
  const float dither = Hash01(x, y, seed) - 0.5f;
  // Clamping comes before the cast, which would otherwise wrap. Exact 0 and 1 still give 0 and 255
  // whatever the dither.
  return static_cast<uint8_t>(std::clamp(std::lround(v * 255.0f + dither), 0L, 255L));
}
}  // namespace

std::vector<uint8_t> ToRgb(const Canvas& canvas, uint32_t seed) {
  std::vector<uint8_t> out(static_cast<size_t>(canvas.W) * canvas.H * 3);
  for (int y = 0; y < canvas.H; ++y)
    for (int x = 0; x < canvas.W; ++x) {
      const float* p = canvas.At(x, y);
      uint8_t* q = &out[(static_cast<size_t>(y) * canvas.W + x) * 3];
      for (int c = 0; c < 3; ++c) q[c] = Quantise(p[c], x, y, seed + c);
    }
  return out;
}

namespace {

// A pyramid of premultiplied RGBA, each level half the size of the one below.
struct Level {
  int W, H;
  std::vector<float> Px;
};

std::vector<Level> Pyramid(const Canvas& canvas) {
  std::vector<Level> levels;
  levels.push_back({canvas.W, canvas.H, canvas.Px});
  while (levels.back().W > 1 || levels.back().H > 1) {
    const Level& below = levels.back();
    Level next{std::max(1, below.W / 2), std::max(1, below.H / 2), {}};
    next.Px.assign(static_cast<size_t>(next.W) * next.H * 4, 0.0f);
    for (int y = 0; y < next.H; ++y)
      for (int x = 0; x < next.W; ++x)
        for (int c = 0; c < 4; ++c) {
          float sum = 0;
          for (int k = 0; k < 4; ++k) {
            // The two bits of k pick the pixel in a 2 by 2 block. Once one side is down to a
            // single pixel, the clamp reads that row or column twice.
            const int sx = std::min(below.W - 1, 2 * x + (k & 1)), sy = std::min(below.H - 1, 2 * y + (k >> 1));
            sum += below.Px[(static_cast<size_t>(sy) * below.W + sx) * 4 + c];
          }
          next.Px[(static_cast<size_t>(y) * next.W + x) * 4 + c] = sum / 4;
        }
    // `below` refers into the vector and may dangle after this push, so the new level must be
    // finished first.
    levels.push_back(std::move(next));
  }
  return levels;
}

}  // namespace

std::vector<uint8_t> ToRgba(const Canvas& canvas, bool invertAlpha, uint32_t seed) {
  const int w = canvas.W, h = canvas.H;
  // Pixels with (almost) no coverage take the colour of the nearest covered area: the
  // first level of a premultiplied pyramid that has some coverage there.
  const std::vector<Level> levels = Pyramid(canvas);
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float* p = canvas.At(x, y);
      float straight[3] = {0, 0, 0};
      bool exact = true;
      if (p[3] > 0.02f) {
        for (int c = 0; c < 3; ++c) straight[c] = p[c] / p[3];
      } else {
        exact = false;
        // Starts at 1 because level 0 is the pixel just rejected. If no level has enough coverage,
        // the colour stays black.
        for (size_t l = 1; l < levels.size(); ++l) {
          const Level& level = levels[l];
          // Halving rounds down, so the shift can overshoot: at width 5, x = 4 gives 2 where level
          // 1 has only columns 0 and 1.
          const int lx = std::min(level.W - 1, x >> l), ly = std::min(level.H - 1, y >> l);
          const float* q = &level.Px[(static_cast<size_t>(ly) * level.W + lx) * 4];
          if (q[3] < 1e-4f) continue;
          for (int c = 0; c < 3; ++c) straight[c] = q[c] / q[3];
          break;
        }
      }
      uint8_t* o = &out[(static_cast<size_t>(y) * w + x) * 4];
      // Borrowed colours are not dithered: flat areas compress far better.
      for (int c = 0; c < 3; ++c)
        o[c] = exact ? Quantise(straight[c], x, y, seed + c)
                     : static_cast<uint8_t>(std::lround(Clamp01(straight[c]) * 255));
      // The offset of 7 keeps the alpha dither apart from that of the colour channels, which use
      // seed to seed + 2.
      const uint8_t a = Quantise(p[3], x, y, seed + 7);
      o[3] = invertAlpha ? static_cast<uint8_t>(255 - a) : a;
    }
  return out;
}

std::vector<uint8_t> ToGrey(const Mask& mask, uint32_t seed) {
  std::vector<uint8_t> out(static_cast<size_t>(mask.W) * mask.H);
  for (int y = 0; y < mask.H; ++y)
    for (int x = 0; x < mask.W; ++x) out[static_cast<size_t>(y) * mask.W + x] = Quantise(mask.At(x, y), x, y, seed);
  return out;
}

}  // namespace art
