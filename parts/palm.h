// palm.h: TPalm, the row of five palm trees on the beach.
//
// Each palm is a flat trunk strip (8 wide, 20 high) that bends in a wave running up
// its height, with a crown strip one unit in front that shifts sideways with the
// trunk's sway at height 13. The palms rise one after another from below the view,
// come to rest at y = −24, and from t = 7000 sink again one after another.
//
// Blending is source factor one-minus-alpha, destination factor alpha: where the
// texture's alpha is 0 the palm's colour replaces the background, where it is 1 the
// background shows. Depth testing is off while the palms are drawn and on afterwards;
// texture unit 0 is left unbound. Main thread only.
#pragma once

#include <array>
#include <memory>

#include "math/geometry.h"
#include "parts/demo_part.h"

class TgrTree;

class TPalm : public TDemoPart {
 public:
  static constexpr int PalmCount = 5;

  T3dTexture* BodyTexture = nullptr;   // "palmBody.tga", RGBA: the trunk
  T3dTexture* TopTexture = nullptr;    // "palmTop.tga", RGBA: the crown
  std::shared_ptr<TgrTree> SpareModel;  // "Trumpet" from "trumpet.y3d": held, never painted
  std::array<TVec3, PalmCount + 1> Positions{};  // base of each palm, recomputed every Draw

  void Init(const TDemoSetup& setup) override;
  void Draw() override;

  // Base position of palm k at t, for a part whose TimeOrigin is `timeOrigin`.
  static TVec3 PalmPosition(int k, double t, double timeOrigin);
  // Sideways offset of palm i's trunk at height j (0..20) for sway phase phi.
  static float TrunkOffset(int i, int j, double phi);

 private:
  void DrawTrunk(int i, double phi);
  void DrawCrown(int i, double phi);
};
