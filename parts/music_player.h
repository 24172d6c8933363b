// The soundtrack player: plays "duskwave.mp3" (or the file FileName names: MP3, Ogg
// Vorbis, FLAC or WAV) and reports how far it has played, which is where the runner
// starts the demo clock. A TDemoPart that is never scheduled or drawn; its time fields
// stay 0.
//
//   TMusicPlayer player;            // optionally: player.StartSeconds = 12;
//   player.Init(setup);             // opens setup.AssetPath(FileName); nothing heard yet
//   player.Start();                 // plays from the beginning (or from StartSeconds)
//   uint32_t bytes = player.GetPosition();   // 176400 per second of music heard
//   player.Stop();                  // silent at once, everything released
//
// Without an output device or without a readable soundtrack file the demo runs on silently:
// Stream stays empty, Error says why, and GetPosition reports the start point once
// Start has run (StartSeconds x 176400, so a silent run still begins where it was asked
// to) and 0 before Start and after Stop. Main thread only; the
// audio itself runs on the output's own thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "parts/demo_part.h"

class TAudioPlayer;

inline constexpr const char* SoundtrackFileName = "duskwave.mp3";

class TMusicPlayer : public TDemoPart {
 public:
  TMusicPlayer();
  ~TMusicPlayer() override;

  std::string FileName = SoundtrackFileName;  // the soundtrack in the data folder, read by Init
  double StartSeconds = 0.0;   // the song time Start plays from
  std::unique_ptr<TAudioPlayer> Stream;  // the playing soundtrack; empty when opening failed or after Stop

  // Base Init; then opens the output and the soundtrack in the setup's data folder, silent.
  void Init(const TDemoSetup& setup) override;
  // Plays from StartSeconds (0: the first sample of the music).
  void Start() override;
  // Stops the sound at once and releases the output and the stream.
  void Stop() override;
  // Silent at once, the stream kept; Start plays again (from StartSeconds).
  void Pause();
  // Bytes of 44.1 kHz 16-bit stereo music heard since the song's start. When silent:
  // the start point between Start and Stop, 0 otherwise.
  uint32_t GetPosition() const;

  // Why there is no sound ("" when Init found an output and the file).
  const std::string& Error() const { return error_; }
  // How long the opened music lasts in seconds; -1 when silent or unknown.
  double MusicSeconds() const;
  // The file Init opened (or tried to).
  const std::string& FilePath() const { return filePath_; }

 private:
  std::string error_;
  std::string filePath_;
  uint32_t silentPosition_ = 0;  // what a silent player reports after Start
};
