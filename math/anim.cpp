#include "math/anim.h"

#include <algorithm>
#include <cmath>

const char* AnimInterpolationName(TAnimInterpolation kind) {
  switch (kind) {
    case aiStep: return "aiStep";
    case aiLinear: return "aiLinear";
    case aiTCB: return "aiTCB";
    case aiHermite: return "aiHermite";
    case aiSlerp: return "aiSlerp";
  }
  return "ai?";
}

void TAnimKey::SetChannels(int32_t n) {
  Channels = std::max(n, 0);
  Values.assign(size_t(Channels), TAnimValue{});
}

TAnimKey* TAnimKeyList::AddKey() {
  keys_.push_back(std::make_unique<TAnimKey>(Channels));
  return keys_.back().get();
}

TAnimKey* TAnimKeyList::Items(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return keys_[size_t(index)].get();
}

void TAnimKeyList::Reserve(int32_t count) {
  if (count > 0) keys_.reserve(size_t(count));
}

void TAnim::SetChannels(int32_t n) {
  Channels = std::max(n, 0);
  Values.assign(size_t(Channels), TAnimValue{});
  if (Keys.Count() == 0) Keys.Channels = Channels;
}

namespace {

// The value of `channel` in `key`, or 0 where the key has fewer channels.
double ChannelValue(const TAnimKey& key, size_t channel) {
  return channel < key.Values.size() ? key.Values[channel].Value : 0.0;
}

// Incoming and outgoing tangents of key i, each in value per neighbouring segment:
// `out` belongs to the segment after the key, `in` to the segment before it.
struct TKeyTangents {
  double in = 0, out = 0;
};

// Kochanek-Bartels tangents from the key's neighbours; an end key borrows its one
// neighbouring difference for the missing side. Tangents are scaled by the durations
// of the two segments around the key so that uneven key spacing stays smooth.
TKeyTangents SplineTangents(const TAnimKeyList& keys, int32_t i, size_t channel, float tension,
                            float continuity, float bias) {
  const TAnimKey* prev = keys.Items(i - 1);
  const TAnimKey* key = keys.Items(i);
  const TAnimKey* next = keys.Items(i + 1);
  double p = ChannelValue(*key, channel);
  double d0 = 0, d1 = 0, dt0 = 0, dt1 = 0;
  if (prev) d0 = p - ChannelValue(*prev, channel), dt0 = double(key->Time) - prev->Time;
  if (next) d1 = ChannelValue(*next, channel) - p, dt1 = double(next->Time) - key->Time;
  if (!prev) d0 = d1, dt0 = dt1;
  if (!next) d1 = d0, dt1 = dt0;

  double t = tension, c = continuity, b = bias;
  TKeyTangents tangents;
  tangents.out = (1 - t) * (1 + c) * (1 + b) / 2 * d0 + (1 - t) * (1 - c) * (1 - b) / 2 * d1;
  tangents.in = (1 - t) * (1 - c) * (1 + b) / 2 * d0 + (1 - t) * (1 + c) * (1 - b) / 2 * d1;
  if (dt0 + dt1 > 0) {
    tangents.out *= 2 * dt1 / (dt0 + dt1);
    tangents.in *= 2 * dt0 / (dt0 + dt1);
  }
  return tangents;
}

double Hermite(double p0, double m0, double p1, double m1, double u) {
  double u2 = u * u, u3 = u2 * u;
  return (2 * u3 - 3 * u2 + 1) * p0 + (u3 - 2 * u2 + u) * m0 + (-2 * u3 + 3 * u2) * p1 +
         (u3 - u2) * m1;
}

// One channel between keys i and i + 1 at fraction u of the segment.
double InterpolateChannel(const TAnim& track, int32_t i, size_t channel, double u) {
  const TAnimKey& a = *track.Keys.Items(i);
  const TAnimKey& b = *track.Keys.Items(i + 1);
  double p0 = ChannelValue(a, channel), p1 = ChannelValue(b, channel);
  switch (track.Interpolation) {
    case aiStep:
      return p0;
    case aiTCB: {
      double m0 = SplineTangents(track.Keys, i, channel, a.Tension, a.Continuity, a.Bias).out;
      double m1 = SplineTangents(track.Keys, i + 1, channel, b.Tension, b.Continuity, b.Bias).in;
      return Hermite(p0, m0, p1, m1, u);
    }
    case aiHermite: {
      double m0, m1;
      if (track.AutoTangents) {
        m0 = SplineTangents(track.Keys, i, channel, 0, 0, 0).out;
        m1 = SplineTangents(track.Keys, i + 1, channel, 0, 0, 0).in;
      } else {
        double duration = double(b.Time) - a.Time;
        m0 = channel < a.Values.size() ? a.Values[channel].OutTangent * duration : 0;
        m1 = channel < b.Values.size() ? b.Values[channel].InTangent * duration : 0;
      }
      return Hermite(p0, m0, p1, m1, u);
    }
    default:  // aiLinear, and the channels of aiSlerp beyond the quaternion
      return p0 + (p1 - p0) * u;
  }
}

// Channels 0..3 as a quaternion (x, y, z, w), along the shorter arc between the keys.
void SlerpQuaternion(const TAnimKey& a, const TAnimKey& b, double u, double out[4]) {
  double q0[4], q1[4], dot = 0;
  for (size_t c = 0; c < 4; ++c) {
    q0[c] = ChannelValue(a, c);
    q1[c] = ChannelValue(b, c);
    dot += q0[c] * q1[c];
  }
  if (dot < 0) {
    dot = -dot;
    for (double& v : q1) v = -v;
  }
  double w0 = 1 - u, w1 = u;
  if (dot < 0.9995) {
    // Far enough apart for the sine formula; closer pairs are blended linearly, which
    // is exact to float precision and avoids dividing by a vanishing sine.
    double angle = std::acos(std::min(dot, 1.0));
    double s = std::sin(angle);
    w0 = std::sin((1 - u) * angle) / s;
    w1 = std::sin(u * angle) / s;
  }
  double length = 0;
  for (size_t c = 0; c < 4; ++c) {
    out[c] = w0 * q0[c] + w1 * q1[c];
    length += out[c] * out[c];
  }
  length = std::sqrt(length);
  if (length > 0)
    for (size_t c = 0; c < 4; ++c) out[c] /= length;
}

}  // namespace

