// The live soundtrack: the music player part on the demo's soundtrack in the data folder
// ("duskwave.mp3" for the demo's own), or, where it plays nothing, the clock's position.
#include <ostream>
#include <string>

#include "app/soundtrack.h"
#include "device/timing.h"
#include "parts/music_player.h"

namespace {

class TPlayerSoundtrack final : public TSoundtrack {
 public:
  TPlayerSoundtrack(const T3dTiming& clock, const std::string& fileName, double startSeconds, double endSeconds,
                    std::ostream& err)
      : clock_(clock), endSeconds_(endSeconds), err_(err) {
    Player.FileName = fileName;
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
  // Without sound the song's position is where the demo's time is, so the caption and
  // the overlay move on with the pictures.
  uint32_t GetPosition() override { return Player.Stream ? Player.GetPosition() : SongPositionAt(clock_.Total); }
  void PlayFrom(double seconds) override {
    Player.StartSeconds = seconds;
    Player.Start();
  }
  void Pause() override { Player.Pause(); }

  TMusicPlayer Player;

 private:
  const T3dTiming& clock_;
  double endSeconds_;
  std::ostream& err_;
};

}  // namespace

std::unique_ptr<TSoundtrack> MakePlayerSoundtrack(const T3dTiming& clock, double startSeconds, double endSeconds,
                                                  std::ostream& err, const std::string& fileName) {
  return std::make_unique<TPlayerSoundtrack>(clock, fileName, startSeconds, endSeconds, err);
}
