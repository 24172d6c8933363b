// Skins and morph targets from the file to the posed vertices: SKIN and MRPH chunks
// read by TgrLoader, the deformer it hangs under the mesh, and PoseModel. No GL: none
// of these chunks paint.
// Designated initialisers name only the fields a case cares about.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "formats/loader.h"
#include "formats/y3d_writer.h"
#include "scene/deformer.h"
#include "scene/scene.h"

namespace {

constexpr float kTolerance = 1e-5f;

TMat4 Translation(float x, float y, float z) {
  TMat4 m = TMatrix::Identity();
  m[12] = x, m[13] = y, m[14] = z;
  return m;
}

// A file rotation key turning by `degrees` about z (the file stores the conjugate).
TVec4 TurnAboutZ(double degrees) {
  const double half = degrees * std::numbers::pi / 360;
  return {0, 0, float(-std::sin(half)), float(std::cos(half))};
}

// A bar along x from 0 to 2 (y = 0 and 0.5 at x = 0, 0.5, 1, 1.5, 2), all normals +y,
// bound to two joints: A at the origin and B at x = 1, a child of A. Vertices left of
// x = 1 follow A, those right of it B, those at x = 1 both by half. B turns about z
// from 0 degrees at time 0 to `degrees` at time 100. The bar itself stands turned and
// moved by a static transform, which the skin must not care about.
struct TBar {
  std::vector<float> Rest;  // x, y, z, nx, ny, nz a vertex
  TY3dWriter File;
  size_t SkinAt = 0;        // first byte of the SKIN chunk
  static constexpr double kDegrees = 90;

  explicit TBar(TY3dSkin* change = nullptr) {
    TY3dMesh bar;
    bar.Head = {.ID = 1, .Name = "Bar"};
    bar.Format = vfPosition3 | vfNormal;
    TY3dSkin skin{.Target = 1, .Joints = {2, 3}, .InverseBind = {TMatrix::Identity(), Translation(-1, 0, 0)}};
    for (int i = 0; i <= 4; ++i)
      for (float y : {0.0f, 0.5f}) {
        const float x = 0.5f * float(i);
        bar.Vertices.insert(bar.Vertices.end(), {x, y, 0, 0, 1, 0});
        TgrInfluence influence;
        influence.Joint[0] = x < 1 ? 0 : 1;
        influence.Weight[0] = 1;
        if (x == 1) influence.Joint[1] = 0, influence.Weight[0] = 0.5f, influence.Weight[1] = 0.5f;
        skin.Influences.push_back(influence);
      }
    for (uint32_t q = 0; q < 4; ++q) bar.Indexes.insert(bar.Indexes.end(), {2 * q, 2 * q + 2, 2 * q + 1, 2 * q + 1, 2 * q + 2, 2 * q + 3});
    Rest = bar.Vertices;
    TY3dMesh jointA{.Head = {.ID = 2, .Parent = 1, .Name = "A"}};
    TY3dMesh jointB{.Head = {.ID = 3, .Parent = 2, .Name = "B"}};
    File.Add(bar).Add(jointA).Add(jointB);
    File.Add(TY3dTransform{.Target = 1, .Position = {5, -2, 1}, .Rotation = {0, 0.5f, 0, 0.8660254f}});
    File.Add(TY3dAnimTransform{.Target = 3, .FrameStep = 100,
                               .Keys = {{{1, 0, 0}, TurnAboutZ(0)}, {{1, 0, 0}, TurnAboutZ(kDegrees)}}});
    if (change) *change = skin;
    SkinAt = File.Bytes().size();
    File.Add(change ? *change : skin);
  }
};

// Where a vertex of the bar should be with B turned by `degrees`: A's vertices stay,
// B's turn about (1, 0, 0), the ones at x = 1 halfway between.
std::array<float, 6> Expected(const float* rest, double degrees) {
  const double a = degrees * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
  const double x = rest[0], y = rest[1];
  double turned[2] = {1 + c * (x - 1) - s * y, s * (x - 1) + c * y};
  double normal[2] = {-s, c};
  const double w = x < 1 ? 0 : x == 1 ? 0.5 : 1;
  double p[2] = {(1 - w) * x + w * turned[0], (1 - w) * y + w * turned[1]};
  double n[2] = {(1 - w) * 0 + w * normal[0], (1 - w) * 1 + w * normal[1]};
  const double length = std::hypot(n[0], n[1]);
  return {float(p[0]), float(p[1]), 0, float(n[0] / length), float(n[1] / length), 0};
}

struct TLoaded {
  TgrLoader Loader;
  std::shared_ptr<TgrTree> Object;
  std::shared_ptr<TgrPrimitive> Mesh;

