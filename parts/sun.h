// sun.h: TSun, the setting sun of the beach scene.
//
// A 10x10 sprite of "Sun.jpg", tinted yellow to orange, that spirals in around the
// point (−21, 18) of the caller's modelview — radius 20 − (t − TimeOrigin)/30, one turn
// per 360 hundredths of a second — and from TimeOrigin + 600 stays there, spinning,
// rocking and pulsing. It blends by its own colour (result = src·src + dst·(1 − src)),
// so it brightens what lies behind it. Depth writes are off while it is drawn; depth
// testing is left as the caller has it; texture unit 0 is left unbound. Main thread only.
#pragma once

#include <string>

#include "math/geometry.h"
#include "parts/demo_part.h"
#include "parts/part_params.h"

class TSun : public TDemoPart {
 public:
  static constexpr const char* Summary = "the setting sun: a sprite spiralling in to its place, spinning and pulsing";

  std::string Image = "Sun.jpg";
  TVec2Param Place = {{-21.0, 18.0}};  // where the spiral ends, in the view
  TNumberParam SpriteSize = 10.0;      // side of the sprite in units

  T3dTexture* SunTexture = nullptr;  // Image, RGB

  void Init(const TDemoSetup& setup) override;
  void Draw() override;

  // The spiral's radius at t.
  static double SpiralRadius(double t, double timeOrigin);
  // The sprite's centre in the caller's modelview at t.
  static TVec3 Centre(double t, double timeOrigin);

  static void DescribeParams(TParamTable<TSun>& p);
};
