// fade_overlays.h: TBB and TBB2, full-screen colour overlays that fade the picture.
//
// Each draws one alpha-blended quad (no texture of its own) over everything drawn before
// it in the frame, on top of the caller's modelview, stretched to the current
// context's aspect ratio. TBB is black with opacity (TimeOrigin − t)/100 (the opening
// stays black, then clears); TBB2 is dark green (0, 0.2, 0) with opacity
// (t − TimeOrigin)/30 (the beach fades into the second half's clear colour). Opacity is
// not clamped above 1: GL clamps the colour, so larger values are simply opaque. A
// fully transparent quad is not drawn at all and a fully opaque one without blending,
// which leaves the same pixels.
// Texturing is left as the caller has it (a black quad over a texture without alpha, which
// the texture cannot change, is drawn untextured and the texture bound again). Afterwards blending is off and depth testing
// and depth writes are on. Main thread only.
#pragma once

#include "math/color.h"
#include "parts/demo_part.h"
#include "parts/part_params.h"

// Draws the overlay quad of colour c (with its alpha) the way both fade parts do.
void DrawFadeQuad(T3dDevice& device, const TColor4f& c);

// Both take their colour and the length of the fade (opacity from 0 to 1) as parameters.
class TBB : public TDemoPart {
 public:
  static constexpr const char* Summary = "a fade from a colour: the colour until a length before the time origin, clear from it";

  TVec3Param Color = {{0.0, 0.0, 0.0}};
  TNumberParam Length = 100;  // centiseconds

  float DrawnOpacity = 0;  // the last Draw's (for --bench-parts' bare pass beside it)

  void Draw() override;
  // While fully opaque.
  bool CoversPicture(double t) const override;
  static void DescribeParams(TParamTable<TBB>& p);
  static TColor4f OverlayColor(double t, double timeOrigin, const TColor3f& color = {}, double length = 100);

 private:
  TColor4f OverlayColorAt(double t) const;
};

// The "fade" kind of demo files: the whole view in one colour at an opacity that may
// have keys (fully opaque, it covers the picture).
class TFadePart : public TDemoPart {
 public:
  static constexpr const char* Summary = "the whole view in one colour at an opacity, both may have keys";

  TVec3Param Color = {{0.0, 0.0, 0.0}};
  TNumberParam Opacity = 1.0;

  float DrawnOpacity = 0;  // the last Draw's

  void Draw() override;
  bool CoversPicture(double t) const override;
  static void DescribeParams(TParamTable<TFadePart>& p);

 private:
  TColor4f ColorAt(double t) const;
};

class TBB2 : public TDemoPart {
 public:
  static constexpr const char* Summary = "a fade to a colour: clear at the time origin, opaque a length later";

  TVec3Param Color = {{0.0, 0.2, 0.0}};
  TNumberParam Length = 30;  // centiseconds

  float DrawnOpacity = 0;  // the last Draw's

  void Draw() override;
  static void DescribeParams(TParamTable<TBB2>& p);
  static TColor4f OverlayColor(double t, double timeOrigin, const TColor3f& color = {0.0f, 0.2f, 0.0f},
                               double length = 30);
};
