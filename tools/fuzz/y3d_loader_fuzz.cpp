// libFuzzer target: any bytes as a .y3d file. The loader must either load them or
// raise ELoadError, and whatever it loads must build, pose (skins, morph targets,
// animated transforms) and paint without a fault.
// GL calls (lights, embedded textures, painting) go to a recording table that does
// not forward them, so no driver is needed and nothing reads the arrays handed to GL.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "formats/loader.h"
#include "platform/gl_api.h"
#include "scene/deformer.h"
#include "scene/scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GlRecorder recorder(/*forward=*/false);
  TgrLoader loader;
  loader.RegisterStandardChunks();
  TStream stream(std::vector<uint8_t>(data, data + size), "fuzz.y3d");
  try {
    loader.LoadFromStream(stream);
  } catch (const ELoadError&) {
    return 0;
  }
  // The last clip in place, as a model part's clip puts it.
  loader.UseClip(loader.Clips->Count() - 1);
  // Every mesh name the file has: build its object and paint it, then paint the
  // lights and cameras as effects do.
  for (const TgrNodePtr& node : loader.Meshes->Children()) {
    std::shared_ptr<TgrTree> object = loader.BuildObject(node->Name);
    PoseModel(*object, 0);
    PoseModel(*object, 75);
    object->Action();
    object->PostAction();
    if (!node->IsA(TgrClassOf<TgrPrimitive>())) node->Action();
  }
  for (const TgrNodePtr& light : loader.Lights->Children()) light->Action();
  return 0;
}