  explicit TLoaded(TY3dWriter& file, const std::string& object, bool standard = true) {
    if (standard) Loader.RegisterStandardChunks();
    TStream stream(file.Bytes(), "test.y3d");
    Loader.LoadFromStream(stream);
    Object = Loader.BuildObject(object);
    for (const TgrNodePtr& node : Loader.Meshes->Children())
      if (node->Name == object) Mesh = std::static_pointer_cast<TgrPrimitive>(node);
  }
};

std::string LoadError(const std::vector<uint8_t>& bytes) {
  TgrLoader loader;
  loader.RegisterStandardChunks();
  try {
    TStream stream(bytes, "bad.y3d");
    loader.LoadFromStream(stream);
  } catch (const ELoadError& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(SkinTest, TwoJointBarBendsByTheFormula) {
  TBar bar;
  TLoaded loaded(bar.File, "Bar");
  ASSERT_TRUE(loaded.Mesh);
  ASSERT_EQ(loaded.Loader.Deformers->Count(), 1);

  // Time 0 is the bind pose: the skinned mesh is the mesh as the file has it. Halfway
  // the slerp has turned B by half the angle; at the end by all of it.
  for (double hundredths : {0.0, 50.0, 100.0, 0.0}) {
    PoseModel(*loaded.Object, hundredths);
    const double degrees = TBar::kDegrees * std::min(hundredths, 100.0) / 100;
    for (int32_t v = 0; v < loaded.Mesh->VertexCount(); ++v) {
      const float* got = loaded.Mesh->VertexPtr(v);
      const std::array<float, 6> want = Expected(&bar.Rest[6 * size_t(v)], degrees);
      for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(got[k], want[k], kTolerance) << "vertex " << v << " component " << k << " at " << hundredths;
    }
  }
}

TEST(SkinTest, PosesOnlyWhenThePoseChanges) {
  TBar bar;
  TLoaded loaded(bar.File, "Bar");
  PoseModel(*loaded.Object, 100);
  const float bent = loaded.Mesh->VertexPtr(9)[0];
  // A pose that equals the last one leaves the vertices alone (what a caller wrote
  // stays); a new pose writes them all again.
  loaded.Mesh->VertexPtr(9)[0] = 42;
  PoseModel(*loaded.Object, 150);  // past the last key: the same pose
  EXPECT_EQ(loaded.Mesh->VertexPtr(9)[0], 42);
  PoseModel(*loaded.Object, 99);
  EXPECT_NE(loaded.Mesh->VertexPtr(9)[0], 42);
  PoseModel(*loaded.Object, 100);
  EXPECT_EQ(loaded.Mesh->VertexPtr(9)[0], bent);
}

TEST(SkinTest, MorphTargetsAddTheirWeightedOffsets) {
  TY3dMesh quad{.Head = {.ID = 7, .Name = "Face"}, .Format = vfPosition3 | vfNormal};
  quad.Vertices = {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1};
  quad.Indexes = {0, 1, 2, 0, 2, 3};
  TY3dMorph morph{.Target = 7, .FrameStep = 10};
  // "Up" lifts vertex 2 by 2 and tips its normal towards +x; "Wide" moves vertex 1
  // along x and has no normal offsets. Their weights run over keys 0, 10, 20.
  morph.Targets.push_back({"Up", {0, 1, 0.5f}, {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}});
  morph.Targets.push_back({"Wide", {1, 1, 0}, {0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0}, {}});
  TY3dWriter file;
  file.Add(quad).Add(morph);
  TLoaded loaded(file, "Face");

  struct Case {
    double hundredths;
    float up, wide;
  } cases[] = {{0, 0, 1}, {5, 0.5f, 1}, {10, 1, 1}, {15, 0.75f, 0.5f}, {20, 0.5f, 0}, {99, 0.5f, 0}};
  for (const Case& c : cases) {
    PoseModel(*loaded.Object, c.hundredths);
    const float* v1 = loaded.Mesh->VertexPtr(1);
    const float* v2 = loaded.Mesh->VertexPtr(2);
    EXPECT_NEAR(v1[0], 1 + 3 * c.wide, kTolerance) << c.hundredths;
    EXPECT_NEAR(v2[2], 2 * c.up, kTolerance) << c.hundredths;
    const float length = std::hypot(c.up, 1.0f);
    EXPECT_NEAR(v2[3], c.up / length, kTolerance) << c.hundredths;
    EXPECT_NEAR(v2[5], 1 / length, kTolerance) << c.hundredths;
    EXPECT_NEAR(loaded.Mesh->VertexPtr(0)[0], 0, kTolerance);
  }
}

// The clip a looping model part repeats ends at the latest key of any animated
// transform or morph weight in the object's tree, wherever in the tree it hangs.
TEST(SkinTest, TheClipEndsAtTheLatestKeyOfTransformsAndMorphWeights) {
  TBar bar;  // B turns over keys at 0 and 100
  EXPECT_DOUBLE_EQ(ModelClipLength(*TLoaded(bar.File, "Bar").Object), 100);

  TY3dMesh quad{.Head = {.ID = 7, .Name = "Face"}, .Format = vfPosition3 | vfNormal};
  quad.Vertices = {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1};
  quad.Indexes = {0, 1, 2};
  TY3dWriter still;
  still.Add(quad);
  EXPECT_EQ(ModelClipLength(*TLoaded(still, "Face").Object), 0) << "nothing moves";

  TY3dMorph morph{.Target = 7, .FrameStep = 10};
  morph.Targets.push_back({"Up", {0, 1, 0.5f, 0}, std::vector<float>(9, 0.5f), {}});
  TY3dWriter morphed;
  morphed.Add(quad).Add(morph);
  EXPECT_DOUBLE_EQ(ModelClipLength(*TLoaded(morphed, "Face").Object), 30) << "four weight keys 10 apart";
  // The face under a transform animated over keys 0 and 40: the later ends the clip.
  morphed.Add(TY3dAnimTransform{.Target = 7, .FrameStep = 40, .Keys = {{{0, 0, 0}, TurnAboutZ(0)}, {{1, 0, 0}, TurnAboutZ(10)}}});
  EXPECT_DOUBLE_EQ(ModelClipLength(*TLoaded(morphed, "Face").Object), 40);
}

TEST(SkinTest, LoadersThatDoNotKnowTheChunksSkipThem) {
  TBar bar;
  // The eight kinds the format had before skins: the SKIN chunk is skipped by its
  // size and the bar loads, unbent and without a deformer.
  TgrLoader loader, standard;
  standard.RegisterStandardChunks();
  for (uint32_t kind : {MESH, MTRL, MMAP, TXTR, IPRS, CAMR, CTRL, LGHT})
    loader.RegisterChunk(standard.FindChunkClass(GOAT, kind), GOAT, kind);
  TStream stream(bar.File.Bytes(), "old.y3d");
  loader.LoadFromStream(stream);
  std::shared_ptr<TgrTree> object = loader.BuildObject("Bar");
  PoseModel(*object, 100);
  ASSERT_EQ(loader.Meshes->Count(), 3);
  auto& mesh = static_cast<TgrPrimitive&>(*loader.Meshes->Child(0));
  EXPECT_TRUE(std::equal(bar.Rest.begin(), bar.Rest.end(), mesh.Vertices.begin()));
  EXPECT_EQ(loader.Deformers->Count(), 0);
}

TEST(SkinTest, BadSkinsAndMorphsAreRefusedWithFileAndOffset) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Byte offsets inside the SKIN chunk: Target at +20, the vertex count at +28, joint
  // IDs from +32, the two matrices from +40, the influences from +168 (24 bytes each:
  // four joint indexes, then four weights).
  TY3dSkin zeroWeights, jointPastTheList, nanMatrix, missingJoint, fewerVertices, noTarget;
  TBar zero(&zeroWeights);
  zeroWeights.Influences[3].Weight[0] = 0;
  zeroWeights.Influences[3].Weight[1] = 0;
  TBar pastTheList(&jointPastTheList);
  jointPastTheList.Influences[6].Joint[2] = 2;
  TBar nanBind(&nanMatrix);
  nanMatrix.InverseBind[1][13] = nan;
  TBar missing(&missingJoint);
  missingJoint.Joints[1] = 9;
  TBar fewer(&fewerVertices);
  fewerVertices.Influences.pop_back();
  TBar orphan(&noTarget);
  noTarget.Target = 4;
  auto rewritten = [](TBar& bar, const TY3dSkin& skin) {
    std::vector<uint8_t> bytes(bar.File.Bytes().begin(), bar.File.Bytes().begin() + long(bar.SkinAt));
    TY3dWriter tail;
    tail.Add(skin);
    bytes.insert(bytes.end(), tail.Bytes().begin(), tail.Bytes().end());
    return bytes;
  };

  TY3dMesh quad{.Head = {.ID = 7, .Name = "Face"}, .Vertices = {0, 0, 0, 1, 0, 0, 1, 1, 0}};
  TY3dMorph shortTarget{.Target = 7};
  shortTarget.Targets.push_back({"Smile", {1}, {0, 0, 0, 1, 1, 1}, {}});
  TY3dWriter morphFile;
  morphFile.Add(quad);
  const size_t morphAt = morphFile.Bytes().size();
  morphFile.Add(shortTarget);

  const size_t s = zero.SkinAt;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string message;
  } cases[] = {
      {"weights summing to 0", rewritten(zero, zeroWeights),
       "bad.y3d: the joint weights of vertex 3 sum to 0 at byte " + std::to_string(s + 168 + 3 * 24 + 8)},
      {"joint index past the list", rewritten(pastTheList, jointPastTheList),
       "bad.y3d: vertex 6 names joint 2; the skin has 2 joints at byte " + std::to_string(s + 168 + 6 * 24 + 4)},
      {"NaN in a bind matrix", rewritten(nanBind, nanMatrix),
       "bad.y3d: the inverse bind matrix of joint 1 has a value that is not a finite number at byte " +
           std::to_string(s + 40 + 64 + 13 * 4)},
      {"joint naming no mesh", rewritten(missing, missingJoint),
       "bad.y3d: joint 1 of the skin of mesh 'Bar' names ID 9, which no mesh has at byte " + std::to_string(s + 36)},
      {"skin of another vertex count", rewritten(fewer, fewerVertices),
       "bad.y3d: the skin of mesh 'Bar' has 9 vertices; the mesh has 10 at byte " + std::to_string(s + 28)},
      {"skin of no mesh", rewritten(orphan, noTarget),
       "bad.y3d: SKIN chunk targets ID 4, which no mesh has at byte " + std::to_string(s + 20)},
      // Target, count, step, key count, then the name length (4) and "Smile" (5).
      {"morph target of another vertex count", morphFile.Bytes(),
       "bad.y3d: morph target 'Smile' of mesh 'Face' has 2 vertices; the mesh has 3 at byte " +
           std::to_string(morphAt + 20 + 16 + 4 + 5)},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadError(c.bytes), c.message) << c.what;
  EXPECT_EQ(LoadError(TBar().File.Bytes()), "");
}
