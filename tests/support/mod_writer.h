// mod_writer.h: ProTracker MOD files of our own for the tests, so every time a test
// expects follows from the format itself: rows of `speed` ticks, a tick 2.5 / tempo s.
//
// A song is 4 channels ("M.K."), up to 31 samples of 8-bit signed PCM (our own waveforms,
// made here), up to 128 orders of 64-row patterns. A cell holds a note (a period: 428 is
// C-2, the sample's own pitch at 8287 Hz), a sample number (1-based, 0 none) and one
// effect with its parameter: 0xF speed (below 32) or tempo (32 and up), 0xD pattern break
// (to row x*10+y of the next order), 0xB position jump, 0xC volume.
//
//   TModSong song;
//   song.Samples.push_back(ModSquareBurst(2000));
//   song.Patterns.resize(1);
//   song.Patterns[0].Cell(0, 0) = {428, 1, 0xF, 3};    // C-2 of sample 1, speed 3
//   song.Orders = {0, 0};
//   WriteModFile(path, song);
//
// Test support only; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct TModCell {
  int Period = 0;   // 0: no note
  int Sample = 0;   // 1-based; 0: none
  int Effect = 0;
  int Param = 0;
};

struct TModPattern {
  static constexpr int Rows = 64, Channels = 4;
  std::array<TModCell, Rows * Channels> Cells{};
  TModCell& Cell(int row, int channel) { return Cells[size_t(row * Channels + channel)]; }
};

struct TModSample {
  std::string Name;
  std::vector<int8_t> Data;  // an even number of bytes (the format counts words)
  int Volume = 64;
  int LoopStart = 0, LoopLength = 0;  // in bytes; a loop of 0 plays once
};

struct TModSong {
  std::string Title = "duskwave test";
  std::vector<TModSample> Samples;
  std::vector<TModPattern> Patterns;
  std::vector<int> Orders;
};

// The file's bytes, and the same written to `path` (false when it cannot be written).
std::vector<uint8_t> ModBytes(const TModSong& song);
bool WriteModFile(const std::string& path, const TModSong& song);

// Our own waveforms: a square wave of `bytes` bytes at full level (32 samples a period),
// and a sine burst of `bytes` bytes under a falling envelope.
TModSample ModSquareBurst(size_t bytes);
TModSample ModSineDecay(size_t bytes);

// The tests' song of known times: three orders, pattern 0 at speed 3 broken off after
// row 31, pattern 1 at speed 6 broken off after row 15, pattern 0 again, at the default
// tempo of 125: orders start at 0, 1.92 and 3.84 s, and the song lasts 5.76 s. Channel 0
// plays a square burst on rows 0, 8, 16 and 24 of each pattern, channel 1 a decaying sine
// on row 4.
TModSong ModBrokenPatternsSong();
inline constexpr double ModBrokenPatternsSeconds = 32 * 0.06 + 16 * 0.12 + 32 * 0.06;

// Seconds of one row at `speed` ticks a row and `tempo` (the format's default: 6, 125).
inline double ModRowSeconds(int speed, int tempo) { return speed * 2.5 / tempo; }
