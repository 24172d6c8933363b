// libFuzzer target: any bytes as the model data the importer's parsing process sends.
// DecodeModel must refuse them or hand over a model that WriteImportedModel turns into
// a .y3d (or refuses with a message), and every file it writes must load and paint.
// assimp itself is not fuzzed here: it runs in a child process whose crashes and hangs
// dwtool turns into messages. GL calls go to a recording table that does not forward.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "formats/loader.h"
#include "platform/gl_api.h"
#include "scene/deformer.h"
#include "scene/scene.h"
#include "tools/import/model_import.h"

namespace fs = std::filesystem;

namespace {

// Where the importer writes, one folder per fuzzing process; removed when the process
// ends normally (a crash leaves it, with the file that caused it).
struct TScratchFolder {
  fs::path Path = fs::temp_directory_path() / ("dw_import_fuzz_" + std::to_string(getpid()));
  ~TScratchFolder() {
    std::error_code ignored;
    fs::remove_all(Path, ignored);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TImportLimits limits;  // small enough that one input stays within the fuzzer's memory
  limits.Vertices = 1 << 16;
  limits.Triangles = 1 << 16;
  limits.Nodes = 1 << 12;
  limits.AnimationKeys = 1 << 14;
  limits.ImageBytes = 1 << 20;
  TImportedModel model;
  std::string error;
  if (!DecodeModel(data, size, model, error, limits)) return 0;

  static const TScratchFolder scratch;
  const fs::path& dir = scratch.Path;
  fs::remove_all(dir);
  fs::create_directories(dir);
  TModelImportOptions options;
  options.InFile = (dir / "in.glb").string();
  options.OutFile = (dir / "out.y3d").string();
  options.MaxAnimationKeys = 1 << 14;
  TModelImportSummary summary;
  if (!WriteImportedModel(model, options, summary, error)) return 0;

  GlRecorder recorder(/*forward=*/false);
  TgrLoader loader;
  loader.RegisterStandardChunks();
  loader.ImageFolder = dir.string();  // the images the importer wrote beside the scene
  try {
    loader.LoadFromFile(options.OutFile);
  } catch (const ELoadError& e) {
    std::fprintf(stderr, "the importer wrote a file the loader refuses: %s\n", e.what());
    __builtin_trap();
  }
  std::shared_ptr<TgrTree> object = loader.BuildObject(summary.ObjectName);
  PoseModel(*object, 50);
  object->Action();
  object->PostAction();
  return 0;
}
