// What TAudioDecoder adds to every file decoder: the choice of decoder by the file's
// content, resampling to 44.1 kHz (SDL's audio stream), positions and seeking in output
// frames. See audio_decode.h for the contract, audio_decode_source.h for the backends.
#include "platform/audio_decode.h"

#include <SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numeric>

#include "platform/audio_decode_source.h"
#include "platform/user_file.h"

namespace {

// Frames of `from`-rate audio that cover the same time as `frames` frames at `to`.
uint64_t ConvertFrameCount(uint64_t frames, long from, long to) {
  if (from == to) return frames;
  return (frames * static_cast<uint64_t>(to) + static_cast<uint64_t>(from) / 2) / static_cast<uint64_t>(from);
}

// Source frames decoded, and fed to the resampler, at a time: 4096 (16 KiB) or a little
// less. SDL's audio stream converts each block on its own and starts every one on a
// whole output frame, dropping the fraction of a frame the block before ended on: 4096
// frames of a 48 kHz file lost 0.2 of a frame each, a step in the wave 12 times a
// second and 6 ms of drift over two minutes (96 kHz: 0.6 frames, 38 ms). A block of
// whole periods of the two rates (at 48 kHz, 160 frames become exactly 147) ends on a
// whole output frame and loses nothing.
size_t SourceBlockFrames(long rate) {
  constexpr size_t kBlock = 4096;
  if (rate == AudioRate) return kBlock;
  const size_t period = static_cast<size_t>(rate / std::gcd(rate, static_cast<long>(AudioRate)));
  return period * std::max<size_t>(1, kBlock / period);
}

constexpr const char* AudioFormatsShort = "MP3, Ogg, FLAC or WAV";

// A word for a shell: as it is when it holds nothing a shell reads, else in single quotes.
std::string ShellWord(const std::string& word) {
  const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("._/-+,:@", c);
  });
  if (plain) return word;
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The command that takes the sound out of a video or MP4 file into FLAC beside it.
std::string ExtractCommand(const std::string& path) {
  return "ffmpeg -i " + ShellWord(path) + " -vn " +
         ShellWord(std::filesystem::path(path).replace_extension(".flac").string());
}

}  // namespace

TAudioFileKind AudioFileKindOf(std::FILE* file) {
  uint8_t head[12] = {};
  const size_t got = std::fread(head, 1, sizeof head, file);
  auto is = [&](size_t at, const char* magic) {
    const size_t length = std::strlen(magic);
    return got >= at + length && std::memcmp(head + at, magic, length) == 0;
  };
  if ((is(0, "RIFF") || is(0, "RF64")) && is(8, "WAVE")) return TAudioFileKind::Wav;
  if (is(0, "RIFF") && is(8, "AVI ")) return TAudioFileKind::Video;
  if (is(4, "ftyp")) return is(8, "M4A ") || is(8, "M4B ") ? TAudioFileKind::Mp4Audio : TAudioFileKind::Video;
  if (is(4, "moov") || is(4, "mdat") || is(4, "wide")) return TAudioFileKind::Video;  // QuickTime without ftyp
  if (is(0, "\x1A\x45\xDF\xA3")) return TAudioFileKind::Video;                       // EBML: Matroska, WebM
  if (is(0, "fLaC")) return TAudioFileKind::Flac;
  if (is(0, "OggS")) return TAudioFileKind::Ogg;
  // An ID3v2 tag (10 bytes of header, a size in 7-bit bytes, maybe a 10-byte footer)
  // opens most MP3 files, and some FLAC files too: look behind it.
  if (is(0, "ID3") && got >= 10) {
    const long size = (head[6] & 0x7F) << 21 | (head[7] & 0x7F) << 14 | (head[8] & 0x7F) << 7 | (head[9] & 0x7F);
    const long behind = 10 + size + ((head[5] & 0x10) ? 10 : 0);
    char magic[4] = {};
    if (std::fseek(file, behind, SEEK_SET) == 0 && std::fread(magic, 1, 4, file) == 4 &&
        std::memcmp(magic, "fLaC", 4) == 0)
      return TAudioFileKind::Flac;
    return TAudioFileKind::Mp3;  // an ID3 tag opens no module
  }
  struct stat info {};
  if (fstat(fileno(file), &info) == 0 && AudioLooksLikeModule(file, uint64_t(info.st_size)))
    return TAudioFileKind::Module;
  return TAudioFileKind::Mp3;
}

