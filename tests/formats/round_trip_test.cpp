// What the writer writes, the loader reads back to the same nodes: one case per
// chunk kind, each field compared.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "formats/loader.h"
#include "formats/y3d_writer.h"
#include "scene/anim_prs.h"
#include "platform/image_encode.h"
#include "scene/scene.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/temp_dir.h"

namespace {

class RoundTrip : public SharedHeadlessGl<16, 16> {
 protected:
  void SetUp() override {
    SharedHeadlessGl::SetUp();
    if (IsSkipped()) return;
    loader.RegisterStandardChunks();
  }
  // Loads what `w` holds and returns the first top-level node.
  template <typename T>
  T* LoadFirst(TY3dWriter& w) {
    TStream stream(w.Bytes(), "round.y3d");
    loader.LoadFromStream(stream);
    EXPECT_GE(loader.Nodes->Count(), 1);
    auto* node = dynamic_cast<T*>(loader.Nodes->Child(0));
    EXPECT_NE(node, nullptr);
    return node;
  }

  TgrLoader loader;
};

void ExpectColor(const TColor4f& actual, const TColor4f& expected) {
  EXPECT_FLOAT_EQ(actual.r, expected.r);
  EXPECT_FLOAT_EQ(actual.g, expected.g);
  EXPECT_FLOAT_EQ(actual.b, expected.b);
  EXPECT_FLOAT_EQ(actual.a, expected.a);
}

}  // namespace

TEST_F(RoundTrip, Mesh) {
  TY3dMesh m;
  m.Head = {42, 7, 99, "Bell"};
  m.Position = {1, 2, 3};
  m.Format = vfPosition3 | vfNormal | vfColor4 | vfTexCoord2 | (vfTexCoord3 << 2);
  int32_t stride = Y3dVertexStride(m.Format);
  ASSERT_EQ(stride, 3 + 3 + 4 + 2 + 3);
  for (int i = 0; i < 4 * stride; ++i) m.Vertices.push_back(float(i) * 0.25f - 3);
  m.Indexes = {0, 1, 2, 2, 3, 0};
  m.Faces = {{GL_TRIANGLES, 0, 0, 3}, {GL_TRIANGLE_STRIP, -1, 3, 3}};
  TY3dWriter w;
  w.Add(m);
  w.Add(TY3dMaterial{});
  auto* mesh = LoadFirst<TgrPrimitive>(w);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->ID, 42);
  EXPECT_EQ(mesh->ParentID, 7);
  EXPECT_EQ(mesh->Reserved, 99);
  EXPECT_EQ(mesh->Name, "Bell");
  EXPECT_EQ(mesh->Format(), m.Format);
  EXPECT_EQ(mesh->Stride(), stride);
  EXPECT_EQ(mesh->VertexCount(), 4);
  EXPECT_EQ(std::vector<float>(mesh->Vertices.begin(), mesh->Vertices.end()), m.Vertices);
  ASSERT_EQ(mesh->IndexCount(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(uint32_t(mesh->Indexes[size_t(i)]), m.Indexes[size_t(i)]);
  ASSERT_EQ(mesh->FaceCount(), 2);
  EXPECT_EQ(mesh->Faces[1].Mode, GL_TRIANGLE_STRIP);
  EXPECT_EQ(mesh->Faces[1].MaterialIndex, -1);
  EXPECT_EQ(mesh->Faces[1].FirstIndex, 3);
  EXPECT_EQ(mesh->Faces[1].IndexCount, 3);
}

TEST_F(RoundTrip, MaterialAndItsMap) {
  TY3dMaterial m;
  m.Head = {3, 0, 0, "Brass"};
  m.Shading = 0;
  m.TwoSided = 1;
  m.Wire = 1;
  m.WireWidth = 2.5f;
  m.Ambient = {0.1f, 0.2f, 0.3f, 0.4f};
  m.Diffuse = {0.5f, 0.6f, 0.7f, 0.8f};
  m.Specular = {1, 0.5f, 0.25f, 0.9f};
  m.Emission = {0.05f, 0, 0, 1};
  m.Shininess = 0.25f;
  m.SpecularLevel = 0.5f;
  m.Map = TY3dMap{1, -1, {1, 2}, {3, 4}};
  TY3dWriter w;
  w.Add(m);
  auto* material = LoadFirst<TgrMaterial>(w);
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->Name, "Brass");
  EXPECT_EQ(material->ShadeModel, uint32_t(GL_FLAT));
  EXPECT_EQ(material->Face, uint32_t(GL_FRONT_AND_BACK));
  EXPECT_EQ(material->PolygonMode, uint32_t(GL_LINE));
  EXPECT_FLOAT_EQ(material->LineWidth, 2.5f);
  ExpectColor(material->Ambient, m.Ambient);
  ExpectColor(material->Diffuse, m.Diffuse);
  ExpectColor(material->Specular, {0.5f, 0.25f, 0.125f, 0.9f});  // scaled by the level, alpha kept
  ExpectColor(material->Emission, m.Emission);
  EXPECT_FLOAT_EQ(material->Shininess, 25);
  auto* map = dynamic_cast<TgrMap*>(material->Child(0));
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->Kind, 1);
  EXPECT_EQ(map->TextureIndex, -1);
  EXPECT_EQ(map->FirstPair[1], 2);
  EXPECT_EQ(map->SecondPair[0], 3);
}

