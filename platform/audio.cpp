// The soundtrack's output on SDL2 audio; see audio.h for the contract.
#include "platform/audio.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/audio_decode.h"

// ---- TAudioPlayClock ----------------------------------------------------------------

void TAudioPlayClock::Handed(double now, uint32_t frames, uint32_t musicFrames) {
  Retire(now);
  if (count_ == kQueue) {  // a device that holds this much is not waiting on us: count it heard
    retiredMusic_ += queue_[head_].Music;
    head_ = (head_ + 1) % kQueue;
    --count_;
  }
  TBuffer buffer{std::max(now + latency_, playEnd_), frames, std::min(musicFrames, frames)};
  queue_[(head_ + count_) % kQueue] = buffer;
  ++count_;
  playEnd_ = EndOf(buffer);
}

void TAudioPlayClock::Retire(double now) {
  while (count_ > 0 && EndOf(queue_[head_]) <= now) {
    retiredMusic_ += queue_[head_].Music;
    head_ = (head_ + 1) % kQueue;
    --count_;
  }
}

uint64_t TAudioPlayClock::Heard(double now) const {
  uint64_t heard = retiredMusic_;
  for (size_t i = 0; i < count_; ++i) {
    const TBuffer& buffer = queue_[(head_ + i) % kQueue];
    if (now < buffer.Start) break;  // later buffers start later still
    double played = std::floor((now - buffer.Start) * rate_);
    heard += static_cast<uint64_t>(std::min<double>(played, buffer.Music));
  }
  return heard;
}

void TAudioPlayClock::Restart() {
  retiredMusic_ = 0;
  for (size_t i = 0; i < count_; ++i) queue_[(head_ + i) % kQueue].Music = 0;
}

// ---- TAudioPlayer -------------------------------------------------------------------

namespace {

constexpr int kDeviceBufferFrames = 1024;  // about 23 ms a callback

double SecondsSince(std::chrono::steady_clock::time_point origin) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin).count();
}

// How long a buffer waits in the device after the callback returns it. The dummy and
// disk drivers consume it right there, at the real rate; sound cards and sound servers
// hold about one more buffer before it is heard.
double DeviceLatency(const std::string& driver, const SDL_AudioSpec& format) {
  if (driver == "dummy" || driver == "disk") return 0.0;
  return double(format.samples) / format.freq;
}

// ALSA's own messages ("ALSA lib confmisc.c:855:(parse_card) cannot find card '0'" and
// a dozen more) are dropped: without a sound card they would precede the player's one
// error, which says it all.
extern "C" void DropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// SDL reaches libasound through dlopen; so does this, so nothing is linked that the
// machine may lack. The library stays loaded, so the handler holds whenever SDL uses it.
void QuietenAlsa() {
  static bool done = false;
  if (done) return;
  done = true;
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!alsa) return;  // no ALSA: nothing to quieten
  using TAlsaHandler = void (*)(const char*, int, const char*, int, const char*, ...);
  auto setHandler = reinterpret_cast<int (*)(TAlsaHandler)>(dlsym(alsa, "snd_lib_error_set_handler"));
  if (setHandler) setHandler(&DropAlsaMessage);
}

}  // namespace

struct TAudioPlayer::TState {
  std::chrono::steady_clock::time_point Origin = std::chrono::steady_clock::now();
  bool AudioInitialised = false;
  SDL_AudioDeviceID Device = 0;
  SDL_AudioSpec Format{};
  std::string DriverName;

  // Used by the audio thread; Play changes them with the device locked (and, for the
  // fields Position reads, under ClockLock too).
  TAudioDecoder Decoder;
  bool Playing = false;
  uint64_t StartFrame = 0;
  double MusicSeconds = -1;  // measured by Open, before the audio thread reads the file

  mutable std::mutex ClockLock;  // guards Clock, Handed, Playing and StartFrame for Position
  TAudioPlayClock Clock{AudioRate, 0.0};
  uint64_t Handed = 0;

  double Now() const { return SecondsSince(Origin); }

