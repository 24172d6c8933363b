// hula.h: a two-frame hula dancer walking across the lower part of the view from right
// to left, 40 units in front of the eye at y = −17.5. Its centre is at x = 28 at 48 s
// and moves 1 unit per 0.4 s (in view from about 46 s to 72 s); the frames
// "Hula1.png" and "Hula2.png" alternate every 0.4 s.
//
//   THula hula; hula.Init(setup);   // Hula1.png, Hula2.png, RGBA, no mipmaps
//   hula.Draw();                    // each frame, after the runner's camera is set
//
// The sprite is blended with inverted alpha (GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA):
// texels of alpha 0 are drawn opaque, texels of alpha 1 leave the picture unchanged.
// Draw switches blending off, depth writes on and unbinds the texture again; unit 0's
// environment is left at replace. It reads the absolute demo time. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "parts/demo_part.h"
#include "parts/part_params.h"

class T3dTexture;

class THula : public TDemoPart {
 public:
  static constexpr const char* Summary = "a two-frame hula dancer walking across the lower part of the view";

  std::vector<std::string> Frames = {"Hula1.png", "Hula2.png"};  // shown in turn
  TNumberParam Height = -17.5;                 // the sprite's centre, units up
  TVec2Param SpriteSize = {{3.4, 10.2}};       // width and height in units

  std::vector<T3dTexture*> Textures;  // one per frame

  void Init(const TDemoSetup& setup) override;
  void Draw() override;

  // 1 … frameCount: the frame shown at demo time t (trunc(t/40) mod frameCount, plus 1;
  // with two frames 1 where trunc(t/40) is even).
  static int FrameAt(double t, int frameCount = 2);
  // The sprite's centre along x at t.
  static double CentreX(double t) { return 28 - (t - 4800) / 40; }

  static void DescribeParams(TParamTable<THula>& p);
};
