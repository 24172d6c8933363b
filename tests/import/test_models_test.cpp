// dwtool import on models no one here made: the files of Debian's assimp-testmodels,
// read where the package installs them. Every test skips when it is not installed.
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/scene.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/image_decode.h"
#include "tests/import/dwtool_run.h"
#include "tools/import/assimp_reader.h"
#include "tools/import/import_sandbox.h"

namespace fs = std::filesystem;

namespace {

// Puts sample models through dwtool, mostly an import followed by a render, and judges the outcome
// by exit codes, by numbers picked out of the printed JSON and by the pictures painted. For
// triangle counts the yardstick is assimp itself, run in this process with the importer's own
// steps. The memory test calls the isolated reader directly instead, because it needs a limit of
// its own. Inputs made here and all outputs go into one temporary folder per test, which the
// fixture creates and removes.
const fs::path kModels = "/usr/share/assimp/models";

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: inside a
// helper it would leave only the helper, and the test would run on.
#define SKIP_WITHOUT_TEST_MODELS() \
  if (!fs::is_directory(kModels)) GTEST_SKIP() << "assimp-testmodels is not installed"

class TestModels : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process ID keeps test programs running at the same time out of each other's folder.
    // Tests within one process run in turn and can share the name, since TearDown empties it
    // between them.
    dir_ = fs::temp_directory_path() / ("dw_test_models_" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  TToolRun Dwtool(const std::vector<std::string>& args) { return RunDwtool(args, dir_); }

  fs::path dir_;
};

// A plain text search, not a JSON parser: it takes the first match and needs exactly one space
// after the colon. A missing key gives -1, which fails the checks for at least 0 or more than 0,
// so an absent count cannot pass for a count of zero.
double JsonNumber(const std::string& json, const std::string& key) {
  size_t at = json.find("\"" + key + "\": ");
  // The 4 covers two quotes, the colon and the space: for "Lights": 2 the number starts 6 + 4 = 10
  // characters after the match.
  return at == std::string::npos ? -1 : std::stod(json.substr(at + key.size() + 4));
}

// Triangles assimp itself makes of the file with the importer's steps, counted once
// for every node that uses a mesh.
long long AssimpTriangles(const fs::path& file) {
  Assimp::Importer importer;
  // Read by assimp's step that sorts meshes by primitive type: meshes of points or lines are then
  // dropped instead of kept beside the triangles.
  importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
  const aiScene* scene = importer.ReadFile(file.string(), AssimpImportSteps());
  // The importer owns the scene and frees it on return, so the count must be finished in here. The
  // -1 for an unreadable file is caught by the caller's check for more than 0.
  if (!scene || !scene->mRootNode) return -1;
  long long count = 0;
  // A stack of nodes still to visit takes the place of recursion. The walk goes through nodes and
  // not through the scene's mesh list, which holds a shared mesh only once.
  std::vector<const aiNode*> nodes{scene->mRootNode};
  while (!nodes.empty()) {
    const aiNode* node = nodes.back();
    nodes.pop_back();
    for (unsigned i = 0; i < node->mNumMeshes; ++i) {
      const aiMesh* mesh = scene->mMeshes[node->mMeshes[i]];
      for (unsigned f = 0; f < mesh->mNumFaces; ++f) count += mesh->mFaces[f].mNumIndices == 3;
    }
    nodes.insert(nodes.end(), node->mChildren, node->mChildren + node->mNumChildren);
  }
  return count;
}

ImageData ReadPng(const fs::path& path) {
  std::string bytes = SlurpFile(path);
  ImageData image;
  std::string error;
  ImageDecode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image, error);
  return image;
}

// Packs three channel bytes of each pixel into one number and lets the set drop repeats. A fourth
// byte, if there is one, is stepped over. Which channel comes first does not change the count.
size_t DistinctColours(const ImageData& image) {
  std::set<uint32_t> colours;
  const int bytes = image.BitsPerPixel / 8;
  // Written as p + 2 < size because size - 2 would wrap round for an empty image; this way such an
  // image gives 0 colours.
  for (size_t p = 0; p + 2 < image.Scanlines.size(); p += size_t(bytes))
    colours.insert(uint32_t(image.Scanlines[p]) << 16 | uint32_t(image.Scanlines[p + 1]) << 8 | image.Scanlines[p + 2]);
  return colours.size();
}

