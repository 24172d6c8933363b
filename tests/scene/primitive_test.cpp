// The mesh node: layout, paint-path choice, what each path issues and draws, material
// changes between face groups, display lists, normals, copying and reading.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/gl_api.h"
#include "scene/scene.h"
#include "tests/scene/scene_probe.h"
#include "tests/support/gl_test_context.h"

namespace {

// Names of the recorded calls whose name is in `keep`, in order.
std::vector<std::string> Only(const GlRecorder& rec, const std::vector<std::string>& keep) {
  // Keeps repeats as well as order, so a pointer set twice would show up in a comparison.
  std::vector<std::string> out;
  for (const std::string& n : rec.Names())
    if (std::find(keep.begin(), keep.end(), n) != keep.end()) out.push_back(n);
  return out;
}

// One triangle covering the centre of the viewport (identity matrices), optionally
// indexed, with one face group.
std::shared_ptr<TgrPrimitive> CentreTriangle(uint32_t format, bool indexed, bool faces) {
  auto m = std::make_shared<TgrPrimitive>();
  // The format has to come before the vertex count, because the count sizes the buffer by the
  // stride, and both before SetVertex, which ignores vertices the buffer cannot hold.
  m->SetFormat(format);
  m->SetVertexCount(3);
  // The long edge runs along x + y = 2 and touches the corner (1, 1), so the triangle covers the
  // whole clip square from -1 to 1.
  m->SetVertex(0, -1, -1, 0);
  m->SetVertex(1, 3, -1, 0);
  m->SetVertex(2, -1, 3, 0);
  if (indexed) {
    m->SetIndexCount(3);
    m->Indexes = {0, 1, 2};
  }
  if (faces) {
    m->SetFaceCount(1);
    // Draw mode, material index, first index, index count.
    m->Faces[0] = {GL_TRIANGLES, 0, 0, 3};
  }
  return m;
}

// Offsets and stride count floats, not bytes. A component that is absent gets the offset where the
// next one starts, so equal neighbours mean there is nothing between them.
struct LayoutCase {
  const char* what;
  uint32_t format;
  int normal, color, set0, set1, stride;
};

TEST(TgrPrimitiveLayout, OffsetsAndStride) {
  // The second row adds up as 3 position, 3 normal, 4 colour, 3 and 2 texture floats: 3, 6, 10,
  // 13, 15. Texture sets take two format bits apiece, hence the shift by 2 for set 1 and by 14 for
  // set 7. Position sizes do not add up; the largest flag counts, giving 4 and not 9.
  const LayoutCase cases[] = {
      {"position 3 + texture set 0", vfPosition3 | vfTexCoord2, 3, 3, 3, 5, 5},
      {"position 3, normal, RGBA, set 0 (3), set 1 (2)", vfPosition3 | vfNormal | vfColor4 | vfTexCoord3 | (vfTexCoord2 << 2),
       3, 6, 10, 13, 15},
      {"0x4A: position 3, normal, set 0", 0x4A, 3, 6, 6, 8, 8},
      {"largest position wins", vfPosition2 | vfPosition3 | vfPosition4, 4, 4, 4, 4, 4},
      {"RGB colour, set 7 only", vfPosition2 | vfColor3 | (vfTexCoord3 << 14), 2, 2, 5, 5, 8},
      {"bits above 21 mean nothing", vfPosition3 | 0xFFC00000u, 3, 3, 3, 3, 3},
      {"nothing at all", 0, 0, 0, 0, 0, 0},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.what);
    TgrPrimitive m;
    m.SetFormat(c.format);
    EXPECT_EQ(m.PositionOffset(), 0);
    EXPECT_EQ(m.NormalOffset(), c.normal);
    EXPECT_EQ(m.ColorOffset(), c.color);
    EXPECT_EQ(m.TexCoordOffset(0), c.set0);
    EXPECT_EQ(m.TexCoordOffset(1), c.set1);
    EXPECT_EQ(m.Stride(), c.stride);
    // One past the last set, 7, yields the end of the vertex.
    EXPECT_EQ(m.TexCoordOffset(8), c.stride);
  }
}

