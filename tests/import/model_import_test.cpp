// The writing half of the importer on small models made here: what the engine's loader
// builds from the file must place, paint and animate the model as its nodes say.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "formats/loader.h"
#include "platform/image_encode.h"
#include "scene/anim_prs.h"
#include "scene/deformer.h"
#include "scene/primitive.h"
#include "scene/skin.h"
#include "scene/texture.h"
#include "scene/transform.h"
#include "tools/import/model_import.h"

namespace fs = std::filesystem;

namespace {

using TRowMatrix = std::array<float, 16>;

TRowMatrix Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }
TRowMatrix Translate(float x, float y, float z) { return {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1}; }
TRowMatrix RotateZ90(float x = 0, float y = 0, float z = 0) { return {0, -1, 0, x, 1, 0, 0, y, 0, 0, 1, z, 0, 0, 0, 1}; }
TRowMatrix Scale(float sx, float sy, float sz, float x = 0, float y = 0, float z = 0) {
  return {sx, 0, 0, x, 0, sy, 0, y, 0, 0, sz, z, 0, 0, 0, 1};
}

TImportedMesh Triangle(uint32_t material = 0) {
  TImportedMesh m;
  m.Positions = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  m.Indexes = {0, 1, 2};
  m.MaterialIndex = material;
  return m;
}

TImportedNode Node(const std::string& name, int32_t parent, const TRowMatrix& local, std::vector<uint32_t> meshes = {}) {
  return {name, parent, local, std::move(meshes)};
}

class ModelImport : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("dw_model_import_" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "in");
    fs::create_directories(dir_ / "out");
    options_.InFile = (dir_ / "in" / "thing.glb").string();
    options_.OutFile = (dir_ / "out" / "thing.y3d").string();
    options_.Up = TImportedAxis{2, false};  // the scene's own z-up: nothing turned, unless a test says so
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes the model and loads it back the way the parts do.
  std::shared_ptr<TgrTree> ImportAndBuild(const TImportedModel& model) {
    std::string error;
    EXPECT_TRUE(WriteImportedModel(model, options_, summary_, error)) << error;
    loader_ = std::make_unique<TgrLoader>();
    loader_->RegisterStandardChunks();
    loader_->ImageFolder = (dir_ / "out").string();
    loader_->LoadFromFile(options_.OutFile);
    return loader_->BuildObject(summary_.ObjectName);
  }

  fs::path dir_;
  TModelImportOptions options_;
  TModelImportSummary summary_;
  std::unique_ptr<TgrLoader> loader_;
};

// The world position of vertex `index` of the first mesh named `name`, through every
// transform above it.
bool WorldVertex(const TgrTree& node, const TMat4& above, const std::string& name, int index, TVec3& world) {
  TMat4 here = above;
  auto multiply = [&](const TMat4& m) {
    TMat4 r;
    for (int c = 0; c < 4; ++c)
      for (int row = 0; row < 4; ++row) {
        double sum = 0;
        for (int k = 0; k < 4; ++k) sum += double(here[4 * k + row]) * m[4 * c + k];
        r[4 * c + row] = float(sum);
      }
    here = r;
  };
  if (node.IsA(TgrClassOf<TgrAnimPRS>())) multiply(static_cast<const TgrAnimPRS&>(node).CurrentMatrix());
  else if (node.IsA(TgrClassOf<TgrPRS>())) multiply(static_cast<const TgrPRS&>(node).Transform);
  if (node.IsA(TgrClassOf<TgrPrimitive>()) && node.Name == name) {
    const float* p = const_cast<TgrPrimitive&>(static_cast<const TgrPrimitive&>(node)).VertexPtr(index);
    world = {here[0] * p[0] + here[4] * p[1] + here[8] * p[2] + here[12],
             here[1] * p[0] + here[5] * p[1] + here[9] * p[2] + here[13],
             here[2] * p[0] + here[6] * p[1] + here[10] * p[2] + here[14]};
    return true;
  }
  for (const TgrNodePtr& child : node.Children())
    if (WorldVertex(*child, here, name, index, world)) return true;
  return false;
}

