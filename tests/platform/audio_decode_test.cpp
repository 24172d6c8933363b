// Soundtrack decoding on the real libraries: MP3 (made by libmp3lame), WAV (written
// here), FLAC and Ogg Vorbis (made by ffmpeg from such a WAV): lengths, alignment
// (gapless), the samples themselves, resampling to 44.1 kHz, seeking, and refusal of
// files that are none of these or are cut short. Also the MP3 and WAV encoders.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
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

// Files that are no audio it reads are refused with the file's name and a reason, never
// decoded as noise.
TEST(AudioDecode, RefusesWhatIsNoAudioItReads) {
  const std::string kNotAudio = "not an audio file this program reads: MP3, Ogg Vorbis, FLAC, WAV or a tracker module (MOD, XM, IT, S3M …)";
  fs::path dir = TestDir();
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
      {"empty.mp3", {}, true, kNotAudio},
      {"text.mp3", {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o', '\n'}, true, kNotAudio},
      {"image.wav", png, true, kNotAudio},
      {"random.ogg", random, true, kNotAudio},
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
  // Not a file at all: refused at once, where an open would wait for a writer or a read
  // never end.
  const fs::path fifo = dir / "fifo.mp3", zero = dir / "zero.wav";
  fs::remove(fifo);
  fs::remove(zero);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", zero);
  for (const auto& [path, reason] : {std::pair{fifo, "is a FIFO, not a regular file"},
                                     std::pair{zero, "is a character device, not a regular file"}}) {
    TAudioDecoder decoder;
    std::string error;
    EXPECT_FALSE(decoder.Open(path.string(), error));
    EXPECT_EQ(error, path.string() + ": " + reason);
  }
}

// A video given as the soundtrack is called one, with the way to its sound, by what its
// first bytes say (whatever it is called); one made by ffmpeg too where it is installed.
TEST(AudioDecode, AVideoFileIsCalledOneWithTheWayToItsSound) {
  const fs::path dir = TestDir();
  auto box = [](const char* type, const char* brand) {
    std::vector<uint8_t> bytes = {0, 0, 0, 0x18};
    bytes.insert(bytes.end(), type, type + 4);
    bytes.insert(bytes.end(), brand, brand + 4);
    bytes.resize(0x18, 0);
    return bytes;
  };
  const std::vector<uint8_t> ebml = {0x1A, 0x45, 0xDF, 0xA3, 0x9F, 0x42, 0x86, 0x81, 0x01, 0x42, 0xF7, 0x81};
  const std::vector<uint8_t> avi = {'R', 'I', 'F', 'F', 0x10, 0, 0, 0, 'A', 'V', 'I', ' ', 'L', 'I', 'S', 'T'};
  struct TCase {
    std::string Name;
    std::vector<uint8_t> Bytes;
    std::string Reason;
  };
  const std::string video = "is a video file; give its sound as MP3, Ogg, FLAC or WAV, e.g. ffmpeg -i ";
  std::vector<TCase> cases = {
      {"clip.mp4", box("ftyp", "isom"), video},
      {"clip.mov", box("ftyp", "qt  "), video},
      {"old.mov", box("moov", "mvhd"), video},
      {"clip.mkv", ebml, video},
      {"clip.webm", ebml, video},
      {"clip.avi", avi, video},
      {"named.mp3", box("ftyp", "mp42"), video},
      {"song.m4a", box("ftyp", "M4A "), "is MP4 audio (AAC), which this program does not read; give it as MP3, Ogg, "
                                        "FLAC or WAV, e.g. ffmpeg -i "},
  };
  for (const TCase& c : cases) WriteBytes(dir / c.Name, c.Bytes);
  if (std::system("ffmpeg -version >/dev/null 2>&1") == 0) {
    const std::string made = (dir / "made by ffmpeg.mp4").string();
    const std::string command = "ffmpeg -v error -y -f lavfi -i color=c=red:s=16x16:d=0.2 -f lavfi -i sine=d=0.2 "
                                "-shortest -c:a aac '" + made + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    cases.push_back({"made by ffmpeg.mp4", {}, video + "'" + made + "' -vn '" + (dir / "made by ffmpeg.flac").string() + "'"});
  }
  for (const TCase& c : cases) {
    const std::string path = (dir / c.Name).string();
    TAudioPcm pcm;
    std::string error;
    EXPECT_FALSE(AudioDecodeFile(path, 0.0, pcm, error)) << c.Name;
    EXPECT_EQ(error.rfind(path + ": " + c.Reason, 0), 0u) << error;
    if (c.Bytes.empty()) continue;
    const std::string flac = fs::path(path).replace_extension(".flac").string();
    EXPECT_EQ(error, path + ": " + c.Reason + path + " -vn " + flac);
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

// WAV, FLAC and Ogg Vorbis fixtures. The WAV writer follows the RIFF/WAVE layout
// itself (format tag 1 for integer PCM, 3 for float; 8-bit samples unsigned), so the
// decoder is checked against a peer rather than against libsndfile's own writer; FLAC
// and Ogg Vorbis come from ffmpeg's encoders, another implementation again.
enum class TCoding { Pcm8, Pcm16, Pcm24, Pcm32, Float32 };

int BitsOf(TCoding coding) {
  switch (coding) {
    case TCoding::Pcm8: return 8;
    case TCoding::Pcm16: return 16;
    case TCoding::Pcm24: return 24;
    case TCoding::Pcm32:
    case TCoding::Float32: return 32;
  }
  return 0;
}

void PutLittleEndian(std::vector<uint8_t>& bytes, uint64_t value, int size) {
  for (int i = 0; i < size; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The signal's value `x` in the coding: 16 bits exactly as MakeSignal has it, more bits
// on the same scale, 8 bits (unsigned) to the nearest of its 256 steps.
void PutSample(std::vector<uint8_t>& bytes, float x, TCoding coding) {
  switch (coding) {
    case TCoding::Pcm8: bytes.push_back(static_cast<uint8_t>(128 + std::clamp(std::lrint(x * 128), -128L, 127L))); break;
    case TCoding::Pcm16: PutLittleEndian(bytes, static_cast<uint16_t>(std::lrint(x * 32767.0f)), 2); break;
    case TCoding::Pcm24: PutLittleEndian(bytes, static_cast<uint32_t>(std::lrint(x * 8388607)), 3); break;
    case TCoding::Pcm32: PutLittleEndian(bytes, static_cast<uint32_t>(std::lrint(x * 2147483647.0)), 4); break;
    case TCoding::Float32: {
      uint32_t bits;
      std::memcpy(&bits, &x, 4);
      PutLittleEndian(bytes, bits, 4);
      break;
    }
  }
}

// A WAV file of the test signal. `formatTag` and `channels` may be set to what the
// decoder refuses; a JUNK chunk of odd length before the data makes readers walk the
// chunks (and skip the pad byte) instead of assuming the canonical 44-byte header.
std::vector<uint8_t> MakeWav(int rate, int channels, size_t frames, TCoding coding, int formatTag = 0) {
  const int bytesPerSample = BitsOf(coding) / 8;
  if (formatTag == 0) formatTag = coding == TCoding::Float32 ? 3 : 1;
  std::vector<uint8_t> data;
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) PutSample(data, Signal(double(i) / rate, c % 2), coding);
  std::vector<uint8_t> wav = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
  PutLittleEndian(wav, 16, 4);
  PutLittleEndian(wav, formatTag, 2);
  PutLittleEndian(wav, channels, 2);
  PutLittleEndian(wav, rate, 4);
  PutLittleEndian(wav, uint64_t(rate) * channels * bytesPerSample, 4);
  PutLittleEndian(wav, channels * bytesPerSample, 2);
  PutLittleEndian(wav, BitsOf(coding), 2);
  for (char ch : {'J', 'U', 'N', 'K', '\x05', '\0', '\0', '\0', 'j', 'u', 'n', 'k', '!', '\0'}) wav.push_back(ch);
  for (char ch : {'d', 'a', 't', 'a'}) wav.push_back(ch);
  PutLittleEndian(wav, data.size(), 4);
  wav.insert(wav.end(), data.begin(), data.end());
  const uint64_t riffSize = wav.size() - 8;
  for (int i = 0; i < 4; ++i) wav[4 + i] = static_cast<uint8_t>(riffSize >> (8 * i));
  return wav;
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// `to` encoded by ffmpeg from a WAV of the signal; `codec` as ffmpeg names it.
fs::path MakeWithFfmpeg(const std::string& to, const std::string& codec, int rate, int channels, size_t frames,
                        TCoding coding) {
  const fs::path wav = TestDir() / "ffmpeg_input.wav", out = TestDir() / to;
  WriteBytes(wav, MakeWav(rate, channels, frames, coding));
  const std::string command = "ffmpeg -nostdin -v error -y -i '" + wav.string() + "' -c:a " + codec + " '" +
                              out.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command << " (ffmpeg comes with the build's dependencies)";
  return out;
}

enum class TFileFormat { Wav, Flac, OggVorbis };

struct TFileCase {
  TFileFormat Format;
  TCoding Coding;  // of the WAV file, or of the WAV the encoder was given
  int Rate;
  int Channels;
  int Tolerance;  // 16-bit steps a decoded sample may lie from the signal's own 16-bit value
};

fs::path MakeFile(const TFileCase& c, size_t frames) {
  switch (c.Format) {
    case TFileFormat::Wav: {
      fs::path path = TestDir() / "signal.wav";
      WriteBytes(path, MakeWav(c.Rate, c.Channels, frames, c.Coding));
      return path;
    }
    case TFileFormat::Flac: return MakeWithFfmpeg("signal.flac", "flac", c.Rate, c.Channels, frames, c.Coding);
    case TFileFormat::OggVorbis:
      return MakeWithFfmpeg("signal.ogg", "libvorbis -q:a 8", c.Rate, c.Channels, frames, c.Coding);
  }
  return {};
}

std::string CaseName(const TFileCase& c) {
  const char* formats[] = {"wav", "flac", "ogg"};
  const char* codings[] = {"8bit", "16bit", "24bit", "32bit", "float"};
  return std::string(formats[int(c.Format)]) + "_" + codings[int(c.Coding)] + "_" + std::to_string(c.Rate) + "Hz_" +
         (c.Channels == 1 ? "mono" : "stereo");
}

void PrintTo(const TFileCase& c, std::ostream* out) { *out << CaseName(c); }

// The largest difference between decoded frames [from, from + count) and the signal's
// own 16-bit samples at those output frames (a mono file on both sides).
int WorstDifference(const TAudioPcm& pcm, size_t from, int channels, size_t skip = 0) {
  const std::vector<int16_t> signal = MakeSignal(AudioRate, 2, pcm.Frames() + from);
  int worst = 0;
  for (size_t i = skip; i < pcm.Frames(); ++i)
    for (int c = 0; c < 2; ++c)
      worst = std::max(worst, std::abs(pcm.Samples[i * 2 + c] - signal[(from + i) * 2 + (channels == 1 ? 0 : c)]));
  return worst;
}

class AudioDecodeFiles : public ::testing::TestWithParam<TFileCase> {};

// Each format at 44.1 kHz and at another rate, mono and stereo: the format read right,
// the length exact, the samples those of the signal (to the tolerance of the coding) and
// in step from frame 0, and a seek that lands on the same frames as decoding from the
// start.
TEST_P(AudioDecodeFiles, DecodeTheSignalExactlyAndSeekWithinIt) {
  const TFileCase& c = GetParam();
  const size_t frames = static_cast<size_t>(c.Rate) * 6 / 5 + 7;  // 1.2 s and a bit
  const fs::path path = MakeFile(c, frames);
  TAudioDecoder decoder;
  std::string error;
  ASSERT_TRUE(decoder.Open(path.string(), error)) << error;
  EXPECT_EQ(decoder.SourceRate(), c.Rate);
  EXPECT_EQ(decoder.SourceChannels(), c.Channels);
  EXPECT_DOUBLE_EQ(decoder.MusicSeconds(), double(frames) / c.Rate);

  TAudioPcm whole, tail;
  ASSERT_TRUE(AudioDecodeFile(path.string(), 0.0, whole, error)) << error;
  EXPECT_DOUBLE_EQ(whole.MusicSeconds, double(frames) / c.Rate);
  ASSERT_EQ(whole.Frames(), (frames * AudioRate + c.Rate / 2) / c.Rate);
  const double seek = 0.4321;
  const size_t start = AudioFrameAt(seek);
  ASSERT_TRUE(AudioDecodeFile(path.string(), seek, tail, error)) << error;
  ASSERT_EQ(tail.Frames(), whole.Frames() - start);

  if (c.Rate == AudioRate) {
    EXPECT_LE(WorstDifference(whole, 0, c.Channels), c.Tolerance);
    EXPECT_LE(WorstDifference(tail, start, c.Channels), c.Tolerance);
  } else {
    // Through the resampler: the same signal, in step to within a frame (its filter sits
    // between), from the start and after a seek. A resampler that slips a fraction of a
    // frame at every block would be several frames out by the end.
    const long lag = BestLag(whole, c.Channels);
    EXPECT_LE(std::labs(lag), 1);
    EXPECT_LT(ErrorAgainstSignal(whole, c.Channels, lag), 0.06);
    EXPECT_LE(std::labs(BestLag(tail, c.Channels, start)), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, AudioDecodeFiles,
    ::testing::Values(TFileCase{TFileFormat::Wav, TCoding::Pcm16, 44100, 2, 0},
                      TFileCase{TFileFormat::Wav, TCoding::Pcm16, 22050, 1, 0},
                      TFileCase{TFileFormat::Wav, TCoding::Pcm8, 44100, 1, 129},  // half a step of 256
                      TFileCase{TFileFormat::Wav, TCoding::Pcm24, 44100, 2, 1},
                      TFileCase{TFileFormat::Wav, TCoding::Pcm24, 96000, 2, 1},
                      TFileCase{TFileFormat::Wav, TCoding::Pcm32, 44100, 1, 1},
                      TFileCase{TFileFormat::Wav, TCoding::Float32, 44100, 2, 1},
                      TFileCase{TFileFormat::Wav, TCoding::Float32, 48000, 1, 1},
                      TFileCase{TFileFormat::Flac, TCoding::Pcm16, 44100, 2, 0},
                      TFileCase{TFileFormat::Flac, TCoding::Pcm16, 44100, 1, 0},
                      TFileCase{TFileFormat::Flac, TCoding::Pcm24, 32000, 2, 1},
                      // Vorbis: 3 % of full scale, where a frame out of step would be 15 %
                      TFileCase{TFileFormat::OggVorbis, TCoding::Pcm16, 44100, 2, 1000},
                      TFileCase{TFileFormat::OggVorbis, TCoding::Pcm16, 22050, 1, 1000}),
    [](const ::testing::TestParamInfo<TFileCase>& info) { return CaseName(info.param); });

// The content decides, not the name: each kind of file opens under another's name.
TEST(AudioDecode, TellsFormatsByContentNotByName) {
  struct TCase {
    fs::path Made;
    const char* Name;
  };
  const TCase cases[] = {
      {MakeMp3("made.mp3", 44100, 2, 4410), "mp3.wav"},
      {MakeFile({TFileFormat::Wav, TCoding::Pcm16, 44100, 2, 0}, 4410), "wav.mp3"},
      {MakeFile({TFileFormat::Flac, TCoding::Pcm16, 44100, 2, 0}, 4410), "flac.ogg"},
      {MakeFile({TFileFormat::OggVorbis, TCoding::Pcm16, 44100, 2, 0}, 4410), "ogg"},
  };
  for (const TCase& c : cases) {
    const fs::path renamed = TestDir() / c.Name;
    fs::rename(c.Made, renamed);
    TAudioPcm pcm;
    std::string error;
    EXPECT_TRUE(AudioDecodeFile(renamed.string(), 0.0, pcm, error)) << error;
    EXPECT_EQ(pcm.Frames(), 4410u) << c.Name;
  }
}

// What the decoder refuses in files that look like its formats, by name and reason:
// audio cut off before its header says it ends, headers that are no audio, codings and
// channel counts it does not play.
TEST(AudioDecode, RefusesDamagedAndUnplayableFiles) {
  const std::vector<uint8_t> wav = MakeWav(44100, 2, 44100, TCoding::Pcm16);
  const std::vector<uint8_t> flac = ReadBytes(MakeFile({TFileFormat::Flac, TCoding::Pcm16, 44100, 2, 0}, 44100));
  const std::vector<uint8_t> ogg = ReadBytes(MakeFile({TFileFormat::OggVorbis, TCoding::Pcm16, 44100, 2, 0}, 44100));
  auto cut = [](std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(size);
    return bytes;
  };
  // Where the Ogg file's last page starts: cut there, what is left ends in a whole page.
  const std::string oggText(ogg.begin(), ogg.end());
  const size_t lastPage = oggText.rfind("OggS");
  std::vector<uint8_t> fakeFlac = {'f', 'L', 'a', 'C'};
  fakeFlac.resize(200, 0x5A);
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    const char* Reason;
  };
  const TCase cases[] = {
      {"cut.wav", cut(wav, wav.size() * 6 / 10), "truncated WAV file: its header announces 176400 bytes of audio"},
      {"cut-header.wav", cut(wav, 30), "damaged or truncated WAV file"},
      {"cut.flac", cut(flac, flac.size() * 6 / 10), "truncated or damaged FLAC file"},
      {"no-flac.flac", fakeFlac, "damaged or truncated FLAC file"},
      {"cut.ogg", cut(ogg, ogg.size() / 2), "truncated Ogg file"},
      {"cut-at-a-page.ogg", cut(ogg, lastPage), "truncated Ogg file: it stops without the page that ends its stream"},
      // Inside the second page, which holds the comment and setup headers (the first,
      // with the identification header alone, is 58 bytes long).
      {"cut-header.ogg", cut(ogg, 200), "damaged or truncated Ogg file"},
      {"no-ogg.ogg", {'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0, 0, 0}, "damaged or truncated Ogg file"},
      {"six-channels.wav", MakeWav(44100, 6, 100, TCoding::Pcm16),
       "has 6 channels; this program plays mono or stereo (mix it down to stereo)"},
      {"mu-law.wav", MakeWav(8000, 1, 100, TCoding::Pcm8, 7), "a WAV file coded as"},
  };
  for (const TCase& c : cases) {
    const fs::path path = TestDir() / c.Name;
    WriteBytes(path, c.Bytes);
    TAudioDecoder decoder;
    std::string error;
    EXPECT_FALSE(decoder.Open(path.string(), error)) << c.Name;
    EXPECT_EQ(error.rfind(path.string() + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.Reason), std::string::npos) << error;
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
