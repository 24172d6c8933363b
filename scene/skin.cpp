/*
 * Reads joint influences for skinning and morph targets with their weight tracks from a chunk
 * stream. Counts are compared with the bytes that remain before arrays are sized, and malformed
 * values raise an error that carries their byte position. Both Read methods return false even when
 * they succeed, so failure shows as an exception and not in the result. Once targets are loaded,
 * PoseWeights turns a time into one current weight for each of them.
 */
#include "scene/skin.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

DW_GR_DEFINE_NODE_CLASS(TgrSkin, TgrTree);
DW_GR_DEFINE_NODE_CLASS(TgrMorph, TgrTree);

namespace {

// A count word that must not be negative; the offset names it in the error.
int32_t ReadCount(TStream& stream, const char* what) {
  size_t at = stream.Position();
  int32_t count = stream.ReadInt32();
  if (count < 0) throw EStreamError(std::string("negative ") + what + " " + std::to_string(count), at);
  return count;
}

// Fails before allocating when `count` records of `recordBytes` cannot fit in what is left.
void NeedBytes(TStream& stream, size_t count, size_t recordBytes) {
  // Dividing what is left avoids the overflow that count * recordBytes could have. With 100 bytes
  // left and 12 per record, 8 records pass and 9 fail.
  if (recordBytes && count > stream.Remaining() / recordBytes) stream.Fail();
}

// Reads `count` floats, refusing one that is not finite at its own byte.
void ReadFiniteFloats(TStream& stream, float* out, size_t count, const std::string& what) {
  size_t at = stream.Position();
  stream.ReadArray(out, count);
  for (size_t i = 0; i < count; ++i)
    if (!std::isfinite(out[i])) throw EStreamError(what + " has a value that is not a finite number", at + 4 * i);
}

// Checks one vertex's influence read at `at` and scales its weights to sum to 1.
void NormaliseInfluence(TgrInfluence& influence, int32_t vertex, size_t jointCount, size_t at) {
  const std::string name = "vertex " + std::to_string(vertex);
  double sum = 0;
  for (int k = 0; k < kSkinInfluences; ++k) {
    if (influence.Joint[k] >= jointCount)
      throw EStreamError(name + " names joint " + std::to_string(influence.Joint[k]) + "; the skin has " +
                             std::to_string(jointCount) + " joints",
                         at + 2 * size_t(k));
    const float w = influence.Weight[k];
    // The 2-byte joint entries fill the first 8 bytes of the record and the 4-byte weights follow,
    // so a bad weight 2 is reported at at + 16.
    if (!std::isfinite(w) || w < 0)
      throw EStreamError(name + " has a joint weight that is negative or not a number", at + 8 + 4 * size_t(k));
    sum += w;
  }
  // A vertex whose weights are all 0 is refused here, as the scaling below would divide by 0.
  if (!(sum > 0)) throw EStreamError("the joint weights of " + name + " sum to 0", at + 8);
  // Weights 2, 1, 1, 0 become 0.5, 0.25, 0.25, 0.
  for (float& w : influence.Weight) w = float(w / sum);
}

}  // namespace

// ---- TgrSkin ---------------------------------------------------------------------------

int TgrSkin::MaxInfluences() const {
  int most = 0;
  for (const TgrInfluence& influence : Influences) {
    int used = 0;
    // Used slots need not come first: weights 0.5, 0, 0.5, 0 count as 2.
    for (float w : influence.Weight) used += w > 0 ? 1 : 0;
    most = std::max(most, used);
  }
  return most;
}

bool TgrSkin::Read(TStream& stream, bool withHeader) {
  SkipChunkHeader(stream, withHeader);
  TargetID = stream.ReadInt32();
  size_t jointsAt = stream.Position();
  int32_t joints = ReadCount(stream, "joint count");
  int32_t vertices = ReadCount(stream, "skin vertex count");
  if (joints > kSkinMaxJoints)
    throw EStreamError("skin of " + std::to_string(joints) + " joints; " + std::to_string(kSkinMaxJoints) +
                           " at most",
                       jointsAt);

  // Each joint takes a 4-byte ID and a matrix of 16 floats, 68 bytes in all. The IDs are stored
  // together ahead of the matrices.
  NeedBytes(stream, size_t(joints), 4 + 64);
  JointIDs.resize(size_t(joints));
  stream.ReadArray(JointIDs.data(), JointIDs.size());
  InverseBind.resize(size_t(joints));
  for (int32_t j = 0; j < joints; ++j)
    ReadFiniteFloats(stream, InverseBind[size_t(j)].m, 16, "the inverse bind matrix of joint " + std::to_string(j));

  NeedBytes(stream, size_t(vertices), sizeof(TgrInfluence));
  Influences.resize(size_t(vertices));
  for (int32_t v = 0; v < vertices; ++v) {
    size_t at = stream.Position();
    TgrInfluence& influence = Influences[size_t(v)];
    stream.ReadArray(influence.Joint, kSkinInfluences);
    stream.ReadArray(influence.Weight, kSkinInfluences);
    NormaliseInfluence(influence, v, JointIDs.size(), at);
  }
  return false;
}

