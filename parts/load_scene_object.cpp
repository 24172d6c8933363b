#include "parts/load_scene_object.h"

#include <filesystem>
#include <new>
#include <stdexcept>

#include "formats/loader.h"
#include "scene/primitive.h"

namespace {

// The name of the first top-level mesh, "" when there is none.
std::string FirstObjectName(const TgrLoader& loader) {
  for (const TgrNodePtr& node : loader.Meshes->Children())
    if (node->IsA(TgrClassOf<TgrPrimitive>())) return node->Name;
  return "";
}

}  // namespace

std::shared_ptr<TgrTree> LoadAssetObject(const TDemoSetup& setup, const std::string& fileName,
                                         const std::string& objectName, TSceneRig* rig) {
  const std::string path = setup.AssetPath(fileName);
  TgrLoader loader;
  loader.RegisterStandardChunks();
  loader.ImageFolder = std::filesystem::path(path).parent_path().string();  // the images a scene names lie beside it
  try {
    loader.LoadFromFile(path);
  } catch (const std::bad_alloc&) {
    // A file that asks for more memory than there is ends the start-up by name, as a
    // damaged one does, never as a bare "std::bad_alloc".
    throw std::runtime_error(path + ": too large to load: out of memory while reading it");
  }
  const std::string name = objectName.empty() ? FirstObjectName(loader) : objectName;
  std::shared_ptr<TgrTree> object = loader.BuildObject(name);
  if (rig) *rig = TakeSceneRig(loader);
  if (object->Count() == 0)
    setup.Warn(path + (name.empty() ? ": holds no object" : ": holds no object named \"" + name + "\"") +
               "; it is not drawn");
  return object;
}
