// bare_pass.h: what a layer over the whole picture costs with nothing but its pixels, so
// --bench-parts can set each part's cost beside the least a pass over the same pixels
// costs on this machine. The bare passes, each into the device's main context at its
// size, with identity matrices and depth testing off unless said:
//   FlatBlended:   one quad of one colour, blended by its alpha (what a fade draws);
//   Textured:      one quad sampling a 256x256 RGB picture, linear, modulated, unblended
//                  (what a full-screen picture or a warp's layer draws);
//   FlatOpaque:    one quad of one opaque colour, unblended (what a fade at full opacity
//                  draws);
//   BlendedSprite: one quad sampling a mipmapped 1024x2048 RGBA picture (trilinear,
//                  repeating, texture environment replace), depth-tested without depth
//                  writes (a sprite among nearer models), blended by its alpha, as many
//                  texels to a pixel as it is told, over a centred rectangle of the shares
//                  of the view's width and height it is told (what such a sprite draws);
//   AddedTextured: one quad sampling a repeating 256x256 RGB picture, linear, modulated,
//                  added onto the picture (GL_ONE, GL_ONE), over a centred rectangle as
//                  the sprite's (what the warp's glow quads draw).
// Each pass is timed between two glFinish, as --bench-parts fences a part's calls.
//
//   TBarePasses bare(*Device);                      // after the main context exists
//   if (bare.Ready()) double ms = bare.MeanMs(TBarePass::Textured, 200);
//
// It leaves the main context (or the target it was given) current with blending off and
// depth testing on. Main thread only.
#pragma once

#include "device/device.h"

enum class TBarePass { FlatBlended, Textured, FlatOpaque, BlendedSprite, AddedTextured };

// The sprite of a BlendedSprite pass, and the rectangle of an AddedTextured one (the other
// passes cover the view).
struct TBareSprite {
  double TexelsPerPixel = 1.0;
  double WidthShare = 1.0, HeightShare = 1.0;  // of the view, each 0 … 1
};

class TBarePasses {
 public:
  static constexpr int PictureSize = 256;
  // Passes drawn and not counted before MeanMs measures.
  static constexpr int WarmupPasses = 10;

  // `target`: the context the passes are drawn in (null: the main context).
  explicit TBarePasses(T3dDevice& device, T3dContext* target = nullptr);

  bool Ready() const { return texture_ && target_; }
  static constexpr int SpriteWidth = 1024, SpriteHeight = 2048;

  void Draw(TBarePass pass, const TBareSprite& sprite = {});
  // The mean wall-clock time of one pass over `passes` of them, in milliseconds.
  double MeanMs(TBarePass pass, int passes, const TBareSprite& sprite = {});

 private:
  T3dDevice& device_;
  T3dContext* target_ = nullptr;
  T3dTexture* texture_ = nullptr;  // owned by the device
  T3dTexture* sprite_ = nullptr;   // made at the first BlendedSprite pass; owned by the device
  T3dTexture* added_ = nullptr;    // made at the first AddedTextured pass; owned by the device
};
