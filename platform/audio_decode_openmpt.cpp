// Tracker modules (MOD, XM, IT, S3M, MPTM and the other formats libopenmpt reads) as a
// soundtrack: the module is played once from its first order to its end by libopenmpt's
// mixer, straight at 44.1 kHz stereo, so TAudioDecoder resamples nothing. A seek lands on
// the exact output frame: libopenmpt goes to the start of the row that holds it (with the
// samples that row still plays set where they would be) and the rest of the way is
// rendered and dropped. See audio_decode_source.h.
#include <libopenmpt/libopenmpt.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "platform/audio_decode.h"
#include "platform/audio_decode_source.h"

namespace {

class TOpenmptSource final : public TAudioSource {
 public:
  explicit TOpenmptSource(std::unique_ptr<openmpt::module> module) : module_(std::move(module)) {
    module_->set_repeat_count(0);
    length_ = std::llround(module_->get_duration_seconds() * AudioRate);
  }

  long Rate() const override { return AudioRate; }
  int Channels() const override { return 2; }
  int64_t Frames() const override { return length_; }

  bool Seek(uint64_t frame) override {
    try {
      const double target = double(frame) / AudioRate;
      const double row = RowAtOrBefore(target);
      const uint64_t rowFrame = uint64_t(std::max<long long>(0, std::llround(row * AudioRate)));
      position_ = std::min(rowFrame, frame);
      std::vector<int16_t> skipped(2 * 1024);
      while (position_ < frame) {
        const size_t want = size_t(std::min<uint64_t>(1024, frame - position_));
        const size_t got = module_->read_interleaved_stereo(AudioRate, want, skipped.data());
        if (got == 0) break;
        position_ += got;
      }
      position_ = frame;
      return true;
    } catch (const openmpt::exception&) {
      return false;
    }
  }

  size_t Read(int16_t* out, size_t frames) override {
    // The music ends at the length announced, so the length and what plays agree.
    if (length_ >= 0 && position_ >= uint64_t(length_)) return 0;
    if (length_ >= 0) frames = size_t(std::min<uint64_t>(frames, uint64_t(length_) - position_));
    try {
      const size_t got = module_->read_interleaved_stereo(AudioRate, frames, out);
      position_ += got;
      return got;
    } catch (const openmpt::exception&) {
      return 0;
    }
  }

 private:
  // Goes to a row that starts at `seconds` or before it, and returns that row's start.
  // libopenmpt's seek goes to the first row that starts at or after the time asked; a
  // row that starts later is stepped back from by a row's length at the tempo there,
  // doubled until a row that starts in time is found.
  double RowAtOrBefore(double seconds) {
    double at = module_->set_position_seconds(seconds);
    double back = 2.5 * std::max(1, module_->get_current_speed()) / std::max(1, module_->get_current_tempo());
    for (int tries = 0; at > seconds + 1e-9 && tries < 32; ++tries, back *= 2)
      at = module_->set_position_seconds(std::max(0.0, seconds - back));
    return std::min(at, seconds);
  }

  std::unique_ptr<openmpt::module> module_;
  int64_t length_ = -1;
  uint64_t position_ = 0;
};

}  // namespace

bool AudioLooksLikeModule(std::FILE* file, uint64_t fileSize) {
  std::vector<std::byte> head(openmpt::probe_file_header_get_recommended_size());
  std::rewind(file);
  const size_t got = std::fread(head.data(), 1, head.size(), file);
  try {
    return openmpt::probe_file_header(openmpt::probe_file_header_flags_modules2 |
                                          openmpt::probe_file_header_flags_containers2,
                                      head.data(), got, fileSize) == openmpt::probe_file_header_result_success;
  } catch (const std::exception&) {
    return false;
  }
}

// What libopenmpt is asked to do the same way every time, whatever its defaults become:
// seeks put the samples a row still plays where they would be, and the song ends where
// it ends (no fade, no loop), and no dither: the same module gives the same samples
// every time it plays, from the start or after a seek.
const std::map<std::string, std::string>& ModuleFileCtls() {
  static const std::map<std::string, std::string> ctls = {{"seek.sync_samples", "1"}, {"play.at_end", "stop"}, {"dither", "0"}};
  return ctls;
}

std::unique_ptr<openmpt::module> OpenModuleFile(const std::string& path, std::string& why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = "cannot open";
    return nullptr;
  }
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ostringstream log;  // libopenmpt's own remarks; the reason it refuses is in its exception
  try {
    return std::make_unique<openmpt::module>(bytes, log, ModuleFileCtls());
  } catch (const std::exception& e) {
    why = std::string("is a tracker module libopenmpt refuses: ") + e.what();
    return nullptr;
  }
}

std::unique_ptr<TAudioSource> OpenOpenmptSource(const std::string& path, std::string& why) {
  std::unique_ptr<openmpt::module> module = OpenModuleFile(path, why);
  if (!module) return nullptr;
  return std::make_unique<TOpenmptSource>(std::move(module));
}
