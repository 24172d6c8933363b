// plastic_text.h: the opening's plastic title sprite. "plastic1.png" holds four
// animation frames stacked top to bottom; the part shows one at a time, changing every
// 4 hundredths of a second, on a 200 × 100 quad that slides from left to right 130
// units in front of the eye (x from −175 at 2.5 s to 200 at 10 s).
//
//   TPlastcText plastic; plastic.Init(setup);   // plastic1.png, mipmapped RGBA
//   plastic.Draw();                             // each frame, after the runner's camera is set
//
// The sprite is alpha-blended without writing depth, through a scissor around the
// frame's visible texels (parts/sprite_scissor.h) where the view allows, which leaves the
// same pixels. Draw switches blending off,
// depth writes on and unbinds the texture again; it leaves unit 0's environment at
// replace and the current colour at (1, 0, 1). It reads the absolute demo time.
// Main thread only.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "parts/demo_part.h"
#include "parts/part_params.h"
#include "parts/sprite_scissor.h"

class T3dTexture;

class TPlastcText : public TDemoPart {
 public:
  static constexpr int FrameCount = 4;
  static constexpr const char* Summary = "the plastic title: an animated sprite sliding across the view";

  std::string Image = "plastic1.png";     // the frames, stacked top to bottom
  int Frames = FrameCount;
  TVec2Param SpriteSize = {{200.0, 100.0}};  // width and height in units

  T3dTexture* Texture = nullptr;  // the frames, RGBA
  TSpriteContent Content;         // where the frames' texels have alpha
  // The last Draw's rectangle of pixels as a share of the view's width and height, and
  // the texels one pixel spanned (NaN when it drew its whole quad), for --bench-parts'
  // bare sprite beside it.
  double DrawnWidthShare = NAN, DrawnHeightShare = NAN, DrawnTexelsPerPixel = NAN;

  void Init(const TDemoSetup& setup) override;
  void Draw() override;

  // The animation frame shown at demo time t: trunc(t/4) mod frames (negative before 0).
  static int64_t FrameAt(double t, int frames = FrameCount);

  static void DescribeParams(TParamTable<TPlastcText>& p);
  // The sprite's centre along x at t.
  static double CentreX(double t) { return t / 2 - 300; }
};
