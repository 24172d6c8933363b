// --capture: the rendered frames and the soundtrack encoded into one video by an ffmpeg
// child process (H.264 video, AAC audio). Frames go to ffmpeg's standard input as raw
// RGB; the audio, already cut to the rendered stretch, goes as an in-memory WAV file.
// The video is written into a nameless file in the target's folder and gets its name
// only when the encode has succeeded, so an interrupted or failed run leaves the old
// file at that path exactly as it was, and no run, however it ends, leaves a temporary
// file anywhere. ffmpeg is started from an argument vector, never through a shell.
// Main thread only.
//
//   TVideoCapture capture;
//   if (!capture.Prepare("out.mp4", error)) fail(error);   // before the long start-up
//   if (!capture.Open(1280, 720, rate, pcm, error)) fail(error);
//   capture.AddFrame(rgbTopRowFirst, error); ...
//   if (!capture.Close(error)) fail(error);                // or Discard() to keep nothing
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/frame_rate.h"
#include "platform/child_process.h"
#include "platform/unnamed_file.h"

class TVideoCapture {
 public:
  // How the frames handed to AddFrame lay out a pixel: R, G, B bytes, or B, G, R, A
  // (the alpha byte is ignored), as TFrameReadback reads them.
  enum TPixels { Rgb24, Bgra };

  TVideoCapture() = default;
  ~TVideoCapture();  // an unclosed capture is discarded
  TVideoCapture(const TVideoCapture&) = delete;
  TVideoCapture& operator=(const TVideoCapture&) = delete;

  // Checks the name and makes the nameless output file in the target's folder. False
  // with the reason when the container is not one we write or the folder cannot be
  // written.
  bool Prepare(const std::string& path, std::string& error);
  // Hands the audio (interleaved 16-bit stereo at 44.1 kHz) to a new ffmpeg. False with
  // the reason when ffmpeg cannot be started.
  bool Open(int width, int height, TFrameRate rate, const std::vector<int16_t>& stereoPcm, std::string& error,
            TPixels pixels = Rgb24);
  // The same for a video without sound.
  bool OpenVideoOnly(int width, int height, TFrameRate rate, std::string& error, TPixels pixels = Rgb24);
  // The H.264 videos named in `listPath` (ffmpeg's concat list: "file 'range1.mp4'" a
  // line), joined as they are, and the audio encoded beside them. Close waits for it.
  bool OpenJoin(const std::string& listPath, const std::vector<int16_t>& stereoPcm, std::string& error);
  // Only the audio, encoded as Open encodes it, in the file's container: a sound a join
  // copies in as it is (OpenJoinWithSound), packet for packet the one Open's video holds.
  bool OpenSoundOnly(const std::vector<int16_t>& stereoPcm, std::string& error);
  // The list's videos joined as they are, with the sound stream of `soundPath` (made by
  // OpenSoundOnly) copied beside them: nothing is encoded.
  bool OpenJoinWithSound(const std::string& listPath, const std::string& soundPath, std::string& error);
  // One frame of width × height × 3 bytes (4 for Bgra), top row first. Not tied to the
  // main thread: a writer thread may hand the frames on, one thread at a time.
  bool AddFrame(const std::vector<uint8_t>& rgb, std::string& error);
  // Ends the input, waits for ffmpeg and, when it succeeded, gives the video its name.
  bool Close(std::string& error);
  // The same, giving up when `stop` says so (see TChildProcess::Finish): then nothing is saved.
  bool Close(const std::function<bool()>& stop, std::string& error);
  // Stops ffmpeg and throws the video away; the target path keeps what it had.
  void Discard();

  // ffmpeg's container name for a video file name ("mp4" for "a/b.mp4"), or "" when
  // the extension is not one of .mp4, .m4v, .mov, .mkv.
  static std::string ContainerFor(const std::string& path);
  // The ffmpeg command: the WAV and the output are the child's /dev/fd/3 and /dev/fd/4.
  static std::vector<std::string> Arguments(const std::string& container, int width, int height, TFrameRate rate,
                                            TPixels pixels = Rgb24);
  // Without sound: the output is the child's /dev/fd/3.
  static std::vector<std::string> VideoOnlyArguments(const std::string& container, int width, int height,
                                                     TFrameRate rate, TPixels pixels = Rgb24);
  // Joining the list's videos: the WAV and the output are the child's /dev/fd/3 and /dev/fd/4.
  static std::vector<std::string> JoinArguments(const std::string& container, const std::string& listPath);
  // The sound alone: the WAV and the output are the child's /dev/fd/3 and /dev/fd/4.
  static std::vector<std::string> SoundOnlyArguments(const std::string& container);
  // Joining with a sound already encoded: the output is the child's /dev/fd/3.
  static std::vector<std::string> JoinWithSoundArguments(const std::string& container, const std::string& listPath,
                                                         const std::string& soundPath);

 private:
  bool StartFfmpeg(const std::vector<std::string>& arguments, const std::vector<int16_t>* stereoPcm,
                   std::string& error);
  // After ffmpeg ended with `status`: the video named when it succeeded, else discarded.
  bool Saved(bool wasRunning, int status, std::string& error);

  TChildProcess ffmpeg_;
  TUnnamedFile output_;
  std::string path_;
  std::string container_;
  size_t frameBytes_ = 0;
};
