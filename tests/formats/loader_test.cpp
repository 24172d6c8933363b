// TgrLoader: lists, materials, objects, and the files it must refuse. Lights and
// embedded textures make GL calls while they are read, so the suite runs on a real
// headless context.
// Designated initialisers name only the fields a case cares about.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "formats/loader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "formats/y3d_writer.h"
#include "platform/image_encode.h"
#include "scene/anim_prs.h"
#include "scene/scene.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/temp_dir.h"

namespace {

class LoaderTest : public SharedHeadlessGl<64, 64> {
 protected:
  void SetUp() override {
    SharedHeadlessGl::SetUp();
    if (IsSkipped()) return;
    loader.RegisterStandardChunks();
  }

  void Load(TY3dWriter& w, const std::string& name = "test.y3d") {
    TStream stream(w.Bytes(), name);
    loader.LoadFromStream(stream);
  }

  TgrLoader loader;
};

// A triangle mesh of `faces` groups (each the same three indexes).
TY3dMesh Triangle(int32_t id, const std::string& name, int32_t parent = 0, std::vector<int32_t> materials = {}) {
  TY3dMesh m;
  m.Head = {.ID = id, .Parent = parent, .Name = name};
  m.Format = vfPosition3;
  m.Vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  m.Indexes = {0, 1, 2};
  for (int32_t material : materials) m.Faces.push_back({4, material, 0, 3});
  return m;
}

TY3dTexture Embedded(const std::string& name, int components, int width = 2, int height = 2) {
  TY3dTexture t;
  t.Head.Name = name;
  t.Width = width;
  t.Height = height;
  t.Components = components;
  t.Pixels.resize(size_t(width * height * components));
  for (size_t i = 0; i < t.Pixels.size(); ++i) t.Pixels[i] = uint8_t(i);
  return t;
}

TgrPrimitive* AsMesh(TgrTree* node) { return dynamic_cast<TgrPrimitive*>(node); }

std::string LoadError(TgrLoader& loader, const std::vector<uint8_t>& bytes, const std::string& name = "bad.y3d") {
  try {
    TStream stream(bytes, name);
    loader.LoadFromStream(stream);
  } catch (const ELoadError& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST_F(LoaderTest, ObjectNamesAreCaseSensitive) {
  TY3dWriter w;
  w.Add(Triangle(1, "A"));
  Load(w);
  auto root = loader.BuildObject("A");
  ASSERT_EQ(root->Count(), 1);
  EXPECT_EQ(root->Child(0)->Name, "A");
  EXPECT_TRUE(root->Child(0)->IsA(TgrClassOf<TgrPrimitive>()));
  EXPECT_EQ(loader.BuildObject("a")->Count(), 0);
  EXPECT_EQ(loader.BuildObject("")->Count(), 0);
}

TEST_F(LoaderTest, AnimatedTransformTakesPrecedenceOverStaticOne) {
  TY3dWriter w;
  w.Add(TY3dTransform{.Target = 7, .Position = {1, 2, 3}});
  w.Add(Triangle(7, "Bell"));
  w.Add(TY3dAnimTransform{.ID = 9, .Target = 7, .Kind = 2, .Keys = {{}, {}}});
  Load(w);
  auto root = loader.BuildObject("Bell");
  ASSERT_EQ(root->Count(), 1);
  auto* anim = dynamic_cast<TgrAnimPRS*>(root->Child(0));
  ASSERT_NE(anim, nullptr);
  EXPECT_EQ(anim->Name, "Bell");  // the transform takes the mesh's name
  ASSERT_EQ(anim->Count(), 1);
  EXPECT_EQ(anim->Child(0)->Name, "Bell");
  EXPECT_EQ(loader.Transforms->Child(0)->Count(), 0);  // the static one stays unused
}

TEST_F(LoaderTest, MeshesOfOneNameEachComeWithTheirOwnTransform) {
  TY3dWriter w;
  w.Add(Triangle(1, "Leaf")).Add(Triangle(2, "Leaf")).Add(Triangle(3, "Other"));
  w.Add(TY3dTransform{.Target = 2, .Position = {0, 5, 0}});
  w.Add(TY3dTransform{.Target = 1, .Position = {5, 0, 0}});
  Load(w);
  auto root = loader.BuildObject("Leaf");
  ASSERT_EQ(root->Count(), 2);
  auto* first = dynamic_cast<TgrPRS*>(root->Child(0));
  auto* second = dynamic_cast<TgrPRS*>(root->Child(1));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->TargetID, 1);
  EXPECT_EQ(second->TargetID, 2);
  EXPECT_EQ(AsMesh(first->Child(0))->ID, 1);
  EXPECT_EQ(AsMesh(second->Child(0))->ID, 2);
}

TEST_F(LoaderTest, ChildMeshesHangUnderTheirParentThroughTheirTransforms) {
  TY3dWriter w;
  w.Add(Triangle(1, "Body"));
  w.Add(Triangle(2, "Arm", 1));
  w.Add(Triangle(3, "Hand", 2));
  w.Add(Triangle(4, "Head", 1));
  w.Add(TY3dTransform{.Target = 2});
  Load(w);
  auto root = loader.BuildObject("Body");
  ASSERT_EQ(root->Count(), 1);
  TgrTree* body = root->Child(0);
  ASSERT_EQ(body->Count(), 2);
  auto* armTransform = dynamic_cast<TgrPRS*>(body->Child(0));
  ASSERT_NE(armTransform, nullptr);
  EXPECT_EQ(armTransform->Name, "Arm");
  TgrTree* arm = armTransform->Child(0);
  EXPECT_EQ(arm->Name, "Arm");
  ASSERT_EQ(arm->Count(), 1);
  EXPECT_EQ(arm->Child(0)->Name, "Hand");
  EXPECT_EQ(body->Child(1)->Name, "Head");
  // Every attached mesh paints with the file's materials.
  EXPECT_EQ(AsMesh(arm->Child(0))->Materials, loader.MaterialList);
}

TEST_F(LoaderTest, BuildingAnObjectTwiceDoesNotDuplicateChildren) {
  TY3dWriter w;
  w.Add(Triangle(1, "Body")).Add(Triangle(2, "Arm", 1)).Add(TY3dTransform{.Target = 2});
  Load(w);
  auto first = loader.BuildObject("Body");
  auto second = loader.BuildObject("Body");
  EXPECT_EQ(first->Child(0), second->Child(0));
  EXPECT_EQ(first->Child(0)->Count(), 1);
  EXPECT_EQ(first->Child(0)->Child(0)->Count(), 1);
}

TEST_F(LoaderTest, MaterialChainsFollowMapKindAndTextureDepth) {
  TY3dWriter w;
  w.Add(Embedded("rgba", 4)).Add(Embedded("rgb", 3));
  w.Add(TY3dMaterial{.Head = {.Name = "Glass"}, .Map = TY3dMap{.Kind = 1, .TextureIndex = 0}});
  w.Add(TY3dMaterial{.Head = {.Name = "Brass"}, .Map = TY3dMap{.Kind = 1, .TextureIndex = 1}});
  w.Add(TY3dMaterial{.Head = {.Name = "Paint"}, .Map = TY3dMap{.Kind = 0, .TextureIndex = 0}});
  w.Add(TY3dMaterial{.Head = {.Name = "Bare"}});
  Load(w);
  ASSERT_EQ(loader.MaterialList->Count(), 4);

  struct Expect {
    const char* name;
    int textureIndex;  // -1: no texture
    bool modulate;
    bool blend;
  };
  for (int i = 0; const Expect& e : {Expect{"Glass", 0, true, true}, Expect{"Brass", 1, true, false},
                                     Expect{"Paint", 0, false, false}, Expect{"Bare", -1, false, false}}) {
    TgrTree* material = loader.MaterialList->Child(i++);
    SCOPED_TRACE(e.name);
    EXPECT_EQ(material->Name, e.name);
    EXPECT_FALSE(material->AutoPost);
    if (e.textureIndex < 0) {
      EXPECT_EQ(material->Count(), 0);
      continue;
    }
    ASSERT_EQ(material->Count(), 2);
    EXPECT_TRUE(material->Child(0)->IsA(TgrClassOf<TgrMap>()));
    auto* texture = dynamic_cast<TgrTexture*>(material->Child(1));
    ASSERT_NE(texture, nullptr);
    EXPECT_FALSE(texture->AutoPost);
    EXPECT_EQ(texture->Map.get(), loader.TextureMaps->Child(e.textureIndex));
    EXPECT_FALSE(texture->Map->AutoPost);
    if (e.modulate) {
      ASSERT_NE(texture->Env, nullptr);
      EXPECT_EQ(texture->Env->Mode, 2);
    } else {
      EXPECT_EQ(texture->Env, nullptr);
    }
    ASSERT_EQ(texture->Count(), e.blend ? 1 : 0);
    if (e.blend) {
      auto* blend = dynamic_cast<TgrBlend*>(texture->Child(0));
      ASSERT_NE(blend, nullptr);
      EXPECT_FALSE(blend->AutoPost);
      EXPECT_EQ(blend->SrcFactor, uint32_t(GL_SRC_ALPHA));
      EXPECT_EQ(blend->DstFactor, uint32_t(GL_ONE_MINUS_SRC_ALPHA));
    }
  }
}

TEST_F(LoaderTest, TextureIndexMinusOneGivesATextureWithoutImage) {
  TY3dWriter w;
  w.Add(TY3dMaterial{.Head = {.Name = "M"}, .Map = TY3dMap{.Kind = 1, .TextureIndex = -1}});
  Load(w);
  auto* texture = dynamic_cast<TgrTexture*>(loader.MaterialList->Child(0)->Child(1));
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->Map, nullptr);
  EXPECT_EQ(texture->Count(), 0);
}

// A texture map naming an image file finds it in the loader's image folder; the
// current directory is looked in only while no folder is given.
TEST_F(LoaderTest, ImagesNamedByTextureMapsComeFromTheImageFolder) {
  const TTempDir dir("dw_loader_images");
  const uint8_t texels[2 * 2 * 3] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  std::string error;
  std::filesystem::create_directory(dir.Path() / "maps");
  ASSERT_TRUE(ImageWritePng(dir.File("maps/pic.png"), 2, 2, 3, texels, error)) << error;
  TY3dTexture named;
  named.Head.Name = "maps/pic.png";
  // no pixels: nothing is embedded, the name is the image file
  TY3dWriter w;
  w.Add(named);
  ASSERT_FALSE(std::filesystem::exists("maps/pic.png")) << "the test needs a current directory without it";
  for (const std::string& folder : {std::string(), dir.Path().string()}) {
    loader.ImageFolder = folder;
    Load(w);
    const auto& map = static_cast<const TgrTexMap2d&>(*loader.TextureMaps->Child(0));
    EXPECT_EQ(map.Name, "maps/pic.png");
    EXPECT_EQ(map.Width, folder.empty() ? 0 : 2) << "folder \"" << folder << "\": " << map.LastLoadError;
  }
}

TEST_F(LoaderTest, MaterialIndexFollowsTopLevelMaterialOrder) {
  TY3dWriter w;
  w.Add(TY3dMaterial{.Head = {.ID = 10, .Name = "First"}});
  w.Add(Triangle(1, "Mesh", 0, {1}));
  w.Add(TY3dCamera{});
  w.Add(Embedded("tex", 3));
  w.Add(TY3dMaterial{.Head = {.ID = 11, .Name = "Second"}});
  Load(w);
  auto root = loader.BuildObject("Mesh");
  TgrPrimitive* mesh = AsMesh(root->Child(0));
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->PaintPath(), ppMaterialFaces);
  EXPECT_EQ(mesh->Materials->Child(mesh->Faces[0].MaterialIndex)->Name, "Second");
}

