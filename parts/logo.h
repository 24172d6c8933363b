// logo.h: the demo's logo "duskwave.jpg" as an additive overlay in the middle of the
// view, a 28 × 8 quad 40 units in front of the eye. Its brightness is black (no
// change to the picture) until 35 s, rises to full at 40 s, holds, and falls from 41 s
// to black at 46 s.
//
//   TLogo logo; logo.Init(setup);   // duskwave.jpg, RGB, no mipmaps
//   logo.Draw();                    // each frame, in the frame's camera space
//
// Draw leaves blending enabled with the factors (GL_ONE, GL_ONE): the part drawn next
// (the hula) sets its own factors and switches blending off. Depth writes are on again
// and the texture unbound; unit 0's environment is left at modulate and the current
// colour at the brightness. It reads the absolute demo time. Main thread only.
#pragma once

#include <string>

#include "parts/demo_part.h"
#include "parts/part_params.h"

class T3dTexture;

class TLogo : public TDemoPart {
 public:
  static constexpr const char* Summary = "the logo: a picture added onto the middle of the view, fading in and out";

  std::string Image = "duskwave.jpg";
  TVec2Param LogoSize = {{28.0, 8.0}};  // width and height in units

  T3dTexture* Texture = nullptr;

  void Init(const TDemoSetup& setup) override;
  void Draw() override;

  // The grey level the logo is modulated with at demo time t, 0 … 1.
  static float Brightness(double t);

  static void DescribeParams(TParamTable<TLogo>& p);
};
