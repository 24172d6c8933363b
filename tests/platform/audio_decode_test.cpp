// MP3 encoding and decoding on the real libraries: lengths, alignment (gapless),
// resampling to 44.1 kHz, seeking, and refusal of files that are not MP3.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/audio_decode.h"
#include "platform/audio_encode.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

fs::path TestDir() { return ScratchDir().Path(); }

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A test signal that shows misalignment: a 1 kHz tone on the left and a 1.5 kHz tone on
// the right whose loudness steps every 50 ms, starting at full level on the first frame.
float Signal(double seconds, int channel) {
  double step = std::floor(seconds / 0.05);
  double level = 0.2 + 0.5 * std::fmod(step * 0.37, 1.0);
  double hz = channel == 0 ? 1000.0 : 1500.0;
  return static_cast<float>(level * std::sin(2.0 * M_PI * hz * seconds + 0.5));
}

std::vector<int16_t> MakeSignal(int rate, int channels, size_t frames) {
  std::vector<int16_t> pcm(frames * channels);
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      pcm[i * channels + c] = static_cast<int16_t>(std::lrint(Signal(double(i) / rate, c) * 32767.0f));
  return pcm;
}

fs::path MakeMp3(const std::string& name, int rate, int channels, size_t frames) {
  std::vector<int16_t> pcm = MakeSignal(rate, channels, frames);
  std::vector<uint8_t> mp3;
  std::string error;
  EXPECT_TRUE(AudioEncodeMp3(pcm.data(), frames, rate, channels, 128, mp3, error)) << error;
  fs::path path = TestDir() / name;
  WriteBytes(path, mp3);
  return path;
}

// Root-mean-square difference between decoded frames and the signal they should hold
// `lag` frames earlier (mono files play the left signal on both sides), relative to
// full scale. Frames near both ends are left out: the resampler's filter runs in there.
double ErrorAgainstSignal(const TAudioPcm& pcm, int sourceChannels, long lag, size_t signalOffset = 0) {
  const long margin = AudioRate / 100 + std::labs(lag);
  const long frames = static_cast<long>(pcm.Frames());
  double sum = 0.0;
  long count = 0;
  for (long i = margin; i < frames - margin; ++i) {
    double t = double(i - lag + static_cast<long>(signalOffset)) / AudioRate;
    for (int c = 0; c < 2; ++c) {
      double want = Signal(t, sourceChannels == 1 ? 0 : c);
      double got = pcm.Samples[i * 2 + c] / 32767.0;
      sum += (got - want) * (got - want);
      ++count;
    }
  }
  return count ? std::sqrt(sum / count) : 1.0;
}

// The lag, among a few candidates, at which the decoded audio matches the signal best.
// The candidates include the usual MP3 encoder and decoder delays (576, 529, 1105) and a
// whole MP3 frame (1152), which is what a decoder that is not gapless would show.
long BestLag(const TAudioPcm& pcm, int sourceChannels, size_t signalOffset = 0) {
  const long lags[] = {-1152, -1105, -576, -529, -3, -2, -1, 0, 1, 2, 3, 529, 576, 1105, 1152};
  long best = lags[0];
  double bestError = 1e9;
  for (long lag : lags) {
    double error = ErrorAgainstSignal(pcm, sourceChannels, lag, signalOffset);
    if (error < bestError) bestError = error, best = lag;
  }
  return best;
}

struct TFormatCase {
  int Rate;
  int Channels;
  size_t Frames;
};

void PrintTo(const TFormatCase& c, std::ostream* out) {
  *out << c.Rate << " Hz, " << c.Channels << " channel(s), " << c.Frames << " frames";
}

class AudioDecodeFormats : public ::testing::TestWithParam<TFormatCase> {};

// Whatever the file's rate and channels, the decoded audio is 44.1 kHz stereo, of the
// length the source covers, and in step with the source from frame 0 (no encoder delay:
// a delay of even one MP3 frame, 1152 samples, would put the 50 ms level steps out of
// place and the error far above the coding noise).
TEST_P(AudioDecodeFormats, DecodesToFullLengthAlignedStereoAt44100) {
  const TFormatCase& c = GetParam();
  fs::path path = MakeMp3("format.mp3", c.Rate, c.Channels, c.Frames);
  TAudioDecoder decoder;
  std::string error;
  ASSERT_TRUE(decoder.Open(path.string(), error)) << error;
  EXPECT_EQ(decoder.SourceRate(), c.Rate);
  EXPECT_EQ(decoder.SourceChannels(), c.Channels);

  TAudioPcm pcm;
  ASSERT_TRUE(AudioDecodeFile(path.string(), 0.0, pcm, error)) << error;
  size_t expected = (c.Frames * AudioRate + c.Rate / 2) / c.Rate;
  EXPECT_EQ(pcm.Frames(), expected);
  // In step to the frame at 44.1 kHz; within a frame where a resampler's filter sits
  // between. The error bound only rules out noise or the wrong signal.
  long lag = BestLag(pcm, c.Channels);
  EXPECT_LE(std::labs(lag), c.Rate == AudioRate ? 0 : 1) << c.Rate << " Hz, " << c.Channels << " channel(s)";
  EXPECT_LT(ErrorAgainstSignal(pcm, c.Channels, lag), 0.1) << c.Rate << " Hz, " << c.Channels << " channel(s)";
}

