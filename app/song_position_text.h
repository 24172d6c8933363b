// song_position_text.h: the song position of a tracker-module soundtrack as the caption
// and the overlay show it, ORDER:ROW ("4:00"). For any other soundtrack, or none, there
// is no such position and the text is empty, so their caption and overlay stay as they
// are.
//
//   TSongPositionText song;
//   song.Open(setup.AssetPath(demo.Soundtrack));   // again when the soundtrack changes
//   caption += song.At(seconds);                   // "" unless the soundtrack is a module
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

class TModuleTiming;

class TSongPositionText {
 public:
  TSongPositionText();
  ~TSongPositionText();
  // The soundtrack at `path` ("" none); a file that is no module gives no positions.
  void Open(const std::string& path);
  // The row playing at song time `seconds`, "" without a module.
  std::string At(double seconds);

 private:
  std::unique_ptr<TModuleTiming> song_;
};