struct TPlacementCase {
  const char* What;
  std::vector<TImportedNode> Nodes;
  float Scale;
  const char* DeclaredUp;  // what the file says is up
  const char* UpOption;    // --up, or null
  const char* Mesh;
  int Vertex;
  TVec3 Expected;
};

TEST_F(ModelImport, PlacesEveryMeshWhereItsNodesPutIt) {
  const std::vector<TPlacementCase> cases = {
      {"a node without mesh passes its move on",
       {Node("root", -1, Identity()), Node("empty", 0, Translate(1, 2, 3)), Node("part", 1, RotateZ90(), {0})},
       1, "z", nullptr, "part", 0, {1, 3, 3}},
      {"rotation then translation",
       {Node("root", -1, Identity()), Node("part", 0, RotateZ90(0, 0, 5), {0})}, 1, "z", nullptr, "part", 0, {0, 1, 5}},
      {"a parent's scale reaches its children",
       {Node("root", -1, Identity()), Node("big", 0, Scale(2, 2, 2, 0, 0, 5), {0}), Node("small", 1, Translate(1, 0, 0), {0})},
       1, "z", nullptr, "small", 0, {4, 0, 5}},
      {"scaled node itself", {Node("root", -1, Identity()), Node("big", 0, Scale(2, 2, 2, 0, 0, 5), {0})}, 1, "z", nullptr,
       "big", 1, {0, 2, 5}},
      {"mirrored", {Node("root", -1, Identity()), Node("part", 0, Scale(-1, 1, 1), {0})}, 1, "z", nullptr, "part", 0,
       {-1, 0, 0}},
      // Scene files are z-up: a y-up model's up becomes +z and its front, +z, becomes -y.
      {"y up becomes z up, with the import scale", {Node("root", -1, Identity(), {0})}, 10, "y", nullptr, "thing", 1,
       {0, 0, 10}},
      {"a y-up front faces -y", {Node("root", -1, Identity(), {0})}, 1, "y", nullptr, "thing", 2, {0, -1, 0}},
      {"y up below a moved root", {Node("root", -1, Translate(0, 0, 1)), Node("part", 0, Identity(), {0})}, 1, "y", nullptr,
       "part", 0, {1, -1, 0}},
      {"-x up", {Node("root", -1, Identity(), {0})}, 1, "-x", nullptr, "thing", 0, {0, 0, -1}},
      {"-z up turns over", {Node("root", -1, Identity(), {0})}, 1, "-z", nullptr, "thing", 2, {0, 0, -1}},
      {"--up overrides what the file declares", {Node("root", -1, Identity(), {0})}, 1, "z", "y", "thing", 1, {0, 0, 1}},
  };
  for (const TPlacementCase& c : cases) {
    SCOPED_TRACE(c.What);
    TImportedModel model;
    model.Meshes = {Triangle()};
    model.Nodes = c.Nodes;
    ASSERT_TRUE(ParseAxisName(c.DeclaredUp, model.Up));
    options_.Scale = c.Scale;
    options_.Up.reset();
    if (c.UpOption) {
      ASSERT_TRUE(ParseAxisName(c.UpOption, options_.Up.emplace()));
    }
    std::shared_ptr<TgrTree> object = ImportAndBuild(model);
    EXPECT_EQ(AxisName(summary_.Up), c.UpOption ? AxisName(*options_.Up) : AxisName(model.Up));
    TVec3 world;
    ASSERT_TRUE(WorldVertex(*object, TMatrix::Identity(), c.Mesh, c.Vertex, world));
    EXPECT_NEAR(world.x, c.Expected.x, 1e-5);
    EXPECT_NEAR(world.y, c.Expected.y, 1e-5);
    EXPECT_NEAR(world.z, c.Expected.z, 1e-5);
  }
}

