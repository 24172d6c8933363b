/*
 * Nodes that change OpenGL state for the subtree below them. Action applies the state and then
 * runs TgrTree::Action, which paints the children and, with AutoPost true, calls the virtual
 * PostAction, so the matching pop happens before Action returns. With AutoPost false the push
 * stays open until something else runs PostAction.
 */
#include "scene/transform.h"

DW_GR_DEFINE_NODE_CLASS(TgrPositional, TgrTree);
DW_GR_DEFINE_NODE_CLASS(TgrMatrixEdit, TgrPositional);
DW_GR_DEFINE_NODE_CLASS(TgrPRS, TgrMatrixEdit);
DW_GR_DEFINE_NODE_CLASS(TgrBlend, TgrTree);

bool TgrPositional::Action() {
  if (CaptureMatrix) gl->GetFloatv(GL_MODELVIEW_MATRIX, Matrix.m);
  return TgrTree::Action();
}

bool TgrMatrixEdit::Action() {
  if (PushMatrix) gl->PushMatrix();
  ApplyMatrix();
  TgrPositional::Action();
  return true;
}

bool TgrMatrixEdit::PostAction() {
  TgrTree::PostAction();
  if (PushMatrix) gl->PopMatrix();
  return true;
}

bool TgrMatrixEdit::ApplyMatrix() { return true; }

bool TgrPRS::Read(TStream& stream, bool withHeader) {
  SkipChunkHeader(stream, withHeader);
  int32_t target = stream.ReadInt32();
  float v[10];  // position x y z, rotation x y z w, three unused
  stream.ReadArray(v, 10);
  TargetID = target;
  Position = TVector::Make(v[0], v[1], v[2]);
  // The stream holds w last and Make takes it first, so v[6] leads: 0, 0, 0, 1 in the file becomes
  // the identity, Make(1, 0, 0, 0).
  Rotation = TQuaternion::Make(v[6], v[3], v[4], v[5]);
  Transform = TQuaternion::ToMatrix(Rotation);
  Transform[12] = Position.x;
  Transform[13] = Position.y;
  Transform[14] = Position.z;
  PushMatrix = true;
  AutoPost = true;
  return true;
}

bool TgrPRS::Write(TStreamWriter& /*stream*/, bool /*withHeader*/) { return false; }

bool TgrPRS::ApplyMatrix() {
  gl->MultMatrixf(Transform.m);
  return true;
}

bool TgrBlend::Action() {
  gl->PushAttrib(GL_COLOR_BUFFER_BIT);
  gl->Enable(GL_BLEND);
  gl->BlendFunc(SrcFactor, DstFactor);
  return TgrTree::Action();
}

bool TgrBlend::PostAction() {
  TgrTree::PostAction();
  gl->PopAttrib();
  return true;
}
