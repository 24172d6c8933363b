// Transform nodes and blending: the matrix stack they leave, the order of their GL
// calls, the matrix they capture and the pixels blending gives.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/gl_api.h"
#include "scene/scene.h"
#include "tests/scene/scene_probe.h"
#include "tests/support/gl_test_context.h"

namespace {

TStream IprsPayload(float px, float py, float pz, float qx, float qy, float qz, float qw) {
  PayloadBuilder p;
  // Target ID, position, quaternion with the scalar last, then three floats that stay 1 in these
  // tests: eleven values, 44 bytes.
  p.I(9).F(px).F(py).F(pz).F(qx).F(qy).F(qz).F(qw).F(1).F(1).F(1);
  return p.Stream();
}

TEST(TgrPRS, ReadsRotationThenTranslation) {
  TStream stream = IprsPayload(1, 2, 3, 0, 0, 0, 1);
  TgrPRS prs;
  // Both flags start out false, so finding them true afterwards proves that Read sets them.
  prs.PushMatrix = false;
  prs.AutoPost = false;
  prs.Read(stream, false);
  EXPECT_EQ(stream.Remaining(), 0u);
  EXPECT_EQ(prs.TargetID, 9);
  EXPECT_TRUE(prs.PushMatrix);
  EXPECT_TRUE(prs.AutoPost);
  TMat4 expected = TMatrix::Identity();
  // GL stores matrices by column, so elements 12 to 14 are the translation. With an identity
  // rotation it comes through unchanged.
  expected[12] = 1, expected[13] = 2, expected[14] = 3;
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(prs.Transform[i], expected[i]) << "element " << i;
  EXPECT_EQ(prs.Rotation.w, 1.0f);
}

TEST(TgrPRS, FileQuaternionIsReorderedToScalarFirst) {
  // The half angle is 45 degrees, whose sine and cosine are both sqrt(0.5), so z and w carry the
  // same value.
  const float s = float(std::sqrt(0.5));
  TStream stream = IprsPayload(0, 0, 0, 0, 0, s, s);  // 90 degrees about z, as x y z w
  TgrPRS prs;
  prs.Read(stream, false);
  EXPECT_FLOAT_EQ(prs.Rotation.w, s);
  EXPECT_FLOAT_EQ(prs.Rotation.z, s);
  // Read by column, -1 in element 1 sends the x axis to -y. The stored matrix therefore turns the
  // opposite way to the usual reading of this quaternion, and swapping the two signs would reverse
  // rotated scenes.
  EXPECT_NEAR(prs.Transform[1], -1, 1e-6);
  EXPECT_NEAR(prs.Transform[4], 1, 1e-6);
}

TEST(TgrPRS, ShortPayloadRaises) {
  PayloadBuilder p;
  // Only 12 of the 44 bytes are there, so Read runs out in the middle of the position and has to
  // throw.
  p.I(9).F(1).F(2);
  TStream stream = p.Stream();
  TgrPRS prs;
  EXPECT_THROW(prs.Read(stream, false), EStreamError);
}

TEST(TgrPRS, BracketsItsMeshWithPushMultiplyPop) {
  HeadlessGl ctx;
  DW_REQUIRE_GL(ctx);
  TStream stream = IprsPayload(1, 2, 3, 0, 0, 0, 1);
  TgrPRS prs;
  prs.Read(stream, false);
  auto mesh = prs.AddChild(std::make_shared<TgrPrimitive>());
  mesh->SetVertexCount(3);
  mesh->ChoosePaintPath();

  // Recording starts after the setup, so the list holds only what painting the node issues.
  GlRecorder rec(/*forward=*/true);
  prs.Action();
  std::vector<std::string> order;
  for (const std::string& name : rec.Names())
    if (name == "glPushMatrix" || name == "glMultMatrixf" || name == "glDrawArrays" || name == "glPopMatrix")
      order.push_back(name);
  EXPECT_EQ(order, (std::vector<std::string>{"glPushMatrix", "glMultMatrixf", "glDrawArrays", "glPopMatrix"}));
  // The filtered list ignores other calls, so these two checks make sure that none falls outside
  // the push and pop.
  EXPECT_EQ(rec.Names().front(), "glPushMatrix");
  EXPECT_EQ(rec.Names().back(), "glPopMatrix");
}

// A matrix editor whose transform is a translation by (1, 2, 3).
class TranslateEdit : public TgrMatrixEdit {
 public:
  // A fixed translation makes the result easy to read: element 12 grows by 1 each time the
  // transform is applied.
  bool ApplyMatrix() override {
    gl->Translatef(1, 2, 3);
    return true;
  }
};

// One row of the stack table. Depths count from 1, the depth of an untouched GL stack, and the x
// values are element 12 of the modelview matrix.
struct StackCase {
  const char* what;
  bool pushMatrix, autoPost;
  int depthAfterAction;
  float xAfterAction;
  int depthAfterPostAction;
  float xAfterPostAction;
};

TEST(TgrMatrixEdit, StackLeftByActionAndPostAction) {
  HeadlessGl ctx;
  DW_REQUIRE_GL(ctx);
  const StackCase cases[] = {
      {"push and auto post: bracketed", true, true, 1, 0, 1, 0},
      {"no push: the transform stays applied", false, true, 1, 1, 1, 1},
      {"push, no auto post: one extra matrix until PostAction", true, false, 2, 1, 1, 0},
  };
  for (const StackCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The case without a push leaves its translation applied, so without this reset the next case
    // would start at x = 1.
    ResetGlState();
    TranslateEdit edit;
    edit.PushMatrix = c.pushMatrix;
    edit.AutoPost = c.autoPost;
    edit.Action();
    EXPECT_EQ(ModelviewDepth(), c.depthAfterAction);
    EXPECT_EQ(ModelviewMatrix()[12], c.xAfterAction);
    edit.PostAction();
    EXPECT_EQ(ModelviewDepth(), c.depthAfterPostAction);
    EXPECT_EQ(ModelviewMatrix()[12], c.xAfterPostAction);
  }
}

TEST(TgrMatrixEdit, OwnApplyMatrixDoesNothing) {
  HeadlessGl ctx;
  DW_REQUIRE_GL(ctx);
  GlRecorder rec(/*forward=*/true);
  // Without an override ApplyMatrix issues no GL call, so an editor with no children leaves just
  // the bracket.
  TgrMatrixEdit edit;
  edit.Action();
  EXPECT_EQ(rec.Names(), (std::vector<std::string>{"glPushMatrix", "glPopMatrix"}));
}

TEST(TgrPositional, CaptureRecordsTheMatrixIncludingTheNodesOwnTransform) {
  HeadlessGl ctx;
  DW_REQUIRE_GL(ctx);
  ResetGlState();
  // The caller's offset of 10 and the node's own 1 add up to 11. The inner node has no transform
  // and records the matrix it inherits, also 11.
  gl->Translatef(10, 0, 0);
  TranslateEdit edit;
  edit.CaptureMatrix = true;
  auto inner = edit.AddChild(std::make_shared<TgrPositional>());
  inner->CaptureMatrix = true;
  auto off = edit.AddChild(std::make_shared<TgrPositional>());
  edit.Action();
  EXPECT_EQ(edit.Matrix[12], 11);
  EXPECT_EQ(edit.Matrix[13], 2);
  EXPECT_EQ(inner->Matrix[12], 11);
  EXPECT_EQ(off->Matrix[12], 0) << "capture is off by default";
  EXPECT_EQ(ModelviewMatrix()[12], 10) << "the push and pop restore the caller's matrix";
}

// `quad` is the source colour, `clear` the one already in the buffer, both as R, G, B, A;
// `expected` is 0xRRGGBBAA.
struct BlendCase {
  const char* what;
  uint32_t src, dst;
  float quad[4];
  float clear[4];
  uint32_t expected;
};

TEST(TgrBlend, BlendsItsSubtreeOnly) {
  HeadlessGl ctx(8, 8);
  DW_REQUIRE_GL(ctx);
  // Adding gives red 0.5 + 0.25 = 0.75, or 0xBF, and alpha 2 is clamped to 0xFF. With alpha
  // factors red and blue are each halved to about 0x80, and alpha is 0.5 * 0.5 + 1 * 0.5 = 0.75,
  // again 0xBF.
  const BlendCase cases[] = {
      {"default factors add", GL_ONE, GL_ONE, {0.5f, 0, 0, 1}, {0.25f, 0, 0, 1}, 0xBF0000FF},
      {"the loader's alpha factors", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, {1, 0, 0, 0.5f}, {0, 0, 1, 1},
       0x800080BF},
  };
  for (const BlendCase& c : cases) {
    SCOPED_TRACE(c.what);
    ResetGlState();
    // Has to follow ResetGlState, which clears to black and would wipe out the background colour.
    gl->ClearColor(c.clear[0], c.clear[1], c.clear[2], c.clear[3]);
    gl->Clear(GL_COLOR_BUFFER_BIT);
    TgrBlend blend;
    // The additive case leaves the factors alone, so it tests the node's defaults and not values
    // set here.
    if (c.src != GL_ONE) blend.SrcFactor = c.src, blend.DstFactor = c.dst;
    blend.AddChild(std::make_shared<QuadNode>(c.quad[0], c.quad[1], c.quad[2], c.quad[3]));
    blend.Action();
    EXPECT_TRUE(PixelNear(ctx.Pixel(4, 4), c.expected));
    EXPECT_FALSE(gl->IsEnabled(GL_BLEND)) << "AutoPost pops the colour-buffer attributes";
  }
}

TEST(TgrBlend, DefaultsAreAdditiveAndAutoPostFalseLeavesBlendingOn) {
  HeadlessGl ctx;
  DW_REQUIRE_GL(ctx);
  ResetGlState();
  TgrBlend blend;
  EXPECT_EQ(blend.SrcFactor, uint32_t(GL_ONE));
  EXPECT_EQ(blend.DstFactor, uint32_t(GL_ONE));
  // Leaves the blend state applied after Action so that it can be queried.
  blend.AutoPost = false;
  blend.Action();
  GLint src = 0, dst = 0;
  gl->GetIntegerv(GL_BLEND_SRC, &src);
  gl->GetIntegerv(GL_BLEND_DST, &dst);
  EXPECT_TRUE(gl->IsEnabled(GL_BLEND));
  EXPECT_EQ(src, GL_ONE);
  EXPECT_EQ(dst, GL_ONE);
  blend.PostAction();
  EXPECT_FALSE(gl->IsEnabled(GL_BLEND));
  gl->GetIntegerv(GL_BLEND_DST, &dst);
  // GL's default destination factor is GL_ZERO, so this shows that the factors are restored along
  // with the enable flag. The source factor could not show it, as its default is GL_ONE too.
  EXPECT_EQ(dst, GL_ZERO);
}

}  // namespace
