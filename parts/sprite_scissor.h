// sprite_scissor.h: the part of the screen a blended sprite can change, so it is drawn
// through a scissor over that rectangle instead of over its whole quad. A sprite blended
// by its own alpha (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, texture environment replace)
// leaves every pixel whose filtered texel has alpha 0 exactly as it was; the transparent
// margins of its picture then cost the rasteriser a lookup and a blend per pixel for
// nothing. The rectangle is found from the picture's alpha (once, at Init) and the
// quad's place on screen (each draw), with room for what the filter reads around a
// texel: the bilinear reach at every mipmap level the view's shrinking can choose, and
// the neighbouring frames and the far side a repeating picture wraps to.
//
//   TSpriteContent content(rgba, 1024, 2048, 4);               // in Init
//   if (auto box = content.ScissorBox({.Band = f, ...})) ...   // in Draw, matrices set
//
// ScissorBox gives nothing (draw the quad as before) unless the quad is seen square on
// (its x and y along the screen's, in front of the eye), so it is exact and never cuts
// a pixel the sprite changes. Main thread only (it reads GL's matrices and viewport).
#pragma once

#include <cstdint>
#include <array>
#include <optional>
#include <vector>

#include "platform/gl_api.h"

class TSpriteContent {
 public:
  // `rgba`: width x height pixels of 4 bytes, rows top first (row 0 at texture
  // coordinate t = 0), holding `bands` frames stacked top to bottom.
  TSpriteContent(const uint8_t* rgba, int width, int height, int bands);
  TSpriteContent() = default;

  // A rectangle in texels of one band: columns [X0, X1), rows [Y0, Y1) from its top.
  struct TTexels {
    float X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
    bool Empty() const { return !(X0 < X1 && Y0 < Y1); }
  };
  // The texels of band `band` outside which every texel a filter reaching `margin`
  // texels reads is transparent (the picture repeating in both directions).
  TTexels Content(int band, int margin) const;

  // The quad drawn with the band: x from −HalfWidth to HalfWidth, y from −HalfHeight
  // (the band's last row) to HalfHeight (its first), z 0, in the current modelview.
  struct TQuad {
    int Band = 0;
    float HalfWidth = 0, HalfHeight = 0;
    bool Mipmapped = false;
  };
  // GL's scissor box (x, y, width, height in window pixels) outside which the quad
  // changes no pixel, or nothing when that cannot be told; with it, the texels one
  // pixel spans and the box's shares of the viewport's width and height.
  struct TView {
    std::array<int, 4> Box{};
    double TexelsPerPixel = 0;
    double WidthShare = 0, HeightShare = 0;
  };
  std::optional<TView> View(const TQuad& quad) const;
  std::optional<std::array<int, 4>> ScissorBox(const TQuad& quad) const {
    const auto view = View(quad);
    return view ? std::optional<std::array<int, 4>>(view->Box) : std::nullopt;
  }

  // The margin of texels a filter reads around one when the picture shrinks by `ratio`
  // (texels per pixel): the box filter of a mipmap level 2^L wide and its bilinear taps.
  static int FilterMargin(double ratio, bool mipmapped);

  int Width() const { return width_; }
  int BandHeight() const { return bands_ > 0 ? height_ / bands_ : 0; }

 private:
  int width_ = 0, height_ = 0, bands_ = 0;
  std::vector<uint8_t> rowVisible_;  // per row of the picture: some texel has alpha
  std::vector<uint8_t> columnVisible_;  // per band and column: some texel of the band has alpha
};

// The share of the viewport's pixels the rectangle ±halfWidth × ±halfHeight at z 0 of the
// current modelview covers when seen square on (NaN when it is not, or is behind the eye).
double ViewShareOfRectangle(float halfWidth, float halfHeight);

// The scissor as it was before LimitScissor, for RestoreScissor.
struct TScissorState {
  bool Changed = false;
  GLboolean Enabled = GL_FALSE;
  GLint Box[4] = {};
};
// Cuts drawing to `box` (within a scissor already set); nothing without a box.
TScissorState LimitScissor(const std::optional<std::array<int, 4>>& box);
void RestoreScissor(const TScissorState& state);
