// Every animation of a model through dwtool import, listed by dwtool scene and chosen by
// dwtool render --clip as a model part's clip chooses it: Debian's assimp test model
// Testwuson.X holds three (a run, a walk and the bind pose).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/import/dwtool_run.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const fs::path kWuson = "/usr/share/assimp/models/X/Testwuson.X";

struct ImportClips : testing::Test {
  const TTempDir dir{"dw_import_clips"};
  fs::path scene;

  void SetUp() override {
    if (!fs::exists(kWuson)) GTEST_SKIP() << "assimp-testmodels is not installed";
    scene = dir.Path() / "wuson.y3d";
    const TToolRun import = RunDwtool({"import", "--json", kWuson.string(), scene.string()}, dir.Path());
    ASSERT_EQ(import.ExitCode, 0) << import.Err;
    EXPECT_NE(import.Out.find("\"Clips\": 3"), std::string::npos) << import.Out;
  }

  // The picture of `clip` at `seconds` ("" : no --clip).
  std::string Render(const std::string& clip, const std::string& seconds) {
    const fs::path out = dir.Path() / ("wuson_" + clip + "_" + seconds + ".png");
    std::vector<std::string> args = {"render", scene.string(), "Testwuson", out.string(), "--size", "160x120", "--fit", "20",
                                     "--time", seconds};
    if (!clip.empty()) args.insert(args.end(), {"--clip", clip});
    const TToolRun run = RunDwtool(args, dir.Path());
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    return SlurpFile(out);
  }
};

TEST_F(ImportClips, SceneListsEveryAnimationByNameWithItsOwnLength) {
  const TToolRun run = RunDwtool({"scene", scene.string()}, dir.Path());
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  for (const char* name : {"\"Name\": \"Wuson_Run\"", "\"Name\": \"Wuson_Walk\"", "\"Name\": \"Wuson_Bind\"",
                           "\"Clips\": 3"})
    EXPECT_NE(run.Out.find(name), std::string::npos) << name;
  // Each clip plays for its own length: the walk is the long one.
  const size_t walk = run.Out.find("\"Name\": \"Wuson_Walk\"");
  const size_t length = run.Out.find("\"Length\": ", walk);
  ASSERT_NE(length, std::string::npos);
  EXPECT_GT(std::stod(run.Out.substr(length + 10)), 200) << run.Out.substr(walk, 120);
}

TEST_F(ImportClips, TheClipsPoseTheModelDifferentlyAndTheFirstIsWhatPlaysWithoutOne) {
  const std::string first = Render("", "0.5");
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(Render("Wuson_Run", "0.5"), first);
  EXPECT_EQ(Render("1", "0.5"), first);
  const std::string walk = Render("Wuson_Walk", "0.5");
  EXPECT_NE(walk, first);
  EXPECT_EQ(Render("2", "0.5"), walk);
  EXPECT_NE(Render("Wuson_Walk", "1.5"), walk) << "the walk moves on";
}

TEST_F(ImportClips, AClipTheFileLacksIsRefusedNamingThoseItHas) {
  const TToolRun run = RunDwtool({"render", scene.string(), "Testwuson", (dir.Path() / "x.png").string(), "--clip", "Fly"},
                                 dir.Path());
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_NE(run.Err.find("has no clip \"Fly\" (clips: Wuson_Run, Wuson_Walk, Wuson_Bind)"), std::string::npos) << run.Err;
}

}  // namespace
