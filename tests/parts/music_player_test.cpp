// TMusicPlayer on SDL's real dummy audio driver, with soundtracks made here by the real
// MP3 encoder: silent after Init, position 0 on Start, the right byte count at the end
// whatever the file's rate, and a silent run at position 0 when anything is missing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "parts/music_player.h"
#include "platform/audio_encode.h"
#include "tests/support/wait_for.h"
#include "tests/support/temp_dir.h"

namespace {

// The record Init gets, with the data folder `folder`.
TDemoSetup SetupIn(const std::string& folder) {
  TDemoSetup setup;
  setup.DataFolder = folder;
  return setup;
}

namespace fs = std::filesystem;

fs::path FreshDir(const std::string& name) {
  fs::path dir = ScratchDir().Path() / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Writes `seconds` of a chord at `rate` as dir/<name>.
void WriteSoundtrack(const fs::path& dir, const std::string& name, int rate, double seconds) {
  size_t frames = static_cast<size_t>(std::lround(seconds * rate));
  std::vector<int16_t> pcm(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    double t = double(i) / rate;
    pcm[2 * i] = static_cast<int16_t>(6000 * (std::sin(2 * M_PI * 220 * t) + std::sin(2 * M_PI * 277.2 * t)));
    pcm[2 * i + 1] = static_cast<int16_t>(6000 * (std::sin(2 * M_PI * 330 * t) + std::sin(2 * M_PI * 440 * t)));
  }
  std::vector<uint8_t> mp3;
  std::string error;
  ASSERT_TRUE(AudioEncodeMp3(pcm.data(), frames, rate, 2, 128, mp3, error)) << error;
  std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(mp3.data()), mp3.size());
}

struct TPlayerCase {
  int Rate;
  double Seconds;
  double StartSeconds;
};

void PrintTo(const TPlayerCase& c, std::ostream* out) {
  *out << c.Rate << " Hz, " << c.Seconds << " s, from " << c.StartSeconds << " s";
}

class MusicPlayerPlays : public ::testing::TestWithParam<TPlayerCase> {};

TEST_P(MusicPlayerPlays, ReportsBytesOf44100HzStereoHeard) {
  const TPlayerCase& c = GetParam();
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  fs::path dir = FreshDir("plays");
  WriteSoundtrack(dir, "duskwave.mp3", c.Rate, c.Seconds);

  TMusicPlayer player;
  player.StartSeconds = c.StartSeconds;
  TDemoSetup setup;
  setup.DataFolder = dir.string();
  player.Init(setup);
  ASSERT_TRUE(player.Stream) << player.Error();
  EXPECT_TRUE(player.Error().empty());
  EXPECT_TRUE(player.Enabled);
  EXPECT_EQ(player.StartTime, 0.0);
  EXPECT_EQ(player.EndTime, 0.0);
  EXPECT_EQ(player.TimeOrigin, 0.0);

  // Prepared: the output runs, nothing is heard.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(player.GetPosition(), 0u);

  player.Start();
  const uint32_t start = static_cast<uint32_t>(std::lround(c.StartSeconds * 44100)) * 4;
  EXPECT_EQ(player.GetPosition(), start);  // read right after Start, as the runner does

  const uint32_t end = static_cast<uint32_t>(std::lround(c.Seconds * 44100)) * 4;  // 176400 a second
  ASSERT_TRUE(WaitFor([&] { return player.GetPosition() >= end; })) << "stuck at " << player.GetPosition();
  EXPECT_EQ(player.GetPosition(), end);

  player.Stop();
  EXPECT_FALSE(player.Stream);
  EXPECT_EQ(player.GetPosition(), 0u);
  player.Stop();  // a second Stop does nothing
}

INSTANTIATE_TEST_SUITE_P(Soundtracks, MusicPlayerPlays,
                         ::testing::Values(TPlayerCase{44100, 0.5, 0.0}, TPlayerCase{22050, 0.5, 0.0},
                                           TPlayerCase{44100, 0.8, 0.3}, TPlayerCase{32000, 0.4, 0.1}),
                         [](const ::testing::TestParamInfo<TPlayerCase>& info) {
                           const TPlayerCase& c = info.param;
                           return std::to_string(c.Rate) + "Hz_from" + std::to_string(static_cast<int>(c.StartSeconds * 1000)) +
                                  "ms";
                         });

// Stop silences the output at once, in the middle of the music.
TEST(MusicPlayer, StopsInTheMiddle) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  fs::path dir = FreshDir("stop");
  WriteSoundtrack(dir, "duskwave.mp3", 44100, 3.0);
  TMusicPlayer player;
  player.Init(SetupIn(dir.string()));
  player.Start();
  ASSERT_TRUE(WaitFor([&] { return player.GetPosition() > 0; }));
  player.Stop();
  EXPECT_EQ(player.GetPosition(), 0u);
  EXPECT_FALSE(player.Stream);
}

