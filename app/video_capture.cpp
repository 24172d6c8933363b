#include "app/video_capture.h"

#include <atomic>
#include <chrono>
#include <system_error>

#include "platform/audio_decode.h"
#include "platform/audio_encode.h"

namespace {

std::filesystem::path TemporaryWavPath() {
  static std::atomic<unsigned> serial{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  if (ec) dir = ".";
  return dir / ("duskwave-capture-" + std::to_string(stamp) + "-" + std::to_string(serial++) + ".wav");
}

}  // namespace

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
  if (!AudioWriteWavFile(wav_.string(), stereoPcm.data(), stereoPcm.size() / AudioChannels, AudioRate, AudioChannels,
                         error)) {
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
