// anim_prs.h: the animated transform node a scene file's CTRL chunk produces.
//
// TgrAnimPRS places the mesh whose ID equals its TargetID by a position track (x, y, z)
// and, optionally, a rotation track (quaternion x, y, z, w), both built by Read from
// the chunk's keys. Painting multiplies the transform the tracks' current outputs
// describe onto the modelview matrix, inside the push/pop its TgrMatrixEdit base
// brackets the subtree with. The outputs stay at zero unless someone evaluates the
// tracks (TAnim::Evaluate); the demo never does, so its animated meshes paint unmoved.
//
//   auto node = std::make_shared<TgrAnimPRS>();
//   node->Read(stream, false);        // CTRL payload; the loader consumed the header
//   node->PositionTrack->Evaluate(t); // optional
//   node->Action();                   // push, ApplyMatrix, children, pop
//
// A scene node (dw_scene) built on the keyframe tracks of math/anim.h.
// Rendering thread only for Action; Read makes no GL calls.
#pragma once

#include <cstdint>
#include <memory>

#include "math/anim.h"
#include "scene/transform.h"

// Floats a CTRL key record may hold at most, and at least for each kind.
inline constexpr int32_t kAnimMaxFloatsPerKey = 15;

class TgrAnimPRS : public TgrMatrixEdit {
  DW_GR_NODE_CLASS()

  std::unique_ptr<TAnim> PositionTrack;  // channels x, y, z
  std::unique_ptr<TAnim> RotationTrack;  // channels x, y, z, w; aiSlerp
  int32_t TargetID = 0;                  // ID of the mesh this node places
  // True when Read stopped before the keys because the payload's Format is not 1 or
  // its Kind is neither 2 nor 4: the rest of the chunk was left unread.
  bool UnreadPayload = false;

  // CTRL payload: ID, TargetID, Kind, Format, FloatsPerKey, KeyCount, FrameStep, then
  // KeyCount records of FloatsPerKey floats. Kind 2 makes a linear position track,
  // kind 4 a TCB position track and a slerp rotation track whose consecutive keys
  // never have a negative dot product. Key k has time k * FrameStep. Returns false.
  // Raises EStreamError for a short payload, a negative key count, or a key size
  // outside 3..15 (kind 2) or 7..15 (kind 4) floats.
  bool Read(TStream& stream, bool withHeader) override;
  // Animated transforms are never written: returns false.
  bool Write(TStreamWriter& stream, bool withHeader) override;
  // Multiplies the rotation of the rotation track's outputs (identity without one, or
  // for the zero quaternion) with the position track's outputs as translation.
  bool ApplyMatrix() override;
  // The matrix ApplyMatrix multiplies.
  TMat4 CurrentMatrix() const;
};

// Sets every animated transform in the tree under `node` to its pose at `hundredths`
// (the tracks' time unit).
void PoseAnimatedTransforms(TgrTree& node, double hundredths);
