// overlay_strip.h: the overlay's strip of the soundtrack around the current time. The
// waveform (each pixel column the loudest sample either side of it), the grid of the
// music (beats at bpm and rows_per_beat, their rows fainter; a module's own rows and
// the first row of each pattern instead), the parts' starts (green) and ends (red) in
// view, and the current time as a line in the middle.
//
//   TOverlayStrip strip;
//   strip.Open(soundtrackPath, demo.Bpm, demo.RowsPerBeat);   // read when first drawn
//   strip.Draw(x, y, width, height, nowSeconds, partEdges);    // inside DrawDevOverlay's GL state
//
// The soundtrack is decoded (and a module's rows walked) once, the first time the strip
// is drawn after Open, so a run without the overlay never pays for it. Main thread
// only, main context current, drawing in pixels as the overlay sets it up.
#pragma once

#include <string>
#include <vector>

#include "platform/module_timing.h"

// Seconds of music the strip shows: 2 s either side of the current time.
inline constexpr double OverlayStripSeconds = 4.0;

struct TStripEdge {
  double Seconds;
  bool Start;  // a part's start; false: its end
};

class TOverlayStrip {
 public:
  void Open(const std::string& path, double bpm, double rowsPerBeat);
  void Draw(float x, float y, float width, float height, double now, const std::vector<TStripEdge>& edges);

  // What Draw shows, for its tests: the peak (0 … 1) of the music from `from` to `to`
  // seconds, and the grid lines within them (seconds, and 2 for a pattern's or beat's
  // line, 1 for a row's).
  float PeakBetween(double from, double to);
  std::vector<std::pair<double, int>> GridBetween(double from, double to);

 private:
  void Load();

  std::string path_;
  double bpm_ = 120, rowsPerBeat_ = 8;
  bool loaded_ = true;
  std::vector<float> peaks_;  // the loudest sample of each 256 frames, 0 … 1
  std::vector<TModuleTiming::TRowStart> rows_;  // a module's rows; empty for other music
};
