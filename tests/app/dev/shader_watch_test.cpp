// A shader part under --watch: a saved shader is compiled and plays from the moment the
// run is at; one that does not compile keeps the last good program playing and shows
// the compiler's lines (in the maker's file) in the overlay and on stderr.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/dev/dev_mode.h"
#include "app/offline/frame_picture.h"
#include "app/main_window.h"
#include "demo/demo_file.h"
#include "parts/schedule.h"
#include "tests/app/form_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

class ShaderWatchTest : public FormTest {};

void WriteFile(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

std::string Colour(const std::string& rgb) {
  return "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n  fragColor = vec4(" + rgb + ", 1.0);\n}\n";
}

}  // namespace

TEST_F(ShaderWatchTest, ASavedShaderPlaysAtOnceAndABrokenOneKeepsTheLastGoodProgram) {
  TTempDir data("dw_shader_watch");
  const std::filesystem::path demo = data.Path() / "demo.toml";
  WriteFile(demo, "[demo]\nsoundtrack = \"\"\nend = 10.0\n[[part]]\nid = \"wash\"\nkind = \"shader\"\nstart = 0.0\n"
                  "end = 10.0\nfile = \"wash.frag\"\n");
  WriteFile(data.Path() / "wash.frag", Colour("1.0, 0.0, 0.0"));
  std::vector<std::string> notices;
  const auto middle = StartWatched(demo, notices);
  ASSERT_TRUE(middle);
  TfrmMain& form = *form_;
  ASSERT_EQ(middle(), (std::vector<int>{255, 0, 0}));

  WriteFile(data.Path() / "wash.frag", Colour("0.0, 1.0, 0.0"));
  form.Dev().ReloadAssets({"wash.frag"});
  EXPECT_EQ(middle(), (std::vector<int>{0, 255, 0}));

  WriteFile(data.Path() / "wash.frag", Colour("0.0, nothing, 0.0"));
  form.Dev().ReloadAssets({"wash.frag"});
  EXPECT_EQ(middle(), (std::vector<int>{0, 255, 0})) << "the last good program plays on";
  const std::vector<std::string> problems = form.Dev().Problems();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("wash.frag:2: "), std::string::npos) << problems[0];
  EXPECT_NE(problems[0].find("nothing"), std::string::npos) << problems[0];
  const std::vector<std::string> overlay = form.Dev().OverlayLines();
  EXPECT_NE(std::find(overlay.begin(), overlay.end(), problems[0]), overlay.end()) << "shown in the overlay";
  ASSERT_FALSE(notices.empty());
  EXPECT_NE(notices.back().find("wash.frag:2: "), std::string::npos) << notices.back();

  WriteFile(data.Path() / "wash.frag", Colour("0.0, 0.0, 1.0"));
  form.Dev().ReloadAssets({"wash.frag"});
  EXPECT_EQ(middle(), (std::vector<int>{0, 0, 255}));
  EXPECT_TRUE(form.Dev().Problems().empty());
}
