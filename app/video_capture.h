// --capture: the rendered frames and the soundtrack encoded into one video by an ffmpeg
// child process (H.264 video, AAC audio). Frames go to ffmpeg's standard input as raw
// RGB; the audio, already cut to the rendered stretch, goes through a temporary WAV
// file that is removed when the capture closes. ffmpeg is started from an argument
// vector, never through a shell. Main thread only.
//
//   TVideoCapture capture;
//   if (!capture.Open("out.mp4", 1280, 720, 60, pcm, error)) fail(error);
//   capture.AddFrame(rgbTopRowFirst, error); ...
//   if (!capture.Close(error)) fail(error);
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/child_process.h"

class TVideoCapture {
 public:
  TVideoCapture() = default;
  ~TVideoCapture();
  TVideoCapture(const TVideoCapture&) = delete;
  TVideoCapture& operator=(const TVideoCapture&) = delete;

  // Writes the audio (interleaved 16-bit stereo at 44.1 kHz) to a temporary WAV and
  // starts ffmpeg. False with the reason when the WAV cannot be written or ffmpeg
  // cannot be started.
  bool Open(const std::string& path, int width, int height, int fps,
            const std::vector<int16_t>& stereoPcm, std::string& error);
  // One frame of width × height × 3 bytes, top row first.
  bool AddFrame(const std::vector<uint8_t>& rgb, std::string& error);
  // Ends the input, waits for ffmpeg and reports a failed encode.
  bool Close(std::string& error);

  // The ffmpeg command for these settings.
  static std::vector<std::string> Arguments(const std::string& output, const std::string& wav,
                                            int width, int height, int fps);

 private:
  void RemoveWav();

  TChildProcess ffmpeg_;
  std::filesystem::path wav_;
  std::string output_;
  size_t frameBytes_ = 0;
};