TEST_F(LoaderTest, NodesAreSortedIntoListsByClass) {
  TY3dWriter w;
  w.Add(TY3dLight{.Head = {.Name = "Key"}});
  w.Add(Triangle(1, "Mesh"));
  w.Add(TY3dCamera{.Head = {.Name = "Cam"}});
  w.Add(TY3dAnimTransform{.Target = 1, .Kind = 4, .Keys = {{}, {}}});
  w.Add(TY3dMap{});
  w.Add(TY3dAnimTransform{.Target = 1, .Kind = 2, .Keys = {{}}});
  w.Add(TY3dLight{.Head = {.Name = "Fill"}});
  w.Add(TY3dTransform{.Target = 1});
  w.Add(Embedded("t", 3));
  w.Add(TY3dMaterial{});
  Load(w);
  EXPECT_EQ(loader.Nodes->Count(), 10);
  EXPECT_EQ(loader.Meshes->Count(), 2);  // the mesh and the camera
  EXPECT_TRUE(loader.Meshes->Child(1)->IsA(TgrClassOf<TgrViewPort>()));
  EXPECT_EQ(loader.Maps->Count(), 1);
  EXPECT_EQ(loader.TextureMaps->Count(), 1);
  EXPECT_EQ(loader.MaterialNodes->Count(), 1);
  EXPECT_EQ(loader.Transforms->Count(), 1);
  EXPECT_EQ(loader.AnimTransforms->Count(), 2);
  ASSERT_EQ(loader.Lights->Count(), 2);
  EXPECT_EQ(static_cast<TgrLight*>(loader.Lights->Child(0))->LightIndex, 0);
  EXPECT_EQ(static_cast<TgrLight*>(loader.Lights->Child(1))->LightIndex, 1);
  auto* rotating = static_cast<TgrAnimPRS*>(loader.AnimTransforms->Child(0));
  auto* moving = static_cast<TgrAnimPRS*>(loader.AnimTransforms->Child(1));
  ASSERT_EQ(loader.Tracks.size(), 3u);
  EXPECT_EQ(loader.Tracks[0], rotating->PositionTrack.get());
  EXPECT_EQ(loader.Tracks[1], rotating->RotationTrack.get());
  EXPECT_EQ(loader.Tracks[2], moving->PositionTrack.get());
  // Cameras sit among the meshes but are never attached.
  EXPECT_EQ(loader.BuildObject("Cam")->Count(), 0);
}