// The triangle's front face must stay on the side its normal shows, also when mirrored.
TEST_F(ModelImport, KeepsFacesTurnedOutwardAndGivesMissingNormals) {
  for (float mirror : {1.0f, -1.0f}) {
    TImportedModel model;
    model.Meshes = {Triangle()};
    model.Nodes = {Node("root", -1, Scale(mirror, 1, 1), {0})};
    ImportAndBuild(model);
    auto mesh = std::static_pointer_cast<TgrPrimitive>(loader_->Meshes->Children()[0]);
    const float* a = mesh->VertexPtr(int32_t(mesh->Indexes[0]));
    const float* b = mesh->VertexPtr(int32_t(mesh->Indexes[1]));
    const float* c = mesh->VertexPtr(int32_t(mesh->Indexes[2]));
    double e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    double face[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const float* n = a + 3;  // the normal follows the position
    EXPECT_GT(face[0] * n[0] + face[1] * n[1] + face[2] * n[2], 0) << "mirror " << mirror;
    EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1, 1e-5);
  }
}

TEST_F(ModelImport, MergesANodesMeshesWithOneFaceGroupPerMaterial) {
  TImportedModel model;
  model.Materials.resize(2);
  model.Meshes = {Triangle(1), Triangle(0), Triangle(1)};
  model.Meshes[0].TexCoords0 = {0, 0, 1, 0, 0, 1};
  model.Meshes[2].Colors.assign(12, 0.5f);
  model.Nodes = {Node("root", -1, Identity(), {0, 1, 2})};
  options_.FlipUV = true;
  ImportAndBuild(model);
  auto mesh = std::static_pointer_cast<TgrPrimitive>(loader_->Meshes->Children()[0]);
  EXPECT_EQ(mesh->Format(), uint32_t(vfPosition3 | vfNormal | vfColor4 | vfTexCoord2));
  EXPECT_EQ(mesh->VertexCount(), 9);
  ASSERT_EQ(mesh->Faces.size(), 2u);
  EXPECT_EQ(mesh->Faces[0].MaterialIndex, 0);
  EXPECT_EQ(mesh->Faces[0].IndexCount, 3);
  EXPECT_EQ(mesh->Faces[1].MaterialIndex, 1);
  EXPECT_EQ(mesh->Faces[1].IndexCount, 6);
  EXPECT_EQ(summary_.Triangles, 3);
  EXPECT_EQ(summary_.Materials, 2);
}

