// Materials and map references: what they read and the lighting state they apply.
#include <gtest/gtest.h>

#include "platform/gl_api.h"
#include "scene/scene.h"
#include "tests/scene/scene_probe.h"
#include "tests/support/gl_test_context.h"

namespace {

// The defaults describe a smooth, two-sided, filled material at full strength; a test changes just
// the fields it is about.
struct MaterialFile {
  int32_t shading = 1, twoSided = 1, wire = 0;
  float lineWidth = 1;
  float shininess = 0.25f, strength = 1;
};

TStream MaterialPayload(const MaterialFile& f) {
  PayloadBuilder p;
  // The order of these writes is the payload's layout, so it has to match the order in which
  // TgrMaterial reads.
  p.Head(3, 0, "Material #1").I(f.shading).I(f.twoSided).I(f.wire).F(f.lineWidth);
  for (float v : {0.1f, 0.2f, 0.3f, 0.4f}) p.F(v);  // ambient
  for (float v : {0.5f, 0.6f, 0.7f, 0.8f}) p.F(v);  // diffuse
  for (float v : {0.8f, 0.6f, 0.4f, 1.0f}) p.F(v);  // specular
  for (float v : {0.0f, 0.1f, 0.0f, 0.0f}) p.F(v);  // emission
  // The two trailing sevens reach no field checked here, but Read has to consume them for the
  // stream to end up empty.
  p.F(f.shininess).F(f.strength).F(7).F(7);
  return p.Stream();
}

TEST(TgrMaterialRead, FieldsFromThePayload) {
  MaterialFile f;
  f.shading = 0, f.twoSided = 0, f.wire = 1, f.lineWidth = 2, f.strength = 0.5f;
  TStream stream = MaterialPayload(f);
  TgrMaterial m;
  m.Read(stream, false);
  EXPECT_EQ(stream.Remaining(), 0u);
  EXPECT_EQ(m.Name, "Material #1");
  EXPECT_EQ(m.ShadeModel, uint32_t(GL_FLAT));
  EXPECT_EQ(m.Face, uint32_t(GL_FRONT));
  EXPECT_EQ(m.PolygonMode, uint32_t(GL_LINE));
  EXPECT_EQ(m.LineWidth, 2);
  EXPECT_FLOAT_EQ(m.Shininess, 25);
  // The strength scales red, green and blue: 0.8, 0.6 and 0.4 times 0.5. The shininess above is a
  // fraction in the file and a hundredfold in the node, 0.25 to 25.
  EXPECT_FLOAT_EQ(m.Specular.r, 0.4f);
  EXPECT_FLOAT_EQ(m.Specular.g, 0.3f);
  EXPECT_FLOAT_EQ(m.Specular.b, 0.2f);
  EXPECT_EQ(m.Specular.a, 1.0f) << "shininess strength leaves alpha";
  EXPECT_EQ(m.Diffuse.a, 0.8f);
  EXPECT_EQ(m.Emission.g, 0.1f);
}

TEST(TgrMaterialRead, ShadingValuesOutsideTheTableKeepTheShadeModel) {
  // Where a change is expected, the model before is the opposite one, so the assignment shows.
  // Values -1, 4 and 5 must leave whatever was there, smooth or flat.
  const struct {
    int32_t shading;
    uint32_t before, after;
  } cases[] = {{0, GL_SMOOTH, GL_FLAT},   {1, GL_FLAT, GL_SMOOTH}, {3, GL_FLAT, GL_SMOOTH},
               {5, GL_SMOOTH, GL_SMOOTH}, {-1, GL_SMOOTH, GL_SMOOTH}, {4, GL_FLAT, GL_FLAT}};
  for (const auto& c : cases) {
    MaterialFile f;
    f.shading = c.shading;
    TStream stream = MaterialPayload(f);
    TgrMaterial m;
    m.ShadeModel = c.before;
    m.Read(stream, false);
    EXPECT_EQ(m.ShadeModel, c.after) << "shading " << c.shading;
    EXPECT_EQ(m.Face, uint32_t(GL_FRONT_AND_BACK));
    EXPECT_EQ(m.PolygonMode, uint32_t(GL_FILL));
  }
}

TEST(TgrMaterialRead, ShortPayloadRaisesAndChangesNoMaterialField) {
  TStream full = MaterialPayload(MaterialFile{});
  // Drops one float, the last of the two trailing ones. By then the named fields could all have
  // been read, so finding the defaults below means Read assigns them after the whole payload has
  // arrived.
  std::vector<uint8_t> bytes(full.Data(), full.Data() + full.Size() - 4);
  TStream stream(bytes);
  TgrMaterial m;
  EXPECT_THROW(m.Read(stream, false), EStreamError);
  EXPECT_EQ(m.Shininess, 4.0f);
  EXPECT_EQ(m.Diffuse.r, 0.8f);
}

TEST(TgrMaterialAction, WireMaterialCallOrderAndPolygonModeAfterPostAction) {
  HeadlessGl ctx;
  DW_REQUIRE_GL(ctx);
  ResetGlState();
  MaterialFile f;
  f.shading = 0, f.twoSided = 0, f.wire = 1, f.lineWidth = 2;
  TStream stream = MaterialPayload(f);
  TgrMaterial m;
  m.Read(stream, false);
  {
    // The inner scope ends the recording before the state is queried.
    GlRecorder rec(/*forward=*/true);
    m.Action();
    // 64 is GL_LIGHTING_BIT, 7424 GL_FLAT, 2896 GL_LIGHTING, 1028 GL_FRONT and 6913 GL_LINE.
    // AutoPost is left at its default here, so Action itself ends with the pop.
    EXPECT_EQ(rec.Texts(),
              (std::vector<std::string>{"glPushAttrib(64)", "glShadeModel(7424)", "glGetBooleanv(2896, ptr)",
                                        "glColor4fv(ptr)", "glPolygonMode(1028, 6913)", "glLineWidth(2)",
                                        "glPopAttrib()"}));
  }
  GLint modes[2] = {};
  gl->GetIntegerv(GL_POLYGON_MODE, modes);
  EXPECT_EQ(modes[0], GL_LINE) << "the pop restores the lighting group only";
  GLint shade = 0;
  gl->GetIntegerv(GL_SHADE_MODEL, &shade);
  EXPECT_EQ(shade, GL_SMOOTH) << "the shade model is part of the lighting group";
  // The pop does not cover the polygon mode, so the wire setting would carry over into later
  // drawing.
  gl->PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

TEST(TgrMaterialAction, LightingDecidesBetweenMaterialAndCurrentColour) {
  HeadlessGl ctx;
  DW_REQUIRE_GL(ctx);
  ResetGlState();
  TgrMaterial m;
  // Keeps the attributes pushed after Action so that the applied state can be read. In return the
  // test must call PostAction once for each Action, or the attribute stack stays unbalanced.
  m.AutoPost = false;
  m.Diffuse = {0.25f, 0.5f, 0.75f, 1};
  m.Shininess = 32;

  // Lighting off: only the current colour.
  {
    GlRecorder rec(/*forward=*/true);
    m.Action();
    EXPECT_EQ(rec.Count("glMaterialfv"), 0);
  }
  float colour[4] = {};
  gl->GetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_FLOAT_EQ(colour[2], 0.75f);
  m.PostAction();

  // Lighting on: the five material values, in order, on Face.
  gl->Enable(GL_LIGHTING);
  gl->Color4f(0, 0, 0, 1);
  {
    GlRecorder rec(/*forward=*/true);
    m.Action();
    std::vector<std::string> calls;
    for (const std::string& t : rec.Texts())
      if (t.rfind("glMaterialfv", 0) == 0) calls.push_back(t);
    // 1032 is GL_FRONT_AND_BACK; the second numbers are ambient, diffuse, specular, emission and
    // shininess.
    EXPECT_EQ(calls, (std::vector<std::string>{"glMaterialfv(1032, 4608, ptr)", "glMaterialfv(1032, 4609, ptr)",
                                               "glMaterialfv(1032, 4610, ptr)", "glMaterialfv(1032, 5632, ptr)",
                                               "glMaterialfv(1032, 5633, ptr)"}));
    EXPECT_EQ(rec.Count("glColor4fv"), 0);
  }
  float diffuse[4] = {}, shininess = 0;
  // Diffuse is read from the back and shininess from the front, which shows that both faces were
  // set.
  gl->GetMaterialfv(GL_BACK, GL_DIFFUSE, diffuse);
  gl->GetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
  EXPECT_FLOAT_EQ(diffuse[1], 0.5f);
  EXPECT_EQ(shininess, 32);
  m.PostAction();
  // 0.8 is GL's initial diffuse value, in force before the push.
  gl->GetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  EXPECT_FLOAT_EQ(diffuse[1], 0.8f) << "PostAction pops the lighting attributes";
  gl->Disable(GL_LIGHTING);
}

TEST(TgrMap, ReadsItsPayloadAndPaintsNothing) {
  PayloadBuilder p;
  p.I(1).I(2).F(0.5f).F(0.25f).F(3).F(4);
  TStream stream = p.Stream();
  TgrMap map;
  map.Read(stream, false);
  EXPECT_EQ(stream.Remaining(), 0u);
  EXPECT_EQ(map.Kind, 1);
  EXPECT_EQ(map.TextureIndex, 2);
  EXPECT_EQ(map.FirstPair[1], 0.25f);
  EXPECT_EQ(map.SecondPair[0], 3);

  auto log = std::make_shared<ProbeLog>();
  map.AddChild(MakeProbe(log, "child", false));
  // Nothing is forwarded, so the test needs no GL context, and an empty call list means the map
  // issued nothing at all.
  GlRecorder rec(/*forward=*/false);
  EXPECT_FALSE(map.Action());
  EXPECT_TRUE(log->empty()) << "the map does not visit its children";
  EXPECT_TRUE(rec.Calls().empty());
}

}  // namespace