TEST_F(LoaderTest, RegisterChunkReplacesAnEntryForTheSamePair) {
  ASSERT_EQ(loader.Registry().size(), 11u);
  EXPECT_EQ(loader.FindChunkClass(GOAT, MESH), TgrClassOf<TgrPrimitive>());
  EXPECT_EQ(loader.FindChunkClass(0x54414F47, MESH), nullptr);
  loader.RegisterChunk(TgrClassOf<TgrMap>(), GOAT, MESH);
  ASSERT_EQ(loader.Registry().size(), 11u);
  EXPECT_EQ(loader.Registry().back().NodeClass, TgrClassOf<TgrMap>());
  EXPECT_EQ(loader.FindChunkClass(GOAT, MESH), TgrClassOf<TgrMap>());

  // An unregistered kind is skipped by its size.
  TgrLoader bare;
  bare.RegisterChunk(TgrClassOf<TgrMap>(), GOAT, MMAP);
  TY3dWriter w;
  w.Add(Triangle(1, "Skipped")).Add(TY3dMap{.Kind = 3});
  TStream stream(w.Bytes());
  bare.LoadFromStream(stream);
  ASSERT_EQ(bare.Nodes->Count(), 1);
  EXPECT_EQ(static_cast<TgrMap*>(bare.Nodes->Child(0))->Kind, 3);
}

