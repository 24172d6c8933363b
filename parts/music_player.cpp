#include "parts/music_player.h"

#include <filesystem>

#include "platform/audio.h"

TMusicPlayer::TMusicPlayer() = default;
TMusicPlayer::~TMusicPlayer() = default;

std::string TMusicPlayer::FilePath() const {
  if (DataFolder.empty()) return SoundtrackFileName;
  return (std::filesystem::path(DataFolder) / SoundtrackFileName).string();
}

void TMusicPlayer::Init(const TDemoSetup& setup) {
  TDemoPart::Init(setup);
  error_.clear();
  Stream = std::make_unique<TAudioPlayer>();
  if (!Stream->Open(FilePath(), error_)) Stream.reset();  // silent from here on
}

void TMusicPlayer::Start() {
  TDemoPart::Start();
  if (Stream) Stream->Play(StartSeconds);
}

void TMusicPlayer::Stop() {
  TDemoPart::Stop();
  if (Stream) Stream->Close();
  Stream.reset();
}

uint32_t TMusicPlayer::GetPosition() const { return Stream ? Stream->Position() : 0; }
