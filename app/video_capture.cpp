#include "app/video_capture.h"

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <utility>

#include "platform/audio_decode.h"
#include "platform/audio_encode.h"

namespace {

// The containers that take H.264 with AAC, by file extension.
const std::pair<const char*, const char*> kContainers[] = {
    {".mp4", "mp4"}, {".m4v", "mp4"}, {".mov", "mov"}, {".mkv", "matroska"}};

}  // namespace

std::string TVideoCapture::ContainerFor(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& [suffix, container] : kContainers)
    if (extension == suffix) return container;
  return {};
}

std::vector<std::string> TVideoCapture::Arguments(const std::string& container, int width, int height,
                                                  TFrameRate rate) {
  std::vector<std::string> arguments = {
      "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin",
      // the frames, raw RGB on standard input, at the exact (possibly fractional) rate
      "-f", "rawvideo", "-pixel_format", "rgb24", "-video_size", std::to_string(width) + "x" + std::to_string(height),
      "-framerate", rate.Text(), "-i", "pipe:0",
      // the soundtrack
      "-f", "wav", "-i", "/dev/fd/3",
      "-map", "0:v:0", "-map", "1:a:0"};
  // 4:2:0 chroma needs even sides; the filter would copy every frame even when they are.
  if (width % 2 != 0 || height % 2 != 0) arguments.insert(arguments.end(), {"-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2"});
  arguments.insert(arguments.end(),
                   {// "superfast" at CRF 17 keeps the picture quality of "fast" at 18 (PSNR within 0.3 dB
                    // on the demo's stretches) for about a third of the encoder's time, which a capture
                    // shares with the rendering; the price is a larger file (the whole demo at 1280x720/60:
                    // 98 MB instead of 58 MB).
                    "-c:v", "libx264", "-preset", "superfast", "-crf", "17", "-pix_fmt", "yuv420p",
                    "-c:a", "aac", "-b:a", "192k",
                    "-shortest", "-movflags", "+faststart",
                    // the nameless output file; -y because it exists (empty) already
                    "-y", "-f", container, "/dev/fd/4"});
  return arguments;
}

TVideoCapture::~TVideoCapture() { Discard(); }

bool TVideoCapture::Prepare(const std::string& path, std::string& error) {
  path_ = path;
  container_ = ContainerFor(path);
  if (container_.empty()) {
    error = "cannot write \"" + path + "\": the video must be .mp4, .m4v, .mov or .mkv";
    return false;
  }
  if (!output_.Create(path, error)) {
    error = "cannot write \"" + path + "\": " + error;
    return false;
  }
  return true;
}

bool TVideoCapture::Open(int width, int height, TFrameRate rate, const std::vector<int16_t>& stereoPcm,
                         std::string& error) {
  frameBytes_ = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
  const std::vector<uint8_t> wav =
      AudioEncodeWav(stereoPcm.data(), stereoPcm.size() / AudioChannels, AudioRate, AudioChannels);
  const int audio = MemoryFile("duskwave-capture-sound", wav, error);
  if (audio < 0) return false;
  const bool started = ffmpeg_.Start(Arguments(container_, width, height, rate), error, {audio, output_.Fd()});
  close(audio);
  if (!started) {
    error = "cannot encode \"" + path_ + "\": " + error;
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
    error = "ffmpeg stopped taking frames for \"" + path_ + "\" (see its message above)";
    return false;
  }
  return true;
}

bool TVideoCapture::Close(std::string& error) {
  const bool wasRunning = ffmpeg_.Running();
  const int status = ffmpeg_.Finish();
  if (!wasRunning || status != 0) {
    if (wasRunning) error = "ffmpeg could not write \"" + path_ + "\" (exit status " + std::to_string(status) + ")";
    else error = "no video was encoded for \"" + path_ + "\"";
    output_.Discard();
    return false;
  }
  return output_.Commit(error);
}

void TVideoCapture::Discard() {
  ffmpeg_.Stop();
  output_.Discard();
}