TEST_F(RoundTrip, EmbeddedTextureIsFlippedAndPrepared) {
  TY3dTexture t;
  t.Head.Name = "inline";
  t.Width = 2;
  t.Height = 2;
  t.Components = 3;
  t.Pixels = {1, 2, 3, 4, 5, 6, /* second row */ 7, 8, 9, 10, 11, 12};
  TY3dWriter w;
  w.Add(t);
  auto* map = LoadFirst<TgrTexMap2d>(w);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->Width, 2);
  EXPECT_EQ(map->Height, 2);
  EXPECT_EQ(map->BitsPerPixel, 24);
  EXPECT_EQ(map->GLFormat, uint32_t(GL_RGB));
  EXPECT_EQ(map->Pixels, (std::vector<uint8_t>{7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}));
  EXPECT_NE(map->TexName, 0u);
}

TEST_F(RoundTrip, NamedTextureLoadsItsImageFile) {
  std::string path = ScratchDir().File("4x2.png");
  std::vector<uint8_t> rgba(4 * 2 * 4, 200);
  std::string error;
  ASSERT_TRUE(ImageWritePng(path, 4, 2, 4, rgba.data(), error)) << error;
  TY3dTexture t;
  t.Head.Name = path;
  TY3dWriter w;
  w.Add(t);
  auto* map = LoadFirst<TgrTexMap2d>(w);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->Name, path);
  EXPECT_EQ(map->Width, 4);
  EXPECT_EQ(map->Height, 2);
  EXPECT_EQ(map->BitsPerPixel, 32);
  EXPECT_EQ(map->TexName, 0u);  // named images are uploaded when painted
  std::filesystem::remove(path);
}

TEST_F(RoundTrip, StaticTransform) {
  TY3dWriter w;
  w.Add(TY3dTransform{12, {1, 2, 3}, {0, 0, 0, 1}, {2, 2, 2}});
  auto* prs = LoadFirst<TgrPRS>(w);
  ASSERT_NE(prs, nullptr);
  EXPECT_EQ(prs->TargetID, 12);
  EXPECT_EQ(prs->Position.z, 3);
  EXPECT_EQ(prs->Rotation.w, 1);
  EXPECT_EQ(prs->Transform[0], 1);
  EXPECT_EQ(prs->Transform[13], 2);
  EXPECT_TRUE(prs->PushMatrix);
  EXPECT_TRUE(prs->AutoPost);
}

TEST_F(RoundTrip, AnimatedTransform) {
  TY3dAnimTransform a;
  a.ID = 5;
  a.Target = 6;
  a.Kind = 4;
  a.FloatsPerKey = 10;  // padded records are read past their extra floats
  a.FrameStep = 80;
  a.Keys = {{{1, 2, 3}, {0, 0, 0, 1}}, {{4, 5, 6}, {0, 1, 0, 0}}};
  TY3dWriter w;
  w.Add(a);
  auto* anim = LoadFirst<TgrAnimPRS>(w);
  ASSERT_NE(anim, nullptr);
  EXPECT_EQ(anim->ID, 5);
  EXPECT_EQ(anim->TargetID, 6);
  ASSERT_TRUE(anim->PositionTrack && anim->RotationTrack);
  ASSERT_EQ(anim->PositionTrack->Keys.Count(), 2);
  EXPECT_EQ(anim->PositionTrack->Keys[1]->Time, 80);
  EXPECT_EQ(anim->PositionTrack->Keys[1]->Values[2].Value, 6);
  EXPECT_NEAR(anim->RotationTrack->Keys[1]->Values[1].Value, 1, 1e-7);
  EXPECT_NEAR(anim->RotationTrack->Keys[0]->Values[3].Value, 1, 1e-7);
}

TEST_F(RoundTrip, CameraAndLight) {
  TY3dWriter w;
  w.Add(TY3dCamera{{1, 0, 0, "Cam"}, 90, 300, 0.5f});
  TY3dLight spot;
  spot.Head.Name = "Spot";
  spot.Spot = true;
  spot.Color = {1, 0.5f, 0};
  spot.Multiplier = 2;
  spot.Specular = false;
  spot.Attenuated = true;
  spot.AttenuationDistance = 200;
  spot.ConeAngle = 90;
  w.Add(spot);
  TStream stream(w.Bytes());
  loader.LoadFromStream(stream);
  auto* camera = dynamic_cast<TgrViewPort*>(loader.Nodes->Child(0));
  auto* light = dynamic_cast<TgrLight*>(loader.Nodes->Child(1));
  ASSERT_TRUE(camera && light);
  EXPECT_EQ(camera->Name, "Cam");
  EXPECT_FLOAT_EQ(camera->FovY, 70);
  EXPECT_EQ(camera->ZFar, 300);
  EXPECT_EQ(camera->ZNear, 0.5f);
  EXPECT_EQ(light->Name, "Spot");
  EXPECT_EQ(light->Position.w, 1);
  EXPECT_TRUE(light->Spot);
  EXPECT_FLOAT_EQ(light->SpotCutoff, 45);
  EXPECT_NEAR(light->SpotExponent, 128 / std::sqrt(22.5), 1e-4);
  ExpectColor(light->Diffuse, {2, 1, 0, 1});
  ExpectColor(light->Specular, {0, 0, 0, 0});
  ExpectColor(light->Ambient, {0, 0, 0, 0});
  EXPECT_FLOAT_EQ(light->QuadraticAttenuation, 1.0f / 10000);
}

TEST(Y3dWriter, RefusesStructsItCannotWrite) {
  TY3dMesh m;
  m.Format = vfPosition3;
  m.Vertices = {1, 2, 3, 4};
  TY3dTexture t;
  t.Width = 2;
  t.Height = 2;
  t.Components = 4;
  t.Pixels.resize(15);
  TY3dWriter w;
  EXPECT_THROW(w.Add(m), std::invalid_argument);
  EXPECT_THROW(w.Add(t), std::invalid_argument);
  EXPECT_THROW(w.SaveToFile("/nonexistent-dir/x.y3d"), std::runtime_error);
}
