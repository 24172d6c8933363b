// sun.h: TSun, the setting sun of the beach scene.
//
// A 10x10 sprite of "Sun.jpg", tinted yellow to orange, that spirals in around the
// point (−21, 18) of the caller's modelview — radius 20 − (t − TimeOrigin)/30, one turn
// per 360 hundredths of a second — and from TimeOrigin + 600 stays there, spinning,
// rocking and pulsing. It blends by its own colour (result = src·src + dst·(1 − src)),
// so it brightens what lies behind it. Depth writes are off while it is drawn; depth
// testing is left as the caller has it; texture unit 0 is left unbound. Main thread only.
#pragma once

#include "math/geometry.h"
#include "parts/demo_part.h"

class TSun : public TDemoPart {
 public:
  T3dTexture* SunTexture = nullptr;  // "Sun.jpg", RGB

  void Init(const TDemoSetup& setup) override;
  void Draw() override;

  // The spiral's radius at t.
  static double SpiralRadius(double t, double timeOrigin);
  // The sprite's centre in the caller's modelview at t.
  static TVec3 Centre(double t, double timeOrigin);
};
