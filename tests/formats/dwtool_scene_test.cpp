// `dwtool scene` end to end: a scene written here, printed by the tool.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include "formats/y3d_writer.h"
#include "scene/primitive.h"

namespace {

struct TToolRun {
  int exitCode = -1;
  std::string output;
};

TToolRun RunDwtool(const std::string& arguments) {
  TToolRun run;
  std::string command = std::string(DWTOOL_PATH) + " " + arguments + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string TempPath(const std::string& name) { return (std::filesystem::temp_directory_path() / name).string(); }

}  // namespace

TEST(DwtoolScene, PrintsListsNodesMaterialsAndTheObject) {
  TY3dWriter w;
  TY3dTexture image;
  image.Head.Name = "glass";
  image.Width = image.Height = 2;
  image.Components = 4;
  image.Pixels.assign(16, 128);
  w.Add(image);
  TY3dMaterial glass;
  glass.Head.Name = "Glass";
  glass.Map = TY3dMap{1, 0};
  w.Add(glass);
  TY3dMesh bell;
  bell.Head = {1, 0, 0, "Bell"};
  bell.Format = vfPosition3;
  bell.Vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  bell.Indexes = {0, 1, 2};
  bell.Faces = {{4, 0, 0, 3}};
  w.Add(bell);
  TY3dAnimTransform spin;
  spin.Target = 1;
  spin.Keys = {{}, {}};
  w.Add(spin);
  w.Add(TY3dCamera{});
  w.Add(TY3dLight{});
  std::string path = TempPath("dw_dwtool_scene.y3d");
  w.SaveToFile(path);

  TToolRun run = RunDwtool("scene " + path + " --object Bell");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  for (const char* expected :
       {"\"Nodes\": 6", "\"Meshes\": 2", "\"TextureMaps\": 1", "\"MaterialNodes\": 1", "\"AnimTransforms\": 1",
        "\"Tracks\": 2", "\"Lights\": 1", "\"kind\": \"TgrPrimitive\"", "\"Faces\": [\n", "[4, 0, 0, 3]",
        "\"kind\": \"TgrBlend\"", "\"SrcFactor\": 770", "\"Env\": {\n", "\"Interpolation\": \"aiSlerp\"",
        "\"FovY\": 35", "\"TexName\": true", "\"object\": {", "\"kind\": \"TgrAnimPRS\""})
    EXPECT_NE(run.output.find(expected), std::string::npos) << expected << "\n" << run.output;
  std::filesystem::remove(path);
}

TEST(DwtoolScene, ReportsFilesThatDoNotLoad) {
  std::string path = TempPath("dw_dwtool_cut.y3d");
  TY3dWriter w;
  TY3dMesh mesh;
  mesh.Head.Name = "M";
  mesh.Vertices = {1, 2, 3};
  w.Add(mesh);
  std::vector<uint8_t> bytes = w.Bytes();
  bytes.resize(40);  // ends inside the placement floats, which start at byte 37
  TY3dWriter cut;
  cut.Raw().WriteBytes(bytes.data(), bytes.size());
  cut.SaveToFile(path);

  TToolRun bad = RunDwtool("scene " + path);
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_EQ(bad.output, "{\n  \"error\": \"" + path + ": Stream read error at byte 37\"\n}\n");
  EXPECT_EQ(RunDwtool("scene").exitCode, 2);
  EXPECT_EQ(RunDwtool("scene " + path + " --object").exitCode, 2);
  std::filesystem::remove(path);
}
