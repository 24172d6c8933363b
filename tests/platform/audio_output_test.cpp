// The soundtrack's output: the play-position model on its own, then the player on
// SDL's real dummy and disk audio drivers (they consume audio at its real rate, so
// no sound card is needed) and without any device at all.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_decode.h"
#include "platform/audio_encode.h"
#include "tests/support/wait_for.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// ---- The position model ---------------------------------------------------------------

// One step of a scenario: a buffer handed over, a restart, or a question.
struct TClockStep {
  enum { kHanded, kRestart, kAsk } What;
  double Now;
  uint32_t Frames = 0;  // kHanded: the buffer's frames; kAsk: the frames heard by Now
  uint32_t Music = 0;   // kHanded: how many of them are music
};
using S = TClockStep;

struct TClockCase {
  const char* Name;
  double Latency;
  std::vector<TClockStep> Steps;  // in time order
};

constexpr double kBuffer = 1000.0 / 44100.0;  // one 1000-frame buffer's playing time
constexpr double kTick = 1e-6;                 // keeps a question clear of a frame boundary

TEST(AudioPlayClock, CountsOnlyWhatHasBeenPlayed) {
  const TClockCase cases[] = {
      {"a buffer plays from when it is handed over", 0.0,
       {{S::kHanded, 0.0, 1000, 1000}, {S::kAsk, 0.0, 0}, {S::kAsk, 0.01 + kTick, 441},
        {S::kAsk, kBuffer + kTick, 1000}, {S::kAsk, 1.0, 1000}}},
      {"an early buffer waits for the one before it", 0.0,
       {{S::kHanded, 0.0, 1000, 1000}, {S::kHanded, 0.001, 1000, 1000}, {S::kAsk, 0.02 + kTick, 882},
        {S::kAsk, kBuffer + 0.005 + kTick, 1220}, {S::kAsk, 5.0, 2000}}},
      {"a late buffer leaves a gap", 0.0,
       {{S::kHanded, 0.0, 1000, 1000}, {S::kAsk, 0.3, 1000}, {S::kHanded, 0.5, 1000, 1000}, {S::kAsk, 0.5, 1000},
        {S::kAsk, 0.51 + kTick, 1441}}},
      {"device latency delays every buffer", 0.05,
       {{S::kHanded, 0.0, 1000, 1000}, {S::kAsk, 0.049, 0}, {S::kAsk, 0.06 + kTick, 441},
        {S::kAsk, 0.05 + kBuffer + kTick, 1000}}},
      {"silence after the music is not counted", 0.0,
       {{S::kHanded, 0.0, 1000, 300}, {S::kAsk, 0.005 + kTick, 220}, {S::kAsk, 0.02, 300},
        {S::kHanded, kBuffer, 1000, 0}, {S::kAsk, 1.0, 300}}},
      {"a restart forgets buffers already handed", 0.0,
       {{S::kHanded, 0.0, 1000, 1000}, {S::kAsk, 0.001 + kTick, 44}, {S::kRestart, 0.001}, {S::kAsk, 0.001, 0},
        {S::kHanded, 0.002, 1000, 1000}, {S::kAsk, 0.01, 0}, {S::kAsk, kBuffer, 0},
        {S::kAsk, kBuffer + 0.01 + kTick, 441}, {S::kAsk, 1.0, 1000}}},
  };
  for (const TClockCase& c : cases) {
    TAudioPlayClock clock(44100, c.Latency);
    for (const TClockStep& step : c.Steps) {
      if (step.What == S::kHanded) clock.Handed(step.Now, step.Frames, step.Music);
      if (step.What == S::kRestart) clock.Restart();
      if (step.What == S::kAsk) {
        EXPECT_EQ(clock.Heard(step.Now), step.Frames) << c.Name << ", at " << step.Now;
      }
    }
  }
}

// A long run of irregular callbacks: the count never decreases, never passes what was
// handed over, and catches up with all of it once the device has drained.
TEST(AudioPlayClock, NeverRunsAheadOfTheDevice) {
  TAudioPlayClock clock(44100, 0.01);
  uint32_t state = 99;
  double now = 0.0;
  uint64_t handed = 0, last = 0;
  for (int i = 0; i < 2000; ++i) {
    state = state * 1664525u + 1013904223u;
    now += (state >> 8) % 40000 / 1.0e6;  // 0 … 40 ms apart
    uint64_t before = clock.Heard(now);
    uint32_t music = (i % 97 == 0) ? 0 : 512;
    clock.Handed(now, 512, music);
    handed += music;
    uint64_t after = clock.Heard(now);
    EXPECT_GE(before, last);
    EXPECT_EQ(after, before) << "a buffer handed over now cannot have been heard yet";
    EXPECT_LE(after, handed);
    last = after;
  }
  EXPECT_EQ(clock.Heard(now + 100.0), handed);
}

