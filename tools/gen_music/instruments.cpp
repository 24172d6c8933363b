/*
 * Synthesises instruments and drums from lists of notes or hits and mixes them into one stereo
 * buffer. Sounds are added to what the buffer already holds, so the renderers layer on each other
 * and each may be called on its own. The note and hit renderers share one path: SpanOf turns an
 * event into a clipped range of frames, then a loop computes a raw wave, shapes it with filters
 * and decaying envelopes, and adds it at its frame. The sea and riser fill a stretch of time
 * instead. Random phases and noise come from fixed or passed-in seeds, not from a clock.
 */
#include "tools/gen_music/instruments.h"

#include <algorithm>
#include <cmath>

namespace music {

namespace {

// The frames a sound occupies: from its start frame for `seconds`, clipped to the buffer.
struct TSpan {
  // A Count of zero means the sound starts past the buffer's end, and the render loops then do
  // nothing. Otherwise First + i stays inside the buffer for i below Count.
  size_t First = 0, Count = 0;
  // A 20 ms fade at the very end, so a tail that has not quite died away stops without
  // a click.
  float Tail(size_t i) const {
    // Counted in frames: a fiftieth of a second.
    constexpr size_t kFade = Rate / 50;
    // i must be below Count, since the unsigned subtraction would wrap. Count is already clipped,
    // so a sound cut off by the buffer's end fades there too. The last frame has left = 1 and
    // keeps a gain of 1 / kFade.
    size_t left = Count - i;
    return left < kFade ? float(left) / kFade : 1.0f;
  }
};
TSpan SpanOf(double time, double seconds, const TStereo& out) {
  TSpan span;
  span.First = FrameAt(time);
  // Must come before the subtraction below, which would wrap to a huge count for a start beyond
  // the end.
  if (span.First >= out.Frames()) return span;
  // The extra frame keeps the count at one or more, even for a sound of no length.
  span.Count = std::min(FrameAt(seconds) + 1, out.Frames() - span.First);
  return span;
}

// Frequency ratio for an interval in hundredths of a semitone: 1200 gives 2, an octave up, and -35
// gives about 0.98.
float Cents(float cents) { return std::exp2(cents / 1200.0f); }

// A fixed phase per voice index, so detuned oscillators do not start in step.
float VoicePhase(uint32_t seed) { return TRandom(seed * 2654435761u + 1).Uniform(); }

// Keeps the result within -1 to 1 and leaves small values almost unchanged, so the gain a caller
// applies to x sets how much it distorts.
float SoftClip(float x) { return std::tanh(x); }

}  // namespace

// Three detuned saws pass through two low-pass filters in a row, a puff of filtered noise is
// added, and the sum is driven into the soft clipper.
void RenderBrass(const std::vector<TNote>& notes, TStereo& out) {
  constexpr float kDetune[] = {-11.0f, 0.0f, 9.0f};
  constexpr double kRelease = 0.03;
  uint32_t voice = 0;
  for (const TNote& note : notes) {
    // The span has to include the release, or the note would be cut off at the end of its held
    // part.
    TSpan span = SpanOf(note.Time, note.Length + kRelease, out);
    TSaw saws[3] = {TSaw(VoicePhase(voice)), TSaw(VoicePhase(voice + 7)), TSaw(VoicePhase(voice + 13))};
    TSvf first, second, breathFilter;
    breathFilter.Set(2400.0f, 1.5f);
    TRandom breath(1234 + voice);
    ++voice;
    float base = NoteHz(note.Pitch);
    for (size_t i = 0; i < span.Count; ++i) {
      float t = static_cast<float>(i) / Rate;
      // A lip "scoop": the pitch starts a little flat and settles within 40 ms; a bend
      // (a fall-off) glides from there over the held part of the note.
      float bend = note.Bend * static_cast<float>(std::min(1.0, t / note.Length));
      // Bend counts in semitones, 100 cents each: with a Bend of -2, halfway through the note the
      // pitch is one semitone down. The scoop starts 35 cents flat and is under 4 cents flat after
      // 40 ms.
      float hz = base * Cents(-35.0f * std::exp(-t / 0.018f) + 100.0f * bend);
      float wave = 0.0f;
      for (int k = 0; k < 3; ++k) wave += saws[k].Next(hz * Cents(kDetune[k]));
      wave *= 0.4f;
      // The filter opens at once and closes over ~100 ms: the stab's bright front edge.
      float cutoff = (700.0f + 900.0f * note.Tone) + 5200.0f * note.Velocity * std::exp(-t / 0.075f);
      // Velocity brightens the note as well as making it louder. With Tone 0.5 and Velocity 1 the
      // cutoff starts at 6350 Hz, is near 3060 Hz after 75 ms and settles at 1150 Hz.
      first.Set(cutoff, 1.6f);
      second.Set(cutoff * 1.15f, 0.7f);
      float y = second.Low(first.Low(wave));
      // The breath has its own filter and joins after the low-passes, so their closing does not
      // dull it.
      float air = breathFilter.Band(breath.Bipolar()) * 0.25f * std::exp(-t / 0.02f);
      float level = AdsrLevel(t, note.Length, 0.002, 0.09, 0.55f, kRelease);
      // Clipping comes before the envelope and velocity, so a note keeps its amount of distortion
      // while it fades.
      out.Add(span.First + i, SoftClip((y + air) * 1.4f) * level * note.Velocity * 0.65f * span.Tail(i), note.Pan);
    }
  }
}

// Places its four saws across the stereo field itself and writes both channels directly, so
// note.Pan has no effect here.
void RenderPad(const std::vector<TNote>& notes, TStereo& out) {
  constexpr float kDetune[] = {-14.0f, -5.0f, 4.0f, 13.0f};
  constexpr float kSpread[] = {-0.8f, -0.3f, 0.3f, 0.8f};
  constexpr double kAttack = 0.35, kRelease = 0.9;
  uint32_t voice = 100;
  for (const TNote& note : notes) {
    TSpan span = SpanOf(note.Time, note.Length + kRelease, out);
    TSaw saws[4] = {TSaw(VoicePhase(voice)), TSaw(VoicePhase(voice + 1)), TSaw(VoicePhase(voice + 2)),
                    TSaw(VoicePhase(voice + 3))};
    // Each note uses four consecutive seeds, so the next one must start four further on.
    voice += 4;
    TSvf filterL, filterR;
    // A positive Attack on the note replaces the default of 0.35 s.
    double attack = note.Attack > 0 ? note.Attack : kAttack;
    float base = NoteHz(note.Pitch);
    for (size_t i = 0; i < span.Count; ++i) {
      double t = static_cast<double>(i) / Rate;
      // Frame 0 passes this test, so both filters are set before their first sample.
      if (i % 32 == 0) {  // the sweep moves slowly: new coefficients every 32 frames suffice
        float tone = note.Tone + note.Sweep * static_cast<float>(std::min(1.0, t / note.Length));
        // Squaring gives finer control at the dark end. Tone 0.2 with Sweep 0.6 opens the cutoff
        // from 478 Hz to 2398 Hz over the held part.
        float cutoff = 350.0f + 3200.0f * tone * tone;
        filterL.Set(cutoff, 0.8f);
        filterR.Set(cutoff, 0.8f);
      }
      float level = AdsrLevel(t, note.Length, attack, 0.5, 0.85f, kRelease) * note.Velocity * 0.11f;
      float l = 0.0f, r = 0.0f;
      for (int k = 0; k < 4; ++k) {
        float s = saws[k].Next(base * Cents(kDetune[k]));
        // The two weights of a saw add up to 1: a spread of -0.8 gives 0.9 left and 0.1 right. The
        // spreads are symmetrical, so the chord of saws stays balanced.
        l += s * (1.0f - kSpread[k]) * 0.5f;
        r += s * (1.0f + kSpread[k]) * 0.5f;
      }
      size_t frame = span.First + i;
      out.L[frame] += filterL.Low(l) * level;
      out.R[frame] += filterR.Low(r) * level;
    }
  }
}

// A filtered saw supplies the pluck, and a sine at the same pitch bypasses the filter, so the
// fundamental stays strong when the cutoff is low. The result is always centred; note.Pan is not
// read.
void RenderBass(const std::vector<TNote>& notes, TStereo& out) {
  constexpr double kRelease = 0.03;
  uint32_t voice = 300;
  for (const TNote& note : notes) {
    TSpan span = SpanOf(note.Time, note.Length + kRelease, out);
    TSaw saw(VoicePhase(voice++));
    TSine sub;
    TSvf first, second;
    float hz = NoteHz(note.Pitch);
    for (size_t i = 0; i < span.Count; ++i) {
      float t = static_cast<float>(i) / Rate;
      // The filter's pluck stays below the brass's band, however hard the note.
      float cutoff = 140.0f + note.Tone * (500.0f + 900.0f * note.Velocity * std::exp(-t / 0.06f));
      // At full Tone and Velocity the cutoff falls from 1540 Hz towards 640 Hz; at Tone 0 it stays
      // at 140 Hz.
      first.Set(cutoff, 1.3f);
      second.Set(cutoff, 0.6f);
      float y = second.Low(first.Low(saw.Next(hz))) * 0.6f + sub.Next(hz) * 0.55f;
      float level = AdsrLevel(t, note.Length, 0.003, 0.15, 0.75f, kRelease) * note.Velocity;
      out.Add(span.First + i, SoftClip(y * 1.3f) * level * 0.42f * span.Tail(i), 0.0f);
    }
  }
}

void RenderLead(const std::vector<TNote>& notes, TStereo& out) {
  constexpr double kRelease = 0.14;
  uint32_t voice = 400;
  for (const TNote& note : notes) {
    TSpan span = SpanOf(note.Time, note.Length + kRelease, out);
    TSaw a(VoicePhase(voice)), b(VoicePhase(voice + 1));
    TPulse pulse(VoicePhase(voice + 2));
    voice += 3;
    TSine vibrato;
    TSvf filter;
    float hz = NoteHz(note.Pitch);
    for (size_t i = 0; i < span.Count; ++i) {
      float t = static_cast<float>(i) / Rate;
      // Vibrato fades in only on held notes, as a player would do it.
      float depth = std::clamp((t - 0.18f) / 0.3f, 0.0f, 1.0f) * 18.0f;
      // Depth is zero until 0.18 s, 9 cents at 0.33 s and the full 18 cents from 0.48 s on. All
      // three oscillators follow this one frequency, so they waver together.
      float f = hz * Cents(depth * vibrato.Next(5.6f));
      float wave = a.Next(f * Cents(-6.0f)) * 0.45f + b.Next(f * Cents(6.0f)) * 0.45f + pulse.Next(f, 0.35f) * 0.3f;
      float cutoff = 900.0f + 2600.0f * note.Tone + 1800.0f * std::exp(-t / 0.12f);
      filter.Set(cutoff, 1.1f);
      float level = AdsrLevel(t, note.Length, 0.012, 0.2, 0.8f, kRelease) * note.Velocity;
      out.Add(span.First + i, filter.Low(wave) * level * 0.3f * span.Tail(i), note.Pan);
    }
  }
}

// The decay does not depend on note.Length, which only extends the span. The extra 0.6 s lets the
// level fall below half a percent even for the shortest note.
void RenderPluck(const std::vector<TNote>& notes, TStereo& out) {
  uint32_t voice = 500;
  for (const TNote& note : notes) {
    TSpan span = SpanOf(note.Time, note.Length + 0.6, out);
    TPulse pulse(VoicePhase(voice++));
    TSvf filter;
    float hz = NoteHz(note.Pitch);
    for (size_t i = 0; i < span.Count; ++i) {
      float t = static_cast<float>(i) / Rate;
      float cutoff = 400.0f + 4200.0f * note.Tone * std::exp(-t / 0.07f);
      filter.Set(cutoff, 2.0f);
      float level = std::exp(-t / 0.11f) * std::min(1.0f, t / 0.002f) * note.Velocity;
      out.Add(span.First + i, filter.Low(pulse.Next(hz, 0.3f)) * level * 0.22f * span.Tail(i), note.Pan);
    }
  }
}

void RenderKeys(const std::vector<TNote>& notes, TStereo& out) {
  for (const TNote& note : notes) {
    // Slightly longer than the 0.2 s release below, which leaves room for the closing fade after
    // it.
    TSpan span = SpanOf(note.Time, note.Length + 0.25, out);
    TSine one, two, three;
    TSvf filter;
    filter.Set(600.0f + 1400.0f * note.Tone, 0.7f);
    float hz = NoteHz(note.Pitch);
    for (size_t i = 0; i < span.Count; ++i) {
      float t = static_cast<float>(i) / Rate;
      // The second and third harmonics die away within a fraction of the note, leaving a plain
      // sine after the strike.
      float tine = one.Next(hz) + two.Next(hz * 2.0f) * 0.5f * std::exp(-t / 0.05f) +
                   three.Next(hz * 3.0f) * 0.15f * std::exp(-t / 0.02f);
      float level = AdsrLevel(t, note.Length, 0.004, 0.3, 0.5f, 0.2) * note.Velocity;
      // Here the filter follows the clipper, so it also softens the harmonics that clipping adds.
      out.Add(span.First + i, filter.Low(SoftClip(tine * 0.9f)) * level * 0.16f * span.Tail(i), note.Pan);
    }
  }
}

void RenderBell(const std::vector<TNote>& notes, TStereo& out) {
  for (const TNote& note : notes) {
    // After 2.5 s the level is still about 6 percent, so the closing fade of Tail is what ends the
    // sound without a step.
    TSpan span = SpanOf(note.Time, note.Length + 2.5, out);
    TSine modulator;
    float hz = NoteHz(note.Pitch);
    for (size_t i = 0; i < span.Count; ++i) {
      float t = static_cast<float>(i) / Rate;
      // Phase modulation whose index dies away: a bright strike that mellows to a tone.
      float index = 0.3f + 3.0f * std::exp(-t / 0.25f);
      // The ratio of 3.5 puts partials between the harmonics, which gives the metallic ring: a 440
      // Hz note gains its first pair at 1100 and 1980 Hz.
      float y = std::sin(2.0f * Pi * hz * t + modulator.Next(hz * 3.5f) * index);
      float level = std::exp(-t / 0.9f) * std::min(1.0f, t / 0.003f) * note.Velocity;
      out.Add(span.First + i, y * level * 0.12f * span.Tail(i), note.Pan);
    }
  }
}

void RenderSteel(const std::vector<TNote>& notes, TStereo& out) {
  // The upper two partials are slightly off the harmonic series, and each higher one is quieter
  // and decays faster. The three tables are read by the same index and must stay the same length.
  constexpr float kPartials[] = {1.0f, 2.0f, 3.01f, 4.2f};
  constexpr float kLevels[] = {1.0f, 0.5f, 0.16f, 0.08f};
  constexpr float kDecays[] = {0.45f, 0.25f, 0.12f, 0.06f};
  for (const TNote& note : notes) {
    TSpan span = SpanOf(note.Time, note.Length + 0.8, out);
    float hz = NoteHz(note.Pitch);
    for (size_t i = 0; i < span.Count; ++i) {
      float t = static_cast<float>(i) / Rate;
      float y = 0.0f;
      for (int k = 0; k < 4; ++k) y += std::sin(2.0f * Pi * hz * kPartials[k] * t) * kLevels[k] * std::exp(-t / kDecays[k]);
      float level = std::min(1.0f, t / 0.004f) * note.Velocity;
      out.Add(span.First + i, y * level * 0.14f * span.Tail(i), note.Pan);
    }
  }
}

void RenderKick(const std::vector<THit>& hits, TStereo& out) {
  for (const THit& hit : hits) {
    TSpan span = SpanOf(hit.Time, 0.45, out);
    float phase = 0.0f;
    for (size_t i = 0; i < span.Count; ++i) {
      float t = static_cast<float>(i) / Rate;
      float hz = 46.0f + 120.0f * std::exp(-t / 0.03f);
      // The phase is summed frame by frame because the pitch falls, from 166 Hz to about 90 Hz
      // after 30 ms and on towards 46 Hz. Multiplying the current pitch by t would give a
      // different sweep.
      phase += hz / Rate;
      float body = std::sin(2.0f * Pi * phase) * std::exp(-t / 0.22f);
      float click = std::sin(2.0f * Pi * 1800.0f * t) * std::exp(-t / 0.0015f) * 0.3f;
      float level = std::min(1.0f, t / 0.001f) * hit.Velocity;
      out.Add(span.First + i, SoftClip((body + click) * 1.8f) * level * 0.5f * span.Tail(i), hit.Pan);
    }
  }
}

void RenderSnare(const std::vector<THit>& hits, TStereo& out) {
  // One noise stream runs through all hits, so their rattles differ. Adding or removing a hit
  // therefore changes the noise of those after it.
  TRandom noise(77);
  for (const THit& hit : hits) {
    TSpan span = SpanOf(hit.Time, 0.35, out);
    TSvf filter;
    filter.Set(3500.0f, 0.7f);
    for (size_t i = 0; i < span.Count; ++i) {
      float t = static_cast<float>(i) / Rate;
      // The lift sits inside the phase, so the lower tone starts near 240 Hz and drops to 185 Hz
      // within a few hundredths of a second.
      float tone = (std::sin(2.0f * Pi * 185.0f * t * (1.0f + 0.3f * std::exp(-t / 0.01f))) +
                    0.5f * std::sin(2.0f * Pi * 330.0f * t)) * std::exp(-t / 0.05f);
      float rattle = filter.High(noise.Bipolar()) * std::exp(-t / 0.13f);
      float level = std::min(1.0f, t / 0.001f) * hit.Velocity;
      out.Add(span.First + i, (tone * 0.5f + rattle * 0.6f) * level * 0.45f * span.Tail(i), hit.Pan);
    }
  }
}

void RenderClap(const std::vector<THit>& hits, TStereo& out, uint32_t seed) {
  TRandom noise(seed);
  for (const THit& hit : hits) {
    TSpan span = SpanOf(hit.Time, 0.3, out);
    TSvf band, high;
    band.Set(3000.0f, 1.2f);
    high.Set(2200.0f, 0.7f);
    for (size_t i = 0; i < span.Count; ++i) {
      float t = static_cast<float>(i) / Rate;
      // Three quick hands, then the room.
      float bursts = 0.0f;
      for (int k = 0; k < 3; ++k) {
        float u = t - 0.009f * k;
        // The bursts start at 0, 9 and 18 ms. Without the test, a burst still to come would have a
        // negative u and a huge exponential.
        if (u >= 0) bursts += std::exp(-u / 0.003f);
      }
      // Overlapping bursts are capped at 1. The room tail joins once the third burst has started,
      // at about 0.41.
      float envelope = std::min(1.0f, bursts) * 0.8f + 0.5f * std::exp(-t / 0.09f) * (t > 0.018f ? 1.0f : 0.0f);
      float y = high.High(band.Band(noise.Bipolar()));
      out.Add(span.First + i, y * envelope * hit.Velocity * 0.9f * span.Tail(i), hit.Pan);
    }
  }
}

void RenderHat(const std::vector<THit>& hits, TStereo& out, uint32_t seed) {
  // Six detuned squares, the classic metallic cluster, plus a little noise.
  constexpr float kMetal[] = {205.3f, 304.4f, 369.6f, 522.7f, 540.0f, 800.0f};
  TRandom noise(seed);
  for (const THit& hit : hits) {
    // A hit with a Length rings open: 0.4 s gives a decay of 0.14 s. Without one it is a closed
    // hat of 22 ms. Six decays leave about a quarter of a percent.
    double decay = hit.Length > 0 ? hit.Length * 0.35 : 0.022;
    TSpan span = SpanOf(hit.Time, decay * 6.0, out);
    TSvf band, high;
    band.Set(9500.0f, 0.9f);
    high.Set(7000.0f, 0.7f);
    for (size_t i = 0; i < span.Count; ++i) {
      float t = static_cast<float>(i) / Rate;
      float metal = 0.0f;
      // The fractional part of the phase makes each square wave. Six of them sum to at most 6
      // either way, which the 0.15 below brings to 0.9.
      for (float hz : kMetal) metal += std::fmod(hz * 1.55f * t, 1.0f) < 0.5f ? 1.0f : -1.0f;
      float y = high.High(band.Band(metal * 0.15f + noise.Bipolar() * 0.6f));
      float level = std::exp(-t / static_cast<float>(decay)) * hit.Velocity;
      out.Add(span.First + i, y * level * 0.5f * span.Tail(i), hit.Pan);
    }
  }
}

void RenderShaker(const std::vector<THit>& hits, TStereo& out, uint32_t seed) {
  TRandom noise(seed);
  for (const THit& hit : hits) {
    TSpan span = SpanOf(hit.Time, 0.12, out);
    TSvf filter;
    filter.Set(6500.0f, 1.0f);
    for (size_t i = 0; i < span.Count; ++i) {
      float t = static_cast<float>(i) / Rate;
      // The 12 ms rise is much slower than the drums' and gives a soft onset instead of a strike.
      float level = std::min(1.0f, t / 0.012f) * std::exp(-t / 0.035f) * hit.Velocity;
      out.Add(span.First + i, filter.Band(noise.Bipolar()) * level * 0.35f * span.Tail(i), hit.Pan);
    }
  }
}

void RenderCrash(const std::vector<THit>& hits, TStereo& out, uint32_t seed, bool reversed) {
  constexpr double kLength = 2.4;
  TRandom noise(seed);
  for (const THit& hit : hits) {
    // A reversed crash swells up to its Time instead of starting there.
    double start = reversed ? hit.Time - kLength : hit.Time;
    TSpan span = SpanOf(start, kLength, out);
    TSvf highL, highR, band;
    highL.Set(4200.0f, 0.7f);
    highR.Set(4400.0f, 0.7f);
    band.Set(7000.0f, 0.6f);
    for (size_t i = 0; i < span.Count; ++i) {
      float t = static_cast<float>(i) / Rate;
      // Reversal runs the envelope backwards: age falls from 2.4 s to 0, so the level climbs from
      // about 3 percent, and the 2 ms ramp closes it at the end.
      float age = reversed ? static_cast<float>(kLength) - t : t;
      float level = std::exp(-age / 0.7f) * std::min(1.0f, age / 0.002f) * hit.Velocity * 0.3f;
      // Added on the left and subtracted on the right, which spreads the buzz to the sides.
      float shimmer = std::fmod(t * 3333.0f, 1.0f) < 0.5f ? 0.1f : -0.1f;
      size_t frame = span.First + i;
      if (frame >= out.Frames()) break;
      level *= span.Tail(i);
      out.L[frame] += highL.High(band.Band(noise.Bipolar()) + shimmer) * level;
      out.R[frame] += highR.High(band.Band(noise.Bipolar()) - shimmer) * level;
    }
  }
}

// The drop in pitch scales with the note, from 1.6 times its frequency down to it. The length is
// fixed, so note.Length is not read.
void RenderTom(const std::vector<TNote>& notes, TStereo& out) {
  for (const TNote& note : notes) {
    TSpan span = SpanOf(note.Time, 0.4, out);
    float phase = 0.0f;
    float hz = NoteHz(note.Pitch);
    for (size_t i = 0; i < span.Count; ++i) {
      float t = static_cast<float>(i) / Rate;
      phase += hz * (1.0f + 0.6f * std::exp(-t / 0.04f)) / Rate;
      float level = std::exp(-t / 0.16f) * std::min(1.0f, t / 0.001f) * note.Velocity;
      out.Add(span.First + i, SoftClip(std::sin(2.0f * Pi * phase) * 1.5f) * level * 0.4f * span.Tail(i), note.Pan);
    }
  }
}

void RenderSea(double from, double to, float level, TStereo& out, uint32_t seed) {
  TRandom noiseL(seed), noiseR(seed + 1);
  TSvf lowL, lowR;
  // A start beyond the buffer leaves first at or above last, and the loop does not run.
  size_t first = FrameAt(from), last = std::min(FrameAt(to), out.Frames());
  for (size_t frame = first; frame < last; ++frame) {
    double t = static_cast<double>(frame - first) / Rate;
    double span = to - from;
    // Waves every ~6.4 s: a surge, then a slow draw back over the sand.
    double phase = std::fmod(t / 6.4, 1.0);
    // The surge rises for 1.6 s and draws back for 4.8 s. At 4 s the phase is 0.625 and the wave
    // has sunk to about 0.33.
    float wave = static_cast<float>(phase < 0.25 ? phase / 0.25 : std::pow(1.0 - (phase - 0.25) / 0.75, 1.6));
    // Two seconds in and two out, so a range shorter than 4 s does not reach full level: 3 s peaks
    // at 0.75.
    float fade = static_cast<float>(std::min({1.0, t / 2.0, (span - t) / 2.0}));
    float cutoff = 350.0f + 1100.0f * wave;
    lowL.Set(cutoff, 0.6f);
    lowR.Set(cutoff * 1.07f, 0.6f);
    // Even between waves a quarter of the level remains, so the sea does not fall silent.
    float gain = level * (0.25f + 0.75f * wave) * fade;
    out.L[frame] += lowL.Low(noiseL.Bipolar()) * gain;
    out.R[frame] += lowR.Low(noiseR.Bipolar()) * gain;
  }
}

void RenderRiser(double from, double to, float level, TStereo& out, uint32_t seed) {
  TRandom noiseL(seed), noiseR(seed + 1);
  TSvf bandL, bandR;
  size_t first = FrameAt(from), last = std::min(FrameAt(to), out.Frames());
  double span = to - from;
  for (size_t frame = first; frame < last; ++frame) {
    double u = static_cast<double>(frame - first) / Rate / span;  // 0 … 1
    // Rises by equal ratios in equal times, which the ear hears as a steady climb: 300 Hz at the
    // start, 1500 Hz halfway, close to 7500 Hz at the end.
    float cutoff = static_cast<float>(300.0 * std::pow(25.0, u));
    bandL.Set(cutoff, 2.0f);
    bandR.Set(cutoff * 1.04f, 2.0f);
    // The square holds back the growth, with a quarter of the level at the midpoint, and the noise
    // stops at its loudest.
    float gain = level * static_cast<float>(u * u);
    out.L[frame] += bandL.Band(noiseL.Bipolar()) * gain;
    out.R[frame] += bandR.Band(noiseR.Bipolar()) * gain;
  }
}

}  // namespace music
