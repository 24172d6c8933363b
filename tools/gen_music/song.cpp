#include "tools/gen_music/song.h"

#include <algorithm>
#include <cmath>

#include "tools/gen_music/instruments.h"

namespace music {

const std::array<double, 42> BrassHits = {
    45.7909, 46.4258, 46.4715, 48.1599, 48.5539, 48.6083, 49.0010, 49.6515, 49.7116, 51.2756, 51.3377,
    51.7698, 51.8246, 52.2199, 52.9157, 54.5500, 55.0277, 55.4538, 56.0085, 57.6618, 57.7066, 58.2317,
    58.6557, 59.2348, 60.9501, 61.4011, 61.8003, 62.4684, 64.1268, 64.1727, 64.6058, 65.0223, 65.6462,
    67.2851, 67.8059, 68.2101, 68.7872, 69.9671, 70.8778, 70.9255, 71.0236, 71.0689,
};

namespace {

// ---- Time ---------------------------------------------------------------------------

constexpr double kStep = 0.1;   // a sixteenth note at 150 beats per minute
constexpr double kBar = 1.6;
constexpr double kFirstGrid = 0.12;  // bar 0 of the first half: puts the brass riff on its downbeats
constexpr double kTurn = 72.68;      // bar 0 of the cube section

// A time on the first half's grid, and on the cube section's.
double A(int bar, double step = 0) { return kFirstGrid + bar * kBar + step * kStep; }
double B(int bar, double step = 0) { return kTurn + bar * kBar + step * kStep; }

// ---- Harmony ------------------------------------------------------------------------

struct TChord {
  int Bass;                                // root for the bass line (MIDI)
  std::array<int, 4> Pad;                  // the pad's voicing
  std::array<std::array<int, 3>, 3> Brass;  // brass voicings, low to high
};

// First half, A minor: Am7 – Fmaj7 – Cmaj7 – G6, one bar each.
const TChord kAm{45, {57, 60, 64, 67}, {{{57, 60, 64}, {60, 64, 69}, {64, 69, 72}}}};
const TChord kF{41, {53, 57, 60, 64}, {{{57, 60, 65}, {60, 65, 69}, {65, 69, 72}}}};
const TChord kC{48, {55, 60, 64, 71}, {{{55, 60, 64}, {60, 64, 67}, {64, 67, 72}}}};
const TChord kG{43, {55, 59, 62, 64}, {{{55, 59, 62}, {59, 62, 67}, {62, 67, 71}}}};
const TChord* const kFirstHalf[4] = {&kAm, &kF, &kC, &kG};

// Cube section, C minor: Cm7 – Abmaj7 – Eb(add9) – Bb | Cm7 – Abmaj7 – Fm7 – G7.
const TChord kCm{36, {55, 60, 63, 70}, {{{55, 60, 63}, {60, 63, 67}, {63, 67, 72}}}};
const TChord kAb{44, {56, 60, 63, 67}, {{{56, 60, 63}, {60, 63, 68}, {63, 68, 72}}}};
const TChord kEb{39, {55, 58, 63, 65}, {{{55, 58, 63}, {58, 63, 67}, {63, 67, 70}}}};
const TChord kBb{46, {53, 58, 62, 65}, {{{53, 58, 62}, {58, 62, 65}, {62, 65, 70}}}};
const TChord kFm{41, {53, 56, 60, 63}, {{{56, 60, 65}, {60, 65, 68}, {65, 68, 72}}}};
const TChord kG7{43, {55, 59, 62, 65}, {{{55, 59, 62}, {59, 62, 67}, {62, 65, 71}}}};
const TChord* const kCube[8] = {&kCm, &kAb, &kEb, &kBb, &kCm, &kAb, &kFm, &kG7};

const TChord& FirstChord(int bar) { return *kFirstHalf[((bar % 4) + 4) % 4]; }
const TChord& CubeChord(int bar) { return *kCube[((bar % 8) + 8) % 8]; }

// ---- Melodies: (sixteenth, length in sixteenths, MIDI pitch) per bar ----------------

struct TMelodyNote {
  double Step;
  double Length;
  int Pitch;
};
using TBarMelody = std::vector<TMelodyNote>;

// The theme over Am – F – C – G, twice round.
const std::vector<TBarMelody> kTheme = {
    {{0, 2, 76}, {2, 1, 76}, {3, 1, 74}, {4, 2, 76}, {6, 2, 79}, {8, 4, 76}, {12, 2, 74}, {14, 2, 72}},
    {{0, 3, 72}, {3, 3, 69}, {6, 2, 72}, {8, 6, 74}},
    {{0, 2, 76}, {2, 1, 76}, {3, 1, 74}, {4, 2, 76}, {6, 2, 79}, {8, 4, 81}, {12, 2, 79}, {14, 2, 76}},
    {{0, 6, 74}, {6, 2, 71}, {8, 2, 74}, {10, 6, 79}},
    {{0, 2, 76}, {2, 1, 76}, {3, 1, 74}, {4, 2, 76}, {6, 2, 79}, {8, 4, 76}, {12, 2, 74}, {14, 2, 72}},
    {{0, 3, 72}, {3, 3, 69}, {6, 2, 72}, {8, 4, 77}, {12, 2, 76}, {14, 2, 74}},
    {{0, 3, 76}, {3, 3, 72}, {6, 2, 67}, {8, 2, 72}, {10, 2, 74}, {12, 4, 76}},
    {{0, 4, 74}, {4, 2, 71}, {6, 2, 67}, {8, 2, 71}, {10, 6, 74}},
};

// The cube section's tune over Cm – Ab – Eb – Bb | Cm – Ab – Fm – G7.
const std::vector<TBarMelody> kCubeTune = {
    {{0, 2, 79}, {2, 2, 75}, {4, 2, 72}, {6, 2, 75}, {8, 3, 79}, {11, 1, 80}, {12, 4, 79}},
    {{0, 3, 80}, {3, 3, 79}, {6, 2, 75}, {8, 4, 72}, {12, 4, 75}},
    {{0, 3, 82}, {3, 3, 79}, {6, 2, 75}, {8, 2, 79}, {10, 2, 82}, {12, 4, 84}},
    {{0, 6, 86}, {6, 2, 84}, {8, 4, 82}, {12, 4, 77}},
    {{0, 2, 79}, {2, 2, 75}, {4, 2, 72}, {6, 2, 75}, {8, 3, 79}, {11, 1, 80}, {12, 4, 79}},
    {{0, 3, 84}, {3, 3, 82}, {6, 2, 80}, {8, 4, 79}, {12, 4, 75}},
    {{0, 3, 77}, {3, 3, 80}, {6, 2, 84}, {8, 2, 82}, {10, 2, 80}, {12, 4, 79}},
    {{0, 6, 83}, {6, 2, 86}, {8, 2, 83}, {10, 6, 79}},
};

// The steel drum's answers in the brass section's odd bars (always over F or G).
const TBarMelody kAnswerF[2] = {
    {{0, 1, 81}, {2, 1, 84}, {4, 1, 81}, {6, 2, 77}, {8, 1, 79}, {10, 2, 81}},
    {{0, 1, 84}, {1, 1, 81}, {2, 2, 77}, {5, 1, 79}, {6, 1, 81}, {8, 2, 84}},
};
const TBarMelody kAnswerG[2] = {
    {{0, 1, 83}, {2, 1, 86}, {4, 1, 83}, {6, 2, 79}, {8, 1, 81}, {10, 2, 83}},
    {{0, 1, 86}, {1, 1, 83}, {2, 2, 79}, {5, 1, 81}, {6, 1, 83}, {8, 2, 86}},
};

void PlayBar(const TBarMelody& bar, double start, float velocity, float tone, float pan, std::vector<TNote>& out,
             double until = 1e9) {
  for (const TMelodyNote& n : bar) {
    double time = start + n.Step * kStep;
    if (time >= until) break;
    out.push_back({time, n.Length * kStep * 0.9, static_cast<float>(n.Pitch), velocity, pan, tone});
  }
}

// ---- The score ------------------------------------------------------------------------

struct TScore {
  std::vector<TNote> Brass, Pad, Bass, Lead, Pluck, Keys, Bell, Steel, Tom;
  std::vector<THit> Kick, Snare, Clap, Hat, Shaker, Crash, ReverseCrash;
};

void AddPad(TScore& s, const TChord& chord, double time, double length, float velocity, float tone,
            float sweep = 0.0f) {
  for (int pitch : chord.Pad) s.Pad.push_back({time, length, float(pitch), velocity, 0.0f, tone, sweep});
}

// 0 – 11.3 s: the surf, one chord opening very slowly, bells.
void ScoreOpening(TScore& s) {
  TNote chord{0.0, A(7) - 0.6, 0, 0.3f, 0.0f, 0.04f, 0.3f, 0.0f, 4.0};
  for (int pitch : {45, 57, 64, 67, 71}) {  // Am9 spread wide
    chord.Pitch = float(pitch);
    s.Pad.push_back(chord);
  }
  const std::pair<double, int> bells[] = {{0.0, 76}, {A(1), 76}, {A(2, 6), 81}, {A(3, 8), 79}, {A(4, 12), 76},
                                          {A(5, 8), 84}, {A(6), 83}, {A(6, 6), 79}, {A(6, 12), 76}};
  float pan = -0.5f;
  for (auto [time, pitch] : bells) {
    // The first bell, struck on the very first frame, is the music's first sound.
    s.Bell.push_back({time, 0.2, float(pitch), time == 0.0 ? 0.6f : 0.45f, pan});
    pan = -pan;
  }
  // A soft eighth-note arpeggio fades in over the last bar before the beat.
  for (int step = 0; step < 16; step += 2) {
    const TChord& chord = FirstChord(6);
    int pitch = chord.Pad[(step / 2) % 4] + 12;
    s.Pluck.push_back({A(6, step), 0.08, float(pitch), 0.15f + 0.03f * step, 0.3f, 0.3f});
  }
  s.ReverseCrash.push_back({A(7), 0.35f});
}

void ScoreIntroBass(TScore& s, int bar, float velocity) {
  const TChord& chord = FirstChord(bar);
  const TMelodyNote pattern[] = {{0, 3, 0}, {3, 1, 0}, {6, 1, 12}, {8, 3, 0}, {11, 1, 0}, {14, 2, 7}};
  for (const auto& n : pattern)
    s.Bass.push_back({A(bar, n.Step), n.Length * kStep * 0.85, float(chord.Bass + n.Pitch), velocity, 0, 0.2f});
}

void ScoreBeachBass(TScore& s, int bar) {
  const TChord& chord = FirstChord(bar);
  const TMelodyNote pattern[] = {{0, 3, 0}, {3, 1, 12}, {6, 2, 0}, {8, 1, 0}, {10, 1, 12}, {11, 1, 7}, {14, 1, 0}, {15, 1, 12}};
  for (const auto& n : pattern)
    s.Bass.push_back({A(bar, n.Step), n.Length * kStep * 0.8, float(chord.Bass + n.Pitch), 0.9f, 0, 0.35f});
}

void ScoreFourOnTheFloor(TScore& s, double barStart, float velocity) {
  for (int beat = 0; beat < 4; ++beat) s.Kick.push_back({barStart + beat * 4 * kStep, velocity});
}

// 11.3 – 27.3 s: the beat and the bass, then the theme.
void ScoreTitles(TScore& s) {
  for (int bar = 7; bar < 17; ++bar) {
    const TChord& chord = FirstChord(bar);
    AddPad(s, chord, A(bar), kBar * 0.95, 0.65f, 0.35f);
    ScoreFourOnTheFloor(s, A(bar), bar < 9 ? 0.6f : 0.8f);
    ScoreIntroBass(s, bar, bar < 9 ? 0.6f : 0.8f);
    for (int step = 0; step < 16; step += 2) {
      int pitch = chord.Pad[(step / 2) % 4] + 12;
      s.Pluck.push_back({A(bar, step), 0.08, float(pitch), 0.35f, (step % 4 == 0) ? -0.35f : 0.35f, 0.35f});
    }
    if (bar >= 9) {
      for (int step = 2; step < 16; step += 4) s.Hat.push_back({A(bar, step), 0.5f, 0.2f});
      PlayBar(kTheme[bar - 9], A(bar), 0.8f, 0.3f, 0.0f, s.Lead);
    }
    if (bar >= 13) {
      s.Clap.push_back({A(bar, 4), 0.6f, 0.1f});
      s.Clap.push_back({A(bar, 12), 0.6f, 0.1f});
      for (int step = 0; step < 16; ++step) s.Shaker.push_back({A(bar, step), step % 2 ? 0.25f : 0.4f, -0.3f});
    }
  }
  for (int step = 12; step < 16; ++step) s.Snare.push_back({A(16, step), 0.35f + 0.1f * (step - 12)});
}

// 27.3 – 40.1 s: the kick falls away, the chords open up, a snare roll and a riser.
void ScoreBuild(TScore& s) {
  s.Crash.push_back({A(17), 0.6f});
  for (int bar = 17; bar < 25; ++bar) {
    const TChord& chord = FirstChord(bar);
    float opening = float(bar - 17) / 8.0f;
    double length = bar == 24 ? 12 * kStep : kBar * 0.97;
    AddPad(s, chord, A(bar), length, 0.7f, 0.3f + 0.6f * opening, 0.075f);
    s.Bass.push_back({A(bar), length * 0.9, float(chord.Bass), 0.55f, 0, 0.15f});
    for (int step = 0; step < (bar == 24 ? 12 : 16); ++step) {
      static const int order[] = {0, 1, 2, 3, 2, 1, 2, 3, 0, 1, 2, 3, 2, 3, 1, 3};
      int pitch = chord.Pad[order[step]] + 12 + (step >= 8 && bar >= 21 ? 12 : 0);
      s.Pluck.push_back({A(bar, step), 0.06, float(pitch), 0.25f + 0.35f * opening, (step % 2) ? 0.4f : -0.4f,
                         0.2f + 0.7f * opening});
    }
    if (bar >= 21) ScoreFourOnTheFloor(s, A(bar), 0.5f + 0.4f * (bar - 21) / 3.0f);
  }
  // The roll: quarters, eighths, sixteenths, then thirty-seconds, louder all the way;
  // the last beat before the drop is left empty.
  const double rolls[4] = {4, 2, 1, 0.5};
  for (int bar = 21; bar < 25; ++bar) {
    double end = bar == 24 ? 12 : 16;
    for (double step = 0; step < end; step += rolls[bar - 21]) {
      float rise = float((bar - 21) * 16 + step) / 60.0f;
      s.Snare.push_back({A(bar, step), 0.25f + 0.6f * rise});
    }
  }
}

// The brass stabs: each hit plays the chord sounding then (or, in a bar's last
// sixteenth, the next bar's chord: a push). The voicing rises and falls with the hit's
// place in the bar; when the next hit follows within 80 ms the first is a short grace
// stab from the voicing below.
void ScoreBrass(TScore& s) {
  for (size_t i = 0; i < BrassHits.size(); ++i) {
    double time = BrassHits[i];
    double step = (time - kFirstGrid) / kStep;
    int bar = static_cast<int>(std::floor(step / 16.0));
    double inBar = step - bar * 16.0;
    if (inBar >= 14.5) ++bar;
    const TChord& chord = FirstChord(bar);
    int voicing = inBar < 3 || (inBar >= 7 && inBar < 12) ? 2 : 1;
    if (inBar >= 14.5) voicing = 1;
    double next = i + 1 < BrassHits.size() ? BrassHits[i + 1] - time : 1.0;
    bool grace = next < 0.08;
    if (grace) voicing = std::max(0, voicing - 1);
    double length = inBar < 3 ? 0.24 : 0.16;
    length = std::min(length, next - 0.018);
    float velocity = grace ? 0.85f : 1.0f;
    const float pans[3] = {-0.35f, 0.0f, 0.35f};
    for (int k = 0; k < 3; ++k)
      s.Brass.push_back({time, length, float(chord.Brass[voicing][k]), velocity, pans[k], 0.6f});
    s.Brass.push_back({time, length, float(chord.Brass[voicing][0] - 12), velocity * 0.6f, 0.0f, 0.4f});
  }
}

// 40.1 – 72.1 s: the beach groove, the brass, the steel drum's answers.
void ScoreBeach(TScore& s) {
  for (int bar = 25; bar < 45; ++bar) {
    const TChord& chord = FirstChord(bar);
    AddPad(s, chord, A(bar), kBar * 0.95, 0.45f, 0.3f);
    ScoreBeachBass(s, bar);
    ScoreFourOnTheFloor(s, A(bar), 0.95f);
    s.Clap.push_back({A(bar, 4), 0.55f, 0.05f});
    s.Clap.push_back({A(bar, 12), 0.55f, 0.05f});
    for (int step = 0; step < 16; ++step) {
      bool offbeat = step % 4 == 2;
      if (offbeat)
        s.Hat.push_back({A(bar, step), 0.55f, 0.25f, 0.18f});
      else
        s.Hat.push_back({A(bar, step), step % 2 ? 0.22f : 0.32f, 0.25f});
      s.Shaker.push_back({A(bar, step), step % 4 == 0 ? 0.2f : 0.32f, -0.4f});
    }
    // Offbeat chord stabs on the keys, the island lilt.
    for (int step : {2, 6, 10, 14})
      for (int k = 1; k < 4; ++k)
        s.Keys.push_back({A(bar, step), 0.12, float(chord.Pad[k]), step % 8 == 6 ? 0.6f : 0.45f, 0.2f, 0.1f});
    if ((bar - 25) % 8 == 0) s.Crash.push_back({A(bar), 0.8f});
    if (bar >= 25 && bar < 28) PlayBar(kTheme[bar - 25], A(bar), 0.85f, 0.5f, 0.0f, s.Lead);
    if (bar >= 29 && bar % 2 == 1) {
      int variant = ((bar - 29) / 2) % 2;
      const TBarMelody& answer = (bar % 4 == 1) ? kAnswerF[variant] : kAnswerG[variant];
      PlayBar(answer, A(bar), 0.6f, 0.5f, 0.25f, s.Steel, A(bar, bar == 43 ? 9 : 14));
    }
  }
  ScoreBrass(s);
}

// 72.1 – 72.68 s: the groove stops; the brass falls off a G chord while the toms roll
// down into the new key.
void ScoreBreak(TScore& s) {
  for (int pitch : {62, 67, 71})
    s.Brass.push_back({A(45), 0.42, float(pitch), 0.9f, (pitch - 67) / 12.0f, 0.5f, 0.0f, -7.0f});
  const int toms[] = {55, 52, 50, 47, 43};
  for (int k = 0; k < 5; ++k) s.Tom.push_back({A(45, k), 0.1, float(toms[k]), 0.6f + 0.08f * k, -0.5f + 0.25f * k});
  s.ReverseCrash.push_back({kTurn, 0.5f});
  AddPad(s, kG7, A(45), 0.5, 0.5f, 0.4f);
}

// 72.68 – 107.9 s: the cube section.
void ScoreCube(TScore& s) {
  for (int bar = 0; bar < 22; ++bar) {
    const TChord& chord = CubeChord(bar);
    bool breakdown = bar == 12 || bar == 13;
    AddPad(s, chord, B(bar), kBar * 0.97, breakdown ? 0.75f : 0.5f, breakdown ? 0.45f : 0.4f,
           breakdown ? 0.2f : 0.0f);
    if (bar % 8 == 0) s.Crash.push_back({B(bar), 0.85f});
    // The arpeggio runs through the whole section, up and back over two octaves.
    static const int order[] = {0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 2, 3};
    for (int step = 0; step < 16; ++step) {
      int index = order[step];
      int pitch = chord.Pad[index % 4] + 12 * (1 + index / 4);
      s.Pluck.push_back({B(bar, step), 0.07, float(pitch), step % 4 == 0 ? 0.6f : 0.45f,
                         (step % 2) ? 0.45f : -0.45f, breakdown ? 0.35f : 0.6f});
    }
    if (breakdown) {
      s.Bass.push_back({B(bar), kBar * 0.9, float(chord.Bass), 0.6f, 0, 0.2f});
      if (bar == 13)
        for (double step = 0; step < 16; step += (step < 8 ? 2 : 1))
          s.Snare.push_back({B(bar, step), 0.3f + 0.04f * float(step)});
      continue;
    }
    ScoreFourOnTheFloor(s, B(bar), 1.0f);
    for (int beat = 0; beat < 4; ++beat) {  // the rolling offbeat bass
      for (int k = 1; k < 4; ++k)
        s.Bass.push_back({B(bar, beat * 4 + k), 0.08, float(chord.Bass + (k == 3 ? 12 : 0)), 0.85f, 0, 0.45f});
    }
    s.Snare.push_back({B(bar, 4), 0.7f});
    s.Snare.push_back({B(bar, 12), 0.7f});
    s.Clap.push_back({B(bar, 4), 0.6f, -0.1f});
    s.Clap.push_back({B(bar, 12), 0.6f, -0.1f});
    for (int step = 0; step < 16; ++step) {
      if (step % 4 == 2)
        s.Hat.push_back({B(bar, step), 0.6f, 0.2f, 0.15f});
      else
        s.Hat.push_back({B(bar, step), step % 2 ? 0.25f : 0.38f, 0.2f});
    }
    if (bar >= 4 && bar < 12) PlayBar(kCubeTune[bar - 4], B(bar), 0.85f, 0.65f, 0.0f, s.Lead);
    if (bar >= 14) PlayBar(kCubeTune[bar - 14], B(bar), 0.9f, 0.75f, 0.0f, s.Lead);
  }
  s.Crash.push_back({B(14), 0.9f});
}

// 107.9 s on: the groove thins out, the arpeggio fades, and one last chord rings out.
void ScoreEnding(TScore& s) {
  for (int bar = 22; bar < 26; ++bar) {
    const TChord& chord = CubeChord(bar);
    float fade = 1.0f - float(bar - 22) / 4.0f;
    AddPad(s, chord, B(bar), kBar * 0.97, 0.6f, 0.35f * fade + 0.1f);
    if (bar < 24) s.Kick.push_back({B(bar), 0.8f});
    s.Bass.push_back({B(bar), kBar * 0.8, float(chord.Bass), 0.6f * fade, 0, 0.15f});
    for (int step = 0; step < 16; step += 2) {
      int pitch = chord.Pad[(step / 2) % 4] + 12;
      s.Pluck.push_back({B(bar, step), 0.07, float(pitch), 0.45f * fade, (step % 4) ? 0.45f : -0.45f, 0.4f * fade});
    }
  }
  PlayBar(kCubeTune[0], B(22), 0.5f, 0.35f, -0.2f, s.Bell);
  double last = B(26);  // 114.28 s
  s.Kick.push_back({last, 0.8f});
  s.Crash.push_back({last, 0.8f});
  for (int pitch : {36, 48}) s.Bass.push_back({last, 1.2, float(pitch), 0.5f, 0, 0.2f});
  for (int pitch : {55, 60, 62, 63, 67, 72})
    s.Pad.push_back({last, 2.2, float(pitch), 0.7f, 0.0f, 0.4f, -0.3f});
  for (int pitch : {60, 63, 67, 72}) s.Brass.push_back({last, 0.9, float(pitch), 0.7f, (pitch - 66) / 12.0f, 0.5f});
}

TScore Compose() {
  TScore s;
  ScoreOpening(s);
  ScoreTitles(s);
  ScoreBuild(s);
  ScoreBeach(s);
  ScoreBreak(s);
  ScoreCube(s);
  ScoreEnding(s);
  return s;
}

// ---- The mix ----------------------------------------------------------------------------

// The pumping of the groove: pads, keys and the arpeggio dip under every kick and swell back.
std::vector<float> KickDucking(const std::vector<THit>& kicks, size_t frames) {
  std::vector<float> gain(frames, 1.0f);
  for (const THit& kick : kicks) {
    size_t first = FrameAt(kick.Time);
    size_t count = std::min<size_t>(FrameAt(0.3), frames > first ? frames - first : 0);
    for (size_t i = 0; i < count; ++i) {
      float t = float(i) / Rate;
      float dip = 1.0f - 0.55f * kick.Velocity * std::exp(-t / 0.09f) * std::min(1.0f, t / 0.004f);
      gain[first + i] = std::min(gain[first + i], dip);
    }
  }
  return gain;
}

void Duck(TStereo& bus, const std::vector<float>& gain) {
  for (size_t i = 0; i < bus.Frames(); ++i) {
    bus.L[i] *= gain[i];
    bus.R[i] *= gain[i];
  }
}

// A soft limiter: straight up to the knee, then bending smoothly towards -1 dBFS, so
// the loudest kicks and the last chord are rounded instead of setting the level of
// everything else.
float SoftLimit(float x) {
  constexpr float kKnee = 0.6f, kCeiling = 0.891f;
  float a = std::fabs(x);
  if (a <= kKnee) return x;
  return std::copysign(kKnee + (kCeiling - kKnee) * std::tanh((a - kKnee) / (kCeiling - kKnee)), x);
}

double RmsOf(const TStereo& mix, double from, double to) {
  double sum = 0.0;
  size_t first = FrameAt(from), last = std::min(FrameAt(to), mix.Frames());
  for (size_t i = first; i < last; ++i) sum += double(mix.L[i]) * mix.L[i] + double(mix.R[i]) * mix.R[i];
  return std::sqrt(sum / (2.0 * std::max<size_t>(1, last - first)));
}

// Levels the grooves (40 – 108 s) to -13 dBFS RMS, limits the peaks, and ends the file
// with a short fade after the last chord's tail and then true digital silence.
void Master(TStereo& mix) {
  float gain = static_cast<float>(0.224 / std::max(1e-9, RmsOf(mix, 40.0, 108.0)));
  size_t fadeStart = FrameAt(117.0), silent = FrameAt(119.0);
  for (size_t i = 0; i < mix.Frames(); ++i) {
    float fade = 1.0f;
    if (i >= silent) {
      fade = 0.0f;
    } else if (i >= fadeStart) {
      float u = float(i - fadeStart) / float(silent - fadeStart);
      fade = 0.5f * (1.0f + std::cos(Pi * u));
    }
    mix.L[i] = SoftLimit(mix.L[i] * gain) * fade;
    mix.R[i] = SoftLimit(mix.R[i] * gain) * fade;
  }
}

}  // namespace

TStereo RenderSong() {
  TScore score = Compose();
  size_t frames = FrameAt(SongSeconds);
  TStereo brass(frames), pad(frames), bass(frames), lead(frames), pluck(frames), keys(frames), bell(frames),
      steel(frames), drums(frames), snares(frames), sea(frames);

  RenderBrass(score.Brass, brass);
  RenderPad(score.Pad, pad);
  RenderBass(score.Bass, bass);
  RenderLead(score.Lead, lead);
  RenderPluck(score.Pluck, pluck);
  RenderKeys(score.Keys, keys);
  RenderBell(score.Bell, bell);
  RenderSteel(score.Steel, steel);
  RenderKick(score.Kick, drums);
  RenderHat(score.Hat, drums, 11);
  RenderShaker(score.Shaker, drums, 12);
  RenderCrash(score.Crash, drums, 13, false);
  RenderCrash(score.ReverseCrash, drums, 14, true);
  RenderTom(score.Tom, drums);
  RenderSnare(score.Snare, snares);
  RenderClap(score.Clap, snares, 15);
  RenderSea(0.0, 16.0, 0.2f, sea, 16);
  RenderRiser(A(21), A(24, 12), 0.25f, sea, 17);

  std::vector<float> ducking = KickDucking(score.Kick, frames);
  Duck(pad, ducking);
  Duck(keys, ducking);
  Duck(pluck, ducking);

  // Sends: a shared room for most things, echoes for the melodic voices.
  TStereo reverbSend(frames), echoSend(frames);
  reverbSend.Mix(brass, 0.35f);
  reverbSend.Mix(pad, 0.5f);
  reverbSend.Mix(lead, 0.3f);
  reverbSend.Mix(bell, 0.8f);
  reverbSend.Mix(steel, 0.4f);
  reverbSend.Mix(snares, 0.3f);
  reverbSend.Mix(keys, 0.3f);
  echoSend.Mix(lead, 0.3f);
  echoSend.Mix(pluck, 0.45f);
  echoSend.Mix(bell, 0.5f);
  TStereo reverb, echo;
  ApplyReverb(reverbSend, reverb, 0.8f, 0.35f);
  ApplyPingPong(echoSend, echo, 3 * kStep, 0.45f, 0.35f);

  TStereo mix(frames);
  mix.Mix(brass, 1.0f);
  mix.Mix(pad, 0.9f);
  mix.Mix(bass, 1.0f);
  mix.Mix(lead, 0.8f);
  mix.Mix(pluck, 0.8f);
  mix.Mix(keys, 0.8f);
  mix.Mix(bell, 0.9f);
  mix.Mix(steel, 0.9f);
  mix.Mix(drums, 1.0f);
  mix.Mix(snares, 0.9f);
  mix.Mix(sea, 1.0f);
  mix.Mix(reverb, 0.6f);
  mix.Mix(echo, 0.5f);
  Master(mix);
  return mix;
}

std::vector<int16_t> ToPcm16(const TStereo& song) {
  std::vector<int16_t> pcm(song.Frames() * 2);
  auto quantise = [](float x) {
    return static_cast<int16_t>(std::lrint(std::clamp(x, -1.0f, 1.0f) * 32767.0f));
  };
  for (size_t i = 0; i < song.Frames(); ++i) {
    pcm[2 * i] = quantise(song.L[i]);
    pcm[2 * i + 1] = quantise(song.R[i]);
  }
  return pcm;
}

}  // namespace music
