// The browser build's soundtrack output: Web Audio plays the MP3, which the browser
// decodes itself. The page (app/web/web_shell.html) fetches the soundtrack and decodes it
// into Module.duskwaveAudio = {context, buffer, error} after the viewer's click, since a
// browser keeps audio suspended until a gesture; this player starts and stops buffer
// sources on that context and reads the position off its clock. Without a decoded
// buffer (audio blocked, no Web Audio, a file that would not load or decode) it stays
// silent and says why, and the demo runs on its own clock. MP3 decoding for captures
// does not exist here: the decoder functions refuse.
#include <emscripten/emscripten.h>

#include <cmath>
#include <string>

#include "platform/audio.h"
#include "platform/audio_decode.h"

// clang-format off
EM_JS(char*, WebAudioProblem, (), {
  const audio = Module.duskwaveAudio;
  let problem = "";
  if (!audio || !audio.context) problem = "this browser offers no Web Audio";
  else if (audio.error) problem = audio.error;
  else if (!audio.buffer) problem = "the soundtrack has not been decoded";
  return stringToNewUTF8(problem);
});

EM_JS(double, WebAudioSeconds, (), {
  const audio = Module.duskwaveAudio;
  return audio && audio.buffer ? audio.buffer.duration : -1;
});

EM_JS(void, WebAudioPlay, (double seconds), {
  const audio = Module.duskwaveAudio;
  if (audio.source) { try { audio.source.stop(); } catch (e) {} }
  audio.source = audio.context.createBufferSource();
  audio.source.buffer = audio.buffer;
  audio.source.connect(audio.context.destination);
  audio.offset = seconds;
  audio.startedAt = audio.context.currentTime;
  audio.playing = true;
  audio.source.start(0, Math.min(seconds, audio.buffer.duration));
});

EM_JS(void, WebAudioStop, (), {
  const audio = Module.duskwaveAudio;
  if (audio && audio.source) { try { audio.source.stop(); } catch (e) {} audio.source = null; }
  if (audio) audio.playing = false;
});

// Seconds of music heard: the context's clock since the start, held at the music's end.
EM_JS(double, WebAudioPosition, (), {
  const audio = Module.duskwaveAudio;
  if (!audio || !audio.playing) return 0;
  return Math.min(audio.buffer.duration, audio.offset + (audio.context.currentTime - audio.startedAt));
});
// clang-format on

struct TAudioPlayer::TState {
  bool Open = false;
  bool Playing = false;
  double MusicSeconds = -1;
};

TAudioPlayer::TAudioPlayer() : state_(std::make_unique<TState>()) {}
TAudioPlayer::~TAudioPlayer() { Close(); }

bool TAudioPlayer::Open(const std::string& path, std::string& error) {
  Close();
  char* problem = WebAudioProblem();
  const std::string why = problem;
  free(problem);
  if (!why.empty()) {
    error = path + ": " + why;
    return false;
  }
  state_->Open = true;
  state_->MusicSeconds = WebAudioSeconds();
  return true;
}

void TAudioPlayer::Play(double startSeconds) {
  if (!state_->Open) return;
  WebAudioPlay(std::max(0.0, startSeconds));
  state_->Playing = true;
}

void TAudioPlayer::Pause() {
  if (!state_->Playing) return;
  WebAudioStop();
  state_->Playing = false;
}

uint32_t TAudioPlayer::Position() const {
  if (!state_->Playing) return 0;
  const double frames = std::floor(WebAudioPosition() * AudioRate);
  return static_cast<uint32_t>(std::min(frames * AudioFrameBytes, 4294967292.0));
}

void TAudioPlayer::Close() {
  if (state_->Playing) WebAudioStop();
  state_->Playing = false;
  state_->Open = false;
}

bool TAudioPlayer::HasDevice() const { return state_->Open; }
bool TAudioPlayer::HasStream() const { return state_->Open; }
double TAudioPlayer::MusicSeconds() const { return state_->MusicSeconds; }
std::string TAudioPlayer::Driver() const { return state_->Open ? "webaudio" : ""; }
int TAudioPlayer::BufferFrames() const { return 0; }
uint64_t TAudioPlayer::FramesHanded() const { return uint64_t(Position() / AudioFrameBytes); }

// ---- decoding: the browser's, not ours ----------------------------------------------

uint64_t AudioFrameAt(double seconds) {
  if (!(seconds > 0)) return 0;
  return static_cast<uint64_t>(std::llround(seconds * AudioRate));
}

struct TAudioDecoder::TState {};
TAudioDecoder::TAudioDecoder() = default;
TAudioDecoder::~TAudioDecoder() = default;
bool TAudioDecoder::Open(const std::string& path, std::string& error) {
  error = path + ": the browser build decodes MP3 through Web Audio only";
  return false;
}
void TAudioDecoder::Close() {}
bool TAudioDecoder::IsOpen() const { return false; }
bool TAudioDecoder::Seek(double) { return false; }
size_t TAudioDecoder::Read(int16_t*, size_t) { return 0; }
uint64_t TAudioDecoder::Position() const { return 0; }
double TAudioDecoder::MusicSeconds() const { return -1; }
int TAudioDecoder::SourceRate() const { return 0; }
int TAudioDecoder::SourceChannels() const { return 0; }

bool AudioDecodeFile(const std::string& path, double, TAudioPcm&, std::string& error) {
  error = path + ": the browser build decodes MP3 through Web Audio only";
  return false;
}
