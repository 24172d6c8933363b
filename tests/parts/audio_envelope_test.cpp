// Numbers that follow the sound: envelopes of generated bursts rising and falling within
// their attack and release, the bands each keeping to its frequencies, the same value
// however the soundtrack is reached, a module channel's follower on a song whose one
// channel plays alone, and { audio = ... } / { channel = ... } in demo files.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "parts/audio_envelope.h"
#include "demo/demo_description.h"
#include "demo/demo_file.h"
#include "platform/audio_decode.h"
#include "platform/audio_encode.h"
#include "tests/support/mod_writer.h"
#include "tests/support/temp_dir.h"

namespace {

// Silence, then a sine of `hz` at full scale from `from` to `to` seconds, then silence
// to `seconds`: interleaved stereo at 44.1 kHz.
std::vector<int16_t> Burst(double hz, double from, double to, double seconds) {
  std::vector<int16_t> pcm(size_t(seconds * AudioRate) * 2);
  for (size_t i = 0; i < pcm.size() / 2; ++i) {
    const double t = double(i) / AudioRate;
    const double v = t >= from && t < to ? 32767 * std::sin(2 * M_PI * hz * t) : 0;
    pcm[i * 2] = pcm[i * 2 + 1] = int16_t(std::lrint(v));
  }
  return pcm;
}

TEST(AudioEnvelope, ABurstRisesWithinItsAttackAndFallsWithinItsRelease) {
  const std::vector<int16_t> pcm = Burst(1000, 0.5, 1.0, 2.0);
  const std::vector<float> levels = AudioBandLevels(pcm, "level");
  const double attack = 0.05, release = 0.1, full = M_SQRT1_2;
  const std::vector<float> envelope = AudioEnvelope(levels, attack, release, 2.0);
  auto at = [&](double t) { return AudioEnvelopeAt(envelope, release, t) / 2.0; };  // without the gain
  struct TCase {
    double Seconds, Low, High;  // as parts of the full level
  };
  const TCase cases[] = {
      {0.25, 0, 0.001},                                        // silence before
      {0.5 + attack, 1 - std::exp(-1.0) - 0.03, 1 - std::exp(-1.0) + 0.03},  // 63 % up after one attack
      {0.5 + 5 * attack, 0.98, 1.01},                          // there after five
      {1.0 + release, std::exp(-1.0) - 0.03, std::exp(-1.0) + 0.03},         // 37 % left after one release
      {1.0 + 5 * release, 0, 0.01},                            // gone after five
      {3.0, 0, 0.001},                                         // after the music
  };
  for (const TCase& c : cases) {
    EXPECT_GE(at(c.Seconds), c.Low * full) << c.Seconds;
    EXPECT_LE(at(c.Seconds), c.High * full) << c.Seconds;
  }
  // No attack and no release follow the level itself.
  const std::vector<float> instant = AudioEnvelope(levels, 0, 0, 1);
  EXPECT_NEAR(AudioEnvelopeAt(instant, 0, 0.51), full, 0.01);
  EXPECT_NEAR(AudioEnvelopeAt(instant, 0, 1.01), 0, 0.001);
}

TEST(AudioEnvelope, EachBandHearsItsOwnFrequencies) {
  struct TCase {
    double Hz;
    const char* Loud;  // the band that hears it at nearly full level
  };
  for (const TCase& c : {TCase{40, "bass"}, TCase{600, "mid"}, TCase{8000, "treble"}}) {
    const std::vector<int16_t> pcm = Burst(c.Hz, 0, 1, 1);
    for (const char* band : {"level", "bass", "mid", "treble"}) {
      const std::vector<float> levels = AudioBandLevels(pcm, band);
      // A step is shorter than a period of the bass: the power of the middle half's steps.
      double power = 0;
      for (size_t i = levels.size() / 4; i < levels.size() * 3 / 4; ++i) power += double(levels[i]) * levels[i];
      const double mid = std::sqrt(power / double(levels.size() / 2)) / M_SQRT1_2;
      const bool loud = std::string(band) == "level" || std::string(band) == c.Loud;
      if (loud) {
        EXPECT_GT(mid, 0.7) << c.Hz << " Hz in " << band;
      } else {
        EXPECT_LT(mid, 0.15) << c.Hz << " Hz in " << band;
      }
    }
  }
}

// The follower of a soundtrack file gives the same value at the same time whatever was
// asked before it (a jump back, a replay), and the same as the envelope of the decoded
// file.
TEST(AudioEnvelope, AFollowerOfAFileIsTheEnvelopeOfItsDecodedSound) {
  TTempDir dir("dw_envelope");
  const std::vector<int16_t> pcm = Burst(100, 0.2, 0.4, 0.8);
  const std::string path = dir.File("burst.wav");
  std::string error;
  ASSERT_TRUE(AudioWriteWavFile(path, pcm.data(), pcm.size() / 2, AudioRate, 2, error)) << error;
  TAudioBinding binding{.Band = "bass", .Gain = 3, .Attack = 0.01, .Release = 0.05};
  const auto follower = AudioFollower(binding, path, error);
  ASSERT_TRUE(follower) << error;
  const std::vector<float> envelope = AudioEnvelope(AudioBandLevels(pcm, "bass"), 0.01, 0.05, 3);
  const double times[] = {0.3, 0.1, 0.45, 0.3, 0.0, 0.45, 0.7};
  for (double t : times) EXPECT_DOUBLE_EQ(*follower->ValueAt(t), AudioEnvelopeAt(envelope, 0.05, t)) << t;
  EXPECT_GT(*follower->ValueAt(0.39), 1.5);
  EXPECT_FALSE(AudioFollower(binding, dir.File("none.wav"), error));
}

// Channel 3 alone plays, on row 16 of a song at speed 3 (rows of 0.06 s): its follower
// rises from 0 there, and a silent channel's stays 0.
TEST(AudioEnvelope, AChannelFollowerFollowsThatChannelAlone) {
  TTempDir dir("dw_envelope");
  TModSong song;
  song.Samples = {ModSquareBurst(4000)};
  song.Patterns.resize(1);
  song.Patterns[0].Cell(0, 3) = {0, 0, 0xF, 3};
  song.Patterns[0].Cell(16, 2) = {428, 1, 0, 0};
  song.Orders = {0};
  const std::string path = dir.File("alone.mod");
  ASSERT_TRUE(WriteModFile(path, song));
  std::string error;
  const auto playing = AudioFollower({.Band = "", .Channel = 3, .Attack = 0, .Release = 0.05}, path, error);
  ASSERT_TRUE(playing) << error;
  const auto silent = AudioFollower({.Band = "", .Channel = 1, .Attack = 0, .Release = 0.05}, path, error);
  ASSERT_TRUE(silent) << error;
  const double row16 = 16 * ModRowSeconds(3, 125);
  EXPECT_EQ(*playing->ValueAt(row16 - 0.01), 0.0);
  EXPECT_GT(*playing->ValueAt(row16 + 0.02), 0.3);
  for (double t : {0.1, row16 + 0.02, row16 + 0.2}) EXPECT_EQ(*silent->ValueAt(t), 0.0) << t;
  EXPECT_FALSE(AudioFollower({.Band = "", .Channel = 5}, path, error));
  EXPECT_EQ(error, path + ": the module has 4 channels, no channel 5");
}

class AudioDemoFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(WriteModFile(dir_.File("song.mod"), ModBrokenPatternsSong())); }
  bool Read(const std::string& text, TDemoDescription& demo, std::string& error) {
    const TDemoFileOptions options{.AssetFolder = dir_.Path().string(), .CheckAssets = false};
    return ReadDemoText(text, "demo.toml", Registry(), options, demo, error);
  }
  static TPartRegistry Registry() {
    TPartRegistry registry;
    RegisterScheduleClasses(registry);
    return registry;
  }
  TTempDir dir_{"dw_audio_file"};
};

