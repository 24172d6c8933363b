#include "tools/gen_models/instruments.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace gm {

using namespace art;

namespace {

constexpr double kPi = std::numbers::pi;

TFrame AlongY(double x, double z) { return {{x, 0, z}, {0, 1, 0}, {1, 0, 0}}; }
TFrame AlongZ(double x, double y, double z) { return {{x, y, z}, {0, 0, 1}, {1, 0, 0}}; }

// A smooth profile through `points` (radius, height), normals on the outside of a
// shape whose profile runs upwards.
std::vector<TProfilePoint> Smooth(const std::vector<std::pair<double, double>>& points) {
  std::vector<TProfilePoint> profile;
  for (auto [radius, height] : points) profile.push_back({radius, height, 0, 0});
  ProfileNormals(profile, 1);
  return profile;
}

void AddSphere(TModelMesh& mesh, TVec3d centre, double radius, int segments) {
  std::vector<TProfilePoint> profile;
  int rings = segments / 2;
  for (int i = 0; i <= rings; ++i) {
    double a = -kPi / 2 + kPi * i / rings;
    profile.push_back({radius * std::cos(a), radius * std::sin(a), std::cos(a), std::sin(a)});
  }
  AddLathe(mesh, profile, segments, {centre, {0, 0, 1}, {1, 0, 0}});
}

// ---- trumpet -----------------------------------------------------------------------
// Laid out in centimetres of a real instrument: y runs from the bell's mouth (0)
// back to the mouthpiece (about 52), z up, x across. Scaled and centred at the end.

constexpr double kTubeRadius = 0.62;
constexpr int kTubeSides = 12;
constexpr double kUpperZ = 1.5, kLowerZ = -3.3;  // heights of the two runs of tubing
constexpr double kBellX = -1.9, kLeadX = 1.9;     // the bell side and the leadpipe side
constexpr double kValveY[3] = {24.0, 26.6, 29.2};
constexpr double kCasingRadius = 1.05, kCasingBottom = -4.5, kCasingTop = 3.0;

// The bell: a thin shell whose radius follows r(h) = B (h + h0)^-m from the mouth
// (h = 0) to the throat, where it meets the bell tube. Outside, rolled rim and inside
// form one profile so the shell has thickness when seen into the mouth.
void AddBell(TModelMesh& mesh) {
  const double mouth = 6.1, throat = kTubeRadius, length = 20, m = 0.75, wall = 0.12;
  double h0 = length / (std::pow(mouth / throat, 1 / m) - 1);
  double b = mouth * std::pow(h0, m);
  auto radiusAt = [&](double h) { return b * std::pow(h + h0, -m); };

  std::vector<TProfilePoint> outside;
  const int steps = 28;
  for (int i = 0; i <= steps; ++i) {
    double s = 1 - double(i) / steps;  // squared spacing: dense where the flare opens
    double h = length * s * s;
    outside.push_back({radiusAt(h), h, 0, 0});
  }
  ProfileNormals(outside, -1);  // the profile runs throat to mouth, so outward is on the left

  std::vector<TProfilePoint> profile = outside;
  // Rolled rim: half a turn from the outside normal to the inside one, through the
  // direction the flare was heading.
  const TProfilePoint& lip = outside.back();
  const TProfilePoint& beforeLip = outside[outside.size() - 2];
  double tr = lip.Radius - beforeLip.Radius, th = lip.Height - beforeLip.Height;
  double tl = std::hypot(tr, th);
  tr /= tl, th /= tl;
  double cr = lip.Radius - lip.NormalRadius * wall / 2, ch = lip.Height - lip.NormalHeight * wall / 2;
  for (int i = 1; i < 8; ++i) {
    double a = kPi * i / 8;
    double nr = lip.NormalRadius * std::cos(a) + tr * std::sin(a);
    double nh = lip.NormalHeight * std::cos(a) + th * std::sin(a);
    profile.push_back({cr + nr * wall / 2, ch + nh * wall / 2, nr, nh});
  }
  for (auto p = outside.rbegin(); p != outside.rend(); ++p)
    profile.push_back({p->Radius - p->NormalRadius * wall, p->Height - p->NormalHeight * wall,
                       -p->NormalRadius, -p->NormalHeight});
  AddLathe(mesh, profile, 36, AlongY(kBellX, kUpperZ));
}

void AddTubing(TModelMesh& mesh) {
  const double bow = (kUpperZ - kLowerZ) / 2;  // radius of the big U-bends
  // Bell tube: from inside the bell's throat back to the bell bow, then forward into
  // the third valve.
  AddTube(mesh,
          RoundedPath({{kBellX, 19.5, kUpperZ}, {kBellX, 41, kUpperZ}, {kBellX, 41, kLowerZ},
                       {kBellX, kValveY[2], kLowerZ}, {0, kValveY[2], kLowerZ}},
                      bow, 6),
          kTubeRadius, kTubeSides);
  // Leadpipe: from the mouthpiece receiver forward to the main tuning slide's crook
  // under the bell, then back into the first valve.
  AddTube(mesh,
          RoundedPath({{kLeadX, 44, kUpperZ}, {kLeadX, 7, kUpperZ}, {kLeadX, 7, kLowerZ},
                       {kLeadX, kValveY[0], kLowerZ}, {0, kValveY[0], kLowerZ}},
                      bow, 6),
          kTubeRadius, kTubeSides);
  // First and third valve slides: small loops out of the casings' sides.
  const double slide = 0.5;
  AddTube(mesh,
          RoundedPath({{0, kValveY[0], -1.0}, {kBellX, kValveY[0], -1.0}, {kBellX, 17.5, -1.0},
                       {kBellX, 17.5, -2.6}, {kBellX, kValveY[0], -2.6}, {0, kValveY[0], -2.6}},
                      0.8, 5),
          slide, 10);
  AddTube(mesh,
          RoundedPath({{0, kValveY[2], -1.0}, {kLeadX, kValveY[2], -1.0}, {kLeadX, 36.5, -1.0},
                       {kLeadX, 36.5, -2.6}, {kLeadX, kValveY[2], -2.6}, {0, kValveY[2], -2.6}},
                      0.8, 5),
          slide, 10);
  // Braces between the bell tube and the leadpipe.
  for (double y : {12.0, 37.0})
    AddCylinder(mesh, {{kBellX, y, kUpperZ}, {1, 0, 0}, {0, 1, 0}}, 0.2, kLeadX - kBellX, 10);
}

void AddValves(TModelMesh& mesh) {
  for (double y : kValveY) {
    mesh.UseMaterial(TrumpetBrass);
    AddCylinder(mesh, AlongZ(0, y, kCasingBottom), kCasingRadius, kCasingTop - kCasingBottom, 18);
    AddCylinder(mesh, AlongZ(0, y, kCasingBottom - 0.6), 1.2, 0.6, 18);  // bottom cap
    AddCylinder(mesh, AlongZ(0, y, kCasingTop), 1.2, 0.55, 18);          // top cap
    mesh.UseMaterial(TrumpetSilver);
    AddCylinder(mesh, AlongZ(0, y, kCasingTop + 0.55), 0.22, 2.45, 12);  // stem
    mesh.UseMaterial(TrumpetPearl);
    AddLathe(mesh,
             Smooth({{0.0, 6.0}, {0.8, 6.0}, {0.82, 6.25}, {0.7, 6.45}, {0.4, 6.55}, {0.0, 6.58}}),
             18, AlongZ(0, y, 0));  // finger button
  }
  mesh.UseMaterial(TrumpetBrass);
}

void AddMouthpiece(TModelMesh& mesh) {
  mesh.UseMaterial(TrumpetSilver);
  AddCylinder(mesh, {{kLeadX, 41.5, kUpperZ}, {0, 1, 0}, {1, 0, 0}}, 0.8, 2.5, kTubeSides);  // receiver
  // Shank, cup and rim in one profile: up the outside, over the rim, down into the cup.
  AddLathe(mesh,
           Smooth({{0.55, 43.5}, {0.52, 46.0}, {0.5, 48.5}, {0.62, 49.6}, {0.95, 50.6},
                   {1.25, 51.4}, {1.35, 51.9}, {1.3, 52.25}, {1.15, 52.35}, {0.95, 52.2},
                   {0.7, 51.8}, {0.4, 51.2}, {0.2, 50.9}, {0.0, 50.85}}),
           kTubeSides * 2, AlongY(kLeadX, kUpperZ));
  mesh.UseMaterial(TrumpetBrass);
}

// ---- buoy --------------------------------------------------------------------------

void AddHull(TModelMesh& mesh) {
  TFrame axis = AlongZ(0, 0, 0);
  mesh.UseMaterial(BuoyRed);
  AddLathe(mesh, Smooth({{0.0, -9.5}, {1.2, -9.4}, {5.5, -4.0}, {6.6, -2.9}, {7.0, -2.3}, {7.0, -0.8}}),
           48, axis);
  mesh.UseMaterial(BuoyWhite);
  AddLathe(mesh, Smooth({{7.0, -0.8}, {7.0, 1.2}}), 48, axis);
  mesh.UseMaterial(BuoyRed);
  AddLathe(mesh, Smooth({{7.0, 1.2}, {7.0, 2.2}, {6.2, 3.6}, {4.0, 4.5}, {2.5, 4.8}, {0.0, 4.9}}), 48,
           axis);
  mesh.UseMaterial(BuoyRubber);
  AddTorus(mesh, AlongZ(0, 0, -1.6), 7.0, 0.6, 48, 12);  // fender
  mesh.UseMaterial(BuoyMetal);
  AddCylinder(mesh, AlongZ(0, 0, -15), 0.5, 6, 16);                                 // ballast rod
  AddTorus(mesh, {{0, 0, -15.6}, {1, 0, 0}, {0, 0, 1}}, 0.7, 0.2, 16, 8);          // mooring eye
}

void AddTower(TModelMesh& mesh) {
  mesh.UseMaterial(BuoyMetal);
  const double baseRadius = 3.6, baseZ = 4.3, topRadius = 1.5, topZ = 14;
  for (int leg = 0; leg < 4; ++leg) {
    double a = kPi / 4 + kPi / 2 * leg;
    TVec3d direction{std::cos(a), std::sin(a), 0};
    AddTube(mesh, {direction * baseRadius + TVec3d{0, 0, baseZ}, direction * topRadius + TVec3d{0, 0, topZ}},
            0.3, 10);
  }
  double middleZ = 9.2;
  double middleRadius = baseRadius + (topRadius - baseRadius) * (middleZ - baseZ) / (topZ - baseZ);
  AddTorus(mesh, AlongZ(0, 0, middleZ), middleRadius, 0.22, 40, 8);
  AddTorus(mesh, AlongZ(0, 0, topZ), topRadius, 0.25, 32, 8);
  AddCylinder(mesh, AlongZ(0, 0, topZ), 1.9, 0.4, 32);  // platform
  mesh.UseMaterial(BuoyLamp);
  AddCylinder(mesh, AlongZ(0, 0, topZ + 0.4), 0.8, 1.8, 24);
  mesh.UseMaterial(BuoyMetal);
  AddLathe(mesh, Smooth({{0.0, 16.2}, {1.0, 16.2}, {0.0, 17.0}}), 24, AlongZ(0, 0, 0));  // lamp hood
  AddCylinder(mesh, AlongZ(0, 0, 16.9), 0.15, 0.6, 8);
  mesh.UseMaterial(BuoyRed);
  AddSphere(mesh, {0, 0, 18.7}, 1.3, 24);  // top mark
}

}  // namespace

TModelMesh BuildTrumpet() {
  TModelMesh mesh;
  mesh.UseMaterial(TrumpetBrass);
  AddBell(mesh);
  AddTubing(mesh);
  AddValves(mesh);
  AddMouthpiece(mesh);
  mesh.Scale(2.7);  // about 140 units from bell to mouthpiece
  mesh.Translate(mesh.Bounds().Centre() * -1);
  return mesh;
}

TModelMesh BuildBuoy() {
  TModelMesh mesh;
  AddHull(mesh);
  AddTower(mesh);
  mesh.Translate(mesh.Bounds().Centre() * -1);
  return mesh;
}

}  // namespace gm
