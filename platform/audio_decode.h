// audio_decode.h: soundtrack files decoded to the one PCM layout the demo plays and
// counts in.
//
// Read: MP3 (libmpg123), Ogg Vorbis, FLAC, and WAV with integer PCM of 8 to 32 bits or
// float samples (libsndfile), told apart by their content, whatever the file is called.
// Whatever the file holds (any rate, mono or stereo), what comes out is 44.1 kHz,
// signed 16-bit, interleaved stereo: 4 bytes a frame, 176400 bytes a second; mono plays
// on both sides, and files of more than two channels are refused (mix them down first).
// Decoding is gapless: frame 0 is the first sample of the music (for MP3 the encoder's
// delay and padding, announced by the LAME/Info header, are dropped). Other rates are
// resampled, and the result always holds round(source frames x 44100 / source rate)
// frames. Samples of more than 16 bits are rounded to the nearest 16-bit step.
//
//   TAudioDecoder decoder;                       // streaming, for the live player
//   if (!decoder.Open("duskwave.mp3", error)) ...;
//   decoder.Seek(12.5);  size_t got = decoder.Read(frames, 1024);
//
//   TAudioPcm pcm;                               // the whole file at once, for offline use
//   if (!AudioDecodeFile("duskwave.mp3", 12.5, pcm, error)) ...;
//
// Not for playback itself (platform/audio.h) nor encoding (platform/audio_encode.h).
// A decoder is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

inline constexpr int AudioRate = 44100;          // frames per second of all decoded audio
inline constexpr int AudioChannels = 2;          // always interleaved stereo
inline constexpr int AudioFrameBytes = 4;        // 2 channels x 16 bits
inline constexpr uint32_t AudioBytesPerSecond = AudioRate * AudioFrameBytes;  // 176400
// The largest soundtrack file opened: 2 GiB, over three hours of 16-bit stereo WAV. Only a
// regular file is opened (not a FIFO or a device), and a larger one is refused by size.
inline constexpr uint64_t SoundtrackFileLimit = uint64_t(2) << 30;

// Decoded audio: interleaved left/right 16-bit samples at 44.1 kHz.
struct TAudioPcm {
  std::vector<int16_t> Samples;
  double MusicSeconds = -1;  // the whole file's music, from its start (TAudioDecoder::MusicSeconds)
  size_t Frames() const { return Samples.size() / AudioChannels; }
};

// The audio frame that lies `seconds` into the music, rounded to the nearest frame;
// negative times give 0.
uint64_t AudioFrameAt(double seconds);

class TAudioDecoder {
 public:
  TAudioDecoder();
  ~TAudioDecoder();
  TAudioDecoder(const TAudioDecoder&) = delete;
  TAudioDecoder& operator=(const TAudioDecoder&) = delete;

  // Opens a soundtrack file and reads its format. Refuses (false, with the file name and
  // the reason in `error`) a missing file, anything that is none of the formats read,
  // more than 2 channels, and a WAV, FLAC or Ogg file cut short. An MP3 file cut short
  // is measured to where its frames end, and plays to there. Reading starts at frame 0.
  bool Open(const std::string& path, std::string& error);
  void Close();
  bool IsOpen() const;

  // Moves to the frame `seconds` into the music (AudioFrameAt). Exact for 44.1 kHz
  // files; other rates land on the source sample nearest to that time. Past the end,
  // the next Read returns 0. False when the file cannot seek.
  bool Seek(double seconds);

  // Decodes up to `frames` frames into `out` (2 x frames samples). Returns the number
  // written; less than asked only at the end of the music, 0 from then on.
  size_t Read(int16_t* out, size_t frames);

  // The frame the next Read starts at.
  uint64_t Position() const;

  // How long the music is, in seconds: from the header (WAV, FLAC), the last page (Ogg)
  // or a scan of every frame (MP3); -1 when unknown.
  double MusicSeconds() const;
  int SourceRate() const;      // the file's own sample rate (0 when closed)
  int SourceChannels() const;  // 1 or 2 (0 when closed)

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

// Decodes the whole file from `startSeconds` on (0 = the beginning) into `pcm`.
// On failure returns false, leaves `pcm` empty and names the file and the problem.
bool AudioDecodeFile(const std::string& path, double startSeconds, TAudioPcm& pcm, std::string& error);