INSTANTIATE_TEST_SUITE_P(Rates, AudioDecodeFormats,
                         ::testing::Values(TFormatCase{44100, 2, 44100}, TFormatCase{44100, 1, 30000},
                                           TFormatCase{44100, 2, 1000},  // shorter than one MP3 frame
                                           TFormatCase{48000, 2, 48000}, TFormatCase{32000, 2, 20000},
                                           TFormatCase{22050, 2, 22050}, TFormatCase{22050, 1, 11025},
                                           TFormatCase{16000, 1, 16000}, TFormatCase{11025, 2, 12345}),
                         [](const ::testing::TestParamInfo<TFormatCase>& info) {
                           const TFormatCase& c = info.param;
                           return std::to_string(c.Rate) + "Hz_" + (c.Channels == 1 ? "mono_" : "stereo_") +
                                  std::to_string(c.Frames) + "frames";
                         });

// Seeking lands on the same frames a decode from the start gives at that time.
TEST(AudioDecode, SeekMatchesDecodingFromTheStart) {
  struct TCase {
    int Rate;
    double Seconds;
  };
  for (TCase c : {TCase{44100, 0.5}, TCase{44100, 1.2345}, TCase{22050, 0.75}}) {
    fs::path path = MakeMp3("seek.mp3", c.Rate, 2, static_cast<size_t>(c.Rate * 1.5));
    TAudioPcm whole, tail;
    std::string error;
    ASSERT_TRUE(AudioDecodeFile(path.string(), 0.0, whole, error)) << error;
    ASSERT_TRUE(AudioDecodeFile(path.string(), c.Seconds, tail, error)) << error;
    size_t start = AudioFrameAt(c.Seconds);
    ASSERT_EQ(tail.Frames(), whole.Frames() - start) << c.Rate << " Hz from " << c.Seconds << " s";
    if (c.Rate == AudioRate) {
      // Same rate: the very same samples (the decoder re-reads the bit reservoir).
      int worst = 0;
      for (size_t i = 0; i < tail.Samples.size(); ++i)
        worst = std::max(worst, std::abs(tail.Samples[i] - whole.Samples[start * 2 + i]));
      EXPECT_LE(worst, 1) << "from " << c.Seconds << " s";
    } else {
      // Resampled: the same signal, in step.
      EXPECT_LE(std::labs(BestLag(tail, 2, start)), 1) << "from " << c.Seconds << " s";
    }
  }
}

TEST(AudioDecode, ReadsNothingPastTheEnd) {
  fs::path path = MakeMp3("end.mp3", 44100, 2, 4410);
  TAudioDecoder decoder;
  std::string error;
  ASSERT_TRUE(decoder.Open(path.string(), error)) << error;
  std::vector<int16_t> buffer(2 * 10000);
  EXPECT_EQ(decoder.Read(buffer.data(), 10000), 4410u);
  EXPECT_EQ(decoder.Read(buffer.data(), 10000), 0u);
  EXPECT_EQ(decoder.Position(), 4410u);
  ASSERT_TRUE(decoder.Seek(5.0));  // beyond the end
  EXPECT_EQ(decoder.Read(buffer.data(), 10000), 0u);
  ASSERT_TRUE(decoder.Seek(0.05));  // and back
  EXPECT_EQ(decoder.Read(buffer.data(), 10000), 4410u - 2205u);
}

