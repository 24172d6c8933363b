// instruments.h: the demo's solid props, a trumpet and a buoy, built from surfaces of
// revolution and swept tubes.
//
// Both stand in the z-up convention of a modelling tool and are centred on the
// origin (their bounding boxes' centres):
//   - the trumpet lies along y with its bell facing -y (towards a viewer in front)
//     and its valve buttons up (+z); about 120 units long. Material slots:
//     TrumpetBrass, TrumpetSilver, TrumpetPearl.
//   - the buoy floats upright along z, about 30 units tall. Material slots:
//     BuoyRed, BuoyWhite, BuoyMetal, BuoyLamp, BuoyRubber.
#pragma once

#include "parts/artwork/model_mesh.h"

namespace gm {

using art::TModelMesh;

enum TTrumpetMaterial { TrumpetBrass, TrumpetSilver, TrumpetPearl };
enum TBuoyMaterial { BuoyRed, BuoyWhite, BuoyMetal, BuoyLamp, BuoyRubber };

TModelMesh BuildTrumpet();
TModelMesh BuildBuoy();

}  // namespace gm
