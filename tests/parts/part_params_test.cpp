// Keys and the interpolations of the sync editors, the exact seconds conversion, and
// the parameter tables of the demo's part kinds.
#include <gtest/gtest.h>

#include <cmath>

#include "parts/part_params.h"
#include "parts/schedule.h"
#include "parts/trumpets.h"

namespace {

std::shared_ptr<TKeyTrack> Keys(std::vector<TParamKey> keys, int width = 1) {
  auto track = std::make_shared<TKeyTrack>();
  track->Width = width;
  track->Keys = std::move(keys);
  return track;
}

TEST(ParamKeys, EachInterpolationBeforeAtBetweenAndAfterItsKeys) {
  // From 2 at 1 s to 6 at 3 s: t = 0.25 half-way into the first half.
  struct Case {
    TInterpolation Interpolation;
    double Seconds;
    double Value;
  };
  const Case cases[] = {
      {ipStep, 0.0, 2},   {ipStep, 1.0, 2},   {ipStep, 1.5, 2},    {ipStep, 2.999, 2},  {ipStep, 3.0, 6},
      {ipStep, 9.0, 6},   {ipLinear, 0.5, 2}, {ipLinear, 1.0, 2},  {ipLinear, 1.5, 3},  {ipLinear, 2.0, 4},
      {ipLinear, 3.0, 6}, {ipLinear, 4.0, 6}, {ipSmooth, 1.0, 2},  {ipSmooth, 1.5, 2 + 4 * (0.0625 * 2.5)},
      {ipSmooth, 2.0, 4}, {ipSmooth, 3.0, 6}, {ipRamp, 1.0, 2},    {ipRamp, 1.5, 2 + 4 * 0.0625},
      {ipRamp, 2.0, 3},   {ipRamp, 3.0, 6},   {ipRamp, -5.0, 2},
  };
  for (const Case& c : cases) {
    const auto track = Keys({{1.0, {2}, c.Interpolation}, {3.0, {6}, ipLinear}});
    EXPECT_DOUBLE_EQ(track->ValueAt(c.Seconds)[0], c.Value)
        << InterpolationName(c.Interpolation) << " at " << c.Seconds;
  }
}

TEST(ParamKeys, EachKeyShapesTheWayToTheNextAndVectorsMoveTogether) {
  const auto track = Keys({{0, {0, 10}, ipStep}, {1, {1, 20}, ipLinear}, {2, {3, 40}, ipStep}}, 2);
  EXPECT_EQ(track->ValueAt(0.5)[0], 0);  // step from the first key
  EXPECT_EQ(track->ValueAt(0.5)[1], 10);
  EXPECT_DOUBLE_EQ(track->ValueAt(1.5)[0], 2);  // linear from the second
  EXPECT_DOUBLE_EQ(track->ValueAt(1.5)[1], 30);
  EXPECT_EQ(track->ValueAt(2.5)[1], 40);
  EXPECT_EQ(TKeyTrack{}.ValueAt(1)[0], 0);  // no keys: zero, as a track without keys
}

TEST(ParamKeys, TwoKeysAtOneTimeJumpThere) {
  const auto track = Keys({{0, {0}, ipLinear}, {1, {1}, ipStep}, {1, {5}, ipLinear}, {2, {7}, ipStep}});
  EXPECT_DOUBLE_EQ(track->ValueAt(0.5)[0], 0.5);
  EXPECT_DOUBLE_EQ(track->ValueAt(1.0)[0], 5);
  EXPECT_DOUBLE_EQ(track->ValueAt(1.5)[0], 6);
}

TEST(ParamKeys, InterpolationNamesReadBackAndUnknownOnesAreRefused) {
  for (TInterpolation i : {ipStep, ipLinear, ipSmooth, ipRamp}) {
    TInterpolation read = ipStep;
    ASSERT_TRUE(ParseInterpolation(InterpolationName(i), read));
    EXPECT_EQ(read, i);
  }
  TInterpolation read = ipStep;
  EXPECT_FALSE(ParseInterpolation("cubic", read));
  EXPECT_FALSE(ParseInterpolation("Linear", read));
}

TEST(ParamSeconds, DecimalSecondsAreExactCentiseconds) {
  EXPECT_EQ(SecondsToCentiseconds(72.68), 7268.0);  // 72.68 * 100 is not
  EXPECT_NE(72.68 * 100, 7268.0);
  EXPECT_EQ(SecondsToCentiseconds(3073.28), 307328.0);
  EXPECT_EQ(SecondsToCentiseconds(45.7909), 4579.09);
  EXPECT_EQ(SecondsToCentiseconds(0), 0.0);
  EXPECT_EQ(SecondsToCentiseconds(-0.3), -30.0);
  EXPECT_EQ(CentisecondsToSeconds(7268), 72.68);
  EXPECT_EQ(CentisecondsToSeconds(1), 0.01);
  EXPECT_TRUE(std::isnan(SecondsToCentiseconds(NAN)));
  for (double cs : {0.0, 1.0, 250.0, 7238.0, 7268.0, 10800.0, 307268.0, 4579.09, 7106.89})
    EXPECT_EQ(SecondsToCentiseconds(CentisecondsToSeconds(cs)), cs) << cs;
}

TEST(ParamTables, EveryKindOfTheDemoDescribesItsParametersAndAFreshPartGivesItsDefaults) {
  TPartRegistry registry;
  RegisterScheduleClasses(registry);
  for (const TPartClass& c : registry.Classes()) {
    EXPECT_FALSE(c.Summary.empty()) << c.Name;
    EXPECT_FALSE(c.Params.empty()) << c.Name;
    const std::unique_ptr<TDemoPart> part = c.Create();
    for (const TParamDef& param : c.Params) {
      EXPECT_FALSE(param.Meaning.empty()) << c.Name << "." << param.Name;
      EXPECT_EQ(FindParam(c.Params, param.Name), &param) << c.Name << "." << param.Name << " twice";
      ASSERT_TRUE(param.Get && param.Set) << c.Name << "." << param.Name;
      // What a part holds can be given to another part unchanged.
      const std::unique_ptr<TDemoPart> other = c.Create();
      param.Set(*other, param.Get(*part));
      EXPECT_EQ(param.Get(*other).index(), param.Get(*part).index()) << c.Name << "." << param.Name;
    }
  }
}

TEST(ParamTables, SettingsReachTheFieldsTheyName) {
  TPartRegistry registry;
  RegisterScheduleClasses(registry);
  const TPartClass& trumpets = *registry.Find("TTrumpets");
  TTrumpets part;
  // Hits are seconds in a file and centiseconds in the part.
  FindParam(trumpets.Params, "hits")->Set(part, std::vector<double>{45.7909, 70.5});
  EXPECT_EQ(part.Hits, (std::vector<double>{4579.09, 7050}));
  EXPECT_EQ(std::get<std::vector<double>>(FindParam(trumpets.Params, "hits")->Get(part)),
            (std::vector<double>{45.7909, 70.5}));
  FindParam(trumpets.Params, "swell")->Set(part, Keys({{0, {0.1}, ipLinear}, {2, {0.3}, ipStep}}));
  EXPECT_DOUBLE_EQ(part.MaxSwell.At({1.0, 50.0}), 0.2);
  FindParam(trumpets.Params, "swell")->Set(part, TParamVector{0.5});
  EXPECT_TRUE(part.MaxSwell.IsConstant());
  EXPECT_EQ(part.MaxSwell.At({1.0, 50.0}), 0.5);
}

TEST(ParamTables, TheTrumpetsDefaultHitsAreTheFloatsOfTheirTable) {
  const std::vector<double> hits = TTrumpets::DefaultHits();
  ASSERT_EQ(hits.size(), size_t(TTrumpets::BeatCount - 2));
  for (size_t i = 0; i < hits.size(); ++i) EXPECT_EQ(float(hits[i]), TTrumpets::Beats[i + 1]) << i;
  EXPECT_EQ(hits[0], 4579.09);
}

}  // namespace
