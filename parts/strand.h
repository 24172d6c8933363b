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

#include <string>

#include "math/color.h"
#include "parts/demo_part.h"
#include "parts/part_params.h"

class TStrand : public TDemoPart {
 public:
  static constexpr const char* Summary = "the beach: a blended strip across the lower part of the view";

  std::string Image = "Strand.tga";
  TVec3Param Color = {{0.8, 33.0 / 255.0, 17.0 / 255.0}};  // the sunset colour (see above)
  TNumberParam Height = -19.2;                            // the strip's centre, units up
  TVec2Param StripSize = {{64.0, 18.0}};                   // width and height in units

  T3dTexture* StrandTexture = nullptr;  // Image, RGBA

  void Init(const TDemoSetup& setup) override;
  void Draw() override;

  static TColor3f SunsetColor() { return TColor::Make3(0.8f, 33.0f / 255.0f, 17.0f / 255.0f); }

  static void DescribeParams(TParamTable<TStrand>& p);

 private:
  void SetSunsetColor(const TParamTime& time);
};
