// WAV, FLAC and Ogg Vorbis files on libsndfile. See audio_decode_source.h.
//
// Samples are read as floats and rounded to 16 bits here, for every coding alike:
// integer PCM comes back exact (24 and 32 bits rounded to the nearest 16-bit step),
// and Vorbis, whose decoded waves may overshoot full scale, is clipped instead of
// wrapping round to a click.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/audio_decode_source.h"

namespace {

// Rates outside this range are no music a listener could hear through a 44.1 kHz output.
constexpr int kLowestRate = 1000;
constexpr int kHighestRate = 768000;

uint32_t LittleEndian32(const uint8_t* bytes) {
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24;
}

// The data chunk of a RIFF WAV file as its own header gives it: where it starts and how
// many bytes it announces; Bytes is -1 when the header leaves the size open (RF64 keeps
// it elsewhere, streamed files write 0 or 0xFFFFFFFF) or the chunks cannot be walked.
// libsndfile quietly shortens a data chunk that runs past the end of the file, so a
// cut-off file would otherwise play as if it were whole, only shorter.
struct TWavData {
  int64_t Start = 0;
  int64_t Bytes = -1;
};

TWavData FindWavData(const std::string& path) {
  TWavData data;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return data;
  uint8_t head[12];
  int64_t at = 12;
  if (std::fread(head, 1, sizeof head, file) == sizeof head && std::memcmp(head, "RIFF", 4) == 0) {
    uint8_t chunk[8];
    while (fseeko(file, at, SEEK_SET) == 0 && std::fread(chunk, 1, sizeof chunk, file) == sizeof chunk) {
      const uint32_t size = LittleEndian32(chunk + 4);
      if (std::memcmp(chunk, "data", 4) == 0) {
        data.Start = at + 8;
        if (size != 0 && size != 0xFFFFFFFFu) data.Bytes = size;
        break;
      }
      at += 8 + int64_t(size) + (size & 1);  // chunks are padded to even lengths
    }
  }
  std::fclose(file);
  return data;
}

const char* KindName(TAudioFileKind kind) {
  switch (kind) {
    case TAudioFileKind::Wav: return "WAV";
    case TAudioFileKind::Flac: return "FLAC";
    case TAudioFileKind::Ogg: return "Ogg";
    case TAudioFileKind::Mp3:
    case TAudioFileKind::Video:
    case TAudioFileKind::Mp4Audio:
    case TAudioFileKind::Module: break;
  }
  return "MP3";
}

// libsndfile's name of a coding ("Signed 16 bit PCM", "IMA ADPCM"...).
std::string CodingName(int format) {
  SF_FORMAT_INFO info{};
  info.format = format & SF_FORMAT_SUBMASK;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || !info.name) return "an unknown coding";
  return info.name;
}

// The codings each container is read in. WAV is taken as integer PCM or float; FLAC is
// always integer PCM; Ogg only with Vorbis inside (not Opus, Speex or FLAC in Ogg).
bool IsReadCoding(TAudioFileKind kind, int format) {
  const int coding = format & SF_FORMAT_SUBMASK;
  switch (kind) {
    case TAudioFileKind::Wav:
    case TAudioFileKind::Flac:
      for (int pcm : {SF_FORMAT_PCM_U8, SF_FORMAT_PCM_S8, SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, SF_FORMAT_PCM_32,
                      SF_FORMAT_FLOAT, SF_FORMAT_DOUBLE})
        if (coding == pcm) return true;
      return false;
    case TAudioFileKind::Ogg: return coding == SF_FORMAT_VORBIS;
    case TAudioFileKind::Mp3:
    case TAudioFileKind::Video:
    case TAudioFileKind::Mp4Audio:
    case TAudioFileKind::Module: break;
  }
  return false;
}

int16_t ToInt16(float sample) {
  return static_cast<int16_t>(std::clamp(std::lrint(sample * 32768.0f), -32768L, 32767L));
}

class TSndfileSource final : public TAudioSource {
 public:
  ~TSndfileSource() override {
    if (file_) sf_close(file_);
  }

  bool Open(const std::string& path, TAudioFileKind kind, std::string& why);

  long Rate() const override { return info_.samplerate; }
  int Channels() const override { return info_.channels; }
  int64_t Frames() const override { return info_.frames; }

  bool Seek(uint64_t frame) override { return sf_seek(file_, static_cast<sf_count_t>(frame), SEEK_SET) >= 0; }

  size_t Read(int16_t* out, size_t frames) override {
    const size_t channels = static_cast<size_t>(info_.channels);
    buffer_.resize(frames * channels);
    const sf_count_t got = sf_readf_float(file_, buffer_.data(), static_cast<sf_count_t>(frames));
    if (got <= 0) return 0;
    for (size_t i = 0; i < static_cast<size_t>(got); ++i) {
      out[2 * i] = ToInt16(buffer_[i * channels]);
      out[2 * i + 1] = ToInt16(buffer_[i * channels + channels - 1]);  // mono: the same sample twice
    }
    return static_cast<size_t>(got);
  }

