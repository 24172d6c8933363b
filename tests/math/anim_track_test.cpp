/*
 * Exercises keyframe tracks: a track owns a list of keys, and evaluating it at a time turns the
 * keys around that time into the track's own output values. The tests set the channel count first
 * and add keys afterwards, because a key takes its channel count when it is added. They then
 * choose an interpolation kind, evaluate, and read the outputs. Tests that evaluate keyed tracks
 * append the keys in rising time order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "math/anim.h"

namespace {

// A one-channel track with keys (time, value).
void AddKeys(TAnim& track, std::initializer_list<std::pair<float, double>> keys) {
  // Keys are appended in the order given, with no sorting here. Channel 0 is written directly, so
  // the track needs at least one channel before this helper is called.
  for (auto [time, value] : keys) {
    TAnimKey* key = track.Keys.AddKey();
    key->Time = time;
    key->Values[0].Value = value;
  }
}

}  // namespace

TEST(TAnim, NewTrackAndChannels) {
  TAnim track;
  EXPECT_EQ(track.Interpolation, aiTCB);
  EXPECT_EQ(track.Channels, 0);
  EXPECT_EQ(track.Keys.Count(), 0);
  track.SetChannels(3);
  ASSERT_EQ(track.Values.size(), 3u);
  for (const TAnimValue& v : track.Values) EXPECT_EQ(v.Value, 0);
  TAnimKey* key = track.Keys.AddKey();
  EXPECT_EQ(key->Channels, 3);
  ASSERT_EQ(key->Values.size(), 3u);
  EXPECT_EQ(key->Values[2].Value, 0);
  EXPECT_EQ(key->Tension, 0);
  EXPECT_EQ(key->Continuity, 0);
  EXPECT_EQ(key->Bias, 0);

  // Once the list holds a key, new keys keep the list's channel count.
  track.SetChannels(5);
  EXPECT_EQ(track.Channels, 5);
  EXPECT_EQ(track.Values.size(), 5u);
  EXPECT_EQ(track.Keys.Channels, 3);
  EXPECT_EQ(track.Keys.AddKey()->Channels, 3);
}

TEST(TAnimKeyList, ItemsOutsideTheListAreNull) {
  TAnimKeyList keys;
  keys.Channels = 1;
  EXPECT_EQ(keys.Items(0), nullptr);
  TAnimKey* first = keys.AddKey();
  TAnimKey* second = keys.AddKey();
  EXPECT_EQ(keys.Items(0), first);
  EXPECT_EQ(keys[1], second);
  EXPECT_EQ(keys.Items(-1), nullptr);
  // Count() is one past the last index, here 2, so this is the nearest index above the range.
  EXPECT_EQ(keys.Items(keys.Count()), nullptr);
}

TEST(TAnim, OutputsStayUntilEvaluated) {
  TAnim track;
  track.SetChannels(1);
  AddKeys(track, {{0, 4}, {10, 8}});
  // Adding a key with value 4 does not touch the output; only an evaluation writes it.
  EXPECT_EQ(track.Values[0].Value, 0);
  TAnim empty;
  empty.SetChannels(1);
  empty.Values[0].Value = 3;
  // With no keys there is nothing to blend, so the 3 stored beforehand survives instead of being
  // reset to 0.
  empty.Evaluate(5);
  EXPECT_EQ(empty.Values[0].Value, 3);
}

TEST(TAnim, EvaluateByInterpolationKind) {
  struct Case {
    const char* what;
    TAnimInterpolation kind;
    bool autoTangents;
    float tension;
    double time;
    double expected;
  };
  // Keys 0 -> 0, 10 -> 10, 20 -> 20: a straight line, so every spline through them
  // with neighbour tangents stays on it; flattened tangents ease in and out.
  const double ease = 20 * (-2 * 0.015625 + 3 * 0.0625);  // Hermite with zero tangents at u = 1/4
  for (const Case& c : {
           Case{"before the first key", aiLinear, false, 0, -5, 0},
           Case{"after the last key", aiLinear, false, 0, 99, 20},
           Case{"linear", aiLinear, false, 0, 2.5, 2.5},
           Case{"on a key", aiLinear, false, 0, 10, 10},
           Case{"step holds the earlier key", aiStep, false, 0, 19.9, 10},
           Case{"TCB on a line", aiTCB, false, 0, 12.5, 12.5},
           Case{"TCB full tension", aiTCB, false, 1, 2.5, ease / 2},
           Case{"Hermite neighbour tangents", aiHermite, true, 0, 12.5, 12.5},
           Case{"Hermite stored zero tangents", aiHermite, false, 0, 2.5, ease / 2},
       }) {
    TAnim track;
    track.SetChannels(1);
    track.Interpolation = c.kind;
    track.AutoTangents = c.autoTangents;
    AddKeys(track, {{0, 0}, {10, 10}, {20, 20}});
    // Full tension scales a TCB tangent by 1 - 1 = 0, which is why that case expects the same
    // value as Hermite with stored zero tangents.
    for (int i = 0; i < 3; ++i) track.Keys[i]->Tension = c.tension;
    track.Evaluate(c.time);
    EXPECT_NEAR(track.Values[0].Value, c.expected, 1e-9) << c.what;
  }
}

TEST(TAnim, HermiteUsesStoredSlopesPerTimeUnit) {
  TAnim track;
  track.SetChannels(1);
  track.Interpolation = aiHermite;
  AddKeys(track, {{0, 0}, {4, 0}});
  track.Keys[0]->Values[0].OutTangent = 1;  // rising at one unit per time unit
  // The segment is 4 long, so this is u = 0.00025. The slope has to be multiplied by the segment
  // length to give about 0.001; without that the result would be 0.00025, far outside the
  // tolerance.
  track.Evaluate(0.001);
  EXPECT_NEAR(track.Values[0].Value, 0.001, 1e-5);
}

TEST(TAnim, SlerpTakesTheShortArcAndKeepsUnitLength) {
  const double s = std::sqrt(0.5);
  // A quaternion and its negation are the same rotation. For -1 the dot product of the two keys is
  // negative, so the blend must flip one of them to reach the same result as for +1.
  for (double sign : {1.0, -1.0}) {
    TAnim track;
    track.SetChannels(5);
    track.Interpolation = aiSlerp;
    TAnimKey* a = track.Keys.AddKey();
    a->Values[3].Value = 1;  // identity (x, y, z, w)
    TAnimKey* b = track.Keys.AddKey();
    b->Time = 2;
    b->Values[2].Value = s * sign;  // 90 degrees about z, or the same rotation negated
    b->Values[3].Value = s * sign;
    b->Values[4].Value = 8;         // a channel beyond the quaternion is linear
    track.Evaluate(1);
    // Halfway to 90 degrees is 45 degrees, and a quaternion stores half the angle, 22.5 degrees or
    // pi / 8.
    EXPECT_NEAR(track.Values[2].Value, std::sin(M_PI / 8), 1e-9) << sign;
    EXPECT_NEAR(track.Values[3].Value, std::cos(M_PI / 8), 1e-9) << sign;
    EXPECT_NEAR(track.Values[4].Value, 4, 1e-12);
  }
}

TEST(TAnim, ChannelsAKeyLacksAreLeftAlone) {
  TAnim track;
  track.SetChannels(1);
  AddKeys(track, {{0, 1}, {10, 3}});
  track.SetChannels(2);  // the keys keep one channel
  track.Values[1].Value = 7;
  track.Interpolation = aiLinear;
  track.Evaluate(5);
  // Halfway between 1 and 3. Channel 1 exists in the track but in neither key, so its 7 must
  // remain.
  EXPECT_EQ(track.Values[0].Value, 2);
  EXPECT_EQ(track.Values[1].Value, 7);
  EXPECT_STREQ(AnimInterpolationName(aiSlerp), "aiSlerp");
  // A value outside the enumeration gets a placeholder name.
  EXPECT_STREQ(AnimInterpolationName(TAnimInterpolation(9)), "ai?");
}