constexpr const char* kPart = "[demo]\nsoundtrack = \"song.mod\"\n[[part]]\nid = \"a\"\nkind = \"fade\"\nstart = 0.0\nend = 5.0\n";

TEST_F(AudioDemoFileTest, NumbersFollowBandsAndChannelsAndAreWrittenSo) {
  const std::string text = std::string(kPart) +
                           "opacity = { audio = \"bass\", gain = 2.0, attack = 0.01, release = 0.3 }\n"
                           "[[part]]\nid = \"b\"\nkind = \"fade\"\nstart = 0.0\nend = 5.0\n"
                           "opacity = { channel = 2, release = 0.1 }\n";
  TDemoDescription demo;
  std::string error;
  ASSERT_TRUE(Read(text, demo, error)) << error;
  const auto& bass = std::get<TAudioBinding>(*demo.Parts[0].Setting("opacity"));
  EXPECT_EQ(bass.Band, "bass");
  EXPECT_EQ(bass.Gain, 2.0);
  EXPECT_EQ(bass.Attack, 0.01);
  EXPECT_EQ(bass.Release, 0.3);
  const auto& channel = std::get<TAudioBinding>(*demo.Parts[1].Setting("opacity"));
  EXPECT_EQ(channel.Channel, 2);
  EXPECT_EQ(channel.Attack, 0.0);
  const std::string written = WriteDemoText(demo, Registry());
  EXPECT_NE(written.find("opacity = { audio = \"bass\", gain = 2.0, attack = 0.01, release = 0.3 }"), std::string::npos)
      << written;
  EXPECT_NE(written.find("opacity = { channel = 2, gain = 1.0, attack = 0.0, release = 0.1 }"), std::string::npos);
}

