/*
 * Sets up the camera for a scene: Read takes the lens values from a stream, and Action turns them
 * into depth state and a projection before painting the children.
 */
#include "scene/viewport.h"

DW_GR_DEFINE_NODE_CLASS(TgrViewPort, TgrTree);

bool TgrViewPort::Read(TStream& stream, bool withHeader) {
  SkipChunkHeader(stream, withHeader);
  ReadNodeHead(stream);
  float v[4];  // field of view, far, near, unused
  stream.ReadArray(v, 4);
  ZFar = v[1];
  ZNear = v[2];
  // Worked in double and rounded once at the end: F = 90 gives 90 - 20 = 70 degrees.
  FovY = float(double(v[0]) - double(v[0]) / 4.5);
  return true;
}

bool TgrViewPort::Write(TStreamWriter& /*stream*/, bool /*withHeader*/) { return false; }

bool TgrViewPort::Action() {
  gl->DepthRange(DepthRangeNear, DepthRangeFar);
  gl->DepthFunc(DepthFunc);
  if (DepthTest)
    gl->Enable(GL_DEPTH_TEST);
  else
    gl->Disable(GL_DEPTH_TEST);
  gl->DepthMask(DepthWrite ? GL_TRUE : GL_FALSE);
  gl->MatrixMode(GL_PROJECTION);
  // gluPerspective multiplies onto the current matrix, so without this reset the projections of
  // successive frames would pile up.
  ResetProjection();
  gl->gluPerspective(double(FovY), double(Aspect), double(ZNear), double(ZFar));
  gl->MatrixMode(GL_MODELVIEW);
  return TgrTree::Action();
}

void TgrViewPort::ResetProjection() { gl->LoadIdentity(); }
