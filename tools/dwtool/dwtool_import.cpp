// dwtool import IN OUT.y3d [--object NAME] [--scale S] [--up y|z] [--flip-uv] [--json]
//
// Brings a model made elsewhere (glTF, FBX, OBJ, Collada, 3DS and whatever else
// assimp reads) into a .y3d scene file: meshes, materials with their diffuse
// textures (image files written beside OUT), the node hierarchy with static
// transforms, cameras, lights and node animation. BuildObject(NAME) builds the whole
// model; NAME defaults to IN's file name without extension. assimp parses in a child
// process with a time and memory limit; whatever it refuses, or a crash inside it,
// ends the command with exit 1 and no OUT. Prints a summary, as JSON with --json:
//   {"File": ..., "Out": ..., "Object": ..., "Meshes": M, "Triangles": T,
//    "Materials": N, "Textures": X, "Cameras": C, "Lights": L, "AnimatedNodes": A,
//    "Warnings": [...]}
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/dwtool/dwtool.h"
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
        if (value != "y" && value != "z") return DwtoolUsageError("import", "--up takes y or z");
        parsed.Options.ZUp = value == "z";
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
  return 0;
}

void PrintSummary(const TImportArguments& arguments, const TModelImportSummary& s) {
  const TModelImportOptions& o = arguments.Options;
  if (!arguments.Json) {
    std::printf("%s -> %s, object \"%s\": %d meshes, %lld triangles, %d materials, %d textures, %d cameras, "
                "%d lights, %d animated nodes\n",
                o.InFile.c_str(), o.OutFile.c_str(), s.ObjectName.c_str(), s.Meshes, (long long)s.Triangles,
                s.Materials, s.Textures, s.Cameras, s.Lights, s.AnimatedNodes);
    return;
  }
  std::string warnings;
  for (const std::string& w : s.Warnings) warnings += (warnings.empty() ? "" : ", ") + DwtoolJsonString(w);
  std::printf("{\"File\": %s, \"Out\": %s, \"Object\": %s, \"Meshes\": %d, \"Triangles\": %lld, \"Materials\": %d, "
              "\"Textures\": %d, \"Cameras\": %d, \"Lights\": %d, \"AnimatedNodes\": %d, \"Warnings\": [%s]}\n",
              DwtoolJsonString(o.InFile).c_str(), DwtoolJsonString(o.OutFile).c_str(),
              DwtoolJsonString(s.ObjectName).c_str(), s.Meshes, (long long)s.Triangles, s.Materials, s.Textures,
              s.Cameras, s.Lights, s.AnimatedNodes, warnings.c_str());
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

DWTOOL_COMMAND("import", "IN OUT.y3d [--object NAME] [--scale S] [--up y|z] [--flip-uv] [--json]", RunImport);
