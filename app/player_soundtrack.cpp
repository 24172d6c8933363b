// The live soundtrack. Interim: drives the platform audio player directly until the
// music player part lands; then this wraps TMusicPlayer.
#include <string>

#include "app/soundtrack.h"
#include "platform/audio.h"

namespace {

class TPlayerSoundtrack final : public TSoundtrack {
 public:
  explicit TPlayerSoundtrack(double startSeconds) : start_(startSeconds) {}
  void Init(const TDemoSetup&) override {
    std::string error;
    player_.Open("duskwave.mp3", error);  // without sound the demo runs on silently
  }
  void Start() override { player_.Play(start_); }
  void Stop() override { player_.Close(); }
  uint32_t GetPosition() override { return player_.Position(); }

 private:
  double start_;
  TAudioPlayer player_;
};

}  // namespace

std::unique_ptr<TSoundtrack> MakePlayerSoundtrack(double startSeconds) {
  return std::make_unique<TPlayerSoundtrack>(startSeconds);
}
