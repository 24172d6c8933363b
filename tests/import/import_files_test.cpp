// dwtool import never loses what a user has: it refuses to write over the model it
// reads, and the pictures it writes beside a scene never replace another file. Models
// made here (OBJ with an MTL naming tex.png), run through the tool as a user would.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "formats/loader.h"
#include "platform/image_encode.h"
#include "scene/texture.h"
#include "tests/import/dwtool_run.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A textured triangle: model.obj, model.mtl naming tex.png, and tex.png of one colour.
void WriteModel(const fs::path& folder, const uint8_t rgb[3]) {
  fs::create_directories(folder);
  std::ofstream(folder / "model.obj") << "mtllib model.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n"
                                         "usemtl skin\nf 1/1 2/2 3/3\n";
  std::ofstream(folder / "model.mtl") << "newmtl skin\nKd 1 1 1\nmap_Kd tex.png\n";
  const uint8_t texels[2 * 2 * 3] = {rgb[0], rgb[1], rgb[2], rgb[0], rgb[1], rgb[2],
                                     rgb[0], rgb[1], rgb[2], rgb[0], rgb[1], rgb[2]};
  std::string error;
  ASSERT_TRUE(ImageWritePng((folder / "tex.png").string(), 2, 2, 3, texels, error)) << error;
}

// Every file under `folder` with its bytes.
std::map<std::string, std::string> Contents(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder))
    files[fs::relative(e.path(), folder).string()] = e.is_symlink() ? "link to " + fs::read_symlink(e.path()).string()
                                                     : e.is_regular_file() ? SlurpFile(e.path())
                                                                           : "folder";
  return files;
}

// The colour of the picture the scene's first texture map shows, as "r,g,b", or why none.
std::string TextureColour(const fs::path& scene) {
  TgrLoader loader;
  loader.RegisterStandardChunks();
  loader.ImageFolder = scene.parent_path().string();
  try {
    loader.LoadFromFile(scene.string());
  } catch (const std::exception& e) {
    return e.what();
  }
  if (loader.TextureMaps->Count() != 1) return "texture maps: " + std::to_string(loader.TextureMaps->Count());
  const auto& map = static_cast<const TgrTexMap2d&>(*loader.TextureMaps->Child(0));
  if (map.Pixels.size() < 3) return "no picture: " + map.LastLoadError;
  return std::to_string(map.Pixels[0]) + "," + std::to_string(map.Pixels[1]) + "," + std::to_string(map.Pixels[2]);
}

std::string JsonList(const std::vector<std::string>& items) {
  std::string list;
  for (const std::string& item : items) list += (list.empty() ? "\"" : ", \"") + item + "\"";
  return "[" + list + "]";
}

constexpr uint8_t kRed[3] = {255, 0, 0}, kBlue[3] = {0, 0, 255};

class ImportFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteModel(dir_.Path() / "red", kRed);
    WriteModel(dir_.Path() / "blue", kBlue);
    fs::create_directories(out_);
  }
  TToolRun Dwtool(const std::vector<std::string>& args) { return RunDwtool(args, dir_.Path()); }

  TTempDir dir_{"dw_import_files"};
  fs::path out_ = dir_.Path() / "out";
};

struct TRefusedTarget {
  const char* What;
  std::function<std::string(const fs::path& in)> Target;  // makes what is needed, returns OUT
  const char* Expected;                                  // in the message
};

TEST_F(ImportFiles, RefusesAnOutputThatIsNoSceneFileOrIsTheInputItself) {
  const fs::path in = dir_.Path() / "red" / "model.obj";
  const fs::path glb = dir_.Path() / "red" / "model.glb";
  fs::copy_file(in, glb);  // never read: the output is refused first
  const std::vector<TRefusedTarget> cases = {
      {"the input's own name", [](const fs::path& m) { return m.string(); }, "must be a scene file"},
      {"an image's name", [&](const fs::path&) { return (out_ / "model.png").string(); }, "ends in .y3d"},
      {"a symbolic link to the input",
       [&](const fs::path& m) {
         fs::create_symlink(m, out_ / "link.y3d");
         return (out_ / "link.y3d").string();
       },
       "is the input"},
      {"a second hard link to the input",
       [&](const fs::path& m) {
         fs::create_hard_link(m, out_ / "hard.y3d");
         return (out_ / "hard.y3d").string();
       },
       "is the input"},
      {"a folder", [&](const fs::path&) { return (dir_.Path() / "red").string() + "/sub.y3d"; }, "is a folder"},
  };
  fs::create_directories(dir_.Path() / "red" / "sub.y3d");
  for (const fs::path& input : {in, glb}) {
    for (const TRefusedTarget& c : cases) {
      SCOPED_TRACE(input.filename().string() + ", " + c.What);
      const std::string target = c.Target(input);
      const auto before = Contents(dir_.Path());
      TToolRun run = Dwtool({"import", input.string(), target});
      EXPECT_EQ(run.ExitCode, 2) << run.Out;
      EXPECT_NE(run.Err.find(c.Expected), std::string::npos) << run.Err;
      EXPECT_NE(run.Err.find(target), std::string::npos) << "the message names the output: " << run.Err;
      EXPECT_EQ(Contents(dir_.Path()), before) << "something was written";
      for (const char* made : {"link.y3d", "hard.y3d"}) fs::remove(out_ / made);
    }
  }
  // The same input to a scene file of its own is fine.
  TToolRun run = Dwtool({"import", in.string(), (out_ / "model.y3d").string()});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(TextureColour(out_ / "model.y3d"), "255,0,0");
}