// The file is looked up by its exact name in the data folder, which may be relative to
// where the program runs; no folder means the plain name (the current directory).
TEST(MusicPlayer, OpensTheSoundtrackFromARelativeDataFolder) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  fs::path dir = FreshDir("relative");
  WriteSoundtrack(dir, "duskwave.mp3", 44100, 0.3);
  const std::string relative = fs::relative(dir).string();
  TMusicPlayer player;
  player.Init(SetupIn(relative));
  EXPECT_EQ(player.FilePath(), (fs::path(relative) / "duskwave.mp3").string());
  EXPECT_TRUE(player.Stream) << player.Error();
  player.Stop();

  TMusicPlayer plain;
  plain.Init(TDemoSetup{});
  EXPECT_EQ(plain.FilePath(), "duskwave.mp3");
  plain.Stop();
}

// Another soundtrack, in another format and at another rate, plays instead of the demo's
// own, to its last byte.
TEST(MusicPlayer, PlaysTheFileItIsGiven) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  fs::path dir = FreshDir("named");
  WriteSoundtrack(dir, "duskwave.mp3", 44100, 2.0);
  const std::vector<int16_t> silence(48000 / 2 * 2, 0);
  std::string error;
  ASSERT_TRUE(AudioWriteWavFile((dir / "tune.wav").string(), silence.data(), 48000 / 2, 48000, 2, error)) << error;
  TMusicPlayer player;
  player.FileName = "tune.wav";
  player.Init(SetupIn(dir.string()));
  ASSERT_TRUE(player.Stream) << player.Error();
  EXPECT_EQ(player.FilePath(), (dir / "tune.wav").string());
  EXPECT_DOUBLE_EQ(player.MusicSeconds(), 0.5);
  player.Start();
  ASSERT_TRUE(WaitFor([&] { return player.GetPosition() >= 22050u * 4; })) << "stuck at " << player.GetPosition();
  EXPECT_EQ(player.GetPosition(), 22050u * 4);
  player.Stop();
}

// Anything missing: no crash, no sound, position 0 throughout, and a reason.
TEST(MusicPlayer, RunsOnSilentlyWhenSomethingIsMissing) {
  struct TCase {
    const char* Name;
    const char* Driver;
    std::function<void(const fs::path&)> Prepare;
    const char* Reason;
  };
  const TCase cases[] = {
      {"no output device", "nosuchdriver",
       [](const fs::path& dir) { WriteSoundtrack(dir, "duskwave.mp3", 44100, 0.3); }, "no audio output"},
      {"no file", "dummy", [](const fs::path&) {}, "cannot open"},
      {"another case of the name", "dummy",
       [](const fs::path& dir) { WriteSoundtrack(dir, "Duskwave.mp3", 44100, 0.3); }, "cannot open"},
      {"not an audio file", "dummy", [](const fs::path& dir) { std::ofstream(dir / "duskwave.mp3") << "<html>\n"; },
       "not an audio file this program reads"},
  };
  for (const TCase& c : cases) {
    ::setenv("SDL_AUDIODRIVER", c.Driver, 1);
    fs::path dir = FreshDir("missing");
    c.Prepare(dir);
    TMusicPlayer player;
    player.Init(SetupIn(dir.string()));
    EXPECT_FALSE(player.Stream) << c.Name;
    EXPECT_NE(player.Error().find(c.Reason), std::string::npos) << c.Name << ": " << player.Error();
    EXPECT_EQ(player.GetPosition(), 0u) << c.Name;
    player.Start();
    EXPECT_EQ(player.GetPosition(), 0u) << c.Name;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(player.GetPosition(), 0u) << c.Name;
    player.Stop();
    player.Stop();
    EXPECT_EQ(player.GetPosition(), 0u) << c.Name;
  }
}

}  // namespace

// A silent run asked to start later still starts there: the runner sets its clock from
// the position read right after Start.
TEST(MusicPlayer, SilentPlayerReportsItsStartPoint) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  TMusicPlayer player;
  player.StartSeconds = 12.5;
  player.Init(SetupIn(FreshDir("silent-start").string()));  // no soundtrack in it
  ASSERT_FALSE(player.Stream);
  EXPECT_EQ(player.GetPosition(), 0u);  // not started yet
  player.Start();
  const uint32_t start = static_cast<uint32_t>(std::lround(12.5 * 44100)) * 4;
  EXPECT_EQ(player.GetPosition(), start);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(player.GetPosition(), start);  // nothing plays, so it does not move
  player.Stop();
  EXPECT_EQ(player.GetPosition(), 0u);
}
