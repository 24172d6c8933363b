// MP3 encoding on libmp3lame and the WAV writer; see audio_encode.h.
#include "platform/audio_encode.h"

#include <lame/lame.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

struct LameDeleter {
  void operator()(lame_global_flags* flags) const { lame_close(flags); }
};
using LamePtr = std::unique_ptr<lame_global_flags, LameDeleter>;

LamePtr ConfigureEncoder(int rate, int channels, int kbps) {
  LamePtr lame(lame_init());
  if (!lame) return nullptr;
  lame_set_in_samplerate(lame.get(), rate);
  lame_set_out_samplerate(lame.get(), rate);
  lame_set_num_channels(lame.get(), channels);
  lame_set_mode(lame.get(), channels == 1 ? MONO : JOINT_STEREO);
  lame_set_VBR(lame.get(), vbr_off);
  lame_set_brate(lame.get(), kbps);
  lame_set_quality(lame.get(), 2);
  // The Info frame tells decoders the encoder delay and padding (gapless playback).
  lame_set_bWriteVbrTag(lame.get(), 1);
  // No ID3 tags: the file starts with the Info frame, where the tag is written back.
  lame_set_write_id3tag_automatic(lame.get(), 0);
  if (lame_init_params(lame.get()) < 0) return nullptr;
  return lame;
}

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace

bool AudioEncodeMp3(const int16_t* samples, size_t frames, int rate, int channels, int kbps,
                    std::vector<uint8_t>& mp3, std::string& error) {
  mp3.clear();
  if (channels != 1 && channels != 2) {
    error = "MP3 encoder: " + std::to_string(channels) + " channels (1 or 2 supported)";
    return false;
  }
  LamePtr lame = ConfigureEncoder(rate, channels, kbps);
  if (!lame) {
    error = "MP3 encoder refused " + std::to_string(rate) + " Hz, " + std::to_string(channels) + " channel(s), " +
            std::to_string(kbps) + " kbit/s";
    return false;
  }

  constexpr size_t kChunk = 8192;                        // frames per encoder call
  std::vector<unsigned char> buffer(kChunk * 5 / 4 + 7200);  // the size lame asks for
  for (size_t done = 0; done < frames;) {
    size_t take = std::min(kChunk, frames - done);
    const int16_t* chunk = samples + done * channels;
    int bytes = channels == 2
                    ? lame_encode_buffer_interleaved(lame.get(), const_cast<short*>(chunk), static_cast<int>(take),
                                                     buffer.data(), static_cast<int>(buffer.size()))
                    : lame_encode_buffer(lame.get(), chunk, chunk, static_cast<int>(take), buffer.data(),
                                         static_cast<int>(buffer.size()));
    if (bytes < 0) {
      error = "MP3 encoder failed (code " + std::to_string(bytes) + ")";
      return false;
    }
    mp3.insert(mp3.end(), buffer.begin(), buffer.begin() + bytes);
    done += take;
  }
  int bytes = lame_encode_flush(lame.get(), buffer.data(), static_cast<int>(buffer.size()));
  if (bytes < 0) {
    error = "MP3 encoder failed to flush (code " + std::to_string(bytes) + ")";
    return false;
  }
  mp3.insert(mp3.end(), buffer.begin(), buffer.begin() + bytes);

  // The first frame written was a placeholder of the Info frame's size; now that the
  // totals are known, the real one replaces it.
  unsigned char tag[2880];
  size_t tagBytes = lame_get_lametag_frame(lame.get(), tag, sizeof tag);
  if (tagBytes == 0 || tagBytes > mp3.size()) {
    error = "MP3 encoder produced no Info header";
    return false;
  }
  std::copy(tag, tag + tagBytes, mp3.begin());
  return true;
}

std::vector<uint8_t> AudioEncodeWav(const int16_t* samples, size_t frames, int rate, int channels) {
  uint32_t dataBytes = static_cast<uint32_t>(frames * channels * sizeof(int16_t));
  std::vector<uint8_t> out;
  out.reserve(44 + dataBytes);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  Put32(out, 36 + dataBytes);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(out, 16);                                // fmt chunk size
  Put16(out, 1);                                 // PCM
  Put16(out, static_cast<uint32_t>(channels));
  Put32(out, static_cast<uint32_t>(rate));
  Put32(out, static_cast<uint32_t>(rate * channels * 2));  // bytes per second
  Put16(out, static_cast<uint32_t>(channels * 2));          // bytes per frame
  Put16(out, 16);                                // bits per sample
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  Put32(out, dataBytes);
  for (size_t i = 0; i < frames * channels; ++i) Put16(out, static_cast<uint16_t>(samples[i]));
  return out;
}

bool AudioWriteWavFile(const std::string& path, const int16_t* samples, size_t frames, int rate, int channels,
                       std::string& error) {
  const uint64_t dataBytes = uint64_t(frames) * uint64_t(channels) * sizeof(int16_t);
  if (dataBytes > 0xFFFFFFFFull - 36) {
    error = "\"" + path + "\": the sound is too long for a WAV file";
    return false;
  }
  const std::vector<uint8_t> wav = AudioEncodeWav(samples, frames, rate, channels);
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) {
    error = "cannot write \"" + path + "\": " + std::strerror(errno);
    return false;
  }
  if (std::fwrite(wav.data(), 1, wav.size(), file.get()) != wav.size() || std::fflush(file.get()) != 0) {
    error = "cannot write \"" + path + "\": " + std::strerror(errno);
    return false;
  }
  return true;
}
