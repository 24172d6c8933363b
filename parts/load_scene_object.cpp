#include "parts/load_scene_object.h"

#include <filesystem>
#include <new>
#include <stdexcept>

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

// Puts the clip `clip` in place; "" keeps the first. A file without clip chunks has one
// animation, number 1.
void ChooseClip(TgrLoader& loader, const std::string& path, const std::string& clip) {
  if (clip.empty()) return;
  const int index = loader.FindClip(clip);
  if (index >= 0) return loader.UseClip(index);
  if (loader.ClipNames().empty() && clip == "1") return;
  throw std::runtime_error(path + ": holds no clip \"" + clip + "\" (clips: " + ClipList(loader) + ")");
}

}  // namespace

std::string ClipList(const TgrLoader& loader) {
  const std::vector<std::string> names = loader.ClipNames();
  if (names.empty()) return "1 (unnamed)";
  std::string list;
  for (size_t i = 0; i < names.size(); ++i)
    list += (i ? ", " : "") + (names[i].empty() ? std::to_string(i + 1) + " (unnamed)" : names[i]);
  return list;
}

std::shared_ptr<TgrTree> LoadAssetObject(const TDemoSetup& setup, const std::string& fileName,
                                         const std::string& objectName, TSceneRig* rig, const std::string& clip) {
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
  ChooseClip(loader, path, clip);
  const std::string name = objectName.empty() ? FirstObjectName(loader) : objectName;
  std::shared_ptr<TgrTree> object = loader.BuildObject(name);
  if (rig) *rig = TakeSceneRig(loader);
  if (object->Count() == 0)
    setup.Warn(path + (name.empty() ? ": holds no object" : ": holds no object named \"" + name + "\"") +
               "; it is not drawn");
  return object;
}
