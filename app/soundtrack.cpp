/*
 * Converts song time to a byte position and offers a soundtrack that plays nothing: its position
 * is worked out afresh from the caller's clock on each call, so starting or stopping it changes
 * nothing.
 */
#include "app/soundtrack.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "device/timing.h"

namespace {

class TClockSoundtrack final : public TSoundtrack {
 public:
  explicit TClockSoundtrack(const T3dTiming& clock) : clock_(clock) {}
  void Init(const TDemoSetup&) override {}
  void Start() override {}
  void Stop() override {}
  // Where the music would be if it were playing: the clock's time in bytes.
  uint32_t GetPosition() override { return SongPositionAt(clock_.Total); }

 private:
  const T3dTiming& clock_;
};

}  // namespace

uint32_t SongPositionAt(double seconds) {
  const double bytes = std::floor(seconds * SongBytesPerSecond);
  // The negated test also catches NaN. Both bounds come before the cast, because converting a
  // double outside the 32-bit range is undefined; 0.5 s gives 88200.
  if (!(bytes >= 0)) return 0;
  if (bytes >= static_cast<double>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(bytes);
}

std::string SoundtrackEndWarning(const std::string& path, double musicSeconds, double endSeconds) {
  // A negative or NaN music length gives no warning.
  if (!(musicSeconds >= 0) || musicSeconds >= endSeconds) return "";
  char text[96];
  std::snprintf(text, sizeof text, ": the music stops at %.2f s; silence from there to %.2f s", musicSeconds,
                endSeconds);
  return path + text;
}

std::unique_ptr<TSoundtrack> MakeClockSoundtrack(const T3dTiming& clock) {
  return std::make_unique<TClockSoundtrack>(clock);
}
