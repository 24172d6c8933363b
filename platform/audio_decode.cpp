// MP3 decoding on libmpg123, with SDL's audio stream as the resampler for files that
// are not 44.1 kHz. See audio_decode.h for the contract.
#include "platform/audio_decode.h"

#include <SDL.h>
#include <mpg123.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace {

// mpg123_init must run once per process before any handle is made; it is not
// thread-safe itself in older releases, hence the once-flag.
void InitMpg123Once() {
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
}

// Frames of `from`-rate audio that cover the same time as `frames` frames at `to`.
uint64_t ConvertFrameCount(uint64_t frames, long from, long to) {
  if (from == to) return frames;
  return (frames * static_cast<uint64_t>(to) + static_cast<uint64_t>(from) / 2) / static_cast<uint64_t>(from);
}

}  // namespace

uint64_t AudioFrameAt(double seconds) {
  if (!(seconds > 0)) return 0;  // also catches NaN
  return static_cast<uint64_t>(std::llround(seconds * AudioRate));
}

struct TAudioDecoder::TState {
  mpg123_handle* Handle = nullptr;
  long Rate = 0;               // the file's rate
  int Channels = 0;            // the file's channel count before forcing stereo
  int64_t SourceLength = -1;   // source frames after gapless trimming, -1 unknown
  SDL_AudioStream* Resampler = nullptr;  // only when Rate != 44100

  uint64_t OutputStart = 0;      // output frame the last restart (open or seek) began at
  uint64_t OutputDelivered = 0;  // output frames handed out by Read since then
  uint64_t SourceStart = 0;      // source frame decoding restarted from
  uint64_t SourceFrames = 0;     // source frames decoded since then
  std::vector<int16_t> Pending;  // converted samples not yet handed out
  size_t PendingRead = 0;        // samples of Pending already handed out
  bool Ended = false;

  ~TState() { Release(); }

  void Release() {
    if (Resampler) SDL_FreeAudioStream(Resampler);
    Resampler = nullptr;
    if (Handle) {
      mpg123_close(Handle);
      mpg123_delete(Handle);
    }
    Handle = nullptr;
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
    unsigned char block[16384];
    size_t done = 0;
    int result = mpg123_read(Handle, block, sizeof block, &done);
    // The format is fixed to the file's own rate at Open; a later frame at another rate
    // (joined files) finds no acceptable format and ends the music there.
    if (result == MPG123_NEW_FORMAT) return true;
    if (done > 0) {
      size_t samples = done / sizeof(int16_t);
      SourceFrames += samples / AudioChannels;
      if (Resampler) {
        SDL_AudioStreamPut(Resampler, block, static_cast<int>(samples * sizeof(int16_t)));
        DrainResampler();
      } else {
        Append(reinterpret_cast<const int16_t*>(block), samples);
      }
    }
    if (result != MPG123_OK) {  // MPG123_DONE, or an error the decoder cannot get past
      FinishResampling();
      Ended = true;
      return false;
    }
    return true;
  }
};

TAudioDecoder::TAudioDecoder() : state_(std::make_unique<TState>()) {}
TAudioDecoder::~TAudioDecoder() = default;

bool TAudioDecoder::IsOpen() const { return state_->Handle != nullptr; }
double TAudioDecoder::MusicSeconds() const {
  const TState& s = *state_;
  return s.Handle && s.SourceLength >= 0 && s.Rate > 0 ? double(s.SourceLength) / double(s.Rate) : -1.0;
}

int TAudioDecoder::SourceRate() const { return static_cast<int>(state_->Rate); }
int TAudioDecoder::SourceChannels() const { return state_->Channels; }

uint64_t TAudioDecoder::Position() const { return state_->OutputStart + state_->OutputDelivered; }

void TAudioDecoder::Close() { state_ = std::make_unique<TState>(); }

bool TAudioDecoder::Open(const std::string& path, std::string& error) {
  Close();
  InitMpg123Once();
  TState& s = *state_;
  auto fail = [&](const std::string& why) {
    error = path + ": " + why;
    Close();
    return false;
  };

  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) return fail("is a directory, not an MP3 file");
  if (FILE* probe = std::fopen(path.c_str(), "rb")) {
    std::fclose(probe);
  } else {
    return fail(std::string("cannot open: ") + std::strerror(errno));
  }

  int err = MPG123_OK;
  s.Handle = mpg123_new(nullptr, &err);
  if (!s.Handle) return fail(std::string("cannot start the MP3 decoder: ") + mpg123_plain_strerror(err));
  // Gapless is the library's default; it is stated so the contract does not rest on it.
  mpg123_param(s.Handle, MPG123_FLAGS, MPG123_GAPLESS | MPG123_FORCE_STEREO | MPG123_QUIET, 0);
  // Always 16-bit stereo. The first opening admits every rate only to learn the file's
  // own; mpg123 would otherwise pick a rate of its liking and resample inexactly.
  mpg123_format_none(s.Handle);
  const long* rates = nullptr;
  size_t rateCount = 0;
  mpg123_rates(&rates, &rateCount);
  for (size_t i = 0; i < rateCount; ++i) mpg123_format(s.Handle, rates[i], MPG123_STEREO, MPG123_ENC_SIGNED_16);

  mpg123_frameinfo info{};
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (mpg123_open(s.Handle, path.c_str()) != MPG123_OK)
      return fail(std::string("cannot open: ") + mpg123_strerror(s.Handle));
    int channels = 0, encoding = 0;
    if (mpg123_getformat(s.Handle, &s.Rate, &channels, &encoding) != MPG123_OK)
      return fail("not an MP3 file (no MPEG audio frames found)");
    if (mpg123_info(s.Handle, &info) != MPG123_OK || info.layer != 3)
      return fail("not an MP3 file (MPEG audio, but not layer 3)");
    if (s.Rate == info.rate) break;
    mpg123_close(s.Handle);
    mpg123_format_none(s.Handle);
    mpg123_format(s.Handle, info.rate, MPG123_STEREO, MPG123_ENC_SIGNED_16);
  }
  if (s.Rate != info.rate) return fail("cannot decode at the file's own rate of " + std::to_string(info.rate) + " Hz");
  s.Channels = info.mode == MPG123_M_MONO ? 1 : 2;
  // Now that the file is known to be MP3, a damaged stretch inside it (zeros, junk) is
  // skipped however long it is, instead of ending the music there.
  mpg123_param(s.Handle, MPG123_RESYNC_LIMIT, -1, 0);
  // The scan walks every frame header once: exact length, and an index for exact seeks.
  if (mpg123_scan(s.Handle) == MPG123_OK) s.SourceLength = mpg123_length(s.Handle);
  if (!s.MakeResampler()) return fail(std::string("cannot resample: ") + SDL_GetError());
  s.RestartAt(0, 0);
  return true;
}

bool TAudioDecoder::Seek(double seconds) {
  TState& s = *state_;
  if (!s.Handle) return false;
  uint64_t output = AudioFrameAt(seconds);
  uint64_t source = ConvertFrameCount(output, AudioRate, s.Rate);
  if (s.SourceLength >= 0 && source >= static_cast<uint64_t>(s.SourceLength)) {
    s.RestartAt(output, static_cast<uint64_t>(s.SourceLength));
    s.Ended = true;
    return true;
  }
  if (mpg123_seek(s.Handle, static_cast<off_t>(source), SEEK_SET) < 0) return false;
  if (!s.MakeResampler()) return false;
  s.RestartAt(output, source);
  return true;
}

size_t TAudioDecoder::Read(int16_t* out, size_t frames) {
  TState& s = *state_;
  if (!s.Handle) return 0;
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
