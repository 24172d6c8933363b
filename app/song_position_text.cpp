// See song_position_text.h.
#include "app/song_position_text.h"

#include "platform/module_timing.h"

TSongPositionText::TSongPositionText() = default;
TSongPositionText::~TSongPositionText() = default;

void TSongPositionText::Open(const std::string& path) {
  song_.reset();
  if (path.empty()) return;
  auto song = std::make_unique<TModuleTiming>();
  std::string ignored;  // no module: no positions; the player says what is wrong with the file
  if (song->Open(path, ignored)) song_ = std::move(song);
}

std::string TSongPositionText::At(double seconds) {
  return song_ ? FormatSongPosition(song_->PositionAt(seconds)) : std::string();
}
