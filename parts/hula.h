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

#include "parts/demo_part.h"

class T3dTexture;

class THula : public TDemoPart {
 public:
  T3dTexture* Texture1 = nullptr;  // first frame
  T3dTexture* Texture2 = nullptr;  // second frame

  void Init(const TDemoSetup& setup) override;
  void Draw() override;

  // 1 or 2: the frame shown at demo time t (1 where trunc(t/40) is even).
  static int FrameAt(double t);
  // The sprite's centre along x at t.
  static double CentreX(double t) { return 28 - (t - 4800) / 40; }
};
