#include "app/soundtrack.h"

#include <cmath>
#include <limits>

namespace {

class TClockSoundtrack final : public TSoundtrack {
 public:
  explicit TClockSoundtrack(std::function<double()> totalSeconds) : total_(std::move(totalSeconds)) {}
  void Init(const TDemoSetup&) override {}
  void Start() override {}
  void Stop() override {}
  uint32_t GetPosition() override {
    // Where the music would be if it were playing: the clock's time in bytes.
    const double bytes = std::floor(total_() * SongBytesPerSecond);
    if (!(bytes >= 0)) return 0;
    if (bytes >= static_cast<double>(std::numeric_limits<uint32_t>::max()))
      return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(bytes);
  }

 private:
  std::function<double()> total_;
};

}  // namespace

std::unique_ptr<TSoundtrack> MakeClockSoundtrack(std::function<double()> totalSeconds) {
  return std::make_unique<TClockSoundtrack>(std::move(totalSeconds));
}
