// See overlay_strip.h.
#include "app/dev/overlay_strip.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/audio_decode.h"
#include "platform/gl_api.h"

namespace {

constexpr int kPeakFrames = 256;  // frames of music per peak

void Quad(float x0, float y0, float x1, float y1) {
  gl->Vertex2f(x0, y0);
  gl->Vertex2f(x1, y0);
  gl->Vertex2f(x1, y1);
  gl->Vertex2f(x0, y1);
}

}  // namespace

void TOverlayStrip::Open(const std::string& path, double bpm, double rowsPerBeat) {
  path_ = path;
  bpm_ = bpm;
  rowsPerBeat_ = rowsPerBeat;
  peaks_.clear();
  rows_.clear();
  loaded_ = path.empty();
}

void TOverlayStrip::Load() {
  if (loaded_) return;
  loaded_ = true;
  TAudioPcm pcm;
  std::string ignored;  // music that does not decode: no waveform (the player says why)
  if (AudioDecodeFile(path_, 0, pcm, ignored)) {
    peaks_.assign((pcm.Frames() + kPeakFrames - 1) / kPeakFrames, 0.0f);
    for (size_t i = 0; i < pcm.Samples.size(); ++i)
      peaks_[i / 2 / kPeakFrames] = std::max(peaks_[i / 2 / kPeakFrames], std::abs(pcm.Samples[i] / 32768.0f));
  }
  TModuleTiming song;
  if (song.Open(path_, ignored)) rows_ = song.RowStarts(64);
}

float TOverlayStrip::PeakBetween(double from, double to) {
  Load();
  if (peaks_.empty() || to <= 0) return 0;
  const double first = std::max(0.0, from) * AudioRate / kPeakFrames, last = to * AudioRate / kPeakFrames;
  float peak = 0;
  for (size_t i = size_t(first); i < peaks_.size() && double(i) < last; ++i) peak = std::max(peak, peaks_[i]);
  return peak;
}

std::vector<std::pair<double, int>> TOverlayStrip::GridBetween(double from, double to) {
  Load();
  std::vector<std::pair<double, int>> lines;
  if (!rows_.empty()) {
    auto row = std::lower_bound(rows_.begin(), rows_.end(), from,
                                [](const TModuleTiming::TRowStart& r, double t) { return r.Seconds < t; });
    for (; row != rows_.end() && row->Seconds <= to; ++row) lines.push_back({row->Seconds, row->Position.Row == 0 ? 2 : 1});
    return lines;
  }
  const double rowSeconds = 60.0 / (bpm_ * rowsPerBeat_);
  const int64_t rowsPerBeat = std::max<int64_t>(1, std::llround(rowsPerBeat_));
  for (int64_t r = std::max<int64_t>(0, int64_t(std::ceil(from / rowSeconds))); double(r) * rowSeconds <= to; ++r)
    lines.push_back({double(r) * rowSeconds, r % rowsPerBeat == 0 ? 2 : 1});
  return lines;
}

void TOverlayStrip::Draw(float x, float y, float width, float height, double now, const std::vector<TStripEdge>& edges) {
  if (width <= 0) return;
  const double from = now - OverlayStripSeconds / 2, perPixel = OverlayStripSeconds / double(width);
  auto column = [&](double seconds) { return x + float((seconds - from) / perPixel); };
  gl->Color4f(0.1f, 0.1f, 0.15f, 0.8f);
  Quad(x, y, x + width, y + height);
  // The grid under the waveform; rows are left out where they would crowd the strip.
  const std::vector<std::pair<double, int>> grid = GridBetween(from, from + OverlayStripSeconds);
  const bool rowsFit = grid.size() < size_t(width / 3);
  for (const auto& [seconds, strength] : grid) {
    if (strength == 1 && !rowsFit) continue;
    const float c = column(seconds);
    gl->Color4f(0.5f, 0.5f, 0.6f, strength == 2 ? 0.8f : 0.3f);
    Quad(c, y, c + 1, y + height);
  }
  gl->Color4f(0.4f, 0.8f, 1.0f, 0.9f);
  const float middle = y + height / 2;
  for (int i = 0; i < int(width); ++i) {
    const float half = PeakBetween(from + i * perPixel, from + (i + 1) * perPixel) * height / 2;
    if (half > 0) Quad(x + float(i), middle - half, x + float(i) + 1, middle + half);
  }
  for (const TStripEdge& edge : edges) {
    if (edge.Seconds < from || edge.Seconds > from + OverlayStripSeconds) continue;
    const float c = column(edge.Seconds);
    if (edge.Start)
      gl->Color4f(0.3f, 1.0f, 0.3f, 0.9f);
    else
      gl->Color4f(1.0f, 0.3f, 0.3f, 0.9f);
    Quad(c - 1, y, c + 1, y + height);
  }
  gl->Color4f(1.0f, 1.0f, 1.0f, 0.9f);
  Quad(x + width / 2, y, x + width / 2 + 1, y + height);
}
