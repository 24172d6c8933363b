// The plain form a parsed model travels in: what comes back equals what went in, and
// bytes that are not a whole, consistent model are refused with a reason.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "tools/import/imported_model.h"

namespace {

TImportedModel SampleModel() {
  TImportedModel m;
  TImportedMesh mesh;
  mesh.Name = "blade";
  mesh.Positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  mesh.Normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
  mesh.TexCoords0 = {0, 0, 1, 0, 0, 1};
  mesh.Colors.assign(12, 0.25f);
  mesh.Indexes = {0, 1, 2};
  mesh.Bones = {{"blade", {1, 0, 0, -2, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {0, 2}, {1, 0.5f}}};
  mesh.MorphTargets = {{"bent", {0, 0, 1, 1, 0, 0, 0, 1, 0}, {}, 0.25f}};
  m.Meshes = {mesh};
  TImportedMaterial steel;
  steel.Name = "steel";
  steel.Shininess = 40;
  steel.TwoSided = true;
  steel.DiffuseTexture = "*0";
  m.Materials = {steel};
  m.Images = {{"logo.png", "png", 0, 0, {0x89, 'P', 'N', 'G'}}};
  m.Nodes = {{"root", -1, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {}},
             {"blade", 0, {1, 0, 0, 2, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {0}}};
  m.Cameras = {{"blade", 50, 0.5f, 500}};
  m.Lights = {{"root", TImportedLight::Spot, {1, 0.5f, 0}, 0, 0.01f, 60}};
  m.TicksPerSecond = 30;
  m.Up = {2, true};
  m.UpDeclaredBy = "the file's UpAxis";
  m.Channels = {{"blade", {{0, {0, 0, 0}}, {30, {1, 2, 3}}}, {{15, {0, 0, 0, 1}}}}};
  m.MorphChannels = {{"blade", 1, {0, 30}, {0, 1}}};
  m.AnimationNames = {"swing", "rest"};
  m.MoreAnimations = {{10, {{"blade", {{0, {4, 5, 6}}}, {}}}, {{"blade", 1, {5}, {0.5f}}}}};
  return m;
}

TEST(ImportedModel, ComesBackAsItWent) {
  const TImportedModel sent = SampleModel();
  std::vector<uint8_t> bytes = EncodeModel(sent);
  TImportedModel got;
  std::string error;
  ASSERT_TRUE(DecodeModel(bytes.data(), bytes.size(), got, error)) << error;
  // Encoding is deterministic, so equal bytes mean equal models.
  EXPECT_EQ(EncodeModel(got), bytes);
  EXPECT_EQ(got.Meshes[0].Colors, sent.Meshes[0].Colors);
  EXPECT_EQ(got.Channels[0].Rotations[0].Value, sent.Channels[0].Rotations[0].Value);
  EXPECT_EQ(got.Lights[0].Kind, uint32_t(TImportedLight::Spot));
  EXPECT_EQ(AxisName(got.Up), "-z");
  EXPECT_EQ(got.Meshes[0].Bones[0].Weights, sent.Meshes[0].Bones[0].Weights);
  EXPECT_EQ(got.Meshes[0].MorphTargets[0].Weight, 0.25f);
  EXPECT_EQ(got.MorphChannels[0].Weights, sent.MorphChannels[0].Weights);
  EXPECT_EQ(got.AnimationNames, sent.AnimationNames);
  ASSERT_EQ(got.MoreAnimations.size(), 1u);
  EXPECT_EQ(got.MoreAnimations[0].TicksPerSecond, 10);
  EXPECT_EQ(got.MoreAnimations[0].Channels[0].Positions[0].Value, sent.MoreAnimations[0].Channels[0].Positions[0].Value);
  EXPECT_EQ(got.MoreAnimations[0].MorphChannels[0].Weights, sent.MoreAnimations[0].MorphChannels[0].Weights);
}

struct TDamage {
  const char* What;
  std::function<void(TImportedModel&)> Change;
  const char* Expected;
};

TEST(ImportedModel, RefusesModelsThatDoNotHoldTogether) {
  const std::vector<TDamage> damages = {
      {"index past the vertices", [](TImportedModel& m) { m.Meshes[0].Indexes[2] = 3; }, "index 3"},
      {"partial triangle", [](TImportedModel& m) { m.Meshes[0].Indexes.push_back(0); }, "partial triangle"},
      {"normals for other vertices", [](TImportedModel& m) { m.Meshes[0].Normals.resize(6); }, "vertex count"},
      {"missing material", [](TImportedModel& m) { m.Meshes[0].MaterialIndex = 1; }, "material"},
      {"node names a missing mesh", [](TImportedModel& m) { m.Nodes[1].Meshes = {1}; }, "missing mesh"},
      {"node is its own parent", [](TImportedModel& m) { m.Nodes[1].Parent = 1; }, "bad parent"},
      {"second root", [](TImportedModel& m) { m.Nodes[1].Parent = -1; }, "bad parent"},
      {"no nodes", [](TImportedModel& m) { m.Nodes.clear(); }, "no nodes"},
      {"infinite transform", [](TImportedModel& m) { m.Nodes[1].Local[3] = INFINITY; }, "not finite"},
      {"texels that do not fill the image", [](TImportedModel& m) { m.Images[0].Width = 2; m.Images[0].Height = 2; },
       "texels"},
      {"an up axis that is none", [](TImportedModel& m) { m.Up.Index = 3; }, "up axis"},
      {"bone moving a vertex past the mesh", [](TImportedModel& m) { m.Meshes[0].Bones[0].Vertices[1] = 3; },
       "joint 'blade' of mesh 'blade' moves vertex 3"},
      {"bone weights for other vertices", [](TImportedModel& m) { m.Meshes[0].Bones[0].Weights.pop_back(); },
       "weights for another vertex count"},
      {"NaN in a bone's bind matrix", [](TImportedModel& m) { m.Meshes[0].Bones[0].Offset[5] = NAN; }, "not finite"},
      {"morph target of another vertex count", [](TImportedModel& m) { m.Meshes[0].MorphTargets[0].Positions.resize(6); },
       "morph target 'bent' of mesh 'blade' has another vertex count"},
      {"morph weights that miss a key", [](TImportedModel& m) { m.MorphChannels[0].Weights.pop_back(); },
       "do not match their keys"},
      {"a name for an animation it does not carry", [](TImportedModel& m) { m.AnimationNames.push_back("run"); },
       "names 3 animations and carries 2"},
      {"another animation's weights that miss a key",
       [](TImportedModel& m) { m.MoreAnimations[0].MorphChannels[0].Weights.clear(); }, "do not match their keys"},
  };
  for (const TDamage& d : damages) {
    TImportedModel m = SampleModel();
    d.Change(m);
    std::vector<uint8_t> bytes = EncodeModel(m);
    TImportedModel got;
    std::string error;
    EXPECT_FALSE(DecodeModel(bytes.data(), bytes.size(), got, error)) << d.What;
    EXPECT_NE(error.find(d.Expected), std::string::npos) << d.What << ": " << error;
  }
}

TEST(ImportedModel, RefusesCutOrPaddedBytesAndCountsBeyondThem) {
  const std::vector<uint8_t> whole = EncodeModel(SampleModel());
  TImportedModel got;
  std::string error;
  for (size_t cut = 0; cut < whole.size(); ++cut)
    ASSERT_FALSE(DecodeModel(whole.data(), cut, got, error)) << "cut at " << cut;
  std::vector<uint8_t> padded = whole;
  padded.push_back(0);
  EXPECT_FALSE(DecodeModel(padded.data(), padded.size(), got, error));
  std::vector<uint8_t> huge = whole;
  const uint64_t count = ~0ull / 2;
  std::memcpy(&huge[4], &count, sizeof count);  // the mesh count
  EXPECT_FALSE(DecodeModel(huge.data(), huge.size(), got, error));
  EXPECT_NE(error.find("ends early"), std::string::npos) << error;
}

TEST(ImportedModel, RefusesModelsBeyondTheLimits) {
  TImportLimits limits;
  limits.Vertices = 2;
  TImportedModel got;
  std::string error;
  std::vector<uint8_t> bytes = EncodeModel(SampleModel());
  EXPECT_FALSE(DecodeModel(bytes.data(), bytes.size(), got, error, limits));
  EXPECT_EQ(error, "the model is too large: 3 vertices, more than 2");
  EXPECT_EQ(CheckModelLimits(SampleModel()), "");
}

}  // namespace
