// Writes the seed corpus of model_import_fuzz into the folder given: a small model made
// here (skinned and morphed too), and what assimp makes of a few of Debian's
// assimp-testmodels where installed.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/import/assimp_reader.h"
#include "tools/import/imported_model.h"

namespace fs = std::filesystem;

static void Save(const fs::path& path, const TImportedModel& model) {
  std::vector<uint8_t> bytes = EncodeModel(model);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: model_import_fuzz_seeds DIR\n");
    return 2;
  }
  const fs::path dir = argv[1];
  TImportedModel small;
  TImportedMesh mesh;
  mesh.Positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  mesh.TexCoords0 = {0, 0, 1, 0, 0, 1};
  mesh.Indexes = {0, 1, 2};
  mesh.Bones = {{"part", {1, 0, 0, -1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {0, 1}, {1, 0.5f}},
                {"missing", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {1}, {0.5f}}};
  mesh.MorphTargets = {{"lift", {0, 0, 1, 1, 0, 1, 0, 1, 1}, {}, 0.5f}};
  small.Meshes = {mesh};
  small.Materials.resize(1);
  small.Materials[0].DiffuseTexture = "*0";
  small.Images = {{"", "", 1, 1, {0, 0, 255, 255}}};
  small.Nodes = {{"root", -1, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {}},
                 {"part", 0, {0, -1, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {0}}};
  small.Cameras = {{"part", 40, 1, 100}};
  small.Lights = {{"root", TImportedLight::Spot, {1, 1, 1}, 0, 0.1f, 45}};
  small.Channels = {{"part", {{0, {0, 0, 0}}, {5, {1, 0, 0}}}, {{0, {1, 0, 0, 0}}, {5, {0, 0, 0, 1}}}}};
  small.MorphChannels = {{"part", 1, {0, 5}, {0, 1}}};
  Save(dir / "small.model", small);
  // The same with a second animation, which the import writes as a clip.
  small.AnimationNames = {"turn", "slide"};
  small.MoreAnimations = {{50, {{"part", {{0, {0, 0, 0}}, {25, {0, 2, 0}}}, {}}}, {{"part", 1, {0, 25}, {1, 0}}}}};
  Save(dir / "clips.model", small);

  const fs::path models = "/usr/share/assimp/models";
  int n = 0;
  for (const char* file : {"glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", "Collada/box_nested_animation.dae",
                           "OBJ/box.obj", "Collada/lights.dae", "X/Testwuson.X", "glTF2/cameras/Cameras.gltf",
                           "glTF2/simple_skin/simple_skin.gltf",
                           "glTF2/glTF-Sample-Models/AnimatedMorphCube-glTF/AnimatedMorphCube.gltf"}) {
    TImportedModel model;
    std::string error;
    if (fs::exists(models / file) && ReadModelWithAssimp((models / file).string(), model, error))
      Save(dir / ("testmodel" + std::to_string(n++) + ".model"), model);
  }
  return 0;
}
