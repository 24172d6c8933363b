// A tracker module as a demo's soundtrack, through the program: parts that start on a
// song position switch on the frame the module's own timing gives, a number follows a
// channel frame by frame as the notes fall, the module's length ends the run, and a
// capture carries the module's own samples. The module is the MOD of known times
// (tests/support/mod_writer.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "app/runner.h"
#include "parts/part_params.h"
#include "platform/audio_decode.h"
#include "platform/image_decode.h"
#include "platform/module_timing.h"
#include "tests/support/mod_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"

namespace fs = std::filesystem;

namespace {

// White over the picture from order 1 on; a red flash that follows channel 1 (the square
// bursts of rows 0, 8, 16 and 24 of each pattern).
constexpr const char* kDemo = R"(
[demo]
soundtrack = "song.mod"

[[part]]
id = "white"
kind = "fade"
start = "1:00"
end = "2:00"
color = [1.0, 1.0, 1.0]
opacity = 1.0

[[part]]
id = "flash"
kind = "fade"
start = 0.0
end = "1:00"
color = [1.0, 0.0, 0.0]
opacity = { channel = 1, gain = 2.0, release = 0.03 }
)";

class ModuleRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WriteModFile(dir_.File("song.mod"), ModBrokenPatternsSong()));
    std::ofstream(dir_.File("demo.toml")) << kDemo;
  }

  // The frames from `from` to `to` seconds at 25 a second (to the first one past `to`):
  // their mean red and green.
  struct TMean {
    double Red = 0, Green = 0;
  };
  std::vector<TMean> Frames(double from, double to, int& code, std::string& err) {
    const fs::path frames = dir_.Path() / "frames";
    fs::remove_all(frames);
    std::ostringstream out, errors;
    code = RunDuskwave({"--demo", dir_.File("demo.toml"), "--headless", "--size", "64x48", "--fps", "25", "--start",
                        std::to_string(from), "--to", std::to_string(to), "--frames", frames.string()},
                       out, errors);
    err = errors.str();
    std::vector<TMean> means;
    for (int i = 1;; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "frame_%06d.png", i);
      if (!fs::exists(frames / name)) break;
      const std::vector<uint8_t> png = ReadFileBytes(frames / name);
      ImageData image;
      std::string error;
      EXPECT_TRUE(ImageDecode(png.data(), png.size(), image, error)) << error;
      TMean mean;
      const size_t pixels = image.Scanlines.size() / 3;
      for (size_t p = 0; p < pixels; ++p) {
        mean.Red += image.Scanlines[p * 3 + 2] / 255.0 / double(pixels);  // B, G, R
        mean.Green += image.Scanlines[p * 3 + 1] / 255.0 / double(pixels);
      }
      means.push_back(mean);
    }
    return means;
  }

  TTempDir dir_{"dw_module_run"};
};

TEST_F(ModuleRun, APartOnASongPositionSwitchesOnTheFrameTheModuleGives) {
  TModuleTiming song;
  std::string error;
  ASSERT_TRUE(song.Open(dir_.File("song.mod"), error)) << error;
  struct TCase {
    TSongPosition Position;
    double From;  // a stretch of frames around it
  };
  for (const TCase& c : {TCase{{1, 0}, 1.80}, TCase{{2, 0}, 3.72}}) {
    const double at = *song.SecondsAt(c.Position);
    int code = 0;
    const std::vector<TMean> frames = Frames(c.From, c.From + 0.24, code, error);
    ASSERT_EQ(code, 0) << error;
    ASSERT_GE(frames.size(), 7u);
    for (size_t k = 0; k < frames.size(); ++k) {
      // The part plays while start < t < end, t the frame's time in centiseconds.
      const double t = SecondsToCentiseconds(c.From) + 4.0 * double(k);
      const bool white = c.Position.Order == 1 ? t > SecondsToCentiseconds(at) : t <= SecondsToCentiseconds(at);
      EXPECT_EQ(frames[k].Green > 0.9, white) << FormatSongPosition(c.Position) << " frame at " << t << " cs";
    }
  }
}

TEST_F(ModuleRun, ANumberFollowsItsChannelAndTheSongEndsTheRun) {
  int code = 0;
  std::string error;
  // Row 8 of order 0 starts at 0.48 s; the burst of row 0 ended long before.
  const std::vector<TMean> frames = Frames(0.40, 0.60, code, error);
  ASSERT_EQ(code, 0) << error;
  ASSERT_GE(frames.size(), 6u);
  EXPECT_LT(frames[1].Red, 0.02) << "0.44 s: silent channel, no flash";
  EXPECT_GT(frames[3].Red, 0.3) << "0.52 s: the burst of row 8 flashes";
  // The same frame reached by a jump from elsewhere is the same.
  const std::vector<TMean> alone = Frames(0.52, 0.52, code, error);
  ASSERT_GE(alone.size(), 1u);
  EXPECT_DOUBLE_EQ(alone[0].Red, frames[3].Red);
  // With no end given, the song's length is the demo's: 5.76 s, the last frame at 5.76.
  const std::vector<TMean> tail = Frames(5.60, 100, code, error);
  EXPECT_EQ(code, 0) << error;
  EXPECT_EQ(tail.size(), 5u);  // 5.60, 5.64, 5.68, 5.72, 5.76
}

// What a capture of a stretch carries: the module's own samples from that time, as the
// module decoded from its start has them.
TEST_F(ModuleRun, ACaptureCarriesTheModulesOwnSamples) {
  TAudioPcm whole;
  std::string error;
  ASSERT_TRUE(AudioDecodeFile(dir_.File("song.mod"), 0, whole, error)) << error;
  std::ostringstream err;
  const double start = 1.3;
  const std::vector<int16_t> captured = CaptureAudio(dir_.Path().string(), "song.mod", start, 50, 25, err);
  EXPECT_EQ(err.str(), "");
  ASSERT_EQ(captured.size(), size_t(2 * AudioRate * 2));
  const size_t from = AudioFrameAt(start) * 2;
  size_t differ = 0;
  for (size_t i = 0; i < captured.size(); ++i) differ += captured[i] != whole.Samples[from + i];
  EXPECT_EQ(differ, 0u);
}

}  // namespace