 private:
  bool ReadsToItsEnd();
  static bool OggEndsItsStream(const std::string& path);
  bool WavIsWhole(const std::string& path, std::string& why) const;

  SNDFILE* file_ = nullptr;
  SF_INFO info_{};
  std::vector<float> buffer_;
};

bool TSndfileSource::Open(const std::string& path, TAudioFileKind kind, std::string& why) {
  const std::string name = KindName(kind);
  file_ = sf_open(path.c_str(), SFM_READ, &info_);
  if (!file_) {
    why = "damaged or truncated " + name + " file (" + sf_strerror(nullptr) + ")";
    return false;
  }
  if (!IsReadCoding(kind, info_.format)) {
    why = kind == TAudioFileKind::Ogg ? "an Ogg file without Vorbis audio (" + CodingName(info_.format) + ")"
                                      : "a " + name + " file coded as " + CodingName(info_.format);
    why += std::string(", which this program does not read; it reads ") + AudioFormatsRead;
    return false;
  }
  if (info_.channels > 2) {
    why = "has " + std::to_string(info_.channels) + " channels; this program plays mono or stereo (mix it down to stereo)";
    return false;
  }
  if (info_.samplerate < kLowestRate || info_.samplerate > kHighestRate) {
    why = "has a sample rate of " + std::to_string(info_.samplerate) + " Hz, outside the " +
          std::to_string(kLowestRate) + " to " + std::to_string(kHighestRate) + " Hz this program plays";
    return false;
  }
  if (kind == TAudioFileKind::Wav && !WavIsWhole(path, why)) return false;
  // libsndfile finds an Ogg file's length on its last page, marked as the end of the
  // stream. A file cut short has no such page, and libsndfile then decodes none of it.
  // A file cut at a page boundary still ends in a whole page, whose position libsndfile
  // takes for the length: only the flag on the last page tells that more was to come.
  if (info_.frames == SF_COUNT_MAX || (kind == TAudioFileKind::Ogg && !OggEndsItsStream(path))) {
    why = "truncated " + name + " file: it stops without the page that ends its stream";
    return false;
  }
  if (!ReadsToItsEnd()) {
    why = "truncated or damaged " + name + " file: its audio stops before the " + std::to_string(info_.frames) +
          " frames its header announces";
    return false;
  }
  return true;
}

// A FLAC file cut short still announces its full length; decoding the last frame it
// announces shows whether the audio is there. Costs one seek and one block's decoding.
bool TSndfileSource::ReadsToItsEnd() {
  if (info_.frames <= 0) return true;
  float last[2];
  const bool whole = sf_seek(file_, info_.frames - 1, SEEK_SET) >= 0 && sf_readf_float(file_, last, 1) == 1;
  return sf_seek(file_, 0, SEEK_SET) == 0 && whole;
}

// Whether the file's last bytes are one whole Ogg page flagged as the end of its stream.
// A page is at most 65,307 bytes: a 27-byte header, up to 255 lacing values and 255
// bytes of data each, so the last page starts within that many bytes of the end.
bool TSndfileSource::OggEndsItsStream(const std::string& path) {
  constexpr size_t kHeader = 27, kLargestPage = kHeader + 255 + 255 * 255;
  constexpr uint8_t kEndOfStream = 0x04;
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const std::streamoff size = in.tellg();
  if (!in || size < std::streamoff(kHeader)) return false;
  const std::streamoff from = std::max<std::streamoff>(0, size - std::streamoff(kLargestPage));
  std::vector<uint8_t> tail(size_t(size - from));
  in.seekg(from);
  if (!in.read(reinterpret_cast<char*>(tail.data()), std::streamsize(tail.size()))) return false;
  // The page that ends exactly at the end of the file, found from its capture pattern.
  for (size_t at = tail.size() - kHeader + 1; at-- > 0;) {
    const uint8_t* page = tail.data() + at;
    if (std::memcmp(page, "OggS", 4) != 0 || page[4] != 0) continue;
    const size_t segments = page[26];
    if (at + kHeader + segments > tail.size()) continue;
    size_t length = kHeader + segments;
    for (size_t i = 0; i < segments; ++i) length += page[kHeader + i];
    if (at + length == tail.size()) return (page[5] & kEndOfStream) != 0;
  }
  return false;
}

bool TSndfileSource::WavIsWhole(const std::string& path, std::string& why) const {
  const TWavData data = FindWavData(path);
  std::error_code error;
  const auto size = static_cast<int64_t>(std::filesystem::file_size(path, error));
  if (error || data.Bytes < 0 || data.Start + data.Bytes <= size) return true;
  why = "truncated WAV file: its header announces " + std::to_string(data.Bytes) + " bytes of audio, the file holds " +
        std::to_string(std::max<int64_t>(0, size - data.Start));
  return false;
}

}  // namespace

std::unique_ptr<TAudioSource> OpenSndfileSource(const std::string& path, TAudioFileKind kind, std::string& why) {
  auto source = std::make_unique<TSndfileSource>();
  if (!source->Open(path, kind, why)) return nullptr;
  return source;
}