TEST_F(LoaderTest, FormatBitsGiveTheVertexStride) {
  TY3dMesh m = Triangle(1, "M");
  m.Format = 0x4A;  // position 3, normal, texture set 0 with 2
  m.Vertices.assign(4 * 8, 0.5f);
  m.Indexes.clear();
  TY3dWriter w;
  w.Add(m);
  // Head (16 + 1 name byte), placement 28, counts 16, then 128 bytes of vertices.
  EXPECT_EQ(w.Bytes().size(), 20u + 17 + 28 + 16 + 128);
  Load(w);
  TgrPrimitive* mesh = AsMesh(loader.Meshes->Child(0));
  EXPECT_EQ(mesh->Stride(), 8);
  EXPECT_EQ(mesh->VertexCount(), 4);
  EXPECT_EQ(mesh->Vertices.size(), 32u);
}

TEST_F(LoaderTest, CameraAndLightValues) {
  TY3dWriter w;
  w.Add(TY3dCamera{.FieldOfView = 45, .Far = 500, .Near = 2});
  w.Add(TY3dLight{.Directional = true, .Attenuated = true, .AttenuationDistance = 10});
  Load(w);
  auto* camera = dynamic_cast<TgrViewPort*>(loader.Meshes->Child(0));
  ASSERT_NE(camera, nullptr);
  EXPECT_FLOAT_EQ(camera->FovY, 35);
  EXPECT_EQ(camera->ZFar, 500);
  EXPECT_EQ(camera->ZNear, 2);
  auto* light = dynamic_cast<TgrLight*>(loader.Lights->Child(0));
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->Position.w, 0);  // directional
  EXPECT_TRUE(light->Attenuated);
  EXPECT_FLOAT_EQ(light->QuadraticAttenuation, 0.04f);
}

