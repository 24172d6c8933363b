// The overlay's strip of the soundtrack: the waveform's peaks where the music is loud and
// nowhere else, the grid of beats and rows at bpm and rows_per_beat, and for a module its
// own rows and patterns (the MOD of known times, tests/support/mod_writer.h).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/dev/overlay_strip.h"
#include "platform/audio_decode.h"
#include "platform/audio_encode.h"
#include "tests/support/mod_writer.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(OverlayStrip, PeaksFollowTheMusicAndTheGridItsBeatsAndRows) {
  TTempDir dir("dw_strip");
  // Half a second of silence, a quarter of a half-scale tone, silence to 1 s.
  std::vector<int16_t> pcm(AudioRate * 2);
  for (size_t i = AudioRate / 2; i < AudioRate * 3 / 4; ++i)
    pcm[i * 2] = pcm[i * 2 + 1] = int16_t(16384 * std::sin(double(i) * 0.1));
  std::string error;
  ASSERT_TRUE(AudioWriteWavFile(dir.File("tone.wav"), pcm.data(), AudioRate, AudioRate, 2, error)) << error;
  TOverlayStrip strip;
  strip.Open(dir.File("tone.wav"), 120, 4);  // 8 rows a second, a beat every 4
  EXPECT_EQ(strip.PeakBetween(0.0, 0.45), 0.0f);
  EXPECT_NEAR(strip.PeakBetween(0.55, 0.7), 0.5f, 0.01f);
  EXPECT_EQ(strip.PeakBetween(0.8, 2.0), 0.0f);
  const auto grid = strip.GridBetween(0.4, 1.0);
  ASSERT_EQ(grid.size(), 5u);  // rows 4 … 8
  EXPECT_DOUBLE_EQ(grid[0].first, 0.5);
  EXPECT_EQ(grid[0].second, 2);  // row 4 starts a beat
  EXPECT_EQ(grid[1].second, 1);
  EXPECT_EQ(grid[4].second, 2);
}

TEST(OverlayStrip, AModulesGridIsItsOwnRowsAndPatterns) {
  TTempDir dir("dw_strip");
  ASSERT_TRUE(WriteModFile(dir.File("song.mod"), ModBrokenPatternsSong()));
  TOverlayStrip strip;
  strip.Open(dir.File("song.mod"), 120, 8);
  // Around the start of order 1 (1.92 s): rows of 0.06 s before it, of 0.12 s after.
  const auto grid = strip.GridBetween(1.75, 2.2);
  std::vector<double> patterns;
  for (const auto& [seconds, strength] : grid)
    if (strength == 2) patterns.push_back(seconds);
  ASSERT_EQ(patterns.size(), 1u);
  EXPECT_NEAR(patterns[0], 1.92, 64.0 / AudioRate);  // found to within a step of the walk
  EXPECT_EQ(grid.size(), 5u);  // 1.80 and 1.86 of order 0; 1.92, 2.04 and 2.16 of order 1
  EXPECT_GT(strip.PeakBetween(0.0, 0.1), 0.1f);
}

}  // namespace