std::unique_ptr<TAudioSource> OpenAudioSource(const std::string& path, std::string& why) {
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) {
    why = "is a directory, not an audio file";
    return nullptr;
  }
  // A FIFO would hold the open forever and a device would never end: only a regular
  // file is opened. A missing one is left to the open, which says so.
  if (std::filesystem::exists(path, ignored)) {
    std::string error;
    if (!CheckUserFile(path, SoundtrackFileLimit, "soundtrack", error)) {
      why = error.rfind(path + ": ", 0) == 0 ? error.substr(path.size() + 2) : error;
      return nullptr;
    }
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    why = std::string("cannot open: ") + std::strerror(errno);
    return nullptr;
  }
  const TAudioFileKind kind = AudioFileKindOf(file);
  std::fclose(file);
  switch (kind) {
    case TAudioFileKind::Mp3: return OpenMpg123Source(path, why);
    case TAudioFileKind::Module: return OpenOpenmptSource(path, why);
    case TAudioFileKind::Video:
      why = "is a video file; give its sound as " + std::string(AudioFormatsShort) + ", e.g. " + ExtractCommand(path);
      return nullptr;
    case TAudioFileKind::Mp4Audio:
      why = "is MP4 audio (AAC), which this program does not read; give it as " + std::string(AudioFormatsShort) +
            ", e.g. " + ExtractCommand(path);
      return nullptr;
    default: return OpenSndfileSource(path, kind, why);
  }
}

uint64_t AudioFrameAt(double seconds) {
  if (!(seconds > 0)) return 0;  // also catches NaN
  return static_cast<uint64_t>(std::llround(seconds * AudioRate));
}

struct TAudioDecoder::TState {
  std::unique_ptr<TAudioSource> Source;  // the file's decoder; empty when closed
  long Rate = 0;               // the file's rate
  int64_t SourceLength = -1;   // source frames of music, -1 unknown
  SDL_AudioStream* Resampler = nullptr;  // only when Rate != 44100

  uint64_t OutputStart = 0;      // output frame the last restart (open or seek) began at
  uint64_t OutputDelivered = 0;  // output frames handed out by Read since then
  uint64_t SourceStart = 0;      // source frame decoding restarted from
  uint64_t SourceFrames = 0;     // source frames decoded since then
  std::vector<int16_t> Block;    // one block of the source (SourceBlockFrames)
  std::vector<int16_t> Pending;  // converted samples not yet handed out
  size_t PendingRead = 0;        // samples of Pending already handed out
  bool Ended = false;

  ~TState() { Release(); }

  void Release() {
    if (Resampler) SDL_FreeAudioStream(Resampler);
    Resampler = nullptr;
    Source.reset();
  }

  uint64_t PendingFrames() const { return (Pending.size() - PendingRead) / AudioChannels; }
  uint64_t OutputProduced() const { return OutputStart + OutputDelivered + PendingFrames(); }

  // Forget everything buffered; the next output frame is `output`, decoded from source
  // frame `source`.
  void RestartAt(uint64_t output, uint64_t source) {
    OutputStart = output;
    OutputDelivered = 0;
    Pending.clear();
    PendingRead = 0;
    Ended = false;
    SourceStart = source;
    SourceFrames = 0;
  }

  bool MakeResampler() {
    if (Resampler) SDL_FreeAudioStream(Resampler);
    Resampler = nullptr;
    if (Rate == AudioRate) return true;
    Resampler = SDL_NewAudioStream(AUDIO_S16SYS, AudioChannels, static_cast<int>(Rate), AUDIO_S16SYS,
                                   AudioChannels, AudioRate);
    return Resampler != nullptr;
  }

  void Append(const int16_t* samples, size_t count) {
    if (PendingRead == Pending.size()) {
      Pending.clear();
      PendingRead = 0;
    }
    Pending.insert(Pending.end(), samples, samples + count);
  }

  void DrainResampler() {
    int16_t chunk[4096];
    for (;;) {
      int got = SDL_AudioStreamGet(Resampler, chunk, sizeof chunk);
      if (got <= 0) break;
      Append(chunk, static_cast<size_t>(got) / sizeof(int16_t));
    }
  }

  // Flushes the resampler at the end of the music. Its output is a few frames longer or
  // shorter than the exact ratio; the tail is trimmed or padded with silence so the
  // converted length follows from the source length alone. The end is anchored to the
  // source's own timeline, so a decode that starts after a seek ends on the same frame
  // as one from the beginning.
  void FinishResampling() {
    if (!Resampler) return;
    SDL_AudioStreamFlush(Resampler);
    DrainResampler();
    uint64_t target = ConvertFrameCount(SourceStart + SourceFrames, Rate, AudioRate);
    uint64_t have = OutputProduced();
    if (have > target) {
      uint64_t cut = std::min<uint64_t>(have - target, PendingFrames());
      Pending.resize(Pending.size() - cut * AudioChannels);
    } else if (have < target) {
      Pending.resize(Pending.size() + (target - have) * AudioChannels, 0);
    }
  }

