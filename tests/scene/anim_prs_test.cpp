/*
 * Checks how TgrAnimPRS turns a key payload into a position track and a rotation track, and how it
 * applies those tracks to the modelview matrix. Payload builds a stream in memory, Read consumes
 * it, and the tests then look at the tracks through KeyValues or at the matrix through
 * ModelviewAfterApply. The matrix readback goes through the driver, so a HeadlessGl has to exist
 * first. The last test records calls instead and needs no context.
 */
#include "scene/anim_prs.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/gl_api.h"
#include "tests/support/gl_test_context.h"

namespace {

// Position in f[0] to f[2], quaternion x, y, z, w in f[3] to f[6]. Floats left out of an
// initialiser are zero, so a position key can be written with three numbers.
struct TKeyRecord {
  float f[7];
};

// A CTRL payload: ID, target, kind, format, floats per key, key count, frame step, keys.
TStream Payload(int32_t kind, int32_t format, const std::vector<TKeyRecord>& keys, int32_t frameStep = 160,
                int32_t floatsPerKey = 0, bool withHeader = false) {
  // Zero asks for the natural size: 7 for kind 4 and 3 for other kinds, including unknown ones.
  if (floatsPerKey == 0) floatsPerKey = kind == 4 ? 7 : 3;
  TStreamWriter w;
  if (withHeader)
    for (int i = 0; i < 5; ++i) w.Write(int32_t(-1));
  // Seven words of four bytes put the format at byte 12, the floats per key at 16, the count at 20
  // and the first key at 28. The offsets expected further down follow from this, without the
  // header.
  for (int32_t v : {11, 22, kind, format, floatsPerKey, int32_t(keys.size()), frameStep}) w.Write(v);
  for (const TKeyRecord& k : keys)
    for (int i = 0; i < floatsPerKey; ++i) w.Write(i < 7 ? k.f[i] : 0.0f);
  return TStream(w.Bytes());
}

std::vector<double> KeyValues(const TAnim& track, int key) {
  std::vector<double> values;
  for (const TAnimValue& v : track.Keys[key]->Values) values.push_back(v.Value);
  return values;
}

// Starts from the identity, so the matrix read back is the node's own contribution.
TMat4 ModelviewAfterApply(TgrAnimPRS& node) {
  gl->MatrixMode(GL_MODELVIEW);
  gl->LoadIdentity();
  node.ApplyMatrix();
  TMat4 m;
  gl->GetFloatv(GL_MODELVIEW_MATRIX, m.m);
  return m;
}

void ExpectMatrix(const TMat4& m, const TMat4& expected) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], 1e-6) << "element " << i;
}

}  // namespace

