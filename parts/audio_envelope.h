// audio_envelope.h: numbers that follow the sound. A parameter given as
// { audio = "bass", gain = 2, attack = 0.01, release = 0.3 } follows an envelope of the
// decoded soundtrack; with a module, { channel = 3, gain = 1, release = 0.2 } follows the
// level that channel plays at alone (the snare's channel flashes the screen).
//
// Deterministic by construction: the whole soundtrack is analysed once, from its first
// sample, when the parts are made, and a frame asks for the value at its own time. A
// live run, a capture, a run after a jump and a replay give the same value at the same
// time, whatever the sound card played.
//
// The analysis works in steps of AudioEnvelopeStep frames (128: 2.9 ms): each step's
// level is the root mean square of the mono mix, (left + right) / 2, of the step's band,
// full scale 1 (a full-scale sine: 0.707):
//   level   the whole signal
//   bass    below 150 Hz      (2nd-order Butterworth low-pass)
//   mid     150 Hz to 2 kHz   (high-pass at 150 Hz, then low-pass at 2 kHz)
//   treble  above 2 kHz       (2nd-order Butterworth high-pass)
// A channel's level is that of the module played with only that channel heard: the
// root mean square of both sides together, so a channel panned hard to one side counts
// fully (TModuleTiming::ChannelLevels). The envelope rises towards a higher level with the time constant `attack`
// and falls towards a lower one with `release` (one-pole: 63 % of the way in that
// time; 0 follows at once), and is multiplied by `gain`. Between steps the value is
// interpolated linearly; before the music it is 0, after it the last value falls away
// with `release`.
//
//   std::shared_ptr<const TValueSource> bass = AudioFollower(binding, "song.xm", error);
//   part.Flash.Tracks[0] = bass;          // what TParamDef::BindTracks does
//
// The analysis of a soundtrack is kept while any follower uses it, so the parts made
// again (a reload, a jump) find it ready. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "parts/part_params.h"

inline constexpr int AudioEnvelopeStep = 128;  // frames of 44.1 kHz audio per analysis step

// The levels of each step of `pcm` (interleaved stereo 16-bit at 44.1 kHz) in the band
// named ("level", "bass", "mid" or "treble").
std::vector<float> AudioBandLevels(std::span<const int16_t> pcm, const std::string& band);

// The envelope of step levels: attack and release in seconds, then the gain.
std::vector<float> AudioEnvelope(std::span<const float> levels, double attack, double release, double gain);

// The value of an envelope of steps at `seconds`, as a follower gives it.
double AudioEnvelopeAt(std::span<const float> envelope, double release, double seconds);

// The follower `binding` asks for on the soundtrack at `path`; null and the reason in
// `error` when the soundtrack does not decode or the channel is not there.
std::shared_ptr<const TValueSource> AudioFollower(const TAudioBinding& binding, const std::string& path,
                                                  std::string& error);
