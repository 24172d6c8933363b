/*
 * Supplies the longer parts of the sound toolkit: buffer mixing, the note envelope, a crossing
 * echo and a reverb. Both effects work one frame at a time and keep their delay lines between
 * calls, so frames must arrive in order and one object can serve only one signal. ApplyReverb and
 * ApplyPingPong run a whole buffer through a fresh effect. They give the wet signal alone, and a
 * tail is cut at the dry buffer's last frame.
 */
#include "tools/gen_music/synth.h"

#include <algorithm>

namespace music {

void TStereo::Mix(const TStereo& other, float gain) {
  size_t n = std::min(Frames(), other.Frames());
  for (size_t i = 0; i < n; ++i) {
    L[i] += other.L[i] * gain;
    R[i] += other.R[i] * gain;
  }
}

// The release starts from the level reached at `length`, so a note let go during its attack does
// not jump. With attack 0.1, length 0.05 and release 0.2, t = 0.15 gives 0.5 * 0.5 * 0.5 = 0.125.
float AdsrLevel(double t, double length, double attack, double decay, float sustain, double release) {
  if (t < 0) return 0.0f;
  auto held = [&](double u) -> float {
    if (u < attack) return static_cast<float>(u / attack);
    u -= attack;
    if (u < decay) return 1.0f - (1.0f - sustain) * static_cast<float>(u / decay);
    return sustain;
  };
  if (t < length) return held(t);
  double after = t - length;
  if (after >= release) return 0.0f;
  // Exponential-looking release: the square of a linear fall.
  float fall = 1.0f - static_cast<float>(after / release);
  return held(length) * fall * fall;
}

// Both lines have the same length because they share pos_; at least one frame keeps the modulo in
// Process valid.
TPingPong::TPingPong(double seconds, float feedback, float damping)
    : left_(std::max<size_t>(1, FrameAt(seconds)), 0.0f),
      right_(std::max<size_t>(1, FrameAt(seconds)), 0.0f),
      feedback_(feedback),
      damping_(damping) {}

void TPingPong::Process(float inL, float inR, float& outL, float& outR) {
  float delayedL = left_[pos_];
  float delayedR = right_[pos_];
  // Damped repeats get darker each time round, like tape.
  lowL_ += (delayedL - lowL_) * (1.0f - damping_);
  lowR_ += (delayedR - lowR_) * (1.0f - damping_);
  // With feedback 0.5 and no damping, a 1 on both inputs returns as 1 on the left, then 0.5 on the
  // right, then 0.25 on the left, one line length apart.
  left_[pos_] = (inL + inR) * 0.5f + lowR_ * feedback_;  // the input enters on the left…
  right_[pos_] = lowL_ * feedback_;                      // …and crosses over on each repeat
  pos_ = (pos_ + 1) % left_.size();
  outL = delayedL;
  outR = delayedR;
}

namespace {
// Comb and all-pass lengths in frames (mutually prime-ish, as in the classic design).
constexpr int kCombs[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int kPasses[] = {556, 441, 341, 225};
constexpr int kSpread = 23;  // the right side's lines are this much longer
}  // namespace

// Sizes from 0 to 1 give a comb feedback of 0.70 to 0.98, below 1 so that the tail dies away.
TReverb::TReverb(float size, float damping) : feedback_(0.7f + 0.28f * size), damping_(damping) {
  for (int length : kCombs) {
    combsL_.push_back({std::vector<float>(length, 0.0f)});
    combsR_.push_back({std::vector<float>(length + kSpread, 0.0f)});
  }
  for (int length : kPasses) {
    passesL_.push_back({std::vector<float>(length, 0.0f)});
    passesR_.push_back({std::vector<float>(length + kSpread, 0.0f)});
  }
}

float TReverb::Comb(TComb& comb, float x, float feedback, float damping) {
  float y = comb.Line[comb.Pos];
  // The low-pass sits inside the loop, so the first repeat comes out undamped and later ones lose
  // more treble.
  comb.Low = y * (1.0f - damping) + comb.Low * damping;
  comb.Line[comb.Pos] = x + comb.Low * feedback;
  comb.Pos = (comb.Pos + 1) % comb.Line.size();
  return y;
}

float TReverb::AllPass(TAllPass& pass, float x) {
  float delayed = pass.Line[pass.Pos];
  float y = delayed - x;
  pass.Line[pass.Pos] = x + delayed * 0.5f;
  pass.Pos = (pass.Pos + 1) % pass.Line.size();
  return y;
}

void TReverb::Process(float inL, float inR, float& outL, float& outR) {
  float input = (inL + inR) * 0.015f;
  float l = 0.0f, r = 0.0f;
  for (auto& comb : combsL_) l += Comb(comb, input, feedback_, damping_);
  for (auto& comb : combsR_) r += Comb(comb, input, feedback_, damping_);
  for (auto& pass : passesL_) l = AllPass(pass, l);
  for (auto& pass : passesR_) r = AllPass(pass, r);
  outL = l;
  outR = r;
}

void ApplyReverb(const TStereo& dry, TStereo& wet, float size, float damping) {
  TReverb reverb(size, damping);
  // This clears `wet` before `dry` is read, so the two must be different buffers.
  wet = TStereo(dry.Frames());
  for (size_t i = 0; i < dry.Frames(); ++i) reverb.Process(dry.L[i], dry.R[i], wet.L[i], wet.R[i]);
}

void ApplyPingPong(const TStereo& dry, TStereo& wet, double seconds, float feedback, float damping) {
  TPingPong echo(seconds, feedback, damping);
  wet = TStereo(dry.Frames());
  for (size_t i = 0; i < dry.Frames(); ++i) echo.Process(dry.L[i], dry.R[i], wet.L[i], wet.R[i]);
}

}  // namespace music