void TAnim::Evaluate(double time) {
  int32_t count = Keys.Count();
  if (count == 0) return;

  // Last key at or before `time` (keys are in ascending time).
  int32_t lo = 0, hi = count;
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (Keys.Items(mid)->Time <= time)
      lo = mid + 1;
    else
      hi = mid;
  }
  int32_t i = lo - 1;

  const TAnimKey* held = nullptr;
  if (i < 0) held = Keys.Items(0);
  if (i >= count - 1) held = Keys.Items(count - 1);
  if (held) {
    for (size_t c = 0; c < Values.size() && c < held->Values.size(); ++c)
      Values[c].Value = held->Values[c].Value;
    return;
  }

  const TAnimKey& a = *Keys.Items(i);
  const TAnimKey& b = *Keys.Items(i + 1);
  size_t channels = std::min({Values.size(), a.Values.size(), b.Values.size()});
  double duration = double(b.Time) - a.Time;
  double u = duration > 0 ? (time - a.Time) / duration : 0.0;

  size_t first = 0;
  if (Interpolation == aiSlerp && channels >= 4) {
    double q[4];
    SlerpQuaternion(a, b, u, q);
    for (size_t c = 0; c < 4; ++c) Values[c].Value = q[c];
    first = 4;
  }
  for (size_t c = first; c < channels; ++c) Values[c].Value = InterpolateChannel(*this, i, c, u);
}
