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

#include <memory>
#include <string>
#include <vector>

#include "math/geometry.h"
#include "parts/demo_part.h"
#include "parts/part_params.h"

class TgrTree;

class TPalm : public TDemoPart {
 public:
  static constexpr int PalmCount = 5;
  static constexpr const char* Summary = "a row of palm trees that sway, rise one after another and sink again";

  std::string Body = "palmBody.tga";
  std::string Top = "palmTop.tga";
  int Count = PalmCount;
  TNumberParam Spacing = 10.0;  // units between neighbouring palms; the row is centred
  TNumberParam SinkTime = 7000;  // centiseconds of demo time: the palms sink from here

  T3dTexture* BodyTexture = nullptr;   // Body, RGBA: the trunk
  T3dTexture* TopTexture = nullptr;    // Top, RGBA: the crown
  std::shared_ptr<TgrTree> SpareModel;  // "Trumpet" from "trumpet.y3d": held, never painted
  std::vector<TVec3> Positions;        // base of each palm, recomputed every Draw

  void Init(const TDemoSetup& setup) override;
  void Draw() override;

  static void DescribeParams(TParamTable<TPalm>& p);

  // Base position of palm k at t, for a part whose TimeOrigin is `timeOrigin`: the first
  // palm at x = firstX, the others `spacing` apart, sinking after `sinkTime`.
  static TVec3 PalmPosition(int k, double t, double timeOrigin, double firstX = -20.0, double spacing = 10.0,
                            double sinkTime = 7000.0);
  // Sideways offset of palm i's trunk at height j (0..20) for sway phase phi.
  static float TrunkOffset(int i, int j, double phi);

 private:
  void DrawTrunk(int i, double phi);
  void DrawCrown(int i, double phi);
};
