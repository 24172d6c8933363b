#include "scene/anim_prs.h"

#include <string>
#include <vector>

#include "math/geometry.h"
#include "platform/gl_api.h"

DW_GR_DEFINE_NODE_CLASS(TgrAnimPRS, TgrMatrixEdit);

namespace {

constexpr int32_t kKindPosition = 2;             // position keys only
constexpr int32_t kKindPositionRotation = 4;     // position and rotation keys
constexpr int32_t kKeyFormat = 1;                // the only key layout there is

std::unique_ptr<TAnim> MakeTrack(int32_t channels, TAnimInterpolation interpolation, int32_t keyCount) {
  auto track = std::make_unique<TAnim>();
  track->SetChannels(channels);
  track->AutoTangents = true;
  track->Interpolation = interpolation;
  track->Keys.Reserve(keyCount);
  return track;
}

TAnimKey* AddKeyAt(TAnim& track, int32_t k, int32_t frameStep) {
  TAnimKey* key = track.Keys.AddKey();
  // 64-bit product: a large step times a large key number must not overflow.
  key->Time = float(int64_t(k) * frameStep);
  return key;
}

// The rotation of key record `f` (x, y, z, w at floats 3..6) as a unit quaternion with
// its w kept and its axis normalised; no vector part gives (1, 0, 0, 0).
TQuat UnitRotation(const float* f) {
  TQuat q = TQuaternion::Make(f[6], f[3], f[4], f[5]);
  return TQuaternion::FromAxisAngle(TQuaternion::ToAxisAngle(q));
}

}  // namespace

bool TgrAnimPRS::Read(TStream& stream, bool withHeader) {
  SkipChunkHeader(stream, withHeader);
  ID = stream.ReadInt32();
  TargetID = stream.ReadInt32();
  int32_t kind = stream.ReadInt32();
  int32_t format = stream.ReadInt32();
  size_t floatsAt = stream.Position();
  int32_t floatsPerKey = stream.ReadInt32();
  UnreadPayload = true;
  if (format != kKeyFormat) return false;
  size_t countAt = stream.Position();
  int32_t keyCount = stream.ReadInt32();
  int32_t frameStep = stream.ReadInt32();
  if (kind != kKindPosition && kind != kKindPositionRotation) return false;
  UnreadPayload = false;

  // A key record holds a position (3 floats) and for kind 4 a rotation (4 more);
  // the reader keeps at most 15 floats of one record.
  int32_t least = kind == kKindPosition ? 3 : 7;
  if (floatsPerKey < least || floatsPerKey > kAnimMaxFloatsPerKey)
    throw EStreamError("CTRL key of " + std::to_string(floatsPerKey) + " floats; kind " +
                           std::to_string(kind) + " needs " + std::to_string(least) + " to " +
                           std::to_string(kAnimMaxFloatsPerKey),
                       floatsAt);
  if (keyCount < 0) throw EStreamError("negative CTRL key count " + std::to_string(keyCount), countAt);
  // Checked before anything is allocated: the keys must fit in what is left.
  size_t floatCount = size_t(keyCount) * size_t(floatsPerKey);
  if (floatCount > stream.Remaining() / sizeof(float)) stream.Fail();
  std::vector<float> floats(floatCount);
  stream.ReadArray(floats.data(), floatCount);

  if (kind == kKindPosition) {
    PositionTrack = MakeTrack(3, aiLinear, keyCount);
    for (int32_t k = 0; k < keyCount; ++k) {
      const float* f = &floats[size_t(k) * floatsPerKey];
      TAnimKey* key = AddKeyAt(*PositionTrack, k, frameStep);
      for (int c = 0; c < 3; ++c) key->Values[c].Value = f[c];
    }
    return false;
  }

  PositionTrack = MakeTrack(3, aiTCB, keyCount);
  RotationTrack = MakeTrack(4, aiSlerp, keyCount);
  float sign = 1;
  TQuat previous;
  for (int32_t k = 0; k < keyCount; ++k) {
    const float* f = &floats[size_t(k) * floatsPerKey];
    TAnimKey* position = AddKeyAt(*PositionTrack, k, frameStep);
    for (int c = 0; c < 3; ++c) position->Values[c].Value = f[c];

    TAnimKey* rotation = AddKeyAt(*RotationTrack, k, frameStep);
    TQuat q = UnitRotation(f);
    // q and -q are the same rotation; flipping keeps neighbouring keys on the same
    // side, so interpolating between them takes the short way round.
    if (k > 0 && TQuaternion::Dot(q, previous) < 0) sign = -sign;
    previous = q;
    rotation->Values[0].Value = q.x * sign;
    rotation->Values[1].Value = q.y * sign;
    rotation->Values[2].Value = q.z * sign;
    rotation->Values[3].Value = q.w * sign;
  }
  return false;
}

bool TgrAnimPRS::Write(TStreamWriter&, bool) { return false; }

TMat4 TgrAnimPRS::CurrentMatrix() const {
  TMat4 m = TMatrix::Identity();
  if (RotationTrack && RotationTrack->Values.size() >= 4) {
    const TAnimValueArray& r = RotationTrack->Values;
    m = QuaternionToMatrix(TVector::Make4(float(r[0].Value), float(r[1].Value), float(r[2].Value),
                                          float(r[3].Value)));
  }
  if (PositionTrack && PositionTrack->Values.size() >= 3) {
    const TAnimValueArray& p = PositionTrack->Values;
    m[12] = float(p[0].Value);
    m[13] = float(p[1].Value);
    m[14] = float(p[2].Value);
  }
  return m;
}

bool TgrAnimPRS::ApplyMatrix() {
  TMat4 m = CurrentMatrix();
  gl->MultMatrixf(m.m);
  return true;
}

void PoseAnimatedTransforms(TgrTree& node, double hundredths) {
  if (node.IsA(TgrClassOf<TgrAnimPRS>())) {
    auto& anim = static_cast<TgrAnimPRS&>(node);
    if (anim.PositionTrack) anim.PositionTrack->Evaluate(hundredths);
    if (anim.RotationTrack) anim.RotationTrack->Evaluate(hundredths);
  }
  for (const TgrNodePtr& child : node.Children()) PoseAnimatedTransforms(*child, hundredths);
}