TEST(TgrPrimitiveLayout, BuildingSequenceOfTheWarpGrid) {
  TgrPrimitive m;
  EXPECT_EQ(m.Format(), uint32_t(vfPosition3));
  EXPECT_EQ(m.Stride(), 0) << "a new mesh has no layout yet";
  EXPECT_EQ(m.PaintPath(), ppPlain);
  m.SetPositionXYZ();
  m.AddTexCoord2();
  EXPECT_EQ(m.Stride(), 0) << "neither recomputes the layout";
  m.SetVertexCount(100);
  EXPECT_EQ(m.Stride(), 5) << "SetVertexCount lays out a mesh that has no layout";
  // 100 vertices of 3 position and 2 texture floats.
  EXPECT_EQ(m.Vertices.size(), 500u);
  m.SetIndexCount(600);
  m.SetFaceCount(1);
  m.Faces[0] = {4, 0, 0, 600};
  // The last vertex occupies floats 495 to 499, so the comparison below covers both the
  // interleaving and the upper bound of the setters.
  m.SetVertex(99, 1, 2, 3);
  m.SetTexCoord(0, 99, 0.5f, 0.25f);
  EXPECT_EQ(std::vector<float>(m.Vertices.end() - 5, m.Vertices.end()),
            (std::vector<float>{1, 2, 3, 0.5f, 0.25f}));
  m.ChoosePaintPath();
  EXPECT_EQ(m.PaintPath(), ppFaces);
}

TEST(TgrPrimitiveLayout, SettersIgnoreWhatTheLayoutCannotHold) {
  TgrPrimitive m;
  m.SetFormat(vfPosition4);
  m.SetVertexCount(2);
  m.SetVertex(0, 1, 2, 3);  // 4-component positions only: nothing written
  m.SetNormal(0, 1, 2, 3);  // no normals
  // The stride becomes 3 + 3 + 2 = 8 but the buffer keeps its 2 x 4 = 8 floats. Vertex 1 would now
  // start at float 8, right behind the end, so a check against the vertex count alone would let
  // the last setter below write outside the buffer.
  m.SetFormat(vfPosition3 | vfNormal | vfTexCoord2);
  m.SetVertex(2, 1, 2, 3);            // beyond VertexCount
  m.SetVertex(-1, 1, 2, 3);
  m.SetTexCoord(0, 5, 1, 1);          // beyond VertexCount
  m.SetTexCoord(9, 0, 1, 1);          // no such set
  m.SetVertex(1, 1, 2, 3);            // in range, but the stride grew past the old buffer
  EXPECT_EQ(m.Vertices, TgrPrimitiveVertices(8, 0.0f));
  // A negative count is taken as zero and empties the buffer.
  m.SetVertexCount(-4);
  EXPECT_EQ(m.VertexCount(), 0);
  EXPECT_TRUE(m.Vertices.empty());
}

TEST(TgrPrimitivePaintPath, ChosenFromIndexesFacesAndMaterials) {
  // Without indexes the other two do not matter. Materials count only together with face groups,
  // because a group is what names a material.
  const struct {
    bool indexed, faces, materials;
    TgrPaintPath path;
  } cases[] = {
      {false, false, false, ppFakeArray}, {false, true, true, ppFakeArray},   {true, false, false, ppVertexArray},
      {true, false, true, ppVertexArray}, {true, true, false, ppFaces},        {true, true, true, ppMaterialFaces},
  };
  for (const auto& c : cases) {
    auto m = CentreTriangle(vfPosition3, c.indexed, c.faces);
    if (!c.faces && c.materials) m->SetFaceCount(0);
    // An empty tree is enough: the choice depends on the tree being there, not on what it
    // contains.
    if (c.materials) m->Materials = std::make_shared<TgrTree>();
    m->ChoosePaintPath();
    EXPECT_EQ(m->PaintPath(), c.path) << c.indexed << c.faces << c.materials;
  }
}

