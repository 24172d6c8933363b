// Envelopes of the soundtrack and of a module's channels. See audio_envelope.h.
#include "parts/audio_envelope.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "platform/audio_decode.h"
#include "platform/module_timing.h"

namespace {

// A 2nd-order Butterworth section (the audio EQ cookbook's low- and high-pass).
class TBiquad {
 public:
  static TBiquad LowPass(double hz) { return TBiquad(hz, false); }
  static TBiquad HighPass(double hz) { return TBiquad(hz, true); }

  // Each call feeds one sample through the difference equation and shifts the two past inputs and
  // outputs along. Those four values are the filter's memory, so samples must come in order and
  // each signal needs its own instance.
  double Step(double x) {
    const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  TBiquad(double hz, bool high) {
    // A quality factor of 1/sqrt(2) gives the flat Butterworth response. Dividing by a0 below
    // leaves Step without a division. For a constant input the low-pass coefficients work out to a
    // gain of 1 and the high-pass ones to 0.
    const double w = 2 * M_PI * hz / AudioRate, c = std::cos(w), alpha = std::sin(w) / (2 * M_SQRT1_2);
    const double a0 = 1 + alpha;
    b0_ = (high ? (1 + c) / 2 : (1 - c) / 2) / a0;
    b1_ = (high ? -(1 + c) : 1 - c) / a0;
    b2_ = b0_;
    a1_ = -2 * c / a0;
    a2_ = (1 - alpha) / a0;
  }
  double b0_, b1_, b2_, a1_, a2_;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// One band's filter chain: none (level), low-pass, high-pass then low-pass, high-pass.
class TBand {
 public:
  // A name that matches none of these leaves the chain empty, so the signal passes unchanged just
  // as for "level". AudioFollower catches wrong names later, when it looks the band up.
  explicit TBand(const std::string& band) {
    if (band == "bass") filters_ = {TBiquad::LowPass(150)};
    if (band == "mid") filters_ = {TBiquad::HighPass(150), TBiquad::LowPass(2000)};
    if (band == "treble") filters_ = {TBiquad::HighPass(2000)};
  }
  double Step(double x) {
    // By reference, because a copy would lose the filter's history after every sample.
    for (TBiquad& f : filters_) x = f.Step(x);
    return x;
  }

 private:
  std::vector<TBiquad> filters_;
};

// One-pole coefficient for a time constant of `seconds` over one step.
double StepCoefficient(double seconds) {
  // The share of the old distance to the target that remains after one step: 0.01 s gives exp(-128
  // / 441), about 0.748, and 0.3 s about 0.990. Zero keeps nothing, so the envelope jumps to the
  // level.
  return seconds > 0 ? std::exp(-double(AudioEnvelopeStep) / (AudioRate * seconds)) : 0.0;
}

// Owns its envelope, so it stays valid when the cached analysis is replaced by another
// soundtrack's.
class TEnvelopeSource final : public TValueSource {
 public:
  TEnvelopeSource(std::vector<float> envelope, double release)
      : envelope_(std::move(envelope)), release_(release) {}
  std::optional<double> ValueAt(double demoSeconds) const override {
    return AudioEnvelopeAt(envelope_, release_, demoSeconds);
  }

 private:
  std::vector<float> envelope_;
  double release_;
};

// The last soundtrack analysed: its bands, and its channels once asked for. Kept so the
// parts made again (a reload, a jump) find it ready; a new version of the file (another
// size or time) is analysed again.
struct TAnalysis {
  std::string Path;
  std::filesystem::file_time_type Time{};
  uintmax_t Size = 0;
  std::map<std::string, std::vector<float>> Bands;
  std::map<int, std::vector<float>> Channels;  // by channel, 1-based, once asked for
};

// There is one entry for all callers: asking for another path empties it, and references taken
// earlier then see the new contents.
TAnalysis& AnalysisOf(const std::string& path) {
  static TAnalysis analysis;
  // With an error code these calls return fixed failure values instead of throwing, so a file that
  // can't be read is reported later, by the decode or the open.
  std::error_code ec;
  const auto time = std::filesystem::last_write_time(path, ec);
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (analysis.Path != path || analysis.Time != time || analysis.Size != size) {
    analysis = TAnalysis{};
    analysis.Path = path;
    analysis.Time = time;
    analysis.Size = size;
  }
  return analysis;
}

bool AnalyseBands(TAnalysis& analysis, std::string& error) {
  // The bands are filled together after a successful decode, so a failed one leaves the map empty
  // and is tried again next time.
  if (!analysis.Bands.empty()) return true;
  TAudioPcm pcm;
  if (!AudioDecodeFile(analysis.Path, 0, pcm, error)) return false;
  for (const char* band : {"level", "bass", "mid", "treble"}) analysis.Bands[band] = AudioBandLevels(pcm.Samples, band);
  return true;
}

}  // namespace

std::vector<float> AudioBandLevels(std::span<const int16_t> pcm, const std::string& band) {
  TBand filter(band);
  const size_t frames = pcm.size() / AudioChannels;
  std::vector<float> levels;
  levels.reserve(frames / AudioEnvelopeStep + 1);
  double sum = 0;
  int inStep = 0;
  for (size_t i = 0; i < frames; ++i) {
    // Halves the sum of both sides and scales to full scale in one division: two samples of -32768
    // give -1.
    const double mono = (double(pcm[i * 2]) + double(pcm[i * 2 + 1])) / (2 * 32768.0);
    const double y = filter.Step(mono);
    sum += y * y;
    if (++inStep == AudioEnvelopeStep) {
      levels.push_back(float(std::sqrt(sum / AudioEnvelopeStep)));
      sum = 0;
      inStep = 0;
    }
  }
  // A short last step is averaged over its own frames, so it isn't diluted: 1000 frames give 7
  // full steps and one of 104.
  if (inStep > 0) levels.push_back(float(std::sqrt(sum / inStep)));
  return levels;
}

std::vector<float> AudioEnvelope(std::span<const float> levels, double attack, double release, double gain) {
  const double up = StepCoefficient(attack), down = StepCoefficient(release);
  std::vector<float> envelope(levels.size());
  double e = 0;
  for (size_t i = 0; i < levels.size(); ++i) {
    const double x = levels[i];
    // Moves from the old value towards the level x, keeping the coefficient's share of the gap.
    // From 0 towards 1 with an attack of 0.01 s, the first steps give about 0.252 and 0.440. The
    // gain is applied to the output alone, so rising or falling is judged on the plain levels.
    e = x + (e - x) * (x > e ? up : down);
    envelope[i] = float(e * gain);
  }
  return envelope;
}

double AudioEnvelopeAt(std::span<const float> envelope, double release, double seconds) {
  // Written as a negation so that NaN gives 0 too.
  if (envelope.empty() || !(seconds > 0)) return 0;
  // Step i holds the level at the end of its frames, (i + 1) steps into the music.
  const double at = seconds * AudioRate / AudioEnvelopeStep - 1;
  // Here `at` lies between -1 and 0: 64 frames in it is -0.5, giving half the first value.
  if (at < 0) return envelope[0] * (at + 1);  // from 0 before the music towards the first step
  const size_t i = size_t(at);
  if (i + 1 < envelope.size()) {
    const double f = at - double(i);
    return envelope[i] + (envelope[i + 1] - envelope[i]) * f;
  }
  // Seconds since the last step's end. With a release of 0.3 s the value is down to 37 % after 0.3
  // s; with none it holds at that exact moment and is 0 afterwards.
  const double after = (at - double(envelope.size() - 1)) * AudioEnvelopeStep / AudioRate;
  return release > 0 ? envelope.back() * std::exp(-after / release) : (after > 0 ? 0.0 : envelope.back());
}

std::shared_ptr<const TValueSource> AudioFollower(const TAudioBinding& binding, const std::string& path,
                                                  std::string& error) {
  TAnalysis& analysis = AnalysisOf(path);
  const std::vector<float>* levels = nullptr;
  // A channel above 0 takes precedence; otherwise the band name decides.
  if (binding.Channel > 0) {
    auto channel = analysis.Channels.find(binding.Channel);
    if (channel == analysis.Channels.end()) {
      TModuleTiming song;
      if (!song.Open(path, error)) return nullptr;
      if (binding.Channel > song.Channels()) {
        error = path + ": the module has " + std::to_string(song.Channels()) + " channels, no channel " +
                std::to_string(binding.Channel);
        return nullptr;
      }
      // The binding counts channels from 1 and the module from 0. The step length must be that of
      // the bands, as AudioEnvelopeAt reads both alike.
      channel = analysis.Channels.emplace(binding.Channel, song.ChannelLevels(binding.Channel - 1, AudioEnvelopeStep)).first;
    }
    levels = &channel->second;
  } else {
    if (!AnalyseBands(analysis, error)) return nullptr;
    const auto band = analysis.Bands.find(binding.Band);
    if (band == analysis.Bands.end()) {
      error = "no band " + binding.Band + "; the bands are level, bass, mid and treble";
      return nullptr;
    }
    levels = &band->second;
  }
  // The cache holds levels without attack, release or gain, so followers with different settings
  // share one analysis. The release is passed twice: for the envelope and for the fall after its
  // end.
  return std::make_shared<TEnvelopeSource>(AudioEnvelope(*levels, binding.Attack, binding.Release, binding.Gain),
                                           binding.Release);
}