TEST(TgrAnimPRS, PositionKeysMakeALinearTrack) {
  TStream stream = Payload(2, 1, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  TgrAnimPRS node;
  EXPECT_FALSE(node.Read(stream, false));
  EXPECT_EQ(stream.Remaining(), 0u);
  EXPECT_EQ(node.ID, 11);
  EXPECT_EQ(node.TargetID, 22);
  EXPECT_EQ(node.RotationTrack, nullptr);
  ASSERT_NE(node.PositionTrack, nullptr);
  const TAnim& track = *node.PositionTrack;
  EXPECT_EQ(track.Interpolation, aiLinear);
  EXPECT_TRUE(track.AutoTangents);
  ASSERT_EQ(track.Keys.Count(), 3);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(track.Keys[k]->Time, 160.0f * k);
  EXPECT_EQ(KeyValues(track, 2), (std::vector<double>{7, 8, 9}));
}

TEST(TgrAnimPRS, RotationKeysAreUnitAndKeepTheirSignContinuous) {
  // The second key is the first negated, the third its own negation again: stored,
  // all three are equal.
  const float s = float(std::sqrt(0.5));
  // A quaternion and its negation are the same rotation, but blending between them takes a detour.
  // The first two keys have the dot product -(s*s + s*s) = -1, so the second is stored negated;
  // the third is compared with that stored key and stays as it is.
  TStream stream = Payload(4, 1, {{0, 0, 0, 0, 0, s, s}, {1, 1, 1, 0, 0, -s, -s}, {2, 2, 2, 0, 0, s, s}});
  TgrAnimPRS node;
  node.Read(stream, false);
  ASSERT_TRUE(node.PositionTrack && node.RotationTrack);
  EXPECT_EQ(node.PositionTrack->Interpolation, aiTCB);
  EXPECT_EQ(node.RotationTrack->Interpolation, aiSlerp);
  EXPECT_TRUE(node.RotationTrack->AutoTangents);
  ASSERT_EQ(node.RotationTrack->Keys.Count(), 3);
  for (int k = 1; k < 3; ++k)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(KeyValues(*node.RotationTrack, k)[c], KeyValues(*node.RotationTrack, 0)[c], 1e-7) << k;
  EXPECT_EQ(KeyValues(*node.PositionTrack, 1), (std::vector<double>{1, 1, 1}));
}

TEST(TgrAnimPRS, RotationKeysAreNormalised) {
  struct Case {
    TKeyRecord key;
    double x, y, z, w;
  };
  // Lengths 2 and 0.5 are scaled to 1. A zero quaternion has no length to divide by and becomes
  // the identity.
  for (const Case& c : {Case{{0, 0, 0, 0, 0, 2, 0}, 0, 0, 1, 0}, Case{{0, 0, 0, 0, 0, 0, 0.5f}, 0, 0, 0, 1},
                        Case{{0, 0, 0, 0, 0, 0, 0}, 0, 0, 0, 1}}) {
    TStream stream = Payload(4, 1, {c.key});
    TgrAnimPRS node;
    node.Read(stream, false);
    std::vector<double> v = KeyValues(*node.RotationTrack, 0);
    EXPECT_NEAR(v[0], c.x, 1e-7);
    EXPECT_NEAR(v[1], c.y, 1e-7);
    EXPECT_NEAR(v[2], c.z, 1e-7);
    EXPECT_NEAR(v[3], c.w, 1e-7);
  }
}

TEST(TgrAnimPRS, PayloadsWithoutTracks) {
  struct Case {
    const char* what;
    int32_t kind, format;
    size_t consumed;
  };
  // Format other than 1 stops after the fifth word; an unknown kind after the seventh.
  for (const Case& c : {Case{"format 0", 4, 0, 20}, Case{"kind 3", 3, 1, 28}}) {
    TStream stream = Payload(c.kind, c.format, {{1, 2, 3, 0, 0, 0, 1}});
    TgrAnimPRS node;
    node.Read(stream, false);
    EXPECT_EQ(node.PositionTrack, nullptr) << c.what;
    EXPECT_EQ(node.RotationTrack, nullptr) << c.what;
    EXPECT_TRUE(node.UnreadPayload) << c.what;
    // Five words make 20 bytes and seven make 28; the key behind them stays in the stream.
    EXPECT_EQ(stream.Position(), c.consumed) << c.what;
  }
}

TEST(TgrAnimPRS, ReadWithHeaderSkipsIt) {
  TStream stream = Payload(2, 1, {{5, 6, 7}}, 160, 0, true);
  TgrAnimPRS node;
  node.Read(stream, true);
  EXPECT_EQ(node.ID, 11);
  ASSERT_NE(node.PositionTrack, nullptr);
  EXPECT_EQ(KeyValues(*node.PositionTrack, 0), (std::vector<double>{5, 6, 7}));
}

TEST(TgrAnimPRS, RefusesKeyLayoutsItCannotHold) {
  struct Case {
    const char* what;
    TStream stream;
    std::string message;
    size_t offset;
  };
  // Builds headers whose count disagrees with the keys present, which Payload cannot do because it
  // takes the count from the vector.
  auto words = [](std::initializer_list<int32_t> values) {
    TStreamWriter w;
    for (int32_t v : values) w.Write(v);
    return TStream(w.Bytes());
  };
  Case cases[] = {
      {"16 floats", Payload(4, 1, {{}}, 160, 16), "CTRL key of 16 floats; kind 4 needs 7 to 15", 16},
      {"2 floats", Payload(2, 1, {{}}, 160, 2), "CTRL key of 2 floats; kind 2 needs 3 to 15", 16},
      {"negative count", words({1, 2, 2, 1, 3, -1, 10}), "negative CTRL key count -1", 20},
      // Refused before a million keys are allocated.
      {"keys beyond the stream", words({1, 2, 2, 1, 3, 1000000, 10}), "Stream read error", 28},
  };
  for (Case& c : cases) {
    TgrAnimPRS node;
    try {
      node.Read(c.stream, false);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const EStreamError& e) {
      EXPECT_EQ(e.what(), c.message) << c.what;
      EXPECT_EQ(e.Offset(), c.offset) << c.what;
    }
  }
}

TEST(TgrAnimPRS, ApplyMatrixUsesTheTrackOutputs) {
  HeadlessGl ctx;
  DW_REQUIRE_GL(ctx);
  TStream stream = Payload(4, 1, {{1, 2, 3, 0, 0, 1, 0}});
  TgrAnimPRS node;
  node.Read(stream, false);
  // Fresh tracks output zeros: the zero quaternion is the identity, no translation.
  ExpectMatrix(ModelviewAfterApply(node), TMatrix::Identity());

  // The outputs are written by hand and differ from the stored key, which shows that ApplyMatrix
  // uses Values and not Keys.
  node.PositionTrack->Values[0].Value = 1;
  node.PositionTrack->Values[1].Value = 2;
  node.PositionTrack->Values[2].Value = 3;
  node.RotationTrack->Values[3].Value = 1;
  TMat4 translation = TMatrix::Identity();
  translation[12] = 1, translation[13] = 2, translation[14] = 3;
  ExpectMatrix(ModelviewAfterApply(node), translation);

  // Evaluating the tracks drives the node: the key's 180 degrees about z.
  node.RotationTrack->Evaluate(0);
  TMat4 turned = ModelviewAfterApply(node);
  // A half turn about z puts cos 180 = -1 in elements 0 and 5. The position track was not
  // evaluated, so element 12 keeps the 1 set above.
  EXPECT_NEAR(turned[0], -1, 1e-6);
  EXPECT_NEAR(turned[5], -1, 1e-6);
  EXPECT_NEAR(turned[12], 1, 1e-6);

  // Format 0 leaves both tracks null, and ApplyMatrix then has to leave the matrix alone.
  TStream unknown = Payload(4, 0, {});
  TgrAnimPRS bare;
  bare.Read(unknown, false);
  ExpectMatrix(ModelviewAfterApply(bare), TMatrix::Identity());
}

TEST(TgrAnimPRS, ActionBracketsTheChildrenWithPushAndPop) {
  TgrAnimPRS node;
  node.AddChild(std::make_shared<TgrTree>());
  GlRecorder rec(/*forward=*/false);
  node.Action();
  EXPECT_EQ(rec.Names(), (std::vector<std::string>{"glPushMatrix", "glMultMatrixf", "glPopMatrix"}));
  EXPECT_TRUE(node.IsA(TgrClassOf<TgrMatrixEdit>()));
  EXPECT_STREQ(node.ClassType()->Name, "TgrAnimPRS");
}