TEST_F(LoaderTest, AnimatedTransformWithUnknownKeyLayoutIsSkippedToItsEnd) {
  TY3dWriter w;
  w.Add(TY3dAnimTransform{.Target = 1, .Kind = 4, .Format = 0, .Keys = {{}, {}, {}}});
  w.Add(TY3dAnimTransform{.Target = 1, .Kind = 3, .Keys = {{}, {}}});
  w.Add(Triangle(1, "After"));
  Load(w);
  ASSERT_EQ(loader.AnimTransforms->Count(), 2);
  for (int i = 0; i < 2; ++i) {
    auto* anim = static_cast<TgrAnimPRS*>(loader.AnimTransforms->Child(i));
    EXPECT_EQ(anim->PositionTrack, nullptr);
    EXPECT_EQ(anim->Count(), 0);
  }
  EXPECT_TRUE(loader.Tracks.empty());
  EXPECT_EQ(loader.Meshes->Count(), 1);
}

TEST_F(LoaderTest, BuiltTreeOutlivesTheLoaderAndPaints) {
  std::shared_ptr<TgrTree> quad;
  {
    TgrLoader local;
    local.RegisterStandardChunks();
    TY3dWriter w;
    TY3dMesh m;
    m.Head = {.ID = 1, .Name = "Quad"};
    m.Format = vfPosition3;
    m.Vertices = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    m.Indexes = {0, 1, 2, 0, 2, 3};
    m.Faces = {{GL_TRIANGLES, 0, 0, 6}};
    w.Add(m);
    w.Add(TY3dMaterial{.Diffuse = {1, 0, 0, 1}});
    TStream stream(w.Bytes());
    local.LoadFromStream(stream);
    quad = local.BuildObject("Quad");
  }
  gl->ClearColor(0, 0, 1, 1);
  gl->Clear(GL_COLOR_BUFFER_BIT);
  gl->Disable(GL_LIGHTING);
  gl->MatrixMode(GL_PROJECTION);
  gl->LoadIdentity();
  gl->MatrixMode(GL_MODELVIEW);
  gl->LoadIdentity();
  quad->Action();
  // With lighting off the material sets the current colour to its diffuse red.
  EXPECT_EQ(context_->Pixel(32, 32), 0xFF0000FFu);
}

TEST_F(LoaderTest, FileErrorsNameTheFile) {
  // A file that cannot be opened is named by its full path, with the reason.
  const TTempDir dir("dw_loader");
  const std::string folder = dir.File("folder.y3d");
  std::filesystem::create_directory(folder);
  const std::pair<std::string, std::string> unopenable[] = {
      {dir.File("missing.y3d"), "No such file or directory"},
      {folder, "it is a folder"},
      {"/dev/null", "it is not a regular file"},
  };
  for (const auto& [name, reason] : unopenable) {
    try {
      loader.LoadFromFile(name);
      ADD_FAILURE() << name << ": no error";
    } catch (const ELoadError& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot open file " + name + ": " + reason);
      EXPECT_TRUE(e.OpenFailed()) << name;
    }
  }
  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  const std::string full = (std::filesystem::current_path() / "relative.y3d").string();
  try {
    loader.LoadFromFile("relative.y3d");
    ADD_FAILURE() << "no error";
  } catch (const ELoadError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file " + full + ": No such file or directory");
  }
  std::filesystem::current_path(saved);

  TY3dWriter w;
  w.Add(Triangle(1, "Cut"));
  std::vector<uint8_t> bytes = w.Bytes();
  bytes.resize(50);  // ends inside the mesh chunk
  std::string path = ScratchDir().File("cut.y3d");
  TY3dWriter cut;
  cut.Raw().WriteBytes(bytes.data(), bytes.size());
  cut.SaveToFile(path);
  try {
    loader.LoadFromFile(path);
    FAIL() << "no error";
  } catch (const ELoadError& e) {
    const std::string reason = "MESH chunk size " + std::to_string(w.Bytes().size()) +
                               " runs past the end of the file (50 bytes)";
    EXPECT_EQ(std::string(e.what()), path + ": " + reason + " at byte 16");
    EXPECT_EQ(e.Reason(), reason);
    EXPECT_EQ(e.FileName(), path);
    EXPECT_EQ(e.Offset(), 16u);
    EXPECT_FALSE(e.OpenFailed());
  }
  std::remove(path.c_str());
}