  static void SDLCALL Fill(void* user, Uint8* stream, int length) {
    auto* state = static_cast<TState*>(user);
    auto* out = reinterpret_cast<int16_t*>(stream);
    size_t frames = static_cast<size_t>(length) / AudioFrameBytes;
    size_t music = state->Playing ? state->Decoder.Read(out, frames) : 0;
    std::memset(out + music * AudioChannels, 0, (frames - music) * AudioFrameBytes);
    double now = state->Now();  // the buffer is handed over as the callback returns
    std::lock_guard<std::mutex> lock(state->ClockLock);
    state->Clock.Handed(now, static_cast<uint32_t>(frames), static_cast<uint32_t>(music));
    state->Handed += music;
  }

  bool OpenDevice(std::string& error) {
    QuietenAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error = std::string("no audio output: ") + SDL_GetError();
      return false;
    }
    AudioInitialised = true;
    SDL_AudioSpec want{};
    want.freq = AudioRate;
    want.format = AUDIO_S16SYS;
    want.channels = AudioChannels;
    want.samples = kDeviceBufferFrames;
    want.callback = &TState::Fill;
    want.userdata = this;
    // No changes allowed: where the device differs, SDL converts behind the callback,
    // so the callback always fills 44.1 kHz 16-bit stereo and frames count as heard.
    Device = SDL_OpenAudioDevice(nullptr, 0, &want, &Format, 0);
    if (Device == 0) {
      error = std::string("no audio output: ") + SDL_GetError();
      return false;
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    DriverName = driver ? driver : "";
    Clock = TAudioPlayClock(AudioRate, DeviceLatency(DriverName, Format));
    SDL_PauseAudioDevice(Device, 0);  // running from here on, silent until Play
    return true;
  }

  void Release() {
    if (Device != 0) SDL_CloseAudioDevice(Device);  // joins the audio thread: silent at once
    Device = 0;
    if (AudioInitialised) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    AudioInitialised = false;
    Decoder.Close();
    Playing = false;
  }
};

TAudioPlayer::TAudioPlayer() : state_(std::make_unique<TState>()) {}
TAudioPlayer::~TAudioPlayer() { Close(); }

bool TAudioPlayer::Open(const std::string& path, std::string& error) {
  Close();
  if (!state_->OpenDevice(error)) {
    state_->Release();
    return false;
  }
  if (!state_->Decoder.Open(path, error)) return false;
  state_->MusicSeconds = state_->Decoder.MusicSeconds();
  return true;
}

void TAudioPlayer::Play(double startSeconds) {
  TState& s = *state_;
  if (s.Device == 0 || !s.Decoder.IsOpen()) return;
  SDL_LockAudioDevice(s.Device);
  s.Decoder.Seek(startSeconds);
  {
    std::lock_guard<std::mutex> lock(s.ClockLock);
    s.StartFrame = s.Decoder.Position();
    s.Clock.Restart();
    s.Handed = 0;
    s.Playing = true;
  }
  SDL_UnlockAudioDevice(s.Device);
}

void TAudioPlayer::Pause() {
  TState& s = *state_;
  if (s.Device == 0) return;
  SDL_LockAudioDevice(s.Device);
  {
    std::lock_guard<std::mutex> lock(s.ClockLock);
    s.Playing = false;
  }
  SDL_UnlockAudioDevice(s.Device);
}

uint32_t TAudioPlayer::Position() const {
  const TState& s = *state_;
  if (s.Device == 0 || !s.Decoder.IsOpen()) return 0;
  std::lock_guard<std::mutex> lock(s.ClockLock);
  if (!s.Playing) return 0;
  uint64_t frame = s.StartFrame + s.Clock.Heard(s.Now());
  return static_cast<uint32_t>(frame * AudioFrameBytes);
}

void TAudioPlayer::Close() {
  state_->Release();
  state_ = std::make_unique<TState>();
}

bool TAudioPlayer::HasDevice() const { return state_->Device != 0; }
bool TAudioPlayer::HasStream() const { return state_->Decoder.IsOpen(); }
double TAudioPlayer::MusicSeconds() const { return state_->MusicSeconds; }
std::string TAudioPlayer::Driver() const { return state_->DriverName; }
int TAudioPlayer::BufferFrames() const { return state_->Device != 0 ? state_->Format.samples : 0; }

uint64_t TAudioPlayer::FramesHanded() const {
  std::lock_guard<std::mutex> lock(state_->ClockLock);
  return state_->Handed;
}
