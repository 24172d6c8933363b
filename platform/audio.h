// audio.h: the soundtrack's output — one MP3 stream played on an SDL2 audio device,
// and the play position the demo clock is started from.
//
//   TAudioPlayer player;
//   std::string error;
//   player.Open("duskwave.mp3", error);   // device open and running, stream ready, silent
//   player.Play(0.0);                     // from the beginning (or from a time in seconds)
//   uint32_t bytes = player.Position();   // 176400 per second of music heard
//   player.Close();                       // silent at once; everything released
//
// The position counts frames actually heard, in bytes of 44.1 kHz 16-bit stereo,
// whatever the file's own rate: what was handed to the device minus what is still
// waiting in it. It is exactly the start frame x 4 right after Play, never runs ahead
// of the sound, and stops at the end of the music. Without an output device, or
// without a readable MP3 file, the player stays silent and the position stays 0.
//
// The device is chosen by SDL: SDL_AUDIODRIVER=dummy or =disk give real outputs that
// consume audio at its own rate on machines without a sound card. The sound library's
// own messages (ALSA's "ALSA lib …" lines) are kept off stderr: a failure to open is
// said once, by the error Open returns.
//
// Threads: call the player from one thread; SDL's audio thread decodes on its own.
// TAudioPlayClock is plain logic (no SDL), shared by the player and its tests.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

// When the frames handed to an output device are heard. Each buffer the device takes
// starts playing once the previous one has ended, but never before it was handed over
// plus the device's latency. Times are in seconds on any steady clock.
class TAudioPlayClock {
 public:
  TAudioPlayClock(int rate, double latencySeconds) : rate_(rate), latency_(latencySeconds) {}

  // A buffer of `frames` frames was handed over at `now`; its first `musicFrames`
  // frames are music, the rest silence.
  void Handed(double now, uint32_t frames, uint32_t musicFrames);
  // Music frames heard by `now` since the last Restart.
  uint64_t Heard(double now) const;
  // Starts counting music from zero. Buffers already handed still play first, but
  // what they hold is no longer counted.
  void Restart();

 private:
  struct TBuffer {
    double Start;
    uint32_t Frames;
    uint32_t Music;
  };
  static constexpr size_t kQueue = 64;  // buffers the device may still hold at once

  void Retire(double now);
  double EndOf(const TBuffer& buffer) const { return buffer.Start + double(buffer.Frames) / rate_; }

  int rate_;
  double latency_;
  std::array<TBuffer, kQueue> queue_{};  // buffers not yet heard to their end, oldest first
  size_t head_ = 0, count_ = 0;
  uint64_t retiredMusic_ = 0;  // music of the buffers heard to their end
  double playEnd_ = 0;         // when the last buffer handed stops playing
};

class TAudioPlayer {
 public:
  TAudioPlayer();
  ~TAudioPlayer();  // Close
  TAudioPlayer(const TAudioPlayer&) = delete;
  TAudioPlayer& operator=(const TAudioPlayer&) = delete;

  // Opens the default output device (44.1 kHz, 16-bit stereo; SDL converts where the
  // device differs) and starts it playing silence, then opens the MP3 file. Returns
  // false and the reason in `error` when either fails; the player then stays silent.
  bool Open(const std::string& path, std::string& error);
  // Plays the music from `startSeconds` (0 = the first sample).
  void Play(double startSeconds = 0.0);
  // Silence from the next buffer on; Play starts the music again. Position reads 0 meanwhile.
  void Pause();
  // Bytes of 44.1 kHz 16-bit stereo music heard, counted from the music's start.
  uint32_t Position() const;
  // Stops the sound at once and releases the device and the stream. Safe to repeat.
  void Close();

  bool HasDevice() const;     // an output device is open
  bool HasStream() const;     // the MP3 file is open
  double MusicSeconds() const;  // the opened music's length (TAudioDecoder::MusicSeconds); -1 unknown
  std::string Driver() const; // SDL's audio driver in use ("" without a device)
  int BufferFrames() const;   // frames the device takes per callback (0 without a device)
  // Frames of music handed to the device since Play (what the position catches up to).
  uint64_t FramesHanded() const;

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};
