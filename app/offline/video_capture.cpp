#include "app/offline/video_capture.h"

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

namespace {

using TArguments = std::vector<std::string>;

void Append(TArguments& to, const TArguments& more) { to.insert(to.end(), more.begin(), more.end()); }

// The frames: raw RGB on standard input, at the exact (possibly fractional) rate.
TArguments RawFramesInput(int width, int height, TFrameRate rate, TVideoCapture::TPixels pixels) {
  return {"-f", "rawvideo", "-pixel_format", pixels == TVideoCapture::Bgra ? "bgra" : "rgb24", "-video_size", std::to_string(width) + "x" + std::to_string(height),
          "-framerate", rate.Text(), "-i", "pipe:0"};
}

TArguments VideoEncoding(int width, int height) {
  TArguments arguments;
  // 4:2:0 chroma needs even sides; the filter would copy every frame even when they are.
  if (width % 2 != 0 || height % 2 != 0) arguments = {"-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2"};
  // "ultrafast" at CRF 15 with the deblocking filter on (strength 1:0) is at least the
  // quality "superfast" at CRF 17 gave, by PSNR and by SSIM against the frames on the
  // demo's stretches (30-35 s: 52.7 dB / 0.9971 against 49.7 / 0.9961; 75-80 s: 49.0 /
  // 0.9936 against 47.2 / 0.9936), for 40-60 % of the encoder's CPU, which a capture
  // shares with the rendering. The price is a file about twice as large (README, Capture
  // speed). Frames of a range start each video afresh, so the farm's joins stay as they were.
  Append(arguments, {"-c:v", "libx264", "-preset", "ultrafast", "-crf", "15", "-deblock", "1:0", "-pix_fmt", "yuv420p"});
  return arguments;
}

const TArguments kSoundEncoding = {"-c:a", "aac", "-b:a", "192k"};

// The nameless output file; -y because it exists (empty) already.
TArguments Output(const std::string& container, const std::string& fd) {
  return {"-movflags", "+faststart", "-y", "-f", container, fd};
}

const TArguments kFfmpeg = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin"};

}  // namespace

std::vector<std::string> TVideoCapture::Arguments(const std::string& container, int width, int height,
                                                  TFrameRate rate, TPixels pixels) {
  TArguments arguments = kFfmpeg;
  Append(arguments, RawFramesInput(width, height, rate, pixels));
  Append(arguments, {"-f", "wav", "-i", "/dev/fd/3", "-map", "0:v:0", "-map", "1:a:0"});
  Append(arguments, VideoEncoding(width, height));
  Append(arguments, kSoundEncoding);
  Append(arguments, {"-shortest"});
  Append(arguments, Output(container, "/dev/fd/4"));
  return arguments;
}

std::vector<std::string> TVideoCapture::VideoOnlyArguments(const std::string& container, int width, int height,
                                                           TFrameRate rate, TPixels pixels) {
  TArguments arguments = kFfmpeg;
  Append(arguments, RawFramesInput(width, height, rate, pixels));
  Append(arguments, {"-map", "0:v:0"});
  Append(arguments, VideoEncoding(width, height));
  Append(arguments, Output(container, "/dev/fd/3"));
  return arguments;
}

std::vector<std::string> TVideoCapture::JoinArguments(const std::string& container, const std::string& listPath) {
  TArguments arguments = kFfmpeg;
  // "-safe 0": the list names its videos by absolute paths.
  Append(arguments, {"-f", "concat", "-safe", "0", "-i", listPath});
  Append(arguments, {"-f", "wav", "-i", "/dev/fd/3", "-map", "0:v:0", "-map", "1:a:0", "-c:v", "copy"});
  Append(arguments, kSoundEncoding);
  Append(arguments, {"-shortest"});
  Append(arguments, Output(container, "/dev/fd/4"));
  return arguments;
}

std::vector<std::string> TVideoCapture::SoundOnlyArguments(const std::string& container) {
  TArguments arguments = kFfmpeg;
  Append(arguments, {"-f", "wav", "-i", "/dev/fd/3", "-map", "0:a:0"});
  Append(arguments, kSoundEncoding);
  Append(arguments, Output(container, "/dev/fd/4"));
  return arguments;
}

// -shortest ends the sound where the joined video ends, as it does when the join encodes it.
std::vector<std::string> TVideoCapture::JoinWithSoundArguments(const std::string& container,
                                                               const std::string& listPath,
                                                               const std::string& soundPath) {
  TArguments arguments = kFfmpeg;
  Append(arguments, {"-f", "concat", "-safe", "0", "-i", listPath, "-i", soundPath});
  Append(arguments, {"-map", "0:v:0", "-map", "1:a:0", "-c", "copy", "-shortest"});
  Append(arguments, Output(container, "/dev/fd/3"));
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

namespace {

size_t FrameBytes(int width, int height, TVideoCapture::TPixels pixels) {
  return static_cast<size_t>(width) * static_cast<size_t>(height) * (pixels == TVideoCapture::Bgra ? 4 : 3);
}

}  // namespace

bool TVideoCapture::Open(int width, int height, TFrameRate rate, const std::vector<int16_t>& stereoPcm,
                         std::string& error, TPixels pixels) {
  frameBytes_ = FrameBytes(width, height, pixels);
  return StartFfmpeg(Arguments(container_, width, height, rate, pixels), &stereoPcm, error);
}

bool TVideoCapture::OpenVideoOnly(int width, int height, TFrameRate rate, std::string& error, TPixels pixels) {
  frameBytes_ = FrameBytes(width, height, pixels);
  return StartFfmpeg(VideoOnlyArguments(container_, width, height, rate, pixels), nullptr, error);
}

bool TVideoCapture::OpenJoin(const std::string& listPath, const std::vector<int16_t>& stereoPcm, std::string& error) {
  frameBytes_ = 0;
  return StartFfmpeg(JoinArguments(container_, listPath), &stereoPcm, error);
}

bool TVideoCapture::OpenSoundOnly(const std::vector<int16_t>& stereoPcm, std::string& error) {
  frameBytes_ = 0;
  return StartFfmpeg(SoundOnlyArguments(container_), &stereoPcm, error);
}

bool TVideoCapture::OpenJoinWithSound(const std::string& listPath, const std::string& soundPath, std::string& error) {
  frameBytes_ = 0;
  return StartFfmpeg(JoinWithSoundArguments(container_, listPath, soundPath), nullptr, error);
}

// The sound, when there is one, is the child's /dev/fd/3 and the output follows it.
bool TVideoCapture::StartFfmpeg(const std::vector<std::string>& arguments, const std::vector<int16_t>* stereoPcm,
                                std::string& error) {
  std::vector<int> passed;
  if (stereoPcm) {
    const std::vector<uint8_t> wav =
        AudioEncodeWav(stereoPcm->data(), stereoPcm->size() / AudioChannels, AudioRate, AudioChannels);
    const int audio = MemoryFile("duskwave-capture-sound", wav, error);
    if (audio < 0) return false;
    passed.push_back(audio);
  }
  passed.push_back(output_.Fd());
  const bool started = ffmpeg_.Start(arguments, error, passed);
  if (stereoPcm) close(passed.front());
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
  return Saved(wasRunning, ffmpeg_.Finish(), error);
}

bool TVideoCapture::Close(const std::function<bool()>& stop, std::string& error) {
  const bool wasRunning = ffmpeg_.Running();
  return Saved(wasRunning, ffmpeg_.Finish(stop), error);
}

bool TVideoCapture::Saved(bool wasRunning, int status, std::string& error) {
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
