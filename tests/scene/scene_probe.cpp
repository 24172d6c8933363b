/*
 * Gives the scene tests a known GL state to start from, a full-viewport quad to draw, and ways to
 * check the modelview stack and pixels.
 */
#include "tests/scene/scene_probe.h"

#include <cstdio>
#include <cstdlib>

#include "platform/gl_api.h"

bool QuadNode::Action() {
  gl->Color4f(r_, g_, b_, a_);
  gl->Begin(GL_QUADS);
  // These corners reach the viewport edges only under identity matrices, so tests call
  // ResetGlState before painting.
  gl->Vertex2f(-1, -1);
  gl->Vertex2f(1, -1);
  gl->Vertex2f(1, 1);
  gl->Vertex2f(-1, 1);
  gl->End();
  return TgrTree::Action();
}

void ResetGlState() {
  gl->MatrixMode(GL_PROJECTION);
  gl->LoadIdentity();
  gl->MatrixMode(GL_MODELVIEW);
  gl->LoadIdentity();
  gl->Disable(GL_DEPTH_TEST);
  gl->ClearColor(0, 0, 0, 1);
  gl->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

TMat4 ModelviewMatrix() {
  TMat4 m;
  gl->GetFloatv(GL_MODELVIEW_MATRIX, m.m);
  return m;
}

int ModelviewDepth() {
  GLint depth = 0;
  gl->GetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  return depth;
}

::testing::AssertionResult PixelNear(uint32_t actual, uint32_t expected, int tolerance) {
  // Goes from the lowest byte up and reports the first channel out of range; with tolerance 2,
  // 0x7E against 0x80 passes and 0x7D fails.
  for (int shift = 0; shift < 32; shift += 8) {
    int a = int(actual >> shift & 0xFF), e = int(expected >> shift & 0xFF);
    if (std::abs(a - e) > tolerance) {
      char text[80];
      std::snprintf(text, sizeof text, "pixel %08X, expected %08X (+-%d)", actual, expected, tolerance);
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}