TEST(TgrPrimitivePaint, EveryPathDrawsTheTriangle) {
  HeadlessGl ctx(16, 16);
  DW_REQUIRE_GL(ctx);
  const struct {
    const char* what;
    bool indexed, faces, materials, choose;
    // Red is in the top byte and alpha in the lowest: 0x00FF00FF is opaque green, 0xFF000000 red
    // with alpha 0.
    uint32_t expected;
  } cases[] = {
      {"plain", false, false, false, false, 0x00FF00FF},
      {"fake array", false, false, false, true, 0x00FF00FF},
      {"vertex array", true, false, false, true, 0x00FF00FF},
      {"faces", true, true, false, true, 0x00FF00FF},
      {"material faces (lighting off: the material's diffuse)", true, true, true, true, 0xFF000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetGlState();
    // The mesh carries no colours, so it is drawn in this green unless a material replaces it.
    // With lighting off, the material sets its diffuse as the current colour.
    gl->Color4f(0, 1, 0, 1);
    auto m = CentreTriangle(vfPosition3, c.indexed, c.faces);
    if (c.materials) {
      m->Materials = std::make_shared<TgrTree>();
      auto material = m->Materials->AddChild(std::make_shared<TgrMaterial>());
      material->Diffuse = {1, 0, 0, 0};
      // Leaves the undoing to the mesh, which calls PostAction after the groups using the material
      // are drawn.
      material->AutoPost = false;
    }
    // A mesh whose path was not chosen stays on the plain one, which is how the first case reaches
    // it.
    if (c.choose) m->ChoosePaintPath();
    m->Action();
    EXPECT_TRUE(PixelNear(ctx.Pixel(8, 8), c.expected));
    EXPECT_FALSE(gl->IsEnabled(GL_VERTEX_ARRAY)) << "client arrays are put back";
  }
}

TEST(TgrPrimitivePaint, ArraysAreSetUpInEachPathsOrder) {
  const uint32_t format = vfPosition3 | vfNormal | vfColor4 | vfTexCoord2;
  const std::vector<std::string> pointers = {"glVertexPointer", "glNormalPointer", "glTexCoordPointer",
                                             "glColorPointer"};
  // Three of the paths set the texture coordinates before the normals; drawing by faces without
  // materials does it the other way round.
  const struct {
    bool indexed, faces, materials;
    std::vector<std::string> order;
  } cases[] = {
      {false, false, false, {"glVertexPointer", "glTexCoordPointer", "glNormalPointer", "glColorPointer"}},
      {true, false, false, {"glVertexPointer", "glTexCoordPointer", "glNormalPointer", "glColorPointer"}},
      {true, true, false, {"glVertexPointer", "glNormalPointer", "glTexCoordPointer", "glColorPointer"}},
      {true, true, true, {"glVertexPointer", "glTexCoordPointer", "glNormalPointer", "glColorPointer"}},
  };
  for (const auto& c : cases) {
    auto m = CentreTriangle(format, c.indexed, c.faces);
    if (c.materials) m->Materials = std::make_shared<TgrTree>();
    m->ChoosePaintPath();
    GlRecorder rec(/*forward=*/false);
    m->Action();
    EXPECT_EQ(Only(rec, pointers), c.order) << "path " << m->PaintPath();
    const auto texts = rec.Texts();
    // Stride 12 floats; colour 4 components, texture 2, position 3.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "glVertexPointer(3, 5126, 48, ptr)"), texts.end());
    // 5126 is GL_FLOAT, and 48 is the stride in bytes, 12 floats of 4.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "glColorPointer(4, 5126, 48, ptr)"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "glTexCoordPointer(2, 5126, 48, ptr)"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "glEnable(2903)"), texts.end()) << "colour material";
  }
}

TEST(TgrPrimitivePaint, PlainIssuesEachVertexComponentInOrder) {
  TgrPrimitive m;
  // Two texture sets: the first goes out through glTexCoord, the second through the multitexture
  // call.
  m.SetFormat(vfPosition3 | vfNormal | vfColor3 | vfTexCoord2 | (vfTexCoord2 << 2));
  m.SetVertexCount(1);
  GlRecorder rec(/*forward=*/false);
  m.PaintPlain();
  // glVertex has to come last, since it emits a vertex with the normal, colour and texture
  // coordinates current at that moment.
  EXPECT_EQ(rec.Names(), (std::vector<std::string>{"glEnable", "glBegin", "glNormal3fv", "glColor3fv",
                                                   "glTexCoord2fv", "glMultiTexCoord2fvARB", "glVertex3fv",
                                                   "glEnd"}));
}

TEST(TgrPrimitivePaint, VertexArrayDrawsWhiteNormalLinesOfLengthFive) {
  TgrPrimitive m;
  m.SetFormat(vfPosition3 | vfNormal);
  m.SetVertexCount(3);
  m.SetVertex(0, 1, 2, 3);
  // Vertex 2 gets no normal, so its line has length zero but is still issued.
  m.SetNormal(0, 0, 0, 1);
  m.SetNormal(1, 1, 0, 0);
  m.SetIndexCount(3);
  m.Indexes = {0, 1, 2};
  m.ChoosePaintPath();
  GlRecorder rec(/*forward=*/false);
  m.Action();
  const auto texts = rec.Texts();
  auto at = std::find(texts.begin(), texts.end(), "glDrawElements(4, 3, 5125, ptr)");
  ASSERT_NE(at, texts.end());
  // Each line goes from the vertex to the vertex plus 5 times its normal: (1, 2, 3) with normal
  // (0, 0, 1) ends at (1, 2, 8). 34067 is GL_TEXTURE_CUBE_MAP, 2896 GL_LIGHTING, and glBegin(1)
  // starts GL_LINES. The push and pop keep the white colour and the disables from leaking into
  // later drawing.
  const std::vector<std::string> lines = {"glPushAttrib(1048575)", "glColor3f(1, 1, 1)", "glDisable(34067)",
                                          "glDisable(2896)",      "glBegin(1)",         "glVertex3fv(ptr)",
                                          "glVertex3f(1, 2, 8)",  "glVertex3fv(ptr)",   "glVertex3f(5, 0, 0)",
                                          "glVertex3fv(ptr)",     "glVertex3f(0, 0, 0)", "glEnd()",
                                          "glPopAttrib()"};
  // The search starts at the draw call, so the lines must follow the triangles.
  auto begin = std::find(at, texts.end(), "glPushAttrib(1048575)");
  ASSERT_NE(begin, texts.end());
  EXPECT_EQ(std::vector<std::string>(begin, std::min(begin + lines.size(), texts.end())), lines);
}

// Materials that note when they are applied and undone, counting the draws so far.
class MaterialProbe : public TgrTree {
 public:
  // Both pointers are borrowed. The log and the recorder must outlive the probe, which the test
  // ensures by declaring them before the mesh.
  MaterialProbe(std::vector<std::string>* log, const GlRecorder* rec, int index)
      : log_(log), rec_(rec), index_(index) {
    AutoPost = false;
  }
  bool Action() override {
    // "A0@2" reads as: material 0 applied after two draws. "P" marks the undo.
    log_->push_back("A" + std::to_string(index_) + "@" + std::to_string(rec_->Count("glDrawElements")));
    return TgrTree::Action();
  }
  bool PostAction() override {
    log_->push_back("P" + std::to_string(index_) + "@" + std::to_string(rec_->Count("glDrawElements")));
    return TgrTree::PostAction();
  }

 private:
  std::vector<std::string>* log_;
  const GlRecorder* rec_;
  int index_;
};

TEST(TgrPrimitivePaint, MaterialFacesChangeMaterialOnlyBetweenRuns) {
  // In the first row the two leading groups share material 0, so it is applied once and undone
  // after two draws; coming back to it in the last group applies it again. In the third row there
  // is no material 7, so material 0 is undone before that group and applied anew after it.
  const struct {
    const char* what;
    std::vector<int32_t> groups;
    std::vector<std::string> log;
  } cases[] = {
      {"0 0 1 0", {0, 0, 1, 0}, {"A0@0", "P0@2", "A1@2", "P1@3", "A0@3", "P0@4"}},
      {"-1 first draws with the state in force", {-1, 1}, {"A1@1", "P1@2"}},
      {"an index naming no material is drawn without one", {0, 7, 0}, {"A0@0", "P0@1", "A0@2", "P0@3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GlRecorder rec(/*forward=*/false);
    std::vector<std::string> log;
    auto m = CentreTriangle(vfPosition3, true, false);
    m->Materials = std::make_shared<TgrTree>();
    m->Materials->AddChild(std::make_shared<MaterialProbe>(&log, &rec, 0));
    m->Materials->AddChild(std::make_shared<MaterialProbe>(&log, &rec, 1));
    m->SetFaceCount(int32_t(c.groups.size()));
    // The groups draw the same triangle and differ just in their material index, so the log
    // depends on nothing else.
    for (size_t i = 0; i < c.groups.size(); ++i) m->Faces[i] = {GL_TRIANGLES, c.groups[i], 0, 3};
    m->ChoosePaintPath();
    ASSERT_EQ(m->PaintPath(), ppMaterialFaces);
    m->Action();
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(rec.Count("glDrawElements"), int(c.groups.size()));
    EXPECT_EQ(rec.Count("glPushClientAttrib"), 1) << "one array setup for all groups";
  }
}

TEST(TgrPrimitivePaint, OutOfRangeGeometryIsNotDrawn) {
  // A bad group costs its own draw, while a bad index or a vertex buffer that does not fit stops
  // both groups. Spoiling after the choice shows that the mesh does not rely on what held when the
  // path was chosen: even SetIndexCount(3), which keeps the count, stops the drawing until the
  // path is chosen again.
  const struct {
    const char* what;
    void (*spoil)(TgrPrimitive&);
    bool afterChoice;  // spoil after ChoosePaintPath rather than before
    int draws;         // glDrawElements issued
  } cases[] = {
      {"sound mesh", [](TgrPrimitive&) {}, false, 2},
      {"a group running past the indexes is skipped", [](TgrPrimitive& m) { m.Faces[1].IndexCount = 4; }, false, 1},
      {"a group starting before the indexes is skipped", [](TgrPrimitive& m) { m.Faces[0].FirstIndex = -1; }, true, 1},
      {"an index reaching VertexCount stops the draw", [](TgrPrimitive& m) { m.Indexes[2] = 3; }, false, 0},
      {"a negative index stops the draw", [](TgrPrimitive& m) { m.Indexes[0] = -1; }, false, 0},
      {"indexes resized after the choice are not trusted", [](TgrPrimitive& m) { m.SetIndexCount(3); }, true, 0},
      {"vertices shorter than the layout says", [](TgrPrimitive& m) { m.SetFormat(vfPosition3 | vfNormal); }, true, 0},
      {"vertices removed after the choice", [](TgrPrimitive& m) { m.SetVertexCount(2); }, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = CentreTriangle(vfPosition3, true, true);
    m->SetFaceCount(2);
    // Covers indexes 1 and 2 and ends exactly at the count of 3, so it is still valid. With a
    // count of 4 it would run to 5 and be skipped.
    m->Faces[1] = {GL_TRIANGLES, 0, 1, 2};
    if (!c.afterChoice) c.spoil(*m);
    m->ChoosePaintPath();
    if (c.afterChoice) c.spoil(*m);
    GlRecorder rec(/*forward=*/false);
    m->Action();
    EXPECT_EQ(rec.Count("glDrawElements"), c.draws);
  }
}

TEST(TgrPrimitivePaint, FakeArrayWithVerticesShorterThanTheLayoutDrawsNothing) {
  auto m = CentreTriangle(vfPosition3, false, false);
  m->ChoosePaintPath();
  // The stride grows from 3 to 8 floats, so three vertices need 24 while the buffer still holds 9.
  m->SetFormat(vfPosition3 | vfNormal | vfTexCoord2);
  GlRecorder rec(/*forward=*/false);
  m->Action();
  EXPECT_EQ(rec.Count("glDrawArrays"), 0);
}

TEST(TgrPrimitivePaint, InvisibleMeshStillPaintsItsChildren) {
  auto log = std::make_shared<ProbeLog>();
  auto m = CentreTriangle(vfPosition3, false, false);
  m->ChoosePaintPath();
  m->AddChild(MakeProbe(log, "child"));
  // Hides the mesh's own geometry; the children depend on PaintChildren, which is switched off
  // further down.
  m->SetVisible(false);
  GlRecorder rec(/*forward=*/false);
  m->Action();
  EXPECT_EQ(rec.Count("glDrawArrays"), 0);
  EXPECT_EQ(*log, (ProbeLog{"A:child", "P:child"}));
  // Emptied so that the last check speaks of the second paint alone.
  log->clear();
  m->PaintChildren = false;
  m->Action();
  EXPECT_TRUE(log->empty());
}

TEST(TgrPrimitiveCompile, ListReplaysOldGeometryUntilReleased) {
  HeadlessGl ctx(16, 16);
  DW_REQUIRE_GL(ctx);
  ResetGlState();
  auto log = std::make_shared<ProbeLog>();
  // A triangle over the left half only.
  auto m = std::make_shared<TgrPrimitive>();
  // No SetFormat is needed, since a new mesh already has three-component positions.
  m->SetVertexCount(3);
  m->SetVertex(0, -1, -1, 0);
  m->SetVertex(1, 0, -1, 0);
  m->SetVertex(2, -1, 1, 0);
  m->ChoosePaintPath();
  m->AddChild(MakeProbe(log, "child"));
  gl->Color4f(1, 1, 1, 1);
  // The path has been chosen by now, and the colour set. Recording leaves PaintChildren as it was,
  // so the children can go on being painted live beside the list.
  m->Compile();
  EXPECT_NE(m->DisplayList(), 0u);
  EXPECT_TRUE(m->PaintChildren);
  EXPECT_TRUE(log->empty()) << "the children are not recorded into the list";

  // With a stride of 3 the x coordinates are floats 0, 3 and 6. Writing to Vertices directly does
  // not touch the list, so the change stays invisible until ReleaseList.
  for (int i = 0; i < 3; ++i) m->Vertices[size_t(i) * 3] += 1;  // move it to the right half
  // Column 2 of 16 has its centre at x = 2.5 / 8 - 1 = -0.69 and column 10 at 0.31, so one pixel
  // lies in each half.
  auto paint = [&] {
    gl->Clear(GL_COLOR_BUFFER_BIT);
    m->Action();
    return std::make_pair(ctx.Pixel(2, 4), ctx.Pixel(10, 4));
  };
  auto [left, right] = paint();
  EXPECT_TRUE(PixelNear(left, 0xFFFFFFFF)) << "the old geometry";
  EXPECT_TRUE(PixelNear(right, 0x000000FF));
  // The child is painted although the mesh itself came from the list.
  EXPECT_EQ(*log, (ProbeLog{"A:child", "P:child"}));

  // Without a list, Action draws from the current Vertices again.
  m->ReleaseList();
  EXPECT_EQ(m->DisplayList(), 0u);
  std::tie(left, right) = paint();
  EXPECT_TRUE(PixelNear(left, 0x000000FF));
  EXPECT_TRUE(PixelNear(right, 0xFFFFFFFF)) << "the new geometry";
}

TEST(TgrPrimitiveNormals, OrientationOfFlatNormals) {
  TgrPrimitive m;
  m.SetFormat(vfPosition3 | vfNormal);
  m.SetVertexCount(3);
  // Counter-clockwise seen from +z: the edges (1, 0, 0) and (0, 1, 0) have the cross product (0,
  // 0, 1). ComputeIndexedNormals yields that direction and ComputeNormals the opposite one for the
  // same order of vertices, so the two are not interchangeable.
  m.SetVertex(0, 0, 0, 0);
  m.SetVertex(1, 1, 0, 0);
  m.SetVertex(2, 0, 1, 0);
  m.SetIndexCount(3);
  m.Indexes = {0, 1, 2};
  auto normal = [&](int i) {
    const float* n = m.NormalPtr(i);
    return std::vector<float>{n[0], n[1], n[2]};
  };
  m.ComputeIndexedNormals();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(normal(i), (std::vector<float>{0, 0, 1})) << "indexed, vertex " << i;
  m.ComputeNormals();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(normal(i), (std::vector<float>{0, 0, -1})) << "unindexed, vertex " << i;
}

TEST(TgrPrimitiveNormals, SmoothNormalsAverageSharedVertices) {
  TgrPrimitive m;
  m.SetFormat(vfPosition3 | vfNormal);
  m.SetVertexCount(7);
  m.SetVertex(0, 0, 0, 0);
  m.SetVertex(1, 1, 0, 0);
  m.SetVertex(2, 0, 1, 0);
  m.SetVertex(3, 0, 0, 1);
  // Three vertices at one point form a triangle without area. Their normals start at 9 so that the
  // zeros expected below show they were overwritten.
  for (int i = 4; i < 7; ++i) m.SetVertex(i, 2, 2, 2), m.SetNormal(i, 9, 9, 9);
  m.SetSmoothIndexCount(11);  // two triangles, a degenerate one, two trailing entries
  // Triangle 0 1 2 faces (0, 0, 1) and triangle 0 3 1 faces (0, 1, 0). Vertices 0 and 1 belong to
  // both, so they get the sum (0, 1, 1) scaled to unit length, (0, h, h); vertices 2 and 3 keep
  // the normal of their one triangle. Eleven entries hold three whole triangles, and the two left
  // over are ignored.
  m.SmoothIndexes = {0, 1, 2, 0, 3, 1, 4, 5, 6, 0, 1};
  m.ComputeSmoothNormals();
  const float h = 0.70710677f;
  const float expected[7][3] = {{0, h, h}, {0, h, h}, {0, 0, 1}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  for (int i = 0; i < 7; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(m.NormalPtr(i)[k], expected[i][k], 1e-6) << i << "," << k;
}

TEST(TgrPrimitiveNormals, DegenerateTriangleAndMeshesWithoutNormals) {
  TgrPrimitive m;
  const float p[3] = {1, 1, 1};
  // Not zero beforehand, so the result must have been written. Equal corners give a zero cross
  // product, which cannot be scaled to unit length and stays zero.
  TVec3 n{5, 5, 5};
  m.FaceNormal(p, p, p, n);
  EXPECT_EQ(n.x, 0);
  EXPECT_EQ(n.y, 0);
  EXPECT_EQ(n.z, 0);
  // Two-component positions and no normals: nothing to compute, nothing read or written.
  m.SetFormat(vfPosition2);
  m.SetVertexCount(3);
  // The last vertex is floats 4 and 5. Reading a third component from it would go past the end of
  // the buffer.
  m.Vertices = {0, 0, 1, 0, 0, 1};
  m.SetIndexCount(3);
  m.Indexes = {0, 1, 2};
  m.ComputeNormals();
  m.ComputeIndexedNormals();
  m.ComputeSmoothNormals();
  EXPECT_EQ(m.Vertices, (TgrPrimitiveVertices{0, 0, 1, 0, 0, 1}));
}

TEST(TgrPrimitiveAssign, CopiesGeometryButNotIdentityOrMaterials) {
  auto source = CentreTriangle(vfPosition3 | vfTexCoord2, true, true);
  source->SetSmoothIndexCount(3);
  // The reverse of Indexes, so a copy that mixed up the two lists would be noticed.
  source->SmoothIndexes = {2, 1, 0};
  source->Materials = std::make_shared<TgrTree>();
  source->Name = "src";
  source->ID = 5;
  source->SetVisible(false);
  TgrPrimitive copy;
  EXPECT_TRUE(copy.Assign(*source));
  EXPECT_EQ(copy.Format(), source->Format());
  EXPECT_EQ(copy.Stride(), 5);
  EXPECT_EQ(copy.Vertices, source->Vertices);
  EXPECT_EQ(copy.Indexes, source->Indexes);
  EXPECT_EQ(copy.SmoothIndexes, source->SmoothIndexes);
  ASSERT_EQ(copy.Faces.size(), 1u);
  EXPECT_EQ(copy.Faces[0].IndexCount, 3);
  // The source's path was not chosen, so the copy works out its own from the indexes and face
  // groups it received.
  EXPECT_EQ(copy.PaintPath(), ppFaces) << "chosen without the source's materials";
  EXPECT_EQ(copy.Materials, nullptr);
  EXPECT_TRUE(copy.Visible);
  EXPECT_TRUE(copy.Name.empty());
  EXPECT_EQ(copy.ID, 0);
}

// The counts written into the header and the amounts of data behind it are separate parameters, so
// a test can make them disagree.
TStream MeshPayload(uint32_t format, int32_t vertices, int32_t indexes, int32_t faces, size_t vertexFloats,
                    size_t indexWords, size_t faceGroups) {
  PayloadBuilder p;
  p.Head(1, 0, "A");
  for (int i = 0; i < 7; ++i) p.F(100);
  p.U(format).I(vertices).I(indexes).I(faces);
  // Each float is its own position in the list, so a single value is enough to detect a shift. The
  // indexes stay below 4, and group i uses material i and the three indexes from 3 * i on.
  for (size_t i = 0; i < vertexFloats; ++i) p.F(float(i));
  for (size_t i = 0; i < indexWords; ++i) p.I(int32_t(i % 4));
  for (size_t i = 0; i < faceGroups; ++i) p.I(4).I(int32_t(i)).I(int32_t(3 * i)).I(3);
  return p.Stream();
}

TEST(TgrPrimitiveRead, ReadsExactlyTheMeshPayload) {
  TStream stream = MeshPayload(0x4A, 4, 6, 2, 32, 6, 2);
  // 17 bytes of head, 7 floats, 4 header words, 4 vertices of 8 floats, 6 indexes and 2 groups of
  // 4 words.
  EXPECT_EQ(stream.Size(), 17u + 28 + 16 + 128 + 24 + 32);
  TgrPrimitive m;
  m.Read(stream, false);
  EXPECT_EQ(stream.Remaining(), 0u);
  EXPECT_EQ(m.Name, "A");
  EXPECT_EQ(m.Stride(), 8);
  EXPECT_EQ(m.VertexCount(), 4);
  EXPECT_EQ(m.Vertices.size(), 32u);
  EXPECT_EQ(m.Vertices[31], 31);
  EXPECT_EQ(m.Indexes, (TgrPrimitiveIndexes{0, 1, 2, 3, 0, 1}));
  ASSERT_EQ(m.FaceCount(), 2);
  EXPECT_EQ(m.Faces[1].MaterialIndex, 1);
  EXPECT_EQ(m.Faces[1].FirstIndex, 3);
  // Read picks the paint path itself; the caller does not have to.
  EXPECT_EQ(m.PaintPath(), ppFaces);
}

TEST(TgrPrimitiveRead, RefusesCountsThePayloadCannotHold) {
  // The huge counts would wrap in 32-bit arithmetic: 0x40000000 indexes of 4 bytes make 2^32,
  // which is 0, and would seem to fit. In the last row two vertices need 6 floats, but the payload
  // built below holds 5.
  const struct {
    const char* what;
    int32_t vertices, indexes, faces;
  } cases[] = {
      {"negative vertex count", -1, 0, 0},
      {"negative index count", 1, -3, 0},
      {"negative face count", 1, 0, -1},
      {"vertices past the end", 0x7FFFFFFF, 0, 0},
      {"indexes past the end", 1, 0x40000000, 0},
      {"faces past the end", 1, 0, 0x7FFFFFFF},
      {"one float short", 2, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TStream stream = MeshPayload(vfPosition3, c.vertices, c.indexes, c.faces, 5, 0, 0);
    TgrPrimitive m;
    EXPECT_THROW(m.Read(stream, false), EStreamError);
    EXPECT_EQ(m.VertexCount(), 0) << "nothing sized from a refused count";
    EXPECT_TRUE(m.Vertices.empty());
  }
}

}  // namespace
