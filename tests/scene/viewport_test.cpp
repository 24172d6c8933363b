// The camera node: what it reads, the projection and depth state it leaves.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/gl_api.h"
#include "scene/scene.h"
#include "tests/scene/scene_probe.h"
#include "tests/support/gl_test_context.h"

namespace {

TEST(TgrViewPort, ReadTurnsTheFileFieldOfViewIntoFovY) {
  const struct {
    float file, fovY;
  } cases[] = {{90, 70}, {45, 35}, {0, 0}};
  for (const auto& c : cases) {
    PayloadBuilder p;
    p.Head(4, 1, "Camera01").F(c.file).F(800).F(0.5f).F(123);
    TStream stream = p.Stream();
    TgrViewPort viewport;
    viewport.Read(stream, false);
    EXPECT_FLOAT_EQ(viewport.FovY, c.fovY) << "file field of view " << c.file;
    EXPECT_EQ(viewport.ZFar, 800);
    EXPECT_EQ(viewport.ZNear, 0.5f);
    EXPECT_EQ(viewport.Aspect, 4.0f / 3.0f) << "other fields keep their defaults";
    EXPECT_EQ(viewport.DepthFunc, uint32_t(GL_LESS));
    EXPECT_EQ(viewport.Name, "Camera01");
    EXPECT_EQ(stream.Remaining(), 0u);
  }
}

TEST(TgrViewPort, FreshViewportProjectsAndKeepsDepthStateAfterPostAction) {
  HeadlessGl ctx;
  DW_REQUIRE_GL(ctx);
  ResetGlState();
  gl->DepthFunc(GL_ALWAYS);
  gl->DepthMask(GL_FALSE);
  gl->Translatef(0, 0, -7);
  TgrViewPort viewport;
  auto child = viewport.AddChild(std::make_shared<TgrPositional>());
  child->CaptureMatrix = true;
  viewport.Action();
  viewport.PostAction();

  // gluPerspective(60, 4/3, 1, 1000)
  const double f = 1 / std::tan(30 * M_PI / 180);
  float expected[16] = {};
  expected[0] = float(f / (4.0 / 3.0));
  expected[5] = float(f);
  expected[10] = float(-1001.0 / 999.0);
  expected[11] = -1;
  expected[14] = float(-2000.0 / 999.0);
  TMat4 projection;
  gl->GetFloatv(GL_PROJECTION_MATRIX, projection.m);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(projection[i], expected[i], 1e-5) << "element " << i;

  GLint mode = 0, func = 0;
  GLboolean mask = GL_FALSE;
  gl->GetIntegerv(GL_MATRIX_MODE, &mode);
  gl->GetIntegerv(GL_DEPTH_FUNC, &func);
  gl->GetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  EXPECT_EQ(mode, GL_MODELVIEW);
  EXPECT_TRUE(gl->IsEnabled(GL_DEPTH_TEST));
  EXPECT_EQ(func, GL_LESS);
  EXPECT_EQ(mask, GL_TRUE);
  // The modelview matrix in force before Action is the one the children see.
  EXPECT_EQ(child->Matrix[14], -7);
  EXPECT_EQ(ModelviewMatrix()[14], -7);
}

TEST(TgrViewPort, DepthSwitchesAndCallOrder) {
  HeadlessGl ctx;
  DW_REQUIRE_GL(ctx);
  ResetGlState();
  TgrViewPort viewport;
  viewport.DepthTest = false;
  viewport.DepthWrite = false;
  viewport.DepthFunc = GL_LEQUAL;
  viewport.DepthRangeNear = 0.25;
  GlRecorder rec(/*forward=*/true);
  viewport.Action();
  EXPECT_EQ(rec.Texts(), (std::vector<std::string>{
                             "glDepthRange(0.25, 1)", "glDepthFunc(515)", "glDisable(2929)", "glDepthMask(0)",
                             "glMatrixMode(5889)", "glLoadIdentity()", "gluPerspective(60, 1.33333, 1, 1000)",
                             "glMatrixMode(5888)"}));
  EXPECT_FALSE(gl->IsEnabled(GL_DEPTH_TEST));
}

}  // namespace