TEST_F(AudioDemoFileTest, MistakesAreRefusedAtTheirLine) {
  struct TCase {
    std::string Head, Line, Message;
  };
  const TCase cases[] = {
      {kPart, "opacity = { audio = \"loud\" }",
       "demo.toml:8:21: \"opacity\": audio must be one of \"level\", \"bass\", \"mid\", \"treble\""},
      {kPart, "opacity = { audio = \"bass\", decay = 1.0 }",
       "demo.toml:8:29: unknown key of \"opacity\" following the sound: \"decay\""},
      {kPart, "opacity = { audio = \"bass\", release = -1.0 }",
       "demo.toml:8:39: \"opacity\": release must be from 0 to 60 s; it is -1"},
      {kPart, "color = { audio = \"bass\" }", "demo.toml:8:9: \"color\" has 3 components; only a number follows the sound"},
      {kPart, "opacity = { channel = 5 }",
       "demo.toml:8:23: \"opacity\": channel must be a whole number from 1 to 4, the module's channels"},
      {"[demo]\nsoundtrack = \"tune.mp3\"\n[[part]]\nid = \"a\"\nkind = \"fade\"\nstart = 0.0\nend = 5.0\n",
       "opacity = { channel = 1 }",
       "demo.toml:8:23: \"opacity\": a channel is followed only with a tracker module as the soundtrack, and tune.mp3 "
       "is none"},
      {"[[part]]\nid = \"a\"\nkind = \"fade\"\nstart = 0.0\nend = 5.0\n\n\n", "opacity = { audio = \"mid\" }",
       "demo.toml:8:21: \"opacity\" follows the sound, but the demo has no soundtrack"},
  };
  for (const TCase& c : cases) {
    TDemoDescription demo;
    std::string error;
    EXPECT_FALSE(Read(c.Head + c.Line + "\n", demo, error)) << c.Line;
    EXPECT_EQ(error, c.Message) << c.Line;
  }
}

}  // namespace
