// The GLES2 renderer against the system's OpenGL on the real program: chosen moments of
// both halves of the demo, rendered headless with each renderer. The renderer promises a
// mean absolute difference within 0.02 of full scale for every frame of the demo (the
// end-to-end check scripts/e2e.sh renderers compares them all); measured on llvmpipe it
// stays below 0.0001, so the moments here are held to 0.002 to catch a drift early.
// And a demo file's text parts, lettered at run time through GLU's tessellator, which
// the GLES2 renderer reaches in the GLU library itself, held to the same bound.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/image_decode.h"
#include "platform/window_system.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"

namespace fs = std::filesystem;

namespace {

// Renders the frames of one moment (`--start S --to S`: the frame at S and the next)
// of the built-in demo, or of the demo file `demo`, and returns the command's exit code.
int RenderMoment(const std::string& renderer, double seconds, const fs::path& folder, const fs::path& demo = {}) {
  const std::string at = std::to_string(seconds);
  const std::string which = demo.empty() ? "" : " --demo '" + demo.string() + "'";
  const std::string command = std::string("'") + DUSKWAVE_EXE + "' --headless --size 160x120 --fps 25 --data '" +
                              TestDataDir() + "'" + which + " --renderer " + renderer + " --start " + at +
                              " --to " + at + " --frames '" + folder.string() + "' >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ImageData Decode(const fs::path& file) {
  const std::vector<uint8_t> bytes = ReadFileBytes(file);
  ImageData image;
  std::string error;
  if (!ImageDecode(bytes.data(), bytes.size(), image, error)) ADD_FAILURE() << file << ": " << error;
  return image;
}

// Mean absolute difference of two decoded frames (same layout), as a fraction of full scale.
double MeanDifference(const ImageData& a, const ImageData& b) {
  if (a.Scanlines.size() != b.Scanlines.size() || a.Scanlines.empty()) return 1.0;
  double sum = 0;
  for (size_t i = 0; i < a.Scanlines.size(); ++i) sum += std::abs(int(a.Scanlines[i]) - int(b.Scanlines[i]));
  return sum / (255.0 * double(a.Scanlines.size()));
}

TEST(RendererParity, ChosenMomentsMatchTheSystemsOpenGL) {
  std::string error;
  if (!WsWindow::Create({.Backend = WsBackend::Headless, .Width = 16, .Height = 16}, error))
    GTEST_SKIP() << "no headless OpenGL here: " << error;
  if (TestDataDir().empty()) GTEST_SKIP() << "DUSKWAVE_DATA is not set";
  // Titles, the cube, the feedback warp with palms and trumpets, the credits, the end;
  // 95 s differed most over the whole demo.
  for (double seconds : {4.0, 21.0, 44.0, 60.0, 86.0, 95.0}) {
    SCOPED_TRACE("at " + std::to_string(seconds) + " s");
    TTempDir gl("dw_parity_gl"), gles2("dw_parity_gles2");
    ASSERT_EQ(RenderMoment("gl", seconds, gl.Path()), 0);
    ASSERT_EQ(RenderMoment("gles2", seconds, gles2.Path()), 0);
    for (const char* frame : {"frame_000001.png", "frame_000002.png"}) {
      const double difference = MeanDifference(Decode(gl.Path() / frame), Decode(gles2.Path() / frame));
      EXPECT_LE(difference, 0.002) << frame;
    }
  }
}

// Both title styles of the text kind side by side on a plain background, the chrome
// line rocking; the plastic one's sprite is lettered at start, the chrome one's solid
// letters are tessellated meshes.
constexpr const char* kTextDemo = R"(
[demo]
end = 4.0
background = [0.1, 0.1, 0.3]

[[part]]
id = "chrome"
kind = "text"
start = 0.0
end = 4.0
text = "Chrome & glass"
style = "chrome"
position = [0.5, 0.3]
size = 0.12
rock = 20.0

[[part]]
id = "plastic"
kind = "text"
start = 0.0
end = 4.0
text = "plastic 42"
style = "plastic"
position = [0.5, 0.7]
size = 0.2
color = [1.0, 0.8, 0.6]
)";

// Pixels of a decoded frame that differ from the text demo's background.
int LetteredPixels(const ImageData& frame) {
  int count = 0;
  for (size_t i = 0; i + 2 < frame.Scanlines.size(); i += 3)
    count += std::abs(int(frame.Scanlines[i]) - 77) + std::abs(int(frame.Scanlines[i + 1]) - 26) +
                 std::abs(int(frame.Scanlines[i + 2]) - 26) > 24;
  return count;
}

TEST(RendererParity, TextPartsLetterAsTheSystemsOpenGLLetters) {
  std::string error;
  if (!WsWindow::Create({.Backend = WsBackend::Headless, .Width = 16, .Height = 16}, error))
    GTEST_SKIP() << "no headless OpenGL here: " << error;
  if (TestDataDir().empty()) GTEST_SKIP() << "DUSKWAVE_DATA is not set";
  TTempDir dir("dw_parity_text");
  const fs::path demo = dir.Path() / "text.toml";
  std::ofstream(demo) << kTextDemo;
  TTempDir gl("dw_parity_text_gl"), gles2("dw_parity_text_gles2");
  ASSERT_EQ(RenderMoment("gl", 1.0, gl.Path(), demo), 0);
  ASSERT_EQ(RenderMoment("gles2", 1.0, gles2.Path(), demo), 0) << "the GLES2 renderer letters at all";
  for (const char* frame : {"frame_000001.png", "frame_000002.png"}) {
    const ImageData expected = Decode(gl.Path() / frame), drawn = Decode(gles2.Path() / frame);
    EXPECT_GT(LetteredPixels(expected), 160 * 120 / 20) << frame << ": both lines are in the picture";
    EXPECT_LE(MeanDifference(expected, drawn), 0.002) << frame;
  }
}

}  // namespace