TEST_F(ModelImport, CopiesTexturesAndWarnsAboutOnesItCannotUse) {
  const uint8_t texels[4 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  std::string error;
  ASSERT_TRUE(ImageWritePng((dir_ / "in" / "Skin.PNG").string(), 2, 2, 4, texels, error)) << error;
  std::ofstream(dir_ / "in" / "garbage.png") << "not an image";

  TImportedModel model;
  model.Materials.resize(5);
  model.Materials[0].DiffuseTexture = "C:\\art\\skin.png";  // another machine's path, another letter case
  model.Materials[1].DiffuseTexture = "missing.jpg";
  model.Materials[2].DiffuseTexture = "*0";                  // embedded texels
  model.Materials[3].DiffuseTexture = "garbage.png";
  model.Materials[4].DiffuseTexture = "*7";
  model.Images.push_back({"", "", 2, 2, std::vector<uint8_t>(texels, texels + 16)});
  model.Meshes = {Triangle(0)};
  model.Nodes = {Node("root", -1, Identity(), {0})};
  ImportAndBuild(model);

  EXPECT_EQ(summary_.Textures, 2);
  EXPECT_EQ(summary_.Warnings.size(), 3u);
  for (const char* named : {"missing.jpg", "garbage.png", "*7"}) {
    bool warned = false;
    for (const std::string& w : summary_.Warnings) warned |= w.find(named) != std::string::npos;
    EXPECT_TRUE(warned) << named;
  }
  ASSERT_EQ(loader_->TextureMaps->Count(), 2);
  for (const TgrNodePtr& node : loader_->TextureMaps->Children()) {
    auto& map = static_cast<TgrTexMap2d&>(*node);
    EXPECT_TRUE(fs::exists(dir_ / "out" / map.Name)) << map.Name;
    EXPECT_EQ(map.Width, 2) << map.Name;
  }
  // Materials 0 and 2 carry their map; the others stay untextured.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(loader_->MaterialNodes->Child(i)->Count(), i == 0 || i == 2 ? 2 : 0) << "material " << i;
}

TEST_F(ModelImport, SamplesNodeAnimationInHundredthsOfASecond) {
  TImportedModel model;
  model.Meshes = {Triangle()};
  model.Nodes = {Node("root", -1, Identity()), Node("spinner", 0, Identity(), {0})};
  model.TicksPerSecond = 10;
  TImportedChannel spin;
  spin.Node = "spinner";
  spin.Positions = {{0, {0, 0, 0}}, {10, {4, 0, 0}}};                  // 4 units in 1 s
  spin.Rotations = {{0, {1, 0, 0, 0}}, {10, {float(M_SQRT1_2), 0, 0, float(M_SQRT1_2)}}};  // 90 degrees about z
  model.Channels = {spin};
  std::shared_ptr<TgrTree> object = ImportAndBuild(model);
  EXPECT_EQ(summary_.AnimatedNodes, 1);
  ASSERT_EQ(loader_->AnimTransforms->Count(), 1);
  auto& anim = static_cast<TgrAnimPRS&>(*loader_->AnimTransforms->Children()[0]);
  ASSERT_TRUE(anim.PositionTrack && anim.RotationTrack);
  EXPECT_EQ(anim.PositionTrack->Keys.Count(), 100 / kAnimFrameStep + 1);
  EXPECT_FLOAT_EQ(anim.PositionTrack->Keys[1]->Time, float(kAnimFrameStep));

  struct TMoment {
    double Hundredths;
    TVec3 Expected;  // where vertex 0, (1, 0, 0), goes
  } moments[] = {{0, {1, 0, 0}}, {100, {4, 1, 0}}, {50, {2 + float(M_SQRT1_2), float(M_SQRT1_2), 0}}, {300, {4, 1, 0}}};
  for (const TMoment& m : moments) {
    anim.PositionTrack->Evaluate(m.Hundredths);
    anim.RotationTrack->Evaluate(m.Hundredths);
    TVec3 world;
    ASSERT_TRUE(WorldVertex(*object, TMatrix::Identity(), "spinner", 0, world));
    EXPECT_NEAR(world.x, m.Expected.x, 1e-3) << m.Hundredths;
    EXPECT_NEAR(world.y, m.Expected.y, 1e-3) << m.Hundredths;
    EXPECT_NEAR(world.z, m.Expected.z, 1e-3) << m.Hundredths;
  }
}

// Every animation comes across: the first as the file's own transforms, each other as a
// clip with a track for every node some animation moves, nodes it leaves alone at rest.
TEST_F(ModelImport, KeepsEveryAnimationAsAClipOfItsOwnLength) {
  TImportedModel model;
  model.Meshes = {Triangle(), Triangle()};
  model.Nodes = {Node("root", -1, Identity()), Node("a", 0, Identity(), {0}), Node("b", 0, Translate(10, 0, 0), {1})};
  model.TicksPerSecond = 10;
  model.Channels = {{"a", {{0, {0, 0, 0}}, {10, {0, 3, 0}}}, {}}};                 // hop: a up 3 in 1 s
  model.AnimationNames = {"hop", "slide"};
  model.MoreAnimations = {{10, {{"b", {{0, {10, 0, 0}}, {20, {16, 0, 0}}}, {}}}, {}}};  // slide: b 6 along x in 2 s
  std::shared_ptr<TgrTree> object = ImportAndBuild(model);
  EXPECT_EQ(summary_.Clips, 2);
  EXPECT_EQ(summary_.AnimatedNodes, 2);
  EXPECT_EQ(loader_->ClipNames(), (std::vector<std::string>{"hop", "slide"}));

  struct TMoment {
    bool Slide;
    double Hundredths;
    TVec3 A, B;  // where vertex 0 of each goes
  } moments[] = {{false, 100, {1, 3, 0}, {11, 0, 0}}, {true, 200, {1, 0, 0}, {17, 0, 0}}, {true, 100, {1, 0, 0}, {14, 0, 0}}};
  for (const TMoment& m : moments) {
    if (m.Slide) loader_->UseClip(1);
    EXPECT_DOUBLE_EQ(ModelClipLength(*object), m.Slide ? 200 : 100);
    PoseModel(*object, m.Hundredths);
    TVec3 a, b;
    ASSERT_TRUE(WorldVertex(*object, TMatrix::Identity(), "a", 0, a));
    ASSERT_TRUE(WorldVertex(*object, TMatrix::Identity(), "b", 0, b));
    EXPECT_NEAR(a.x, m.A.x, 1e-3) << m.Hundredths;
    EXPECT_NEAR(a.y, m.A.y, 1e-3) << m.Hundredths;
    EXPECT_NEAR(b.x, m.B.x, 1e-3) << m.Hundredths;
    EXPECT_NEAR(b.y, m.B.y, 1e-3) << m.Hundredths;
  }
}

TEST_F(ModelImport, OnlyTheRootBearsTheObjectsName) {
  TImportedModel model;
  model.Meshes = {Triangle()};
  model.Nodes = {Node("root", -1, Identity(), {0}), Node("thing", 0, Translate(1, 0, 0), {0}), Node("", 0, Identity(), {0})};
  std::shared_ptr<TgrTree> object = ImportAndBuild(model);
  ASSERT_EQ(object->Count(), 1);  // one root, its two children below it
  int meshes = 0;
  std::function<void(const TgrTree&)> count = [&](const TgrTree& n) {
    meshes += n.IsA(TgrClassOf<TgrPrimitive>()) ? 1 : 0;
    for (const TgrNodePtr& c : n.Children()) count(*c);
  };
  count(*object);
  EXPECT_EQ(meshes, 3);
}

// The loader attaches meshes 64 levels deep at most; deeper ones still come out where
// their rest pose puts them.
TEST_F(ModelImport, HangsNodesBeyondTheDeepestLevelWhereTheyBelong) {
  TImportedModel model;
  model.Meshes = {Triangle()};
  model.Nodes = {Node("root", -1, Identity(), {0})};
  for (int i = 1; i < 80; ++i) model.Nodes.push_back(Node("n" + std::to_string(i), i - 1, Translate(1, 0, 0), {0}));
  std::shared_ptr<TgrTree> object = ImportAndBuild(model);
  ASSERT_EQ(summary_.Warnings.size(), 1u);
  EXPECT_NE(summary_.Warnings[0].find("deeper than 64"), std::string::npos) << summary_.Warnings[0];
  for (int n : {1, 63, 64, 79}) {
    TVec3 world;
    ASSERT_TRUE(WorldVertex(*object, TMatrix::Identity(), "n" + std::to_string(n), 0, world)) << n;
    EXPECT_NEAR(world.x, 1 + n, 1e-3) << n;
  }
}

TEST_F(ModelImport, WritesNothingWhenItFails) {
  TImportedModel model;
  model.Meshes = {Triangle()};
  model.Nodes = {Node("root", -1, Identity(), {0})};
  model.Channels = {{"root", {{0, {0, 0, 0}}, {1e9, {1, 0, 0}}}, {}}};  // 1e9 ticks: over a year
  std::string error;
  EXPECT_FALSE(WriteImportedModel(model, options_, summary_, error));
  EXPECT_NE(error.find("more than a day"), std::string::npos) << error;
  EXPECT_TRUE(fs::is_empty(dir_ / "out"));

  model.Channels.clear();
  options_.OutFile = (dir_ / "no such folder" / "thing.y3d").string();
  EXPECT_FALSE(WriteImportedModel(model, options_, summary_, error));
  EXPECT_FALSE(fs::exists(dir_ / "no such folder"));
}

}  // namespace