// ---- The player on real drivers ----------------------------------------------------

fs::path TestDir() { return ScratchDir().Path(); }

// A short MP3 of a decaying tone: `frames` frames at `rate`.
fs::path MakeMp3(const std::string& name, int rate, int channels, size_t frames) {
  std::vector<int16_t> pcm(frames * channels);
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      pcm[i * channels + c] = static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * (440.0 + 220.0 * c) * i / rate));
  std::vector<uint8_t> mp3;
  std::string error;
  EXPECT_TRUE(AudioEncodeMp3(pcm.data(), frames, rate, channels, 128, mp3, error)) << error;
  fs::path path = TestDir() / name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(mp3.data()), mp3.size());
  return path;
}

void UseDriver(const char* driver) { ::setenv("SDL_AUDIODRIVER", driver, 1); }

struct TPlayCase {
  int Rate;
  int Channels;
  size_t Frames;
  double Start;  // seconds
};

void PrintTo(const TPlayCase& c, std::ostream* out) {
  *out << c.Rate << " Hz, " << c.Channels << " channel(s), " << c.Frames << " frames, from " << c.Start << " s";
}

class AudioPlayerOnDummy : public ::testing::TestWithParam<TPlayCase> {};

// Exactly the start frame x 4 right after Play; then it grows, in whole frames, never
// ahead of what the device took, and stops exactly at the music's length in 44.1 kHz
// 16-bit stereo bytes, whatever the file's own rate.
TEST_P(AudioPlayerOnDummy, PositionFollowsTheFramesHeard) {
  const TPlayCase& c = GetParam();
  UseDriver("dummy");
  fs::path path = MakeMp3("play.mp3", c.Rate, c.Channels, c.Frames);
  TAudioPlayer player;
  std::string error;
  ASSERT_TRUE(player.Open(path.string(), error)) << error;
  EXPECT_EQ(player.Driver(), "dummy");
  EXPECT_EQ(player.Position(), 0u);  // prepared and silent

  // The device runs before Play, but silence is not music.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(player.Position(), 0u);
  EXPECT_EQ(player.FramesHanded(), 0u);

  const auto played = std::chrono::steady_clock::now();
  player.Play(c.Start);
  const uint32_t start = static_cast<uint32_t>(AudioFrameAt(c.Start) * 4);
  EXPECT_EQ(player.Position(), start);

  // Never ahead of the sound: not past what the device took, and not past what real
  // time since Play could have played (the device's buffer is not yet heard when it
  // is handed over).
  const uint32_t end = static_cast<uint32_t>((c.Frames * AudioRate + c.Rate / 2) / c.Rate * 4);
  uint32_t last = start;
  bool reachedEnd = WaitFor([&] {
    uint32_t handed = static_cast<uint32_t>(player.FramesHanded() * 4);
    uint32_t position = player.Position();
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - played).count();
    EXPECT_EQ(position % 4, 0u);
    EXPECT_GE(position, last);
    EXPECT_LE(position, start + handed);
    EXPECT_LE(position - start, elapsed * AudioBytesPerSecond + 4);
    last = position;
    return position >= end;
  });
  ASSERT_TRUE(reachedEnd) << "position stuck at " << last << " of " << end;
  EXPECT_EQ(player.Position(), end);
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  EXPECT_EQ(player.Position(), end);  // the end of the music: no silence counted
  EXPECT_EQ(player.FramesHanded() * 4, end - start);
  player.Close();
  EXPECT_EQ(player.Position(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Files, AudioPlayerOnDummy,
                         ::testing::Values(TPlayCase{44100, 2, 22050, 0.0}, TPlayCase{22050, 2, 11025, 0.0},
                                           TPlayCase{22050, 1, 15000, 0.0}, TPlayCase{48000, 2, 24000, 0.0},
                                           TPlayCase{44100, 2, 33075, 0.25}, TPlayCase{22050, 2, 16000, 0.4}),
                         [](const ::testing::TestParamInfo<TPlayCase>& info) {
                           const TPlayCase& c = info.param;
                           return std::to_string(c.Rate) + "Hz_" + (c.Channels == 1 ? "mono" : "stereo") + "_from" +
                                  std::to_string(static_cast<int>(c.Start * 1000)) + "ms";
                         });

// The disk driver writes what it plays to a file: the music must be in it, complete and
// unaltered, between the silence before Play and the silence after the end; and once
// Close returns nothing more is written.
TEST(AudioPlayerOnDisk, PlaysTheDecodedMusicFromTheStartAndStopsAtOnce) {
  for (double start : {0.0, 0.3}) {
    fs::path output = TestDir() / "disk.raw";
    fs::remove(output);
    UseDriver("disk");
    ::setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    fs::path path = MakeMp3("disk.mp3", 44100, 2, 26460);  // 0.6 s

    TAudioPcm expected;
    std::string error;
    ASSERT_TRUE(AudioDecodeFile(path.string(), start, expected, error)) << error;

    TAudioPlayer player;
    ASSERT_TRUE(player.Open(path.string(), error)) << error;
    ASSERT_EQ(player.Driver(), "disk");
    player.Play(start);
    const uint32_t end = 26460 * 4;
    ASSERT_TRUE(WaitFor([&] { return player.Position() >= end; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    player.Close();
    uintmax_t size = fs::file_size(output);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(fs::file_size(output), size) << "output continued after Close";

    std::ifstream in(output, std::ios::binary);
    std::vector<int16_t> written(size / 2);
    in.read(reinterpret_cast<char*>(written.data()), static_cast<std::streamsize>(written.size() * 2));
    auto music = std::search(written.begin(), written.end(), expected.Samples.begin(), expected.Samples.end());
    ASSERT_NE(music, written.end()) << "the decoded music is not in the output, from " << start << " s";
    EXPECT_EQ((music - written.begin()) % 2, 0) << "left and right swapped";
    EXPECT_TRUE(std::all_of(written.begin(), music, [](int16_t s) { return s == 0; })) << "noise before the music";
    EXPECT_TRUE(std::all_of(music + expected.Samples.size(), written.end(), [](int16_t s) { return s == 0; }))
        << "noise after the music";
  }
}

// No device, no file, no audio in it: nothing is heard, the position stays 0, nothing
// crashes, whatever is called.
TEST(AudioPlayer, StaysSilentAtPositionZeroWhenSomethingIsMissing) {
  fs::path dir = TestDir();
  fs::path good = MakeMp3("good.mp3", 44100, 2, 44100);
  fs::path text = dir / "text.mp3";
  std::ofstream(text) << "not audio at all\n";
  struct TCase {
    const char* Driver;
    fs::path File;
    bool Device;
    const char* Reason;
  };
  const TCase cases[] = {
      {"nosuchdriver", good, false, "no audio output"},
      {"dummy", dir / "missing.mp3", true, "cannot open"},
      {"dummy", text, true, "not an audio file this program reads"},
  };
  for (const TCase& c : cases) {
    UseDriver(c.Driver);
    TAudioPlayer player;
    std::string error;
    EXPECT_FALSE(player.Open(c.File.string(), error)) << c.Driver << " " << c.File;
    EXPECT_NE(error.find(c.Reason), std::string::npos) << error;
    EXPECT_EQ(player.HasDevice(), c.Device) << error;
    EXPECT_FALSE(player.HasStream());
    player.Play(0.0);
    EXPECT_EQ(player.Position(), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(80));  // the device, if any, runs on
    EXPECT_EQ(player.Position(), 0u);
    EXPECT_EQ(player.FramesHanded(), 0u);
    player.Play(1.0);
    EXPECT_EQ(player.Position(), 0u);
    player.Close();
    player.Close();
    EXPECT_EQ(player.Position(), 0u);
  }
}

// Play may be called again: it starts over, and what the earlier run had queued in the
// device is not counted.
TEST(AudioPlayer, PlayingAgainStartsOver) {
  UseDriver("dummy");
  fs::path path = MakeMp3("again.mp3", 44100, 2, 88200);
  TAudioPlayer player;
  std::string error;
  ASSERT_TRUE(player.Open(path.string(), error)) << error;
  player.Play(0.0);
  ASSERT_TRUE(WaitFor([&] { return player.Position() > 20000; }));
  player.Play(0.0);
  EXPECT_EQ(player.Position(), 0u);
  player.Play(1.5);
  EXPECT_EQ(player.Position(), static_cast<uint32_t>(1.5 * AudioBytesPerSecond));
  ASSERT_TRUE(WaitFor([&] { return player.Position() >= 88200u * 4; }));
  EXPECT_EQ(player.Position(), 88200u * 4);
}

}  // namespace

// Without a sound card ALSA would print its own lines ("ALSA lib … cannot find card '0'")
// on stderr; the player keeps them out and says why in its one error. With a card, it
// simply plays.
TEST(AudioPlayerOnAlsa, TheSoundLibrarySaysNothingOnStderr) {
  UseDriver("alsa");
  const fs::path log = TestDir() / "alsa-stderr.txt";
  std::fflush(stderr);
  const int savedStderr = dup(STDERR_FILENO);
  const int file = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  dup2(file, STDERR_FILENO);
  close(file);
  std::string error;
  bool opened = false;
  {
    TAudioPlayer player;
    opened = player.Open(MakeMp3("alsa.mp3", 44100, 2, 4410).string(), error);
  }
  std::fflush(stderr);
  dup2(savedStderr, STDERR_FILENO);
  close(savedStderr);
  std::ifstream in(log);
  const std::string said((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(said.find("ALSA lib"), std::string::npos) << said;
  if (!opened) {
    EXPECT_NE(error.find("no audio output"), std::string::npos) << error;
  }
}
