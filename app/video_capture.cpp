#include "app/video_capture.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <system_error>

namespace {

void PutLe32(std::ofstream& out, uint32_t v) {
  const char bytes[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  out.write(bytes, 4);
}

void PutLe16(std::ofstream& out, uint16_t v) {
  const char bytes[2] = {char(v), char(v >> 8)};
  out.write(bytes, 2);
}

std::filesystem::path TemporaryWavPath() {
  static std::atomic<unsigned> serial{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  if (ec) dir = ".";
  return dir / ("duskwave-capture-" + std::to_string(stamp) + "-" + std::to_string(serial++) + ".wav");
}

}  // namespace

bool WriteWavFile(const std::filesystem::path& path, const std::vector<int16_t>& stereoPcm,
                  std::string& error) {
  constexpr uint32_t rate = 44100;
  constexpr uint16_t channels = 2, bits = 16;
  const uint64_t dataBytes = stereoPcm.size() * sizeof(int16_t);
  if (dataBytes > 0xFFFFFFFFull - 36) {
    error = "the soundtrack is too long for a WAV file";
    return false;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    error = "cannot write \"" + path.string() + "\"";
    return false;
  }
  out.write("RIFF", 4);
  PutLe32(out, static_cast<uint32_t>(36 + dataBytes));
  out.write("WAVEfmt ", 8);
  PutLe32(out, 16);
  PutLe16(out, 1);  // PCM
  PutLe16(out, channels);
  PutLe32(out, rate);
  PutLe32(out, rate * channels * bits / 8);
  PutLe16(out, channels * bits / 8);
  PutLe16(out, bits);
  out.write("data", 4);
  PutLe32(out, static_cast<uint32_t>(dataBytes));
  // WAV samples are little-endian, as this machine's are.
  out.write(reinterpret_cast<const char*>(stereoPcm.data()), static_cast<std::streamsize>(dataBytes));
  if (!out.flush()) {
    error = "cannot write \"" + path.string() + "\" (disk full?)";
    return false;
  }
  return true;
}

std::vector<std::string> TVideoCapture::Arguments(const std::string& output, const std::string& wav,
                                                  int width, int height, int fps) {
  return {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
          // the frames, raw RGB on standard input
          "-f", "rawvideo", "-pixel_format", "rgb24",
          "-video_size", std::to_string(width) + "x" + std::to_string(height),
          "-framerate", std::to_string(fps), "-i", "pipe:0",
          // the soundtrack
          "-i", wav,
          "-map", "0:v:0", "-map", "1:a:0",
          // 4:2:0 chroma needs even sides
          "-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2",
          "-c:v", "libx264", "-preset", "fast", "-crf", "18", "-pix_fmt", "yuv420p",
          "-c:a", "aac", "-b:a", "192k",
          "-shortest", "-movflags", "+faststart", output};
}

TVideoCapture::~TVideoCapture() {
  ffmpeg_.Finish();
  RemoveWav();
}

void TVideoCapture::RemoveWav() {
  if (wav_.empty()) return;
  std::error_code ec;
  std::filesystem::remove(wav_, ec);
  wav_.clear();
}

bool TVideoCapture::Open(const std::string& path, int width, int height, int fps,
                         const std::vector<int16_t>& stereoPcm, std::string& error) {
  output_ = path;
  frameBytes_ = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
  wav_ = TemporaryWavPath();
  if (!WriteWavFile(wav_, stereoPcm, error)) {
    RemoveWav();
    return false;
  }
  if (!ffmpeg_.Start(Arguments(path, wav_.string(), width, height, fps), error)) {
    error = "cannot encode \"" + path + "\": " + error;
    RemoveWav();
    return false;
  }
  return true;
}

bool TVideoCapture::AddFrame(const std::vector<uint8_t>& rgb, std::string& error) {
  if (rgb.size() != frameBytes_) {
    error = "a frame of the wrong size reached the video encoder";
    return false;
  }
  if (!ffmpeg_.Write(rgb.data(), rgb.size())) {
    error = "ffmpeg stopped taking frames for \"" + output_ + "\" (see its message above)";
    return false;
  }
  return true;
}

bool TVideoCapture::Close(std::string& error) {
  const bool wasRunning = ffmpeg_.Running();
  const int status = ffmpeg_.Finish();
  RemoveWav();
  if (wasRunning && status != 0) {
    error = "ffmpeg could not write \"" + output_ + "\" (exit status " + std::to_string(status) + ")";
    return false;
  }
  return true;
}
