// audio_decode_source.h: the one interface behind TAudioDecoder that each file decoder
// implements, and the look at a file's first bytes that picks the decoder.
//
// A source hands out the file's music at the file's own rate as interleaved 16-bit
// stereo (mono duplicated to both sides), from its first sample to its last, and seeks
// to a source frame. Everything else (resampling to 44.1 kHz, positions, the end of a
// resampled stream) is TAudioDecoder's, the same for every format.
//
//   std::unique_ptr<TAudioSource> source = OpenAudioSource(path, why);
//   source->Seek(22050);  size_t got = source->Read(samples, 4096);
//
// Backends, one file each: audio_decode_mpg123.cpp (MP3), audio_decode_sndfile.cpp
// (WAV, FLAC, Ogg Vorbis), audio_decode_openmpt.cpp (tracker modules). Internal to platform/; one thread at a time per source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace openmpt {
class module;
}

// What error messages name when a file is none of them.
inline constexpr const char* AudioFormatsRead = "MP3, Ogg Vorbis, FLAC, WAV or a tracker module (MOD, XM, IT, S3M …)";

class TAudioSource {
 public:
  virtual ~TAudioSource() = default;
  virtual long Rate() const = 0;        // the file's own sample rate
  virtual int Channels() const = 0;     // the file's channels: 1 or 2
  virtual int64_t Frames() const = 0;   // frames of music at Rate; -1 when unknown
  // The next Read starts at source frame `frame`; false when the file cannot seek.
  virtual bool Seek(uint64_t frame) = 0;
  // Up to `frames` stereo frames into `out` (2 x frames samples). 0 only at the end of
  // the music, or at damage the decoder cannot get past, and from then on.
  virtual size_t Read(int16_t* out, size_t frames) = 0;
};

// Which decoder a file's content calls for. Anything not recognised by its first bytes
// goes to the MP3 decoder, which finds MPEG frames behind junk or tags, or refuses.
// Video files (ISO BMFF, i.e. MP4/MOV, by its `ftyp` box or a QuickTime `moov`/`mdat`
// box first; Matroska/WebM by the EBML header; AVI) and MP4 audio (an `ftyp` of brand
// M4A/M4B) are recognised only to be refused by name: no decoder here reads them.
// A tracker module is told by libopenmpt's look at its first bytes (a MOD's signature
// lies 1080 bytes in), after every other kind.
enum class TAudioFileKind { Mp3, Wav, Flac, Ogg, Video, Mp4Audio, Module };
TAudioFileKind AudioFileKindOf(std::FILE* file);

// Opens `path` with the decoder its content calls for. Each of these returns null and
// the reason in `why` (without the file's name) when the file cannot be decoded.
std::unique_ptr<TAudioSource> OpenAudioSource(const std::string& path, std::string& why);
std::unique_ptr<TAudioSource> OpenMpg123Source(const std::string& path, std::string& why);
std::unique_ptr<TAudioSource> OpenOpenmptSource(const std::string& path, std::string& why);
std::unique_ptr<TAudioSource> OpenSndfileSource(const std::string& path, TAudioFileKind kind, std::string& why);

// libopenmpt's probe of a file's first bytes (`file` is read from its start).
bool AudioLooksLikeModule(std::FILE* file, uint64_t fileSize);
// The module in `path`, opened the way every user of it here opens it (seeks keep the
// samples a row still plays, the song stops at its end); null and libopenmpt's reason
// in `why` when it refuses the file. Its mixer state is the caller's.
std::unique_ptr<openmpt::module> OpenModuleFile(const std::string& path, std::string& why);
// The settings OpenModuleFile opens with, for a module made some other way.
const std::map<std::string, std::string>& ModuleFileCtls();
