// song.h: "duskwave", the soundtrack — its score and its mix, rendered to PCM.
//
// 150 beats per minute in 4/4: a bar is 1.6 s, eight bars 12.8 s. The piece follows
// the demo's timeline:
//   0 – 11.3 s   a quiet opening: surf, a slowly opening pad, a few bells
//   11.3 – 27.3  the titles: the beat comes in, then the theme
//   27.3 – 40.1  a build: the drums fall away, the chords open, a snare roll rises
//   40.1 – 72.1  the beach groove; from 45.8 s the brass section stabs on the trumpet's
//                hits (BrassHits), to the sample, answered by a steel drum
//   72.1 – 72.68 a break: a brass fall-off and a tom fill
//   72.68 – 107.9 the cube section, a minor third up in C minor, four to the floor
//   107.9 – 118  the ending, a last chord at 114.28 s, then silence to the end of the file
//
// Everything is computed: no samples, no recordings, fixed seeds. RenderSong gives the
// same floats on every run; ToPcm16 the same 16-bit samples.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tools/gen_music/synth.h"

namespace music {

inline constexpr double SongSeconds = 122.0;  // the file's length; the music ends near 119 s

// Song times of the brass stabs, in seconds: the trumpet swells towards each one and is
// back to its plain size exactly on it, so they must stay equal to the trumpet's table.
extern const std::array<double, 42> BrassHits;

// The whole piece, mastered: the grooves at -13 dBFS RMS, peaks limited below -1 dBFS,
// silence after the last chord.
TStereo RenderSong();

// Interleaved 16-bit stereo, rounded and clipped.
std::vector<int16_t> ToPcm16(const TStereo& song);

}  // namespace music