// ---- TgrMorph --------------------------------------------------------------------------

void TgrMorph::PoseWeights(double hundredths) {
  for (TgrMorphTarget& target : Targets) {
    // A target without keys gets weight 0, so no stale weight from an earlier pose remains.
    if (!target.WeightTrack || target.WeightTrack->Keys.Count() == 0) {
      target.Weight = 0;
      continue;
    }
    // Evaluate leaves its result in the track's Values, and the track has a single channel, so the
    // weight is Values[0].
    target.WeightTrack->Evaluate(hundredths);
    target.Weight = float(target.WeightTrack->Values[0].Value);
  }
}

bool TgrMorph::Read(TStream& stream, bool withHeader) {
  constexpr int32_t kHasNormals = 1;
  SkipChunkHeader(stream, withHeader);
  TargetID = stream.ReadInt32();
  int32_t targets = ReadCount(stream, "morph target count");
  int32_t frameStep = stream.ReadInt32();
  int32_t keys = ReadCount(stream, "morph key count");
  // Every target has at least its name length, vertex count and flags.
  NeedBytes(stream, size_t(targets), 12);
  // Cleared first so that a second Read starts from fresh targets. Otherwise a target without
  // normals could keep the NormalOffsets of the previous load.
  Targets.clear();
  Targets.resize(size_t(targets));
  for (int32_t t = 0; t < targets; ++t) {
    TgrMorphTarget& target = Targets[size_t(t)];
    size_t nameAt = stream.Position();
    int32_t nameLength = ReadCount(stream, "morph target name length");
    if (size_t(nameLength) > stream.Remaining())
      throw EStreamError("morph target name length " + std::to_string(nameLength) + " runs past the end", nameAt);
    target.Name.assign(size_t(nameLength), '\0');
    stream.Read(target.Name.data(), target.Name.size());
    // Cuts the name at its first zero byte, so a 7-byte field holding 5 letters and two zeros ends
    // up 5 long.
    target.Name.resize(std::strlen(target.Name.c_str()));
    target.VertexCountAt = stream.Position();
    int32_t vertices = ReadCount(stream, "morph target vertex count");
    int32_t flags = stream.ReadInt32();
    const std::string what = "morph target " + std::to_string(t);

    // The key count is read once for the whole chunk, so each target carries the same number of
    // weights.
    NeedBytes(stream, size_t(keys), 4);
    std::vector<float> weights(static_cast<size_t>(keys));
    ReadFiniteFloats(stream, weights.data(), weights.size(), what + "'s weight track");
    target.WeightTrack = std::make_unique<TAnim>();
    target.WeightTrack->SetChannels(1);
    target.WeightTrack->Interpolation = aiLinear;
    target.WeightTrack->Keys.Reserve(keys);
    for (int32_t k = 0; k < keys; ++k) {
      TAnimKey* key = target.WeightTrack->Keys.AddKey();
      // Keys are evenly spaced from 0: with a frameStep of 4, key 3 lands at 12. The product is
      // taken in 64 bits so that large counts do not overflow.
      key->Time = float(int64_t(k) * frameStep);
      key->Values[0].Value = weights[size_t(k)];
    }

    // Positions come first, then normals if flagged, at 12 bytes per vertex for each set. 100
    // vertices with normals need 2400 bytes. Without the flag NormalOffsets stays empty.
    const int offsetSets = (flags & kHasNormals) ? 2 : 1;
    NeedBytes(stream, size_t(vertices), size_t(12 * offsetSets));
    target.PositionOffsets.resize(size_t(vertices) * 3);
    ReadFiniteFloats(stream, target.PositionOffsets.data(), target.PositionOffsets.size(), what + "'s positions");
    if (offsetSets == 2) {
      target.NormalOffsets.resize(size_t(vertices) * 3);
      ReadFiniteFloats(stream, target.NormalOffsets.data(), target.NormalOffsets.size(), what + "'s normals");
    }
  }
  return false;
}