namespace {

// The engine clamps texture coordinates; formats repeat. A face drawn with the sixth
// repeat of an image must show the image, not its edge.
TEST_F(ModelImport, MovesEachTrianglesTextureCoordinatesIntoTheImage) {
  TImportedModel model;
  TImportedMesh quad;
  quad.Positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  quad.TexCoords0 = {6, 1, 5, 1, 6, 0, 5, 0};  // like a cube whose faces use repeats 0..5
  quad.Indexes = {0, 1, 2, 1, 3, 2};
  TImportedMesh wide = Triangle();
  wide.TexCoords0 = {0, 0, 3, 0, 0, 1};  // spans three repeats: cannot be shown clamped
  model.Meshes = {quad, wide};
  model.Nodes = {Node("root", -1, Identity(), {0}), Node("wide", 0, Identity(), {1})};
  ImportAndBuild(model);
  auto mesh = std::static_pointer_cast<TgrPrimitive>(loader_->Meshes->Children()[0]);
  for (int32_t i = 0; i < mesh->IndexCount(); ++i) {
    const float* v = mesh->VertexPtr(int32_t(mesh->Indexes[i]));
    const float* uv = v + 6;
    EXPECT_GE(uv[0], 0) << i;
    EXPECT_LE(uv[0], 1) << i;
    EXPECT_FLOAT_EQ(uv[0], 1 - v[0]) << i;  // the picture is where it was, x = 0 at u = 6
    EXPECT_FLOAT_EQ(uv[1], v[1]) << i;      // v = 1 - y, turned to the engine's top-down v
  }
  ASSERT_EQ(summary_.Warnings.size(), 1u);
  EXPECT_NE(summary_.Warnings[0].find("\"wide\""), std::string::npos) << summary_.Warnings[0];
}

}  // namespace

