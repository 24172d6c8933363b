// instruments.h: the soundtrack's instruments — each one renders a list of notes or
// hits into a stereo buffer (adding to what is there). Built from synth.h.
//
// A note starts exactly on the frame nearest its Time: the brass stabs land where the
// timeline asks for them, to the sample. Voices are independent (one per note), so
// chords are just notes that share a time.
//
//   std::vector<TNote> stabs = {{45.7909, 0.18, 64, 1.0f}};
//   RenderBrass(stabs, brassBus);
#pragma once

#include <cstdint>
#include <vector>

#include "tools/gen_music/synth.h"

namespace music {

struct TNote {
  double Time;           // seconds from the start of the music
  double Length;         // seconds held (the release follows)
  float Pitch;           // MIDI note number, fractions allowed
  float Velocity = 1.0f; // 0 … 1
  float Pan = 0.0f;      // -1 left … +1 right
  float Tone = 0.5f;     // brightness, 0 dark … 1 bright (the filter's opening)
  float Sweep = 0.0f;    // pads: the brightness rises by this much over the note
  float Bend = 0.0f;     // brass: semitones the pitch falls or rises over the note
  double Attack = 0.0;   // pads: seconds of fade-in (0 = the instrument's own)
};

struct THit {
  double Time;
  float Velocity = 1.0f;
  float Pan = 0.0f;
  float Length = 0.0f;   // hats: 0 closed, > 0 open for about that long
};

// Pitched voices.
void RenderBrass(const std::vector<TNote>& notes, TStereo& out);  // detuned saws, resonant low-pass, sharp filter attack
void RenderPad(const std::vector<TNote>& notes, TStereo& out);    // slow, wide, detuned saws
void RenderBass(const std::vector<TNote>& notes, TStereo& out);   // saw and sub sine, plucky low-pass
void RenderLead(const std::vector<TNote>& notes, TStereo& out);   // saws and pulse with delayed vibrato
void RenderPluck(const std::vector<TNote>& notes, TStereo& out);  // short pulse arpeggio notes
void RenderKeys(const std::vector<TNote>& notes, TStereo& out);   // an electric-piano-like chord stab
void RenderBell(const std::vector<TNote>& notes, TStereo& out);   // FM bell
void RenderSteel(const std::vector<TNote>& notes, TStereo& out);  // steel-drum-like mallet

// Drums.
void RenderKick(const std::vector<THit>& hits, TStereo& out);
void RenderSnare(const std::vector<THit>& hits, TStereo& out);
void RenderClap(const std::vector<THit>& hits, TStereo& out, uint32_t seed);
void RenderHat(const std::vector<THit>& hits, TStereo& out, uint32_t seed);
void RenderShaker(const std::vector<THit>& hits, TStereo& out, uint32_t seed);
void RenderCrash(const std::vector<THit>& hits, TStereo& out, uint32_t seed, bool reversed);
void RenderTom(const std::vector<TNote>& notes, TStereo& out);

// Textures over a span of time.
void RenderSea(double from, double to, float level, TStereo& out, uint32_t seed);     // surf: waves of filtered noise
void RenderRiser(double from, double to, float level, TStereo& out, uint32_t seed);   // noise sweeping upwards

}  // namespace music
