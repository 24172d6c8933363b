// gen_music: renders the soundtrack and writes it as "duskwave.mp3".
//
//   gen_music OUT.mp3 [--wav OUT.wav]
//
// 44.1 kHz 16-bit stereo, 192 kbit/s CBR MP3 with the LAME/Info header (gapless).
// The same bytes on every run. --wav also writes the unencoded PCM, for inspection.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "platform/audio_encode.h"
#include "tools/gen_music/song.h"

namespace {

// Writes through a temporary file and a rename, so an interrupted build never leaves a
// truncated soundtrack that looks finished.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string temporary = path + ".partial";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "gen_music: cannot write %s\n", temporary.c_str());
      return false;
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::fprintf(stderr, "gen_music: cannot rename %s to %s: %s\n", temporary.c_str(), path.c_str(),
                 error.message().c_str());
    return false;
  }
  return true;
}

int Usage() {
  std::fprintf(stderr, "usage: gen_music OUT.mp3 [--wav OUT.wav]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mp3Path, wavPath;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--wav") == 0 && i + 1 < argc)
      wavPath = argv[++i];
    else if (argv[i][0] != '-' && mp3Path.empty())
      mp3Path = argv[i];
    else
      return Usage();
  }
  if (mp3Path.empty()) return Usage();

#if defined(__SSE__) || defined(__x86_64__)
  // Reverb and filter tails decay towards denormal numbers, which are very slow and
  // change nothing audible: flush them to zero.
  _mm_setcsr(_mm_getcsr() | 0x8040);
#endif

  music::TStereo song = music::RenderSong();
  std::vector<int16_t> pcm = music::ToPcm16(song);
  size_t frames = pcm.size() / 2;

  if (!wavPath.empty() && !WriteFile(wavPath, AudioEncodeWav(pcm.data(), frames, music::Rate, 2))) return 1;

  std::vector<uint8_t> mp3;
  std::string error;
  if (!AudioEncodeMp3(pcm.data(), frames, music::Rate, 2, 192, mp3, error)) {
    std::fprintf(stderr, "gen_music: %s\n", error.c_str());
    return 1;
  }
  if (!WriteFile(mp3Path, mp3)) return 1;
  std::printf("gen_music: %s, %.1f s, %zu bytes\n", mp3Path.c_str(), double(frames) / music::Rate, mp3.size());
  return 0;
}