// Files that are not MP3 audio are refused with the file's name and a reason, never
// decoded as noise.
TEST(AudioDecode, RefusesWhatIsNotMp3) {
  fs::path dir = TestDir();
  std::vector<int16_t> pcm = MakeSignal(44100, 2, 4410);
  std::vector<uint8_t> random(65536);
  uint32_t state = 12345;
  for (auto& byte : random) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<uint8_t>(state >> 24);
  }
  const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  struct TCase {
    std::string Name;
    std::vector<uint8_t> Bytes;
    bool Create;
    std::string Reason;
  };
  const TCase cases[] = {
      {"missing.mp3", {}, false, "cannot open"},
      {"empty.mp3", {}, true, "not an MP3 file"},
      {"text.mp3", {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o', '\n'}, true, "not an MP3 file"},
      {"image.mp3", png, true, "not an MP3 file"},
      {"wave.mp3", AudioEncodeWav(pcm.data(), 4410, 44100, 2), true, "not an MP3 file"},
      {"random.mp3", random, true, "not an MP3 file"},
      {"", {}, false, "directory"},
  };
  for (const TCase& c : cases) {
    fs::path path = dir / c.Name;
    if (c.Create) WriteBytes(path, c.Bytes);
    TAudioDecoder decoder;
    std::string error;
    EXPECT_FALSE(decoder.Open(path.string(), error)) << c.Name;
    EXPECT_FALSE(decoder.IsOpen()) << c.Name;
    EXPECT_NE(error.find(path.string()), std::string::npos) << error;
    EXPECT_NE(error.find(c.Reason), std::string::npos) << error;
    int16_t frame[2];
    EXPECT_EQ(decoder.Read(frame, 1), 0u) << c.Name;

    TAudioPcm out;
    out.Samples.assign(8, 1);
    EXPECT_FALSE(AudioDecodeFile(path.string(), 0.0, out, error)) << c.Name;
    EXPECT_TRUE(out.Samples.empty()) << c.Name;
  }
}

// Damaged files decode what can be decoded, and nothing else: a cut-off file gives the
// music up to the cut, junk in the middle costs only the frames it hits.
TEST(AudioDecode, DamagedFilesGiveWhatSurvives) {
  fs::path path = MakeMp3("whole.mp3", 44100, 2, 44100);
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> whole{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  struct TCase {
    const char* Name;
    std::function<void(std::vector<uint8_t>&)> Damage;
    size_t MinFrames, MaxFrames;
  };
  const TCase cases[] = {
      {"cut at 60 %", [](std::vector<uint8_t>& b) { b.resize(b.size() * 6 / 10); }, 20000, 30000},
      {"junk in the middle",
       [](std::vector<uint8_t>& b) {
         for (size_t i = b.size() / 2; i < b.size() / 2 + 600; ++i) b[i] = static_cast<uint8_t>(i * 7);
       },
       40000, 44100 + 1152},  // junk that looks like a frame header may decode as one frame of noise
      {"zeros in the middle",
       [](std::vector<uint8_t>& b) { std::fill(b.begin() + b.size() / 3, b.begin() + b.size() / 3 + 2000, 0); },
       30000, 44100},
  };
  for (const TCase& c : cases) {
    std::vector<uint8_t> bytes = whole;
    c.Damage(bytes);
    fs::path damaged = TestDir() / "damaged.mp3";
    WriteBytes(damaged, bytes);
    TAudioPcm pcm;
    std::string error;
    ASSERT_TRUE(AudioDecodeFile(damaged.string(), 0.0, pcm, error)) << c.Name << ": " << error;
    EXPECT_GE(pcm.Frames(), c.MinFrames) << c.Name;
    EXPECT_LE(pcm.Frames(), c.MaxFrames) << c.Name;
  }
}

// The encoder's output carries the Info header that makes decoding gapless, and the
// same input gives the same bytes.
TEST(AudioEncode, WritesTheInfoHeaderAndIsRepeatable) {
  std::vector<int16_t> pcm = MakeSignal(44100, 2, 20000);
  std::vector<uint8_t> first, second;
  std::string error;
  ASSERT_TRUE(AudioEncodeMp3(pcm.data(), 20000, 44100, 2, 192, first, error)) << error;
  ASSERT_TRUE(AudioEncodeMp3(pcm.data(), 20000, 44100, 2, 192, second, error)) << error;
  EXPECT_EQ(first, second);
  ASSERT_GT(first.size(), 200u);
  EXPECT_EQ(first[0], 0xFF);  // a frame header, not an ID3 tag, opens the file
  std::string head(first.begin(), first.begin() + 200);
  EXPECT_NE(head.find("Info"), std::string::npos);  // the CBR form of the Xing header
  EXPECT_NE(head.find("LAME"), std::string::npos);  // its delay-and-padding extension

  EXPECT_FALSE(AudioEncodeMp3(pcm.data(), 100, 44100, 3, 192, first, error));
  EXPECT_NE(error.find("3 channels"), std::string::npos) << error;
}

TEST(AudioEncode, WavHeaderDescribesTheSamples) {
  const int16_t samples[] = {1, -1, 32767, -32768};
  std::vector<uint8_t> wav = AudioEncodeWav(samples, 2, 22050, 2);
  ASSERT_EQ(wav.size(), 44u + 8u);
  auto u32 = [&](size_t at) { return wav[at] | wav[at + 1] << 8 | wav[at + 2] << 16 | uint32_t(wav[at + 3]) << 24; };
  auto u16 = [&](size_t at) { return wav[at] | wav[at + 1] << 8; };
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(u32(4), 44u);
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(u16(20), 1);        // PCM
  EXPECT_EQ(u16(22), 2);        // channels
  EXPECT_EQ(u32(24), 22050u);   // rate
  EXPECT_EQ(u32(28), 88200u);   // bytes per second
  EXPECT_EQ(u16(32), 4);        // bytes per frame
  EXPECT_EQ(u16(34), 16);       // bits
  EXPECT_EQ(u32(40), 8u);       // data bytes
  EXPECT_EQ(u16(48), 32767);
  EXPECT_EQ(u16(50), 0x8000);
}

}  // namespace
