// MP3 files on libmpg123: gapless, always 16-bit stereo at the file's own rate, with an
// index of every frame for exact seeks. See audio_decode_source.h.
#include <mpg123.h>

#include <mutex>

#include "platform/audio_decode_source.h"

namespace {

// mpg123_init must run once per process before any handle is made; it is not
// thread-safe itself in older releases, hence the once-flag.
void InitMpg123Once() {
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
}

class TMpg123Source final : public TAudioSource {
 public:
  ~TMpg123Source() override {
    if (handle_) {
      mpg123_close(handle_);
      mpg123_delete(handle_);
    }
  }

  bool Open(const std::string& path, std::string& why);

  long Rate() const override { return rate_; }
  int Channels() const override { return channels_; }
  int64_t Frames() const override { return length_; }

  bool Seek(uint64_t frame) override {
    if (mpg123_seek(handle_, static_cast<off_t>(frame), SEEK_SET) < 0) return false;
    ended_ = false;
    return true;
  }

  size_t Read(int16_t* out, size_t frames) override {
    if (ended_) return 0;
    size_t done = 0;
    int result = MPG123_OK;
    // The format is fixed to the file's own rate at Open; a later frame at another rate
    // (joined files) finds no acceptable format and ends the music there.
    do {
      result = mpg123_read(handle_, out, frames * 2 * sizeof(int16_t), &done);
    } while (result == MPG123_NEW_FORMAT || (result == MPG123_OK && done == 0));
    if (result != MPG123_OK) ended_ = true;  // MPG123_DONE, or an error the decoder cannot get past
    return done / (2 * sizeof(int16_t));
  }

 private:
  mpg123_handle* handle_ = nullptr;
  long rate_ = 0;
  int channels_ = 0;     // before forcing stereo
  int64_t length_ = -1;  // frames after gapless trimming
  bool ended_ = false;
};

bool TMpg123Source::Open(const std::string& path, std::string& why) {
  InitMpg123Once();
  int err = MPG123_OK;
  handle_ = mpg123_new(nullptr, &err);
  if (!handle_) {
    why = std::string("cannot start the MP3 decoder: ") + mpg123_plain_strerror(err);
    return false;
  }
  // Gapless is the library's default; it is stated so the contract does not rest on it.
  mpg123_param(handle_, MPG123_FLAGS, MPG123_GAPLESS | MPG123_FORCE_STEREO | MPG123_QUIET, 0);
  // Always 16-bit stereo. The first opening admits every rate only to learn the file's
  // own; mpg123 would otherwise pick a rate of its liking and resample inexactly.
  mpg123_format_none(handle_);
  const long* rates = nullptr;
  size_t rateCount = 0;
  mpg123_rates(&rates, &rateCount);
  for (size_t i = 0; i < rateCount; ++i) mpg123_format(handle_, rates[i], MPG123_STEREO, MPG123_ENC_SIGNED_16);

  mpg123_frameinfo info{};
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (mpg123_open(handle_, path.c_str()) != MPG123_OK) {
      why = std::string("cannot open: ") + mpg123_strerror(handle_);
      return false;
    }
    int channels = 0, encoding = 0;
    if (mpg123_getformat(handle_, &rate_, &channels, &encoding) != MPG123_OK) {
      why = std::string("not an audio file this program reads: ") + AudioFormatsRead;
      return false;
    }
    if (mpg123_info(handle_, &info) != MPG123_OK || info.layer != 3) {
      why = "MPEG audio layer " + std::to_string(info.layer) + ", not MP3 (layer 3): this program reads " +
            AudioFormatsRead;
      return false;
    }
    if (rate_ == info.rate) break;
    mpg123_close(handle_);
    mpg123_format_none(handle_);
    mpg123_format(handle_, info.rate, MPG123_STEREO, MPG123_ENC_SIGNED_16);
  }
  if (rate_ != info.rate) {
    why = "cannot decode at the file's own rate of " + std::to_string(info.rate) + " Hz";
    return false;
  }
  channels_ = info.mode == MPG123_M_MONO ? 1 : 2;
  // Now that the file is known to be MP3, a damaged stretch inside it (zeros, junk) is
  // skipped however long it is, instead of ending the music there.
  mpg123_param(handle_, MPG123_RESYNC_LIMIT, -1, 0);
  // The scan walks every frame header once: exact length, and an index for exact seeks.
  if (mpg123_scan(handle_) == MPG123_OK) length_ = mpg123_length(handle_);
  return true;
}

}  // namespace

std::unique_ptr<TAudioSource> OpenMpg123Source(const std::string& path, std::string& why) {
  auto source = std::make_unique<TMpg123Source>();
  if (!source->Open(path, why)) return nullptr;
  return source;
}