struct TImportStep {
  const char* Model;  // "red" or "blue"
  std::vector<std::string> Options;
  const char* Scene;                  // in the out folder
  std::vector<std::string> Written;   // in the out folder, the scene last
  std::vector<std::string> Reused;    // in the out folder
  const char* Warning = nullptr;      // in the warnings, or none at all
};

struct TImportSequence {
  const char* What;
  std::vector<std::string> FoldersThere;  // made in the out folder first
  std::vector<TImportStep> Steps;
};

// After every step each scene imported so far still shows its own colour, every file
// that was there before keeps its bytes, and the summary lists what was written.
TEST_F(ImportFiles, PicturesBesideASceneNeverReplaceAnotherFile) {
  const std::vector<TImportSequence> sequences = {
      {"two models whose materials both name tex.png",
       {},
       {{"red", {}, "red.y3d", {"model_tex.png", "red.y3d"}, {}},
        {"blue", {}, "blue.y3d", {"model_tex_2.png", "blue.y3d"}, {}, "another file is already called \"model_tex.png\""}}},
      {"the same model imported again uses its picture as it is",
       {},
       {{"red", {}, "red.y3d", {"model_tex.png", "red.y3d"}, {}},
        {"red", {}, "again.y3d", {"again.y3d"}, {"model_tex.png"}}}},
      {"objects of their own names",
       {},
       {{"red", {"--object", "Red"}, "red.y3d", {"Red_tex.png", "red.y3d"}, {}},
        {"blue", {"--object", "Blue"}, "blue.y3d", {"Blue_tex.png", "blue.y3d"}, {}}}},
      {"a folder of the picture's name",
       {"model_tex.png"},
       {{"blue", {}, "blue.y3d", {"model_tex_2.png", "blue.y3d"}, {}, "model_tex.png"}}},
  };
  for (const TImportSequence& sequence : sequences) {
    SCOPED_TRACE(sequence.What);
    fs::remove_all(out_);
    fs::create_directories(out_);
    for (const std::string& folder : sequence.FoldersThere) fs::create_directories(out_ / folder);
    std::map<std::string, std::string> colours;  // scene -> the colour it must show
    for (const TImportStep& step : sequence.Steps) {
      SCOPED_TRACE(std::string(step.Model) + " -> " + step.Scene);
      const auto before = Contents(out_);
      std::vector<std::string> args = {"import", (dir_.Path() / step.Model / "model.obj").string(),
                                       (out_ / step.Scene).string(), "--json"};
      args.insert(args.end(), step.Options.begin(), step.Options.end());
      TToolRun run = Dwtool(args);
      ASSERT_EQ(run.ExitCode, 0) << run.Err;
      std::vector<std::string> written, reused;
      for (const std::string& name : step.Written) written.push_back((out_ / name).string());
      for (const std::string& name : step.Reused) reused.push_back((out_ / name).string());
      EXPECT_NE(run.Out.find("\"Written\": " + JsonList(written)), std::string::npos) << run.Out;
      EXPECT_NE(run.Out.find("\"Reused\": " + JsonList(reused)), std::string::npos) << run.Out;
      if (step.Warning)
        EXPECT_NE(run.Err.find(step.Warning), std::string::npos) << run.Err;
      else
        EXPECT_EQ(run.Err, "");
      const auto after = Contents(out_);
      for (const auto& [name, bytes] : before) {
        if (name == step.Scene) continue;  // replaced on purpose
        EXPECT_EQ(after.count(name) ? after.at(name) : "gone", bytes) << name;
      }
      colours[step.Scene] = step.Model == std::string("red") ? "255,0,0" : "0,0,255";
      for (const auto& [scene, colour] : colours) EXPECT_EQ(TextureColour(out_ / scene), colour) << scene;
    }
  }
}

// The summary a person reads names the files too.
TEST_F(ImportFiles, TheTextSummaryListsTheFilesWritten) {
  TToolRun run = Dwtool({"import", (dir_.Path() / "red" / "model.obj").string(), (out_ / "red.y3d").string()});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_NE(run.Out.find("wrote " + (out_ / "model_tex.png").string() + ", " + (out_ / "red.y3d").string()),
            std::string::npos)
      << run.Out;
  run = Dwtool({"import", (dir_.Path() / "red" / "model.obj").string(), (out_ / "again.y3d").string()});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_NE(run.Out.find("the same pictures): " + (out_ / "model_tex.png").string()), std::string::npos) << run.Out;
}

}  // namespace
