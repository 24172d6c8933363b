// What the runner needs of the soundtrack: prepare it silently, start it, read its
// position in bytes of 44.1 kHz 16-bit stereo audio (176400 per second), stop it.
// Live runs wrap the music player; offline runs, and live runs without a sound device
// or a readable soundtrack, play nothing and report the position the clock stands at,
// so the status line reads the same either way.
// Tests supply their own to fix the position. Main thread only.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "parts/music_player.h"
#include "platform/audio_decode.h"

struct TDemoSetup;
class T3dTiming;

// Bytes of decoded audio per second: 44100 samples × 2 channels × 2 bytes.
inline constexpr double SongBytesPerSecond = AudioBytesPerSecond;

class TSoundtrack {
 public:
  virtual ~TSoundtrack() = default;
  virtual void Init(const TDemoSetup& setup) = 0;  // open output and stream; nothing heard yet
  virtual void Start() = 0;                         // play from the start point
  virtual void Stop() = 0;                          // stop at once and release everything
  virtual uint32_t GetPosition() = 0;               // bytes played since song time 0
  // Development mode: play on from song time `seconds`, or fall silent and hold there.
  virtual void PlayFrom(double seconds) { (void)seconds; }
  virtual void Pause() {}
};

// The byte position of song time `seconds` (negative: 0; beyond 32 bits: the largest).
uint32_t SongPositionAt(double seconds);

// The live soundtrack: the music player on `fileName` in the setup's data folder,
// starting at song time `startSeconds`. Why it plays nothing, if so, goes to `err`, and
// so does a warning when the music ends before the run's end at `endSeconds`. Playing
// nothing, its position follows `clock` (which must outlive it), as the offline one's.
std::unique_ptr<TSoundtrack> MakePlayerSoundtrack(const T3dTiming& clock, double startSeconds, double endSeconds,
                                                  std::ostream& err,
                                                  const std::string& fileName = SoundtrackFileName);

// A soundtrack cut short plays silence from where its music stops. When music of
// `musicSeconds` ends before `endSeconds`, the warning that says where ("FILE: the
// music stops at 57.30 s; silence from there to 115.00 s"); "" otherwise.
std::string SoundtrackEndWarning(const std::string& path, double musicSeconds, double endSeconds);

// The silent soundtrack of offline runs: its position follows `clock`, which must
// outlive it.
std::unique_ptr<TSoundtrack> MakeClockSoundtrack(const T3dTiming& clock);
