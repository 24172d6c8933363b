#include "parts/music_player.h"

#include <algorithm>
#include <cmath>

#include "platform/audio.h"
#include "platform/audio_decode.h"

TMusicPlayer::TMusicPlayer() = default;
TMusicPlayer::~TMusicPlayer() = default;

void TMusicPlayer::Init(const TDemoSetup& setup) {
  TDemoPart::Init(setup);
  error_.clear();
  silentPosition_ = 0;
  filePath_ = setup.AssetPath(FileName);
  Stream = std::make_unique<TAudioPlayer>();
  if (!Stream->Open(filePath_, error_)) Stream.reset();  // silent from here on
}

void TMusicPlayer::Start() {
  TDemoPart::Start();
  if (Stream) {
    Stream->Play(StartSeconds);
    return;
  }
  // Nothing plays, but the runner starts its clock from this position: report the
  // start point in whole frames, as the playing stream would right after Play.
  const double frames = std::max(0.0, std::round(StartSeconds * AudioRate));
  silentPosition_ = static_cast<uint32_t>(std::min(frames * AudioFrameBytes, 4294967292.0));
}

void TMusicPlayer::Stop() {
  TDemoPart::Stop();
  if (Stream) Stream->Close();
  Stream.reset();
  silentPosition_ = 0;
}

void TMusicPlayer::Pause() {
  if (Stream) Stream->Pause();
}

double TMusicPlayer::MusicSeconds() const { return Stream ? Stream->MusicSeconds() : -1.0; }

uint32_t TMusicPlayer::GetPosition() const { return Stream ? Stream->Position() : silentPosition_; }
