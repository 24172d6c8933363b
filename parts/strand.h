// strand.h: TStrand, the beach strip across the lower part of the view.
//
// One alpha-blended textured strip, 64 wide and 18 high, centred at y = −19.2 in the
// caller's modelview; depth writes are off while it is drawn (depth testing is left as
// the caller has it). Before the strip it sets the sunset colour (0.8, 33/255, 17/255)
// as the border colour of whatever texture is bound to unit 0 — in the demo the first
// feedback warp's picture, whose edges thereby glow red — and as the current colour.
// Both stay set after Draw, on purpose: later parts that draw without a colour of their
// own see the sunset colour. Main thread only.
#pragma once

#include "math/color.h"
#include "parts/demo_part.h"

class TStrand : public TDemoPart {
 public:
  T3dTexture* StrandTexture = nullptr;  // "Strand.tga", RGBA

  void Init(const TDemoSetup& setup) override;
  void Draw() override;

  static TColor3f SunsetColor() { return TColor::Make3(0.8f, 33.0f / 255.0f, 17.0f / 255.0f); }

 private:
  void SetSunsetColor();
};
