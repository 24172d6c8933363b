// synth.h: the soundtrack generator's signal building blocks — oscillators, filters,
// envelopes, noise, delay and reverb — all offline, in 32-bit float at 44.1 kHz.
//
// Everything here is deterministic: noise comes from TRandom with a fixed seed, no
// clock or library random source is read, so the same program renders the same
// samples on every run. Instruments (instruments.h) are built from these parts.
//
//   TSvf filter;  filter.Set(1200.0f, 0.9f);  float y = filter.Low(x);
//   TSaw saw;     float s = saw.Next(220.0f);
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace music {

inline constexpr int Rate = 44100;
inline constexpr float Pi = 3.14159265358979f;

// The frame nearest to a time in seconds.
inline size_t FrameAt(double seconds) { return seconds <= 0 ? 0 : static_cast<size_t>(std::llround(seconds * Rate)); }

// Equal temperament, A4 (MIDI 69) = 440 Hz.
inline float NoteHz(float midi) { return 440.0f * std::exp2((midi - 69.0f) / 12.0f); }

// A stereo buffer that instruments add into.
struct TStereo {
  std::vector<float> L, R;
  explicit TStereo(size_t frames = 0) : L(frames, 0.0f), R(frames, 0.0f) {}
  size_t Frames() const { return L.size(); }
  // Adds a mono sample at `frame` with an equal-power pan (-1 left … +1 right).
  void Add(size_t frame, float value, float pan) {
    if (frame >= L.size()) return;
    float angle = (pan + 1.0f) * 0.25f * Pi;
    L[frame] += value * std::cos(angle) * 1.41421356f;
    R[frame] += value * std::sin(angle) * 1.41421356f;
  }
  void Mix(const TStereo& other, float gain);
};

// xorshift32: small, fast, and the same sequence on every machine.
class TRandom {
 public:
  explicit TRandom(uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  float Uniform() { return (Next() >> 8) * (1.0f / 16777216.0f); }  // [0, 1)
  float Bipolar() { return Uniform() * 2.0f - 1.0f; }               // [-1, 1)

 private:
  uint32_t state_;
};

// Band-limited step correction (polyBLEP) for a phase t in [0,1) advancing by dt.
inline float PolyBlep(float t, float dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0f;
  }
  if (t > 1.0f - dt) {
    t = (t - 1.0f) / dt;
    return t * t + t + t + 1.0f;
  }
  return 0.0f;
}

// Sawtooth, -1 … 1, with little aliasing.
class TSaw {
 public:
  explicit TSaw(float phase = 0.0f) : phase_(phase) {}
  float Next(float hz) {
    float dt = hz / Rate;
    float value = 2.0f * phase_ - 1.0f - PolyBlep(phase_, dt);
    phase_ += dt;
    phase_ -= std::floor(phase_);
    return value;
  }

 private:
  float phase_;
};

// Pulse of adjustable width (0.5 = square), -1 … 1.
class TPulse {
 public:
  explicit TPulse(float phase = 0.0f) : phase_(phase) {}
  float Next(float hz, float width) {
    float dt = hz / Rate;
    float value = phase_ < width ? 1.0f : -1.0f;
    value += PolyBlep(phase_, dt);
    float falling = phase_ - width + (phase_ < width ? 1.0f : 0.0f);
    value -= PolyBlep(falling - std::floor(falling), dt);
    phase_ += dt;
    phase_ -= std::floor(phase_);
    return value;
  }

 private:
  float phase_;
};

class TSine {
 public:
  explicit TSine(float phase = 0.0f) : phase_(phase) {}
  float Next(float hz) {
    float value = std::sin(2.0f * Pi * phase_);
    phase_ += hz / Rate;
    phase_ -= std::floor(phase_);
    return value;
  }

 private:
  float phase_;
};

// State-variable filter (trapezoidal, stable under fast cutoff sweeps): one input
// sample gives its low-, band- and high-pass outputs. q around 0.5 … 10 (0.707 flat).
class TSvf {
 public:
  void Set(float hz, float q) {
    hz = std::fmin(std::fmax(hz, 10.0f), Rate * 0.45f);
    g_ = std::tan(Pi * hz / Rate);
    k_ = 1.0f / q;
    a1_ = 1.0f / (1.0f + g_ * (g_ + k_));
  }
  void Process(float x) {
    float v3 = x - ic2_;
    float v1 = a1_ * ic1_ + g_ * a1_ * v3;
    float v2 = ic2_ + g_ * v1;
    ic1_ = 2.0f * v1 - ic1_;
    ic2_ = 2.0f * v2 - ic2_;
    low_ = v2;
    band_ = v1;
    high_ = x - k_ * v1 - v2;
  }
  float Low(float x) { Process(x); return low_; }
  float Band(float x) { Process(x); return band_; }
  float High(float x) { Process(x); return high_; }

 private:
  float g_ = 0.1f, k_ = 1.4f, a1_ = 1.0f;
  float ic1_ = 0.0f, ic2_ = 0.0f;
  float low_ = 0.0f, band_ = 0.0f, high_ = 0.0f;
};

// Attack-decay-sustain-release level at time t after note-on, for a note held
// `length` seconds; 0 once released and faded.
float AdsrLevel(double t, double length, double attack, double decay, float sustain, double release);

// A stereo echo whose repeats alternate between the sides.
class TPingPong {
 public:
  TPingPong(double seconds, float feedback, float damping);
  void Process(float inL, float inR, float& outL, float& outR);

 private:
  std::vector<float> left_, right_;
  size_t pos_ = 0;
  float feedback_, damping_, lowL_ = 0.0f, lowR_ = 0.0f;
};

// A plate-like reverb: parallel damped comb filters into series all-passes, tuned
// slightly differently per side for width.
class TReverb {
 public:
  TReverb(float size, float damping);
  void Process(float inL, float inR, float& outL, float& outR);

 private:
  struct TComb {
    std::vector<float> Line;
    size_t Pos = 0;
    float Low = 0.0f;
  };
  struct TAllPass {
    std::vector<float> Line;
    size_t Pos = 0;
  };
  static float Comb(TComb& comb, float x, float feedback, float damping);
  static float AllPass(TAllPass& pass, float x);

  std::vector<TComb> combsL_, combsR_;
  std::vector<TAllPass> passesL_, passesR_;
  float feedback_, damping_;
};

// Runs a whole buffer through an effect into `wet` (same length).
void ApplyReverb(const TStereo& dry, TStereo& wet, float size, float damping);
void ApplyPingPong(const TStereo& dry, TStereo& wet, double seconds, float feedback, float damping);

}  // namespace music
