// Deforming a character each frame: a mesh of 10,000 vertices (position, normal, one
// texture set), every vertex following four of 16 joints, the joints a chain of
// animated transforms, loaded from a scene file by TgrLoader like any model. Each
// iteration is one frame: PoseModel at a new time (so the pose always changes), which
// evaluates the tracks, walks the tree and rewrites every position and normal.
// Target: at most 1 ms a frame for the skinned mesh on this machine. The second case
// adds two morph targets with normal offsets, both weighted every frame.
//
// Times are CPU times: the machine is shared.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "formats/loader.h"
#include "formats/y3d_writer.h"
#include "scene/deformer.h"
#include "scene/primitive.h"

namespace {

constexpr int32_t kVertices = 10000;
constexpr int32_t kJoints = 16;
constexpr int32_t kKeys = 101;

std::vector<uint8_t> CharacterFile(bool morphed) {
  TY3dMesh body;
  body.Head = {1, 0, 0, "Body"};
  body.Format = vfPosition3 | vfNormal | vfTexCoord2;
  TY3dSkin skin;
  skin.Target = 1;
  for (int32_t v = 0; v < kVertices; ++v) {
    const float along = float(v) / kVertices * kJoints, around = float(v % 100) * 0.0628f;
    body.Vertices.insert(body.Vertices.end(),
                         {along, std::cos(around), std::sin(around), 0, std::cos(around), std::sin(around),
                          float(v % 100) / 100, along / kJoints});
    TgrInfluence influence;
    const int first = std::min(int(along), kJoints - 4);
    for (int k = 0; k < 4; ++k) {
      influence.Joint[k] = uint16_t(first + k);
      influence.Weight[k] = 0.25f + 0.05f * float(k - 1);
    }
    skin.Influences.push_back(influence);
  }
  for (int32_t t = 0; t + 2 < kVertices; t += 3) body.Indexes.insert(body.Indexes.end(), {uint32_t(t), uint32_t(t + 1), uint32_t(t + 2)});
  body.Faces = {{4, -1, 0, int32_t(body.Indexes.size())}};

  TY3dWriter writer;
  writer.Add(body);
  // The joints: a chain of empty meshes one unit apart, each bending over time.
  for (int32_t j = 0; j < kJoints; ++j) {
    const int32_t id = 2 + j;
    TY3dMesh joint;
    joint.Head = {id, j == 0 ? 1 : id - 1, 0, "J" + std::to_string(j)};
    writer.Add(joint);
    TY3dAnimTransform bend;
    bend.Target = id;
    bend.FrameStep = 2;
    for (int32_t k = 0; k < kKeys; ++k) {
      const float half = 0.2f * std::sin(float(k) * 0.1f + float(j));
      bend.Keys.push_back({{j == 0 ? 0.0f : 1.0f, 0, 0}, {0, 0, std::sin(half), std::cos(half)}});
    }
    writer.Add(bend);
    skin.Joints.push_back(id);
    TMat4 unbind = TMatrix::Identity();
    unbind[12] = -float(j);
    skin.InverseBind.push_back(unbind);
  }
  writer.Add(skin);
  if (morphed) {
    TY3dMorph morph;
    morph.Target = 1;
    morph.FrameStep = 2;
    for (const char* name : {"swell", "twist"}) {
      TY3dMorphTarget target;
      target.Name = name;
      for (int32_t k = 0; k < kKeys; ++k) target.Weights.push_back(float(k % 10) / 10);
      target.PositionOffsets.assign(size_t(kVertices) * 3, 0.1f);
      target.NormalOffsets.assign(size_t(kVertices) * 3, 0.05f);
      morph.Targets.push_back(std::move(target));
    }
    writer.Add(morph);
  }
  return writer.Bytes();
}

void PoseCharacter(benchmark::State& state) {
  TgrLoader loader;
  loader.RegisterStandardChunks();
  TStream stream(CharacterFile(state.range(0) == 1), "character.y3d");
  loader.LoadFromStream(stream);
  std::shared_ptr<TgrTree> object = loader.BuildObject("Body");
  double hundredths = 0;
  for (auto _ : state) {
    hundredths = hundredths >= 199 ? 0 : hundredths + 1.5;
    PoseModel(*object, hundredths);
    benchmark::ClobberMemory();
  }
  state.SetLabel(state.range(0) == 1 ? "skin + 2 morph targets" : "skin");
  state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}
BENCHMARK(PoseCharacter)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
