// skin.h: the deformation data of a scene file's characters: skins (SKIN chunks) and
// morph targets (MRPH chunks), as the loader reads them.
//
// A skin binds the vertices of one mesh (TargetID) to joints. The joints are meshes of
// the same file, named by their IDs; they are placed by their transforms like any
// other mesh (an empty mesh under an animated transform is a bone), so a skeleton
// keeps the node animation the file already has. Each joint carries its inverse bind
// matrix, which takes the mesh's vertices into the joint's space as they were bound;
// each vertex has up to four joint references with weights that sum to 1.
//
// A morph binds a set of targets to one mesh: per target an offset for every vertex's
// position (and, when present, its normal) and a weight track; the mesh shows its
// vertices plus the weighted offsets.
//
// These nodes only hold data: they paint nothing. The loader hangs a TgrDeformer
// (deformer.h) under each mesh they target, and that does the work each frame.
//
//   auto skin = std::make_shared<TgrSkin>();
//   skin->Read(stream, false);   // SKIN payload; raises EStreamError at the bad byte
//
// Read makes no GL calls. Rendering thread, or any one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "math/anim.h"
#include "math/geometry.h"
#include "scene/tree.h"

// Joint references a vertex may have; further ones are dropped by the importer.
inline constexpr int kSkinInfluences = 4;
// Joint indexes are stored in 16 bits.
inline constexpr int32_t kSkinMaxJoints = 65536;

// One vertex's joints and weights, as a scene file stores it (24 bytes). Unused slots
// have weight 0; after reading, the weights sum to 1.
struct TgrInfluence {
  uint16_t Joint[kSkinInfluences] = {};
  float Weight[kSkinInfluences] = {};
};
static_assert(sizeof(TgrInfluence) == 24);

class TgrSkin : public TgrTree {
  DW_GR_NODE_CLASS()

  int32_t TargetID = 0;                  // ID of the mesh whose vertices follow the joints
  std::vector<int32_t> JointIDs;         // IDs of the meshes that place the joints
  std::vector<TMat4> InverseBind;        // one a joint, OpenGL element order
  std::vector<TgrInfluence> Influences;  // one a vertex of the target

  // The most joints any one vertex follows (weights above 0).
  int MaxInfluences() const;

  // SKIN payload: TargetID, JointCount, VertexCount, JointCount joint IDs, JointCount
  // inverse bind matrices of 16 floats (OpenGL element order), then VertexCount
  // influences of four 16-bit joint indexes and four float weights. Raises
  // EStreamError at the offending bytes for a negative count, more than 65536 joints,
  // a matrix value that is not finite, a weight that is negative or not finite, a
  // joint index past the joint list, or weights that sum to 0. Weights are normalised.
  bool Read(TStream& stream, bool withHeader) override;
};

struct TgrMorphTarget {
  std::string Name;
  std::vector<float> PositionOffsets;  // 3 a vertex
  std::vector<float> NormalOffsets;    // 3 a vertex, or empty
  std::unique_ptr<TAnim> WeightTrack;  // one channel, aiLinear; key k at k * FrameStep
  float Weight = 0;                    // the weight at the time last posed
  size_t VertexCountAt = 0;            // byte of its vertex count in the file, for errors

  int32_t VertexCount() const { return int32_t(PositionOffsets.size() / 3); }
};

class TgrMorph : public TgrTree {
  DW_GR_NODE_CLASS()

  int32_t TargetID = 0;  // ID of the mesh the targets change
  std::vector<TgrMorphTarget> Targets;

  // Every target's Weight from its track at `hundredths` (0 for a track without keys).
  void PoseWeights(double hundredths);

  // MRPH payload: TargetID, TargetCount, FrameStep, KeyCount, then per target its name
  // length and name, VertexCount, Flags (bit 0: normal offsets follow), KeyCount
  // weights, VertexCount position offsets (x, y, z) and, with bit 0, as many normal
  // offsets. Raises EStreamError at the offending bytes for negative counts, a weight
  // or offset that is not finite, or more data than the chunk can hold.
  bool Read(TStream& stream, bool withHeader) override;
};
