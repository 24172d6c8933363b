// audio_encode.h: PCM written out as files — constant-bit-rate MP3 (libmp3lame) and WAV.
//
// The MP3 carries the LAME/Info header in its first frame, so decoders that read it
// (platform/audio_decode.h among them) drop the encoder's delay and padding and give
// back exactly the frames that went in. The same input always gives the same bytes.
//
//   std::vector<uint8_t> mp3;
//   if (!AudioEncodeMp3(samples.data(), frames, 44100, 2, 192, mp3, error)) ...;
//
// Used by the soundtrack generator, the capture path and the tests; never at run time
// by the demo itself. Any thread; calls share nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Encodes `frames` frames of interleaved 16-bit PCM (`channels` 1 or 2) at `rate`
// (an MPEG rate: 8000 … 48000) as CBR MP3 of `kbps` kilobits per second into `mp3`.
// Returns false and the encoder's reason in `error` when the parameters are refused.
bool AudioEncodeMp3(const int16_t* samples, size_t frames, int rate, int channels, int kbps,
                    std::vector<uint8_t>& mp3, std::string& error);

// A canonical 44-byte-header PCM WAV file of interleaved 16-bit samples. The data
// must stay under 4 GiB (AudioWriteWavFile checks it).
std::vector<uint8_t> AudioEncodeWav(const int16_t* samples, size_t frames, int rate, int channels);

// The same written to `path`. False with the reason (naming the file) when the audio is
// too long for a WAV file or the file cannot be written.
bool AudioWriteWavFile(const std::string& path, const int16_t* samples, size_t frames, int rate, int channels,
                       std::string& error);