namespace {

// A skin's skeleton: a long chain of animated bones with no mesh below them moves
// nothing the engine paints, and must not make the hierarchy too deep to load.
TEST_F(ModelImport, LeavesOutAnimatedNodesWithNothingBelowThem) {
  TImportedModel model;
  model.Meshes = {Triangle()};
  model.Nodes = {Node("root", -1, Identity(), {0})};
  for (int i = 1; i <= 100; ++i) {
    model.Nodes.push_back(Node("bone" + std::to_string(i), i - 1, Translate(0, 1, 0)));
    model.Channels.push_back({"bone" + std::to_string(i), {{0, {0, 1, 0}}, {1, {0, 2, 0}}}, {}});
  }
  std::shared_ptr<TgrTree> object = ImportAndBuild(model);
  EXPECT_EQ(summary_.AnimatedNodes, 0);
  EXPECT_EQ(loader_->Meshes->Count(), 1);
  EXPECT_EQ(object->Count(), 1);
}

}  // namespace

namespace {

// A bone scaled by 2 and a body turned and moved, in a model imported at twice its
// size: the bind pose must be the mesh as it stands, and the skinned vertex must go
// where the model's own skinning (bone placement x offset x vertex) puts it.
TEST_F(ModelImport, SkinnedVerticesFollowTheirJointsAsTheModelSkinsThem) {
  options_.Scale = 2;
  TImportedModel model;
  model.TicksPerSecond = 10;
  TImportedMesh body = Triangle();
  const TRowMatrix bodyAt = RotateZ90(0, 0, 5);
  // Offset: the body's space to the bone's as bound, inverse(Scale(2) at (2, 0, 0)) x body.
  const TRowMatrix offset = {0, -0.5f, 0, -1, 0.5f, 0, 0, 0, 0, 0, 0.5f, 2.5f, 0, 0, 0, 1};
  body.Bones = {{"hip", offset, {0, 1}, {1, 0.5f}}};  // vertex 2 follows no bone
  model.Meshes = {body};
  model.Nodes = {Node("root", -1, Identity()), Node("body", 0, bodyAt, {0}), Node("hip", 0, Scale(2, 2, 2, 2, 0, 0))};
  model.Channels = {{"hip", {{0, {2, 0, 0}}, {10, {2, 3, 0}}}, {}}};  // up 3 in 1 s
  std::shared_ptr<TgrTree> object = ImportAndBuild(model);
  EXPECT_EQ(summary_.Skins, 1);
  EXPECT_EQ(summary_.Joints, 2);  // the bone, and the body itself for vertex 2
  EXPECT_EQ(summary_.Warnings,
            std::vector<std::string>{"mesh \"body\": 1 vertices have joint weights that sum to 0; they stay with the mesh"});

  TVec3 unskinned[3];
  for (int v = 0; v < 3; ++v) ASSERT_TRUE(WorldVertex(*object, TMatrix::Identity(), "body", v, unskinned[v]));
  for (double hundredths : {0.0, 50.0}) {
    PoseModel(*object, hundredths);
    const float lift = float(2 * 3 * hundredths / 100);  // the bone's rise, scaled by 2
    for (int v = 0; v < 3; ++v) {
      TVec3 world;
      ASSERT_TRUE(WorldVertex(*object, TMatrix::Identity(), "body", v, world));
      const float expected = unskinned[v].y + (v < 2 ? lift : 0);
      EXPECT_NEAR(world.x, unskinned[v].x, 1e-4) << v << " at " << hundredths;
      EXPECT_NEAR(world.y, expected, 1e-4) << v << " at " << hundredths;
      EXPECT_NEAR(world.z, unskinned[v].z, 1e-4) << v << " at " << hundredths;
    }
  }
}

// What cannot come across as the model has it is said, naming the mesh.
TEST_F(ModelImport, KeepsTheFourLargestJointWeightsAndSaysWhatItLeftOut) {
  TImportedModel model;
  TImportedMesh mesh = Triangle();
  const float weights[] = {0.1f, 0.3f, 0.05f, 0.25f, 0.2f, 0.1f};
  model.Nodes = {Node("root", -1, Identity(), {0})};
  for (int b = 0; b < 6; ++b) {
    const std::string name = "b" + std::to_string(b);
    model.Nodes.push_back(Node(name, 0, Identity()));
    mesh.Bones.push_back({name, Identity(), {0}, {weights[b]}});
  }
  mesh.Bones.push_back({"nowhere", Identity(), {1}, {1}});
  mesh.Bones.push_back({"b0", Identity(), {2}, {0}});
  mesh.MorphTargets = {{"short", {}, {}, 0}};  // the file's target had another vertex count
  model.Meshes = {mesh};
  ImportAndBuild(model);
  const std::vector<std::string> warnings = {
      "mesh \"thing\": 1 vertices follow more than 4 joints; the smallest weights were dropped",
      "mesh \"thing\": 1 vertices have joint weights that sum to 0; they stay with the mesh",
      "mesh \"thing\": joints \"nowhere\" name no node; the vertices they move stay with the mesh",
      "mesh \"thing\": morph target 0 (\"short\") has another vertex count than the mesh; it leaves the mesh as it is",
  };
  EXPECT_EQ(summary_.Warnings, warnings);
  ASSERT_EQ(loader_->Skins->Count(), 1);
  const auto& skin = static_cast<const TgrSkin&>(*loader_->Skins->Child(0));
  const TgrInfluence& first = skin.Influences[0];
  const float kept[] = {0.3f, 0.25f, 0.2f, 0.1f};  // of b1, b3, b4 and b0, then normalised
  const int32_t bones[] = {3, 5, 6, 2};            // node IDs: the root is 1, b0 is 2
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(first.Weight[k], kept[k] / 0.85f, 1e-6) << k;
    EXPECT_EQ(skin.JointIDs[first.Joint[k]], bones[k]) << k;
  }
  EXPECT_EQ(skin.MaxInfluences(), 4);
}

TEST_F(ModelImport, MorphTargetsBecomeOffsetsWithTheirWeightsSampled) {
  options_.Scale = 2;
  TImportedModel model;
  model.TicksPerSecond = 10;
  TImportedMesh face = Triangle();
  face.MorphTargets = {{"pout", {1, 0, 1, 0, 1, 0, 0, 0, 1}, {}, 0}};  // vertex 0 rises by 1
  model.Meshes = {face};
  model.Nodes = {Node("root", -1, Identity()), Node("face", 0, Identity(), {0})};
  model.MorphChannels = {{"face", 1, {0, 10}, {0, 1}}};
  std::shared_ptr<TgrTree> object = ImportAndBuild(model);
  EXPECT_EQ(summary_.MorphTargets, 1);
  for (double hundredths : {0.0, 50.0, 100.0}) {
    PoseModel(*object, hundredths);
    TVec3 world;
    ASSERT_TRUE(WorldVertex(*object, TMatrix::Identity(), "face", 0, world));
    EXPECT_NEAR(world.z, 2 * hundredths / 100, 1e-5) << hundredths;  // offset 1, scaled by 2, at the weight then
  }
}

}  // namespace