TEST_F(LoaderTest, FailedLoadKeepsTheListsItHad) {
  TY3dWriter good;
  good.Add(Triangle(1, "Kept"));
  Load(good);
  auto nodes = loader.Nodes;
  TY3dWriter bad;
  bad.Add(Triangle(2, "Broken"));
  std::vector<uint8_t> bytes = bad.Bytes();
  bytes.resize(30);
  EXPECT_NE(LoadError(loader, bytes), "");
  EXPECT_EQ(loader.Nodes, nodes);
  EXPECT_EQ(loader.BuildObject("Kept")->Count(), 1);
}

TEST_F(LoaderTest, MalformedFilesAreRejectedWithTheirMessage) {
  // Byte offsets: a mesh chunk named "M" puts the node head at 20, the name length at
  // 32, the counts at 65, the vertices at 81.
  auto meshFile = [](TY3dMesh m, std::vector<TY3dMaterial> materials = {}) {
    TY3dWriter w;
    w.Add(m);
    for (const auto& material : materials) w.Add(material);
    return w.Bytes();
  };
  auto patched = [](std::vector<uint8_t> bytes, size_t offset, int32_t value) {
    std::memcpy(&bytes[offset], &value, 4);
    return bytes;
  };
  TY3dMesh mesh = Triangle(1, "M", 0, {0});
  std::vector<uint8_t> plain = meshFile(mesh, {TY3dMaterial{}});
  const size_t indexesAt = 81 + 36, facesAt = indexesAt + 12;

  TY3dMesh badIndex = mesh;
  badIndex.Indexes = {0, 3, 1};
  TY3dMesh badRange = mesh;
  badRange.Faces = {{4, 0, 1, 3}};
  TY3dMesh noMaterial = mesh;
  noMaterial.Faces = {{4, -1, 0, 3}};

  TY3dWriter keys;
  keys.Add(TY3dAnimTransform{.Kind = 4, .FloatsPerKey = 16, .Keys = {{}}});
  TY3dWriter shortKeys;
  shortKeys.Add(TY3dAnimTransform{.Kind = 4, .FloatsPerKey = 6, .Keys = {{}}});
  TY3dWriter manyKeys;
  manyKeys.Add(TY3dAnimTransform{.Kind = 2, .Keys = {{}}});
  std::vector<uint8_t> manyKeysBytes = patched(manyKeys.Bytes(), 40, 0x7FFFFFFF);
  TY3dWriter badTexture;
  badTexture.Add(TY3dMaterial{.Map = TY3dMap{.TextureIndex = 1}}).Add(Embedded("t", 3));
  TY3dWriter selfParent;
  selfParent.Add(Triangle(5, "Loop", 5));
  TY3dWriter cycle;
  cycle.Add(Triangle(1, "A", 2)).Add(Triangle(2, "B", 1));
  TY3dWriter sharedParent;
  sharedParent.Add(Triangle(3, "P")).Add(Triangle(3, "Q")).Add(Triangle(4, "C", 3));
  TY3dWriter chain;
  for (int i = 1; i <= kMaxMeshNesting + 1; ++i) chain.Add(Triangle(i, "L", i - 1));
  // A mesh claiming four bytes more than the file holds, with a material after it.
  std::vector<uint8_t> meshPastTheEnd = patched(plain, 16, int32_t(plain.size() + 4));
  // The first of two materials claiming the second as its nested chunk: the mesh's
  // second face group is left without its material.
  const TY3dMesh twoGroups = Triangle(1, "M", 0, {0, 1});
  const size_t firstMaterialAt = meshFile(twoGroups).size();
  const size_t materialSize = meshFile(twoGroups, {TY3dMaterial{}}).size() - firstMaterialAt;
  std::vector<uint8_t> materialSwallowed =
      patched(meshFile(twoGroups, {TY3dMaterial{}, TY3dMaterial{}}), firstMaterialAt + 16, int32_t(2 * materialSize));

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string message;
  };
  std::vector<Case> cases = {
      {"negative name length", patched(plain, 32, -1), "bad.y3d: negative node name length -1 at byte 32"},
      {"vertex count beyond the file", patched(plain, 69, 1 << 30),
       "bad.y3d: Stream read error at byte 81"},
      {"index at the vertex count", meshFile(badIndex, {TY3dMaterial{}}),
       "bad.y3d: index 3 at entry 1 is not below the vertex count 3 at byte " + std::to_string(indexesAt + 4)},
      {"face group leaving the indexes", meshFile(badRange, {TY3dMaterial{}}),
       "bad.y3d: face group 0 draws indexes 1..3, outside the mesh's 3 indexes at byte " +
           std::to_string(facesAt)},
      {"material beyond the list", meshFile(mesh),
       "bad.y3d: face group 0 uses material 0; the file has 0 materials at byte " + std::to_string(facesAt + 4)},
      {"material below -1", meshFile(TY3dMesh(Triangle(1, "M", 0, {-2})), {TY3dMaterial{}}),
       "bad.y3d: face group 0 uses material -2; the file has 1 materials at byte " + std::to_string(facesAt + 4)},
      {"texture beyond the list", badTexture.Bytes(),
       "bad.y3d: map uses texture 1; the file has 1 texture maps at byte " + std::to_string(20 + 16 + 96 + 24)},
      {"more than 15 floats per key", keys.Bytes(),
       "bad.y3d: CTRL key of 16 floats; kind 4 needs 7 to 15 at byte 36"},
      {"too few floats for rotations", shortKeys.Bytes(),
       "bad.y3d: CTRL key of 6 floats; kind 4 needs 7 to 15 at byte 36"},
      {"key count beyond the file", manyKeysBytes, "bad.y3d: Stream read error at byte 48"},
      {"mesh its own parent", selfParent.Bytes(),
       "bad.y3d: mesh 'Loop' (ID 5) is its own ancestor through ParentID at byte 24"},
      {"parent cycle", cycle.Bytes(), "bad.y3d: mesh 'A' (ID 1) is its own ancestor through ParentID at byte 24"},
      {"parent ID shared", sharedParent.Bytes(),
       "bad.y3d: meshes 'P' and 'Q' share ID 3, which mesh 'C' names as its parent at byte " +
           std::to_string(2 * 129 + 24)},
      {"known chunk past the end of the file", meshPastTheEnd,
       "bad.y3d: MESH chunk size " + std::to_string(plain.size() + 4) + " runs past the end of the file (" +
           std::to_string(plain.size()) + " bytes) at byte 16"},
      {"material taken in by the one before", materialSwallowed,
       "bad.y3d: MTRL chunk at byte " + std::to_string(firstMaterialAt) + " has size " +
           std::to_string(2 * materialSize) + ", which takes in the MTRL chunk at byte " +
           std::to_string(firstMaterialAt + materialSize) +
           " as its nested chunk: face group 1 uses material 1 and the file has 1 materials at the top level at byte " +
           std::to_string(firstMaterialAt + 16)},
      {"hierarchy too deep", chain.Bytes(),
       "bad.y3d: mesh 'L' hangs 65 levels deep through ParentID; 64 at most at byte " +
           std::to_string(64 * (chain.Bytes().size() / 65) + 24)},
  };
  for (const Case& c : cases) {
    TgrLoader fresh;
    fresh.RegisterStandardChunks();
    EXPECT_EQ(LoadError(fresh, c.bytes), c.message) << c.what;
  }

  // -1 stays a valid material index.
  TgrLoader fresh;
  fresh.RegisterStandardChunks();
  EXPECT_EQ(LoadError(fresh, meshFile(noMaterial)), "");
}
