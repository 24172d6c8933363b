// anim.h: keyframe animation tracks.
//
// A track (TAnim) holds time-stamped keys (TAnimKey), each with the same number of
// channels, the kind of interpolation its keys are meant for, and one output value per
// channel (Values). The scene loader builds the tracks of every animated transform
// from a scene file; the animated transform node reads the outputs when it paints.
//
//   TAnim track;                       // Interpolation aiTCB, no channels yet
//   track.SetChannels(3);              // once, before the first key
//   TAnimKey* key = track.Keys.AddKey();
//   key->Time = 160; key->Values[0].Value = 1.5;
//   track.Evaluate(80);                // optional: outputs from the keys at time 80
//   double x = track.Values[0].Value;
//
// The outputs start at zero and change only when Evaluate is called; the demo never
// calls it, so its animated transforms paint unmoved. Keys must be added in ascending
// Time: the list never sorts. Times are in the unit of the scene file's frame steps.
// Plain data, no OpenGL; any thread, one at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

enum TAnimInterpolation : uint8_t {
  aiStep = 0,     // hold the earlier key
  aiLinear = 1,   // straight line between neighbouring keys
  aiTCB = 2,      // Kochanek-Bartels spline with the keys' Tension, Continuity, Bias
  aiHermite = 3,  // cubic Hermite; tangents from the neighbours (AutoTangents) or stored
  aiSlerp = 4,    // spherical interpolation of a rotation held in channels x, y, z, w
};

// Name of an interpolation kind ("aiLinear"); "ai?" for values outside the enumeration.
const char* AnimInterpolationName(TAnimInterpolation kind);

struct TAnimValue {
  double Value = 0;
  float InTangent = 0;   // slope per time unit arriving at the key (aiHermite, stored tangents)
  float OutTangent = 0;  // slope per time unit leaving the key
};
using TAnimValueArray = std::vector<TAnimValue>;

class TAnimKey {
 public:
  explicit TAnimKey(int32_t channels) { SetChannels(channels); }
  virtual ~TAnimKey() = default;
  // Channels = n and n zeroed values (a negative n counts as 0).
  virtual void SetChannels(int32_t n);

  int32_t Channels = 0;
  float Tension = 0;
  float Bias = 0;
  float Continuity = 0;
  float Time = 0;
  TAnimValueArray Values;
};

// The keys of one track, owned, in the order added.
class TAnimKeyList {
 public:
  // Appends a key with this list's Channels (zero values, zero TCB parameters).
  TAnimKey* AddKey();
  // The key at `index`, or null for an index outside 0 .. Count() - 1.
  TAnimKey* Items(int32_t index) const;
  TAnimKey* operator[](int32_t index) const { return Items(index); }
  int32_t Count() const { return int32_t(keys_.size()); }
  // Room for `count` keys, so a loader that knows the count does not regrow the list.
  void Reserve(int32_t count);

  int32_t Channels = 0;  // channel count given to new keys

 private:
  std::vector<std::unique_ptr<TAnimKey>> keys_;
};

class TAnim {
 public:
  TAnim() = default;
  virtual ~TAnim() = default;
  TAnim(const TAnim&) = delete;
  TAnim& operator=(const TAnim&) = delete;

  // Channels = n and n zeroed outputs. The key list takes n only while it is empty:
  // keys already added, and keys added later, keep the list's earlier channel count.
  virtual void SetChannels(int32_t n);

  // Sets every output from the keys at `time`: before the first key its values, after
  // the last key its values, between two keys the track's interpolation. A track
  // without keys keeps its outputs. Channels a key lacks are left as they are.
  void Evaluate(double time);

  int32_t Channels = 0;
  bool AutoTangents = false;
  TAnimKeyList Keys;
  TAnimValueArray Values;
  TAnimInterpolation Interpolation = aiTCB;
};
