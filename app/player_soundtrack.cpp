// The live soundtrack: the music player part on "duskwave.mp3" in the data folder.
#include <ostream>
#include <string>

#include "app/soundtrack.h"
#include "parts/music_player.h"

namespace {

class TPlayerSoundtrack final : public TSoundtrack {
 public:
  TPlayerSoundtrack(double startSeconds, double endSeconds, std::ostream& err) : endSeconds_(endSeconds), err_(err) {
    Player.StartSeconds = startSeconds;
  }
  void Init(const TDemoSetup& setup) override {
    Player.Init(setup);
    // The demo runs on silently; say why once, so a quiet run is not a mystery.
    if (!Player.Error().empty()) err_ << "duskwave: playing without sound: " << Player.Error() << "\n";
    const std::string cut = SoundtrackEndWarning(Player.FilePath(), Player.MusicSeconds(), endSeconds_);
    if (!cut.empty()) err_ << "duskwave: warning: " << cut << "\n";
  }
  void Start() override { Player.Start(); }
  void Stop() override { Player.Stop(); }
  uint32_t GetPosition() override { return Player.GetPosition(); }
  void PlayFrom(double seconds) override {
    Player.StartSeconds = seconds;
    Player.Start();
  }
  void Pause() override { Player.Pause(); }

  TMusicPlayer Player;

 private:
  double endSeconds_;
  std::ostream& err_;
};

}  // namespace

std::unique_ptr<TSoundtrack> MakePlayerSoundtrack(double startSeconds, double endSeconds, std::ostream& err) {
  return std::make_unique<TPlayerSoundtrack>(startSeconds, endSeconds, err);
}