// The camera and light numbers are lower bounds. Even a 0 checks something, as the summary must
// then at least contain the key.
struct TFormatCase {
  const char* File;
  int Cameras, Lights;  // what the summary must report at least
};

TEST_F(TestModels, EveryTriangleAssimpReadsIsBuiltByTheEngine) {
  SKIP_WITHOUT_TEST_MODELS();
  const TFormatCase cases[] = {
      {"glTF2/BoxTextured-glTF/BoxTextured.gltf", 0, 0},
      {"glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb", 0, 0},
      {"glTF2/cameras/Cameras.gltf", 1, 0},
      {"OBJ/spider.obj", 0, 0},
      {"FBX/box.fbx", 0, 0},
      {"Collada/duck.dae", 1, 1},
      {"3DS/fels.3ds", 0, 0},
      {"PLY/cube.ply", 0, 0},
      {"MD2/sydney.md2", 0, 0},
      {"X/test.x", 0, 0},
  };
  for (const TFormatCase& c : cases) {
    SCOPED_TRACE(c.File);
    const fs::path in = kModels / c.File;
    if (!fs::exists(in)) continue;
    const long long expected = AssimpTriangles(in);
    // Also keeps two failures from agreeing: a failed read here and a missing "Triangles" key both
    // give -1, and the comparison below would then pass.
    ASSERT_GT(expected, 0);
    const std::string out = (dir_ / "model.y3d").string();
    TToolRun import = Dwtool({"import", in.string(), out, "--object", "Model", "--json"});
    ASSERT_EQ(import.ExitCode, 0) << import.Err;
    EXPECT_EQ(JsonNumber(import.Out, "Triangles"), double(expected)) << import.Out;
    EXPECT_GE(JsonNumber(import.Out, "Cameras"), c.Cameras) << import.Out;
    EXPECT_GE(JsonNumber(import.Out, "Lights"), c.Lights) << import.Out;
    TToolRun render = Dwtool({"render", out, "Model", (dir_ / "model.png").string(), "--size", "160x120"});
    ASSERT_EQ(render.ExitCode, 0) << render.Err;
    // The import's own count says only what it meant to write; this one comes from loading the
    // written file again and painting it.
    EXPECT_EQ(JsonNumber(render.Out, "Triangles"), double(expected)) << render.Out;
    EXPECT_GT(JsonNumber(render.Out, "Covered"), 0) << render.Out;
    // Empties the folder so that no model, texture or picture of this sample is there for the next
    // one to pick up.
    for (const fs::directory_entry& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
  }
}

// The logo on the box's faces makes many colours where plain shading makes a few; the
// same file without its image paints plain.
TEST_F(TestModels, ATexturedModelPaintsItsTexture) {
  SKIP_WITHOUT_TEST_MODELS();
  for (const char* file : {"glTF2/BoxTextured-glTF/BoxTextured.gltf", "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb"}) {
    SCOPED_TRACE(file);
    const fs::path in = kModels / file;
    if (!fs::exists(in)) continue;
    const std::string out = (dir_ / "box.y3d").string();
    // Without --object the model is named after the input file, so the render below asks for
    // "BoxTextured" although the output file is called box.
    TToolRun import = Dwtool({"import", in.string(), out, "--json"});
    ASSERT_EQ(import.ExitCode, 0) << import.Err;
    ASSERT_EQ(JsonNumber(import.Out, "Textures"), 1) << import.Out;
    // Both renders use these same words, so the missing image is the only difference between them.
    const std::vector<std::string> render = {"render", out, "BoxTextured", (dir_ / "box.png").string(), "--size", "160x120",
                                             "--rotate-x", "30"};
    ASSERT_EQ(Dwtool(render).ExitCode, 0);
    // Must be counted before the second render, which writes over box.png.
    const size_t textured = DistinctColours(ReadPng(dir_ / "box.png"));
    // Removes the image that the import put beside the model but keeps the rendered picture. The
    // second render must still succeed without it.
    for (const fs::directory_entry& e : fs::directory_iterator(dir_))
      if (e.path().extension() == ".png" && e.path().filename() != "box.png") fs::remove(e.path());
    TToolRun plain = Dwtool(render);
    ASSERT_EQ(plain.ExitCode, 0) << plain.Err;
    const size_t untextured = DistinctColours(ReadPng(dir_ / "box.png"));
    // The factor leaves room for shades that lighting alone makes: with 40 plain colours, the
    // textured picture needs at least 121.
    EXPECT_GT(textured, 3 * untextured) << textured << " colours textured, " << untextured << " plain";
    for (const fs::directory_entry& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
  }
}

TEST_F(TestModels, AnAnimatedModelMovesBetweenTwoMoments) {
  SKIP_WITHOUT_TEST_MODELS();
  // Node animation moving meshes.
  const fs::path in = kModels / "ASE/anim.ASE";
  if (!fs::exists(in)) GTEST_SKIP() << in << " is missing";
  const std::string out = (dir_ / "anim.y3d").string();
  TToolRun import = Dwtool({"import", in.string(), out, "--json"});
  ASSERT_EQ(import.ExitCode, 0) << import.Err;
  // Stops here if no animation came across; otherwise the equal pictures at the end would point at
  // the renderer.
  ASSERT_GT(JsonNumber(import.Out, "AnimatedNodes"), 0) << import.Out;
  std::string pictures[2];
  const char* moments[2] = {"0", "0.5"};
  for (int i = 0; i < 2; ++i) {
    const fs::path png = dir_ / ("at" + std::to_string(i) + ".png");
    TToolRun render = Dwtool({"render", out, "anim", png.string(), "--size", "160x120", "--time", moments[i]});
    ASSERT_EQ(render.ExitCode, 0) << render.Err;
    EXPECT_GT(JsonNumber(render.Out, "Covered"), 0) << render.Out;
    pictures[i] = SlurpFile(png);
  }
  // Compares the bytes of the PNG files. The Covered checks above make sure that neither picture
  // is empty.
  EXPECT_NE(pictures[0], pictures[1]);
}

TEST_F(TestModels, SkinnedAndMorphedModelsChangeShapeBetweenTwoMoments) {
  SKIP_WITHOUT_TEST_MODELS();
  struct Case {
    const char* File;
    const char* Counted;  // the summary's count that must not be 0
  } cases[] = {
      {"glTF2/simple_skin/simple_skin.gltf", "Skins"},
      {"X/anim_test.x", "Skins"},
      {"FBX/animation_with_skeleton.fbx", "Skins"},
      {"glTF2/glTF-Sample-Models/AnimatedMorphCube-glTF/AnimatedMorphCube.gltf", "MorphTargets"},
  };
  for (const Case& c : cases) {
    const fs::path in = kModels / c.File;
    if (!fs::exists(in)) continue;
    // All outputs carry the sample's name, and the names in the table differ, so the cases share
    // the folder without clearing it. The same name is what the import gives the object.
    const std::string object = in.stem().string(), out = (dir_ / (object + ".y3d")).string();
    TToolRun import = Dwtool({"import", in.string(), out, "--json"});
    ASSERT_EQ(import.ExitCode, 0) << c.File << ": " << import.Err;
    EXPECT_GT(JsonNumber(import.Out, c.Counted), 0) << import.Out;
    // The object is framed by the pose shown, so a shape that changes shows as a
    // different farthest vertex from the middle as well as a different picture. Seen
    // from above the front, as the morph cube grows towards the front.
    std::string pictures[2];
    double radius[2];
    const char* moments[2] = {"0", "0.75"};
    for (int i = 0; i < 2; ++i) {
      const fs::path png = dir_ / (object + std::to_string(i) + ".png");
      TToolRun render = Dwtool({"render", out, object, png.string(), "--size", "160x120", "--time", moments[i],
                                 "--rotate-x", "-60"});
      ASSERT_EQ(render.ExitCode, 0) << c.File << ": " << render.Err;
      EXPECT_GT(JsonNumber(render.Out, "Covered"), 0) << render.Out;
      pictures[i] = SlurpFile(png);
      radius[i] = JsonNumber(render.Out, "Radius");
    }
    EXPECT_NE(pictures[0], pictures[1]) << c.File;
    // A summary without "Radius" gives -1 both times and fails here too.
    EXPECT_NE(radius[0], radius[1]) << c.File;
  }
}

TEST_F(TestModels, FilesAssimpRefusesLeaveNothingBehind) {
  SKIP_WITHOUT_TEST_MODELS();
  std::vector<fs::path> refused;
  // malformed2.obj names a material it lacks, which assimp replaces by its default
  // one: a model it reads, not one it refuses.
  for (const fs::directory_entry& e : fs::directory_iterator(kModels / "invalid"))
    if (e.path().extension() != ".txt" && e.path().filename() != "malformed2.obj") refused.push_back(e.path());
  refused.push_back(kModels / "glTF2/IndexOutOfRange/AllIndicesOutOfRange.gltf");
  // Damage made here: a cut binary glTF, a glTF without its .bin, an empty file.
  const std::string glb = SlurpFile(kModels / "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb");
  // The stream is a temporary, closed at the end of the statement, so the half file is complete on
  // disk before dwtool opens it.
  std::ofstream(dir_ / "cut.glb", std::ios::binary).write(glb.data(), std::streamsize(glb.size() / 2));
  fs::copy_file(kModels / "glTF2/BoxTextured-glTF/BoxTextured.gltf", dir_ / "nobin.gltf");
  std::ofstream(dir_ / "empty.obj").flush();
  for (const char* made : {"cut.glb", "nobin.gltf", "empty.obj"}) refused.push_back(dir_ / made);

  for (const fs::path& in : refused) {
    SCOPED_TRACE(in.string());
    const fs::path out = dir_ / "out" / "model.y3d";
    // Made afresh for each input and kept apart from the damaged files in dir_, so anything found
    // in it afterwards was left by this run.
    fs::create_directories(out.parent_path());
    TToolRun run = Dwtool({"import", in.string(), out.string()});
    // 1 means that the input could not be imported; mistakes on the command line give 2.
    EXPECT_EQ(run.ExitCode, 1) << run.Out;
    // A search back from position 0 can match only at the start, so this checks that the message
    // begins with the tool and the file.
    EXPECT_EQ(run.Err.rfind("dwtool import: " + in.string() + ": ", 0), 0u) << run.Err;
    // That beginning takes 17 characters plus the path, so at least 4 more must follow as the
    // reason.
    EXPECT_GT(run.Err.size(), in.string().size() + 20) << "no reason given: " << run.Err;
    EXPECT_TRUE(fs::is_empty(out.parent_path()));
    fs::remove_all(out.parent_path());
  }
}

// assimp turns a failed allocation into the error text "std::bad_alloc"; the user must
// learn that the model was too large or damaged instead.
TEST_F(TestModels, AModelThatTakesMoreMemoryThanAllowedIsCalledTooLargeOrDamaged) {
  SKIP_WITHOUT_TEST_MODELS();
  const fs::path in = kModels / "IFC/AC14-FZK-Haus.ifc";  // 4 MB of text, many times that parsed
  if (!fs::exists(in)) GTEST_SKIP() << in << " is missing";
  TSandboxLimits limits;
  // Has to agree with the "8 MB" in the message below, which is compared whole.
  limits.MemoryBytes = 8 << 20;
  TImportedModel model;
  std::string error;
  EXPECT_FALSE(ReadModelIsolated(in.string(), model, error, limits));
  EXPECT_EQ(error, "the model is too large or damaged: reading it needs more than 8 MB of memory");
}

// Needs no sample models and never makes the files it names: the arguments must be refused before
// a file is opened, as an import that fails on its input exits with 1.
TEST_F(TestModels, CommandLineMistakesExitWithTwo) {
  const std::vector<std::vector<std::string>> mistakes = {
      {"import"},
      {"import", "a.glb"},
      {"import", "a.glb", "b.y3d", "c.y3d"},
      {"import", "a.glb", "b.y3d", "--up", "w"},
      {"import", "a.glb", "b.y3d", "--up", "+-y"},
      {"import", "a.glb", "b.y3d", "--scale", "0"},
      {"import", "a.glb", "b.y3d", "--scale", "nan"},
      {"import", "a.glb", "b.y3d", "--object"},
      {"import", "a.glb", "b.y3d", "--object", ""},
      {"import", "a.glb", "b.y3d", "--flip"},
      {"render", "b.y3d", "B", "b.png", "--time", "-1"},
  };
  for (const std::vector<std::string>& args : mistakes) {
    TToolRun run = Dwtool(args);
    EXPECT_EQ(run.ExitCode, 2) << args.size() << " words: " << run.Err;
    // The first word picks the usage text, so a wrong render call must be answered with the usage
    // of render and not of import.
    EXPECT_NE(run.Err.find("usage: dwtool " + args[0]), std::string::npos) << run.Err;
  }
}

}  // namespace
