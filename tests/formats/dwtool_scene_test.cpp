// `dwtool scene` end to end: a scene written here, printed by the tool.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include "formats/y3d_writer.h"
#include "scene/primitive.h"
#include "tests/support/temp_dir.h"

namespace {

// exitCode stays −1 when the pipe could not be opened, and is −1 as well when the command did not
// exit normally, so it cannot be mistaken for one of the tool's own codes.
struct TToolRun {
  int exitCode = -1;
  std::string output;
};

// Runs the tool through the shell and collects its standard output; standard error is thrown away.
// The arguments are not quoted, so a path in them must hold no spaces or shell characters.
TToolRun RunDwtool(const std::string& arguments) {
  TToolRun run;
  std::string command = std::string(DWTOOL_PATH) + " " + arguments + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  // pclose() returns a wait status, not the exit code: on Linux an exit with 2 arrives as 512,
  // which WEXITSTATUS turns back into 2.
  int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string TempPath(const std::string& name) { return ScratchDir().File(name); }

}  // namespace

// One scene with a node of each kind the writer is given here: eight Add() calls, matching the
// "Nodes": 8 expected below.
TEST(DwtoolScene, PrintsListsNodesMaterialsAndTheObject) {
  TY3dWriter w;
  TY3dTexture image;
  image.Head.Name = "glass";
  image.Width = image.Height = 2;
  image.Components = 4;
  // 2 × 2 pixels of 4 components make 16 bytes.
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
  // Three entries, one for each vertex of Bell. Each has two weights of 0.5, which sum to 1; the
  // expected "Influences": 2 agrees with those two weights, not with the three entries.
  TY3dSkin skin{1, {1}, {TMatrix::Identity()}, std::vector<TgrInfluence>(3)};
  for (TgrInfluence& influence : skin.Influences) influence.Weight[0] = influence.Weight[1] = 0.5f;
  w.Add(skin);
  // Nine floats are three for each of Bell's three vertices.
  TY3dMorph morph{1, 2, {{"ring", {0, 1}, std::vector<float>(9, 0.5f), {}}}};
  w.Add(morph);
  std::string path = TempPath("dw_dwtool_scene.y3d");
  w.SaveToFile(path);

  TToolRun run = RunDwtool("scene " + path + " --object Bell");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // Each text is looked for on its own anywhere in the output, so neither the order nor the
  // nesting of the fields is tested.
  for (const char* expected :
       {"\"Nodes\": 8", "\"Meshes\": 2", "\"Skins\": 1", "\"Morphs\": 1", "\"Joints\": [1]", "\"Influences\": 2",
        "\"Name\": \"ring\"", "\"Keys\": 2", "\"Normals\": false", "\"kind\": \"TgrDeformer\"", "\"TextureMaps\": 1", "\"MaterialNodes\": 1", "\"AnimTransforms\": 1",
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
  // The 20-byte header survives the cut and still announces the full size, so the tool finds 40
  // bytes where the chunk claims more. The error points at byte 16, where the size field follows
  // four 4-byte words.
  bytes.resize(40);  // ends inside the mesh chunk
  TY3dWriter cut;
  // Raw bytes go in without a chunk of their own, which keeps the saved file exactly 40 bytes
  // long.
  cut.Raw().WriteBytes(bytes.data(), bytes.size());
  cut.SaveToFile(path);

  TToolRun bad = RunDwtool("scene " + path);
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_EQ(bad.output, "{\n  \"error\": \"" + path + ": MESH chunk size " + std::to_string(w.Bytes().size()) +
                            " runs past the end of the file (40 bytes) at byte 16\"\n}\n");
  const std::string missing = TempPath("missing.y3d");
  const TToolRun absent = RunDwtool("scene " + missing);
  EXPECT_EQ(absent.exitCode, 1);
  EXPECT_NE(absent.output.find("Cannot open file " + missing + ": No such file or directory"), std::string::npos)
      << absent.output;
  // Exit code 2 stands for a wrong command line, 1 for a file that does not load. The file in the
  // second call is the cut one, so getting 2 shows that the missing value is noticed before the
  // load fails.
  EXPECT_EQ(RunDwtool("scene").exitCode, 2);
  EXPECT_EQ(RunDwtool("scene " + path + " --object").exitCode, 2);
  std::filesystem::remove(path);
}

// Node names are arbitrary bytes; the output stays ASCII JSON whatever they are.
TEST(DwtoolScene, EscapesEveryNameIntoValidJson) {
  struct Case {
    std::string name;
    std::string printed;
  };
  const std::vector<Case> cases = {
      {"quote\" back\\slash", R"("quote\" back\\slash")"},
      {std::string("ctrl\x01\x1f\x7f", 7), R"("ctrl\u0001\u001f\u007f")"},
      {"caf\xC3\xA9", R"("caf\u00e9")"},                         // UTF-8, two bytes
      {"\xE2\x82\xAC", R"("\u20ac")"},                           // three bytes
      {"\xF0\x9F\x8E\xBA", R"("\ud83c\udfba")"},                 // four bytes: a surrogate pair
      {"lone\xFF\xC3", R"("lone\u00ff\u00c3")"},                 // no UTF-8: Latin-1
      {"\xC0\xAF", R"("\u00c0\u00af")"},                         // overlong
      {"\xED\xA0\x80", R"("\u00ed\u00a0\u0080")"},               // an encoded surrogate
      {"\xF4\x90\x80\x80", R"("\u00f4\u0090\u0080\u0080")"},     // past U+10FFFF
      {"cut\xE2\x82", R"("cut\u00e2\u0082")"},                   // a sequence cut short
  };
  TY3dWriter w;
  for (size_t i = 0; i < cases.size(); ++i) {
    TY3dMesh mesh;
    mesh.Head = {int32_t(i + 1), 0, 0, cases[i].name};
    w.Add(mesh);
  }
  const std::string path = TempPath("names.y3d");
  w.SaveToFile(path);

  const TToolRun run = RunDwtool("scene " + path);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  for (const Case& c : cases)
    EXPECT_NE(run.output.find("\"Name\": " + c.printed), std::string::npos) << c.printed << "\n" << run.output;
  // DEL (0x7F) is refused along with the bytes above it, and newline is the one control character
  // let through.
  for (unsigned char c : run.output) ASSERT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << int(c);
}

TEST(Dwtool, EveryCommandPrintsItsUsageOnHelpAndSucceeds) {
  for (const char* command : {"scene", "image", "render"}) {
    const TToolRun run = RunDwtool(std::string(command) + " --help");
    EXPECT_EQ(run.exitCode, 0) << command;
    // rfind() with position 0 can match only at the very start, so nothing may be printed ahead of
    // the usage line.
    EXPECT_EQ(run.output.rfind(std::string("usage: dwtool ") + command + " ", 0), 0u) << run.output;
  }
  EXPECT_EQ(RunDwtool("--help").exitCode, 0);
  EXPECT_EQ(RunDwtool("no-such-command").exitCode, 2);
}
