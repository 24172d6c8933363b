// ProTracker MOD writing for the tests: the 1084-byte header (title, 31 sample slots,
// the order table, "M.K."), the patterns (4 bytes a cell, big-endian), then the samples.
#include "tests/support/mod_writer.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace {

void PutText(std::vector<uint8_t>& out, const std::string& text, size_t length) {
  for (size_t i = 0; i < length; ++i) out.push_back(i < text.size() ? uint8_t(text[i]) : 0);
}

void PutWord(std::vector<uint8_t>& out, size_t value) {
  out.push_back(uint8_t(value >> 8 & 0xFF));
  out.push_back(uint8_t(value & 0xFF));
}

void PutSampleHeader(std::vector<uint8_t>& out, const TModSample* sample) {
  if (!sample) {
    PutText(out, "", 22);
    PutWord(out, 0);
    out.push_back(0);
    out.push_back(0);
    PutWord(out, 0);
    PutWord(out, 1);  // a repeat of one word: no loop
    return;
  }
  PutText(out, sample->Name, 22);
  PutWord(out, sample->Data.size() / 2);
  out.push_back(0);  // finetune
  out.push_back(uint8_t(std::clamp(sample->Volume, 0, 64)));
  PutWord(out, size_t(sample->LoopStart) / 2);
  PutWord(out, sample->LoopLength > 0 ? size_t(sample->LoopLength) / 2 : 1);
}

void PutCell(std::vector<uint8_t>& out, const TModCell& cell) {
  out.push_back(uint8_t((cell.Sample & 0xF0) | (cell.Period >> 8 & 0x0F)));
  out.push_back(uint8_t(cell.Period & 0xFF));
  out.push_back(uint8_t((cell.Sample & 0x0F) << 4 | (cell.Effect & 0x0F)));
  out.push_back(uint8_t(cell.Param & 0xFF));
}

}  // namespace

std::vector<uint8_t> ModBytes(const TModSong& song) {
  std::vector<uint8_t> out;
  PutText(out, song.Title, 20);
  for (size_t i = 0; i < 31; ++i) PutSampleHeader(out, i < song.Samples.size() ? &song.Samples[i] : nullptr);
  out.push_back(uint8_t(song.Orders.size()));
  out.push_back(127);  // the restart byte ProTracker writes
  for (size_t i = 0; i < 128; ++i) out.push_back(i < song.Orders.size() ? uint8_t(song.Orders[i]) : 0);
  PutText(out, "M.K.", 4);
  for (const TModPattern& pattern : song.Patterns)
    for (const TModCell& cell : pattern.Cells) PutCell(out, cell);
  for (const TModSample& sample : song.Samples)
    for (int8_t v : sample.Data) out.push_back(uint8_t(v));
  return out;
}

bool WriteModFile(const std::string& path, const TModSong& song) {
  const std::vector<uint8_t> bytes = ModBytes(song);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

TModSample ModSquareBurst(size_t bytes) {
  TModSample s;
  s.Name = "square";
  s.Data.resize(bytes & ~size_t(1));
  for (size_t i = 0; i < s.Data.size(); ++i) s.Data[i] = (i / 16) % 2 ? int8_t(-127) : int8_t(127);
  return s;
}

TModSample ModSineDecay(size_t bytes) {
  TModSample s;
  s.Name = "sine";
  s.Data.resize(bytes & ~size_t(1));
  for (size_t i = 0; i < s.Data.size(); ++i) {
    const double fall = 1.0 - double(i) / double(s.Data.size());
    s.Data[i] = int8_t(std::lrint(120.0 * fall * std::sin(2.0 * M_PI * double(i) / 32.0)));
  }
  return s;
}

// Three orders: pattern 0 at speed 3 broken off after row 31, pattern 1 at speed 6 broken
// off after row 15, pattern 0 again: 32 x 0.06 + 16 x 0.12 + 32 x 0.06 = 5.76 s at the
// default tempo of 125. Channel 0 plays a square burst on every 8th row, channel 1 a
// decaying sine on row 4 of each pattern.
TModSong ModBrokenPatternsSong() {
  TModSong song;
  song.Samples = {ModSquareBurst(1200), ModSineDecay(4000)};
  song.Patterns.resize(2);
  for (int p = 0; p < 2; ++p) {
    TModPattern& pattern = song.Patterns[size_t(p)];
    for (int row = 0; row < 32; row += 8) pattern.Cell(row, 0) = {428, 1, 0, 0};
    pattern.Cell(4, 1) = {214, 2, 0, 0};
  }
  song.Patterns[0].Cell(0, 0).Effect = 0xF;
  song.Patterns[0].Cell(0, 0).Param = 3;
  song.Patterns[0].Cell(31, 3) = {0, 0, 0xD, 0};
  song.Patterns[1].Cell(0, 0).Effect = 0xF;
  song.Patterns[1].Cell(0, 0).Param = 6;
  song.Patterns[1].Cell(15, 3) = {0, 0, 0xD, 0};
  song.Orders = {0, 1, 0};
  return song;
}
