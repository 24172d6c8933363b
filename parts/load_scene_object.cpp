/*
 * A scene file is read into a loader that lives only for the call, and one object is built from
 * it. The result can be an empty tree but is dereferenced as non-null, so callers can draw it
 * without a test.
 */
#include "parts/load_scene_object.h"

#include <filesystem>

#include "formats/loader.h"
#include "scene/primitive.h"

namespace {

// The name of the first top-level mesh, "" when there is none.
std::string FirstObjectName(const TgrLoader& loader) {
  // Only direct children are searched, in their stored order; nodes that are not primitives are
  // passed over.
  for (const TgrNodePtr& node : loader.Meshes->Children())
    if (node->IsA(TgrClassOf<TgrPrimitive>())) return node->Name;
  return "";
}

}  // namespace

std::shared_ptr<TgrTree> LoadAssetObject(const TDemoSetup& setup, const std::string& fileName,
                                         const std::string& objectName) {
  const std::string path = setup.AssetPath(fileName);
  TgrLoader loader;
  loader.RegisterStandardChunks();
  loader.ImageFolder = std::filesystem::path(path).parent_path().string();  // the images a scene names lie beside it
  loader.LoadFromFile(path);
  const std::string name = objectName.empty() ? FirstObjectName(loader) : objectName;
  std::shared_ptr<TgrTree> object = loader.BuildObject(name);
  if (object->Count() == 0)
    setup.Warn(path + (name.empty() ? ": holds no object" : ": holds no object named \"" + name + "\"") +
               "; it is not drawn");
  return object;
}
