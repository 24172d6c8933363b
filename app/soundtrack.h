// What the runner needs of the soundtrack: prepare it silently, start it, read its
// position in bytes of 44.1 kHz 16-bit stereo audio (176400 per second), stop it.
// Live runs wrap the music player; offline runs play nothing and report the position
// that the stepped clock stands at, so the status line reads the same either way.
// Tests supply their own to fix the position. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

struct TDemoSetup;
class T3dTiming;

// Bytes of decoded audio per second: 44100 samples × 2 channels × 2 bytes.
inline constexpr double SongBytesPerSecond = 176400.0;

class TSoundtrack {
 public:
  virtual ~TSoundtrack() = default;
  virtual void Init(const TDemoSetup& setup) = 0;  // open output and stream; nothing heard yet
  virtual void Start() = 0;                         // play from the start point
  virtual void Stop() = 0;                          // stop at once and release everything
  virtual uint32_t GetPosition() = 0;               // bytes played since song time 0
};

// The live soundtrack: the music player on "duskwave.mp3" (in the current directory),
// starting at song time `startSeconds`.
std::unique_ptr<TSoundtrack> MakePlayerSoundtrack(double startSeconds);

// The silent soundtrack of offline runs: its position follows the clock's Total.
std::unique_ptr<TSoundtrack> MakeClockSoundtrack(std::function<double()> totalSeconds);