  // Decodes one block of the file into Pending. Returns false at the end.
  bool Refill() {
    int16_t* block = Block.data();
    const size_t got = Source->Read(block, Block.size() / AudioChannels);
    if (got == 0) {
      FinishResampling();
      Ended = true;
      return false;
    }
    SourceFrames += got;
    if (Resampler) {
      SDL_AudioStreamPut(Resampler, block, static_cast<int>(got * AudioFrameBytes));
      DrainResampler();
    } else {
      Append(block, got * AudioChannels);
    }
    return true;
  }
};

TAudioDecoder::TAudioDecoder() : state_(std::make_unique<TState>()) {}
TAudioDecoder::~TAudioDecoder() = default;

bool TAudioDecoder::IsOpen() const { return state_->Source != nullptr; }
double TAudioDecoder::MusicSeconds() const {
  const TState& s = *state_;
  return s.Source && s.SourceLength >= 0 && s.Rate > 0 ? double(s.SourceLength) / double(s.Rate) : -1.0;
}

int TAudioDecoder::SourceRate() const { return static_cast<int>(state_->Rate); }
int TAudioDecoder::SourceChannels() const { return state_->Source ? state_->Source->Channels() : 0; }

uint64_t TAudioDecoder::Position() const { return state_->OutputStart + state_->OutputDelivered; }

void TAudioDecoder::Close() { state_ = std::make_unique<TState>(); }

bool TAudioDecoder::Open(const std::string& path, std::string& error) {
  Close();
  TState& s = *state_;
  std::string why;
  s.Source = OpenAudioSource(path, why);
  if (s.Source) {
    s.Rate = s.Source->Rate();
    s.SourceLength = s.Source->Frames();
    s.Block.resize(SourceBlockFrames(s.Rate) * AudioChannels);
    if (!s.MakeResampler()) why = std::string("cannot resample: ") + SDL_GetError();
  }
  if (!why.empty()) {
    error = path + ": " + why;
    Close();
    return false;
  }
  s.RestartAt(0, 0);
  return true;
}

bool TAudioDecoder::Seek(double seconds) {
  TState& s = *state_;
  if (!s.Source) return false;
  uint64_t output = AudioFrameAt(seconds);
  uint64_t source = ConvertFrameCount(output, AudioRate, s.Rate);
  if (s.SourceLength >= 0 && source >= static_cast<uint64_t>(s.SourceLength)) {
    s.RestartAt(output, static_cast<uint64_t>(s.SourceLength));
    s.Ended = true;
    return true;
  }
  if (!s.Source->Seek(source)) return false;
  if (!s.MakeResampler()) return false;
  s.RestartAt(output, source);
  return true;
}

size_t TAudioDecoder::Read(int16_t* out, size_t frames) {
  TState& s = *state_;
  if (!s.Source) return 0;
  size_t got = 0;
  while (got < frames) {
    size_t available = (s.Pending.size() - s.PendingRead) / AudioChannels;
    if (available > 0) {
      size_t take = std::min(available, frames - got);
      std::memcpy(out + got * AudioChannels, s.Pending.data() + s.PendingRead, take * AudioFrameBytes);
      s.PendingRead += take * AudioChannels;
      s.OutputDelivered += take;
      got += take;
      continue;
    }
    if (s.Ended) break;
    s.Refill();
  }
  return got;
}

bool AudioDecodeFile(const std::string& path, double startSeconds, TAudioPcm& pcm, std::string& error) {
  pcm.Samples.clear();
  pcm.MusicSeconds = -1;
  TAudioDecoder decoder;
  if (!decoder.Open(path, error)) return false;
  pcm.MusicSeconds = decoder.MusicSeconds();
  if (startSeconds > 0 && !decoder.Seek(startSeconds)) {
    error = path + ": cannot seek to " + std::to_string(startSeconds) + " s";
    return false;
  }
  constexpr size_t kChunk = 65536;
  size_t frames = 0;
  for (;;) {
    pcm.Samples.resize((frames + kChunk) * AudioChannels);
    size_t got = decoder.Read(pcm.Samples.data() + frames * AudioChannels, kChunk);
    frames += got;
    if (got < kChunk) break;
  }
  pcm.Samples.resize(frames * AudioChannels);
  return true;
}
