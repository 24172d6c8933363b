// The generated soundtrack ${DUSKWAVE_DATA}/duskwave.mp3, judged as a listener's decoder
// hears it (decoded with the demo's own decoder, not from the generator's score): its
// format and length, music from the very first frame, a quiet opening, silence at the
// end, and a brass stab on every hit the trumpet swells towards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio_decode.h"

namespace {

namespace fs = std::filesystem;

// The trumpet's hits, in hundredths of a second of song time, as the timeline gives
// them (its table also holds a 0 before and an end marker after).
constexpr double kHits[] = {
    4579.09, 4642.58, 4647.15, 4815.99, 4855.39, 4860.83, 4900.1,  4965.15, 4971.16, 5127.56, 5133.77,
    5176.98, 5182.46, 5221.99, 5291.57, 5455,    5502.77, 5545.38, 5600.85, 5766.18, 5770.66, 5823.17,
    5865.57, 5923.48, 6095.01, 6140.11, 6180.03, 6246.84, 6412.68, 6417.27, 6460.58, 6502.23, 6564.62,
    6728.51, 6780.59, 6821.01, 6878.72, 6996.71, 7087.78, 7092.55, 7102.36, 7106.89};

fs::path Soundtrack() {
  const char* dir = std::getenv("DUSKWAVE_DATA");
  return fs::path(dir ? dir : ".") / "duskwave.mp3";
}

// The whole file, decoded once per test program.
const TAudioPcm& Decoded() {
  static TAudioPcm pcm;
  static bool done = false;
  if (!done) {
    std::string error;
    EXPECT_TRUE(AudioDecodeFile(Soundtrack().string(), 0.0, pcm, error)) << error << " (build the `music` target)";
    done = true;
  }
  return pcm;
}

size_t Frame(double seconds) { return static_cast<size_t>(std::lround(seconds * AudioRate)); }

double Sample(const TAudioPcm& pcm, size_t frame, int channel) { return pcm.Samples[frame * 2 + channel] / 32768.0; }

// Root-mean-square level of both channels over [from, to) seconds, in dB full scale.
double LevelDb(const TAudioPcm& pcm, double from, double to) {
  size_t first = Frame(from), last = std::min(Frame(to), pcm.Frames());
  double sum = 0.0;
  for (size_t i = first; i < last; ++i) sum += Sample(pcm, i, 0) * Sample(pcm, i, 0) + Sample(pcm, i, 1) * Sample(pcm, i, 1);
  return 10.0 * std::log10(sum / (2.0 * std::max<size_t>(1, last - first)) + 1e-20);
}

TEST(Soundtrack, IsLongStereoAt44100) {
  TAudioDecoder decoder;
  std::string error;
  ASSERT_TRUE(decoder.Open(Soundtrack().string(), error)) << error;
  EXPECT_EQ(decoder.SourceRate(), 44100);
  EXPECT_EQ(decoder.SourceChannels(), 2);
  EXPECT_GE(Decoded().Frames(), Frame(120.0));
}

// Gapless: the first sound (a bell struck at 0 s) starts on the first frames. A decoder
// left with the encoder's delay would begin with over a thousand frames of silence.
TEST(Soundtrack, MusicStartsOnTheFirstFrame) {
  const TAudioPcm& pcm = Decoded();
  ASSERT_GT(pcm.Frames(), Frame(11.0));
  double peak = 0.0;
  for (size_t i = 0; i < Frame(11.0); ++i) peak = std::max({peak, std::fabs(Sample(pcm, i, 0)), std::fabs(Sample(pcm, i, 1))});
  ASSERT_GT(peak, 0.0);
  size_t first = 0;
  while (std::max(std::fabs(Sample(pcm, first, 0)), std::fabs(Sample(pcm, first, 1))) < 0.1 * peak) ++first;
  EXPECT_LT(first, Frame(0.01)) << "the first sound starts at frame " << first;
}

// Under the opening fade from black (0 – 11 s) the music is quiet: far below the groove.
TEST(Soundtrack, OpensQuietly) {
  const TAudioPcm& pcm = Decoded();
  double opening = LevelDb(pcm, 0.0, 11.0), groove = LevelDb(pcm, 40.0, 72.0);
  EXPECT_LT(opening, -26.0);
  EXPECT_GT(opening, -60.0) << "the opening is silent, not quiet";
  EXPECT_GT(groove - opening, 15.0) << "opening " << opening << " dB, groove " << groove << " dB";
}

TEST(Soundtrack, EndsInSilence) {
  const TAudioPcm& pcm = Decoded();
  ASSERT_GE(pcm.Frames(), Frame(120.0));
  double end = double(pcm.Frames()) / AudioRate;
  int loudest = 0;
  for (size_t i = Frame(end - 2.0); i < pcm.Frames(); ++i)
    loudest = std::max({loudest, std::abs(int(pcm.Samples[2 * i])), std::abs(int(pcm.Samples[2 * i + 1]))});
  EXPECT_LE(loudest, 2) << "the last two seconds are not silent";
  EXPECT_GT(LevelDb(pcm, 108.0, 115.0), -40.0) << "the ending should still be heard before the demo ends";
}

// ---- Brass onsets ------------------------------------------------------------------------

// A second-order section (the usual cookbook low- and high-pass forms).
struct TBiquad {
  double B0, B1, B2, A1, A2, Z1 = 0, Z2 = 0;
  static TBiquad Pass(double hz, bool high) {
    double w = 2.0 * M_PI * hz / AudioRate, c = std::cos(w), alpha = std::sin(w) / (2.0 * M_SQRT1_2);
    double a0 = 1.0 + alpha, b = high ? (1.0 + c) / 2.0 : (1.0 - c) / 2.0;
    return {b / a0, (high ? -2.0 : 2.0) * b / a0, b / a0, -2.0 * c / a0, (1.0 - alpha) / a0};
  }
  double Run(double x) {
    double y = B0 * x + Z1;
    Z1 = B1 * x - A1 * y + Z2;
    Z2 = B2 * x - A2 * y;
    return y;
  }
};

// Onsets in the band of the brass's bright front edge (500 Hz – 3 kHz): the band's
// energy in 5 ms windows every 44 frames (~1 ms), the rise in dB across 6 such steps,
// and every peak of that rise of at least 6 dB that is the largest within ±10 steps and
// whose level then comes within 10 dB of the band's loudest moment between `from` and
// `to`.
std::vector<double> BrassOnsets(const TAudioPcm& pcm, double from, double to) {
  constexpr size_t kHop = 44, kWindow = 220;
  constexpr int kRise = 3, kSpread = 10;
  size_t first = Frame(from - 1.0), last = std::min(Frame(to + 1.0), pcm.Frames());
  TBiquad stages[4] = {TBiquad::Pass(500, true), TBiquad::Pass(500, true), TBiquad::Pass(3000, false),
                       TBiquad::Pass(3000, false)};
  std::vector<double> band(last - first);
  for (size_t i = first; i < last; ++i) {
    double x = (Sample(pcm, i, 0) + Sample(pcm, i, 1)) * 0.5;
    for (TBiquad& stage : stages) x = stage.Run(x);
    band[i - first] = x * x;
  }
  size_t steps = band.size() / kHop;
  std::vector<double> level(steps, -200.0);
  for (size_t k = 0; k < steps; ++k) {
    size_t centre = k * kHop, lo = centre >= kWindow / 2 ? centre - kWindow / 2 : 0;
    size_t hi = std::min(band.size(), centre + kWindow / 2);
    double sum = 0.0;
    for (size_t i = lo; i < hi; ++i) sum += band[i];
    level[k] = 10.0 * std::log10(sum / kWindow + 1e-20);
  }
  auto timeOf = [&](size_t k) { return double(first + k * kHop) / AudioRate; };
  double loudest = -200.0;
  for (size_t k = 0; k < steps; ++k)
    if (timeOf(k) >= from && timeOf(k) <= to) loudest = std::max(loudest, level[k]);

  std::vector<double> rise(steps, 0.0);
  for (size_t k = kRise; k + kRise < steps; ++k) rise[k] = level[k + kRise] - level[k - kRise];
  std::vector<double> onsets;
  for (size_t k = kSpread; k + kSpread + 25 < steps; ++k) {
    if (rise[k] < 6.0 || timeOf(k) < from || timeOf(k) > to) continue;
    bool peak = true;
    for (size_t j = k - kSpread; j <= k + kSpread; ++j) peak = peak && rise[j] <= rise[k];
    double after = *std::max_element(level.begin() + k, level.begin() + k + 25);
    if (peak && after > loudest - 10.0) onsets.push_back(timeOf(k));
  }
  return onsets;
}

double NearestOnset(const std::vector<double>& onsets, double time) {
  double best = 1e9;
  for (double onset : onsets)
    if (std::fabs(onset - time) < std::fabs(best)) best = onset - time;
  return best;
}

// The trumpet's swell ends exactly on each hit: a brass stab must start there.
TEST(Soundtrack, BrassStabsOnEveryTrumpetHit) {
  const TAudioPcm& pcm = Decoded();
  ASSERT_GE(pcm.Frames(), Frame(73.0));
  std::vector<double> onsets = BrassOnsets(pcm, 45.0, 72.0);
  for (double hit : kHits) {
    double seconds = hit / 100.0;
    double offset = NearestOnset(onsets, seconds);
    EXPECT_LE(std::fabs(offset), 0.010) << "no brass onset within 10 ms of " << seconds << " s (nearest "
                                        << offset * 1000.0 << " ms away)";
  }
  // And the brass is what the detector hears: few onsets in that band fall between hits.
  int between = 0;
  for (double onset : onsets) {
    bool onHit = false;
    for (double hit : kHits) onHit = onHit || std::fabs(onset - hit / 100.0) <= 0.010;
    between += onHit ? 0 : 1;
  }
  EXPECT_LE(between, 4) << "of " << onsets.size() << " onsets";
}

}  // namespace
