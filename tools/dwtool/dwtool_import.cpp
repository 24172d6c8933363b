// dwtool import IN OUT.y3d [--object NAME] [--scale S] [--up AXIS] [--flip-uv] [--json]
//
// Brings a model made elsewhere (glTF, FBX, OBJ, Collada, 3DS and whatever else
// assimp reads) into a .y3d scene file: meshes, materials with their diffuse
// textures (image files written beside OUT), the node hierarchy with static
// transforms, cameras, lights, node animation, skins and morph targets. BuildObject(NAME) builds the whole
// model; NAME defaults to IN's file name without extension. The scene is z-up like
// the demo's own: the model is turned from the up axis the file declares (assimp's +y
// unless its metadata or its format says otherwise), or from --up AXIS (x, y, z, -x,
// -y, -z), so that `dwtool render` shows it standing. OUT must end in .y3d and
// must not be IN itself (also through a link): exit 2, nothing read or written. Images
// are named after the object and never replace another file (import_files.h). assimp
// parses in a child process with a time and memory limit; whatever it refuses, or a
// crash inside it, ends the command with exit 1 and no OUT. Prints a summary and the
// files written, as JSON with --json:
//   {"File": ..., "Out": ..., "Object": ..., "Meshes": M, "Triangles": T,
//    "Materials": N, "Textures": X, "Cameras": C, "Lights": L, "AnimatedNodes": A, "Clips": K,
//    "Skins": S, "Joints": J, "MorphTargets": T, "Up": "+y", "UpFrom": ..., "Warnings": [...], "Written": [paths, OUT last],
//    "Reused": [paths]}
// Reused lists images the scene names that were already there with the same bytes.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/dwtool/dwtool.h"
#include "tools/import/import_files.h"
#include "tools/import/import_sandbox.h"
#include "tools/import/model_import.h"

namespace {

struct TImportArguments {
  TModelImportOptions Options;
  bool Json = false;
};

int ParseArguments(const std::vector<std::string>& args, TImportArguments& parsed) {
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--object" || a == "--scale" || a == "--up") {
      if (i + 1 >= args.size()) return DwtoolUsageError("import", a + " needs a value");
      const std::string& value = args[++i];
      if (a == "--object") {
        if (value.empty()) return DwtoolUsageError("import", "the object needs a name");
        parsed.Options.ObjectName = value;
      } else if (a == "--scale") {
        char* end = nullptr;
        float s = std::strtof(value.c_str(), &end);
        if (value.empty() || *end != 0 || !std::isfinite(s) || s <= 0)
          return DwtoolUsageError("import", "bad value \"" + value + "\" for --scale");
        parsed.Options.Scale = s;
      } else {
        TImportedAxis up;
        if (!ParseAxisName(value, up)) return DwtoolUsageError("import", "--up takes x, y or z, or one of them after - or +");
        parsed.Options.Up = up;
      }
    } else if (a == "--flip-uv") {
      parsed.Options.FlipUV = true;
    } else if (a == "--json") {
      parsed.Json = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return DwtoolUsageError("import", "unknown option " + a);
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2) return DwtoolUsageError("import", "expected IN OUT.y3d");
  parsed.Options.InFile = positional[0];
  parsed.Options.OutFile = positional[1];
  if (std::string problem = ImportTargetProblem(positional[0], positional[1]); !problem.empty())
    return DwtoolUsageError("import", problem);
  return 0;
}

// The paths beside OUT of the images that were already there.
std::vector<std::string> ReusedPaths(const TModelImportOptions& o, const TModelImportSummary& s) {
  std::vector<std::string> paths;
  for (const std::string& name : s.ReusedFiles)
    paths.push_back((std::filesystem::path(o.OutFile).parent_path() / name).string());
  return paths;
}

std::string JsonList(const std::vector<std::string>& items) {
  std::string list;
  for (const std::string& item : items) list += (list.empty() ? "" : ", ") + DwtoolJsonString(item);
  return "[" + list + "]";
}

std::string Listed(const std::vector<std::string>& items) {
  std::string list;
  for (const std::string& item : items) list += (list.empty() ? "" : ", ") + item;
  return list;
}

void PrintSummary(const TImportArguments& arguments, const TModelImportSummary& s) {
  const TModelImportOptions& o = arguments.Options;
  if (!arguments.Json) {
    std::printf("%s -> %s, object \"%s\": %d meshes, %lld triangles, %d materials, %d textures, %d cameras, "
                "%d lights, %d animated nodes, %d clips, %d skins (%d joints), %d morph targets; up %s (%s) turned to +z\n",
                o.InFile.c_str(), o.OutFile.c_str(), s.ObjectName.c_str(), s.Meshes, (long long)s.Triangles,
                s.Materials, s.Textures, s.Cameras, s.Lights, s.AnimatedNodes, s.Clips, s.Skins, s.Joints, s.MorphTargets,
                AxisName(s.Up).c_str(), s.UpFrom.c_str());
    std::printf("wrote %s\n", Listed(s.WrittenFiles).c_str());
    if (!s.ReusedFiles.empty()) std::printf("used as they were (the same pictures): %s\n", Listed(ReusedPaths(o, s)).c_str());
    return;
  }
  std::printf("{\"File\": %s, \"Out\": %s, \"Object\": %s, \"Meshes\": %d, \"Triangles\": %lld, \"Materials\": %d, "
              "\"Textures\": %d, \"Cameras\": %d, \"Lights\": %d, \"AnimatedNodes\": %d, \"Clips\": %d, \"Skins\": %d, "
              "\"Joints\": %d, \"MorphTargets\": %d, \"Up\": \"%s\", "
              "\"UpFrom\": %s, \"Warnings\": %s, \"Written\": %s, \"Reused\": %s}\n",
              DwtoolJsonString(o.InFile).c_str(), DwtoolJsonString(o.OutFile).c_str(),
              DwtoolJsonString(s.ObjectName).c_str(), s.Meshes, (long long)s.Triangles, s.Materials, s.Textures,
              s.Cameras, s.Lights, s.AnimatedNodes, s.Clips, s.Skins, s.Joints, s.MorphTargets, AxisName(s.Up).c_str(), DwtoolJsonString(s.UpFrom).c_str(),
              JsonList(s.Warnings).c_str(), JsonList(s.WrittenFiles).c_str(), JsonList(ReusedPaths(o, s)).c_str());
}

int RunImport(const std::vector<std::string>& args) {
  TImportArguments arguments;
  if (int usage = ParseArguments(args, arguments)) return usage;
  const TModelImportOptions& options = arguments.Options;
  TImportedModel model;
  std::string error;
  if (!ReadModelIsolated(options.InFile, model, error)) {
    std::fprintf(stderr, "dwtool import: %s: %s\n", options.InFile.c_str(), error.c_str());
    return 1;
  }
  TModelImportSummary summary;
  if (!WriteImportedModel(model, options, summary, error)) {
    std::fprintf(stderr, "dwtool import: %s: %s\n", options.InFile.c_str(), error.c_str());
    return 1;
  }
  for (const std::string& w : summary.Warnings) std::fprintf(stderr, "dwtool import: warning: %s\n", w.c_str());
  PrintSummary(arguments, summary);
  return 0;
}

}  // namespace

DWTOOL_COMMAND("import", "IN OUT.y3d [--object NAME] [--scale S] [--up AXIS] [--flip-uv] [--json]", RunImport);
