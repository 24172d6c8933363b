// gen_images: draws the demo's thirteen images procedurally and writes them into the
// data folder at build time. Everything is computed from fixed seeds in floating point
// on one thread, so every run writes the same bytes.
//
// The drawing kit is deliberately small: the shared one of parts/artwork/picture.h (a
// float RGBA canvas holding premultiplied colour, masks, blurs, lettering through
// FreeType, file pixels) and, here, shapes given as signed distance functions filled with
// supersampled coverage. The lettered pictures the parts can also draw
// at run time come from parts/artwork/lettered_pictures.h.
//
// Texture orientation: rows are stored top first, and the engine uploads the first row
// as texture row t = 0, so "up" in a file is "small t" for the effect that shows it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "parts/artwork/lettered_pictures.h"
#include "parts/artwork/picture.h"

namespace gen {

using art::Add;
using art::Blur;
using art::Canvas;
using art::Clamp01;
using art::Fbm;
using art::Hash01;
using art::Mask;
using art::Mix;
using art::Rgb;
using art::Scale;
using art::SmoothStep;
using art::TextLine;
using art::ValueNoise;
using art::ToGrey;
using art::ToRgb;
using art::ToRgba;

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

// ---- the images; each returns false and sets `error` when a file cannot be written ----
struct Output {
  std::string Dir;
  std::string BoldFont = art::DefaultBoldFont(), RegularFont = art::DefaultRegularFont();
};
bool WriteGlowImages(const Output& out, std::string& error);    // tst.jpg, Sun.jpg
bool WriteChromeImage(const Output& out, std::string& error);   // chrome.jpg
bool WriteBeachImages(const Output& out, std::string& error);   // Strand.tga, strand.jpg
bool WritePalmImages(const Output& out, std::string& error);    // palmBody.tga, palmTop.tga
bool WriteHulaImages(const Output& out, std::string& error);    // Hula1.png, Hula2.png
bool WriteTextImages(const Output& out, std::string& error);    // greets.png, credits.png, duskwave.jpg, plastic1.png

}  // namespace gen
