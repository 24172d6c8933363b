// viewport.h: the camera node of a scene.
//
// TgrViewPort sets the depth-buffer state, loads a perspective projection into the
// projection matrix and returns to the modelview stack before painting its children.
// It never touches the modelview matrix: where the camera stands is up to the nodes
// above it or the effect that paints the scene. Its PostAction restores nothing (the
// projection and depth state stay). Rendering thread only.
#pragma once

#include "platform/gl_api.h"
#include "scene/tree.h"

class TgrViewPort : public TgrTree {
  DW_GR_NODE_CLASS()

  float ZFar = 1000.0f;
  float ZNear = 1.0f;
  float FovY = 60.0f;               // vertical field of view, degrees
  double DepthRangeNear = 0.0;
  double DepthRangeFar = 1.0;
  uint32_t DepthFunc = GL_LESS;
  bool DepthTest = true;
  bool DepthWrite = true;
  float Aspect = 4.0f / 3.0f;

  // CAMR payload after the node head: field of view F, far, near, one unused float.
  // FovY becomes F - F / 4.5; every other field keeps its default.
  bool Read(TStream& stream, bool withHeader) override;
  bool Write(TStreamWriter& stream, bool withHeader) override;
  bool Action() override;
  // Loads the identity into the current (projection) matrix.
  virtual void ResetProjection();
};
