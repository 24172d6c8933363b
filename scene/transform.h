// transform.h: nodes that change the modelview matrix for a subtree, the common base
// of nodes that live in model space, and the alpha-blending node.
//
//   TgrPositional  can record the modelview matrix in force when it is painted
//                  (CaptureMatrix); base of meshes, lights and matrix editors.
//   TgrMatrixEdit  brackets its subtree with a matrix push/pop (PushMatrix) and
//                  multiplies its transform on through the overridable ApplyMatrix.
//   TgrPRS         a fixed rotation-then-translation read from an IPRS chunk.
//   TgrBlend       enables blending with the given factors for its subtree.
//
// These nodes never change the matrix mode: they work on whatever stack is current,
// the modelview stack after a viewport node. Rendering thread only.
#pragma once

#include "math/geometry.h"
#include "platform/gl_api.h"
#include "scene/tree.h"

class TgrPositional : public TgrTree {
  DW_GR_NODE_CLASS()

  TMat4 Matrix;               // modelview matrix recorded by the last Action with CaptureMatrix
  bool CaptureMatrix = false;

  // Records the modelview matrix when CaptureMatrix, then the TgrTree behaviour.
  bool Action() override;
};

class TgrMatrixEdit : public TgrPositional {
  DW_GR_NODE_CLASS()

  bool PushMatrix = true;
  void SetPushMatrix(bool value) { PushMatrix = value; }

  // Push (when PushMatrix), ApplyMatrix, then the positional behaviour: the captured
  // matrix therefore includes this node's own transform.
  bool Action() override;
  // Deferred children, then the pop (when PushMatrix).
  bool PostAction() override;
  // Multiplies the node's transform onto the current matrix. Does nothing here;
  // TgrPRS and the animated transform override it.
  virtual bool ApplyMatrix();
};

class TgrPRS : public TgrMatrixEdit {
  DW_GR_NODE_CLASS()

  int32_t TargetID = 0;  // ID of the mesh this transform places
  TVec3 Position;
  TQuat Rotation;        // w first
  TMat4 Transform;       // rotation of Rotation, translation Position in elements 12..14

  // IPRS payload (no node head): TargetID, position x y z, rotation x y z w, three
  // unused floats. Sets PushMatrix and AutoPost; Name and ID are left to the loader.
  bool Read(TStream& stream, bool withHeader) override;
  bool Write(TStreamWriter& stream, bool withHeader) override;
  bool ApplyMatrix() override;
};

class TgrBlend : public TgrTree {
  DW_GR_NODE_CLASS()

  uint32_t SrcFactor = GL_ONE;
  uint32_t DstFactor = GL_ONE;

  // Pushes the colour-buffer attributes, enables blending, sets the factors, then the
  // TgrTree behaviour. There is no Read: blend nodes never come from a file.
  bool Action() override;
  // Deferred children, then the attribute pop.
  bool PostAction() override;
};
