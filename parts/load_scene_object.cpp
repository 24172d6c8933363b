#include "parts/load_scene_object.h"

#include "formats/loader.h"

std::shared_ptr<TgrTree> LoadAssetObject(const TDemoSetup& setup, const std::string& fileName,
                                         const std::string& objectName) {
  const std::string path = setup.AssetPath(fileName);
  TgrLoader loader;
  loader.RegisterStandardChunks();
  loader.ImageFolder = setup.DataFolder;  // image files a scene names are assets too
  loader.LoadFromFile(path);
  std::shared_ptr<TgrTree> object = loader.BuildObject(objectName);
  if (object->Count() == 0) setup.Warn(path + ": holds no object named \"" + objectName + "\"; it is not drawn");
  return object;
}
