// The part contract's base behaviour and the effects' random generator.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "parts/demo_part.h"
#include "parts/demo_random.h"

namespace {
// Where RecordLabel puts its labels. It points at a test's local vector, so it must be null again
// before that vector goes out of scope.
std::vector<std::string>* g_labels = nullptr;
void RecordLabel(std::string_view label) {
  if (g_labels) g_labels->emplace_back(label);
}
}  // namespace

TEST(DemoPart, InitTakesTheDeviceAndEnablesBaseFrameOperationsOnlyMarkCheckpoints) {
  TDemoPart part;
  EXPECT_FALSE(part.Enabled);
  TDemoSetup setup;
  setup.Device = reinterpret_cast<T3dDevice*>(0x1000);  // compared only
  part.Init(setup);
  EXPECT_EQ(part.Device, setup.Device);
  EXPECT_TRUE(part.Enabled);

  std::vector<std::string> labels;
  g_labels = &labels;
  // The earlier sink is kept and put back after the four calls, so later tests do not report into
  // this one.
  TCheckpointSink previous = SetCheckpointSink(RecordLabel);
  part.Start();
  part.Before();
  part.Draw();
  part.Stop();
  SetCheckpointSink(previous);
  g_labels = nullptr;
  // Four calls leave just two labels, so two of the base operations mark nothing at all.
  EXPECT_EQ(labels, (std::vector<std::string>{"before frame", "before frame"}));
}

// Both ends are excluded: with one window ending at 2000 and another starting there, neither part
// is active at exactly 2000.
TEST(DemoPart, ActiveOnlyWhenEnabledAndStrictlyInsideItsWindow) {
  struct Case {
    bool enabled;
    double t;
    bool active;
  };
  const Case cases[] = {
      {true, 1000, false}, {true, 1000.0001, true}, {true, 1500, true},
      {true, 1999.9999, true}, {true, 2000, false}, {false, 1500, false},
  };
  for (const Case& c : cases) {
    TDemoPart part;
    part.Enabled = c.enabled;
    part.StartTime = 1000;
    part.EndTime = 2000;
    EXPECT_EQ(part.IsActive(c.t), c.active) << "enabled " << c.enabled << ", t " << c.t;
  }
}

TEST(DemoRandom, AFixedSeedRepeatsItsSequenceAtEveryRandomize) {
  SetDemoRandomSeed(1234u);
  std::vector<double> first, second;
  for (int i = 0; i < 100; ++i) first.push_back(DemoRandom());
  // Setting the seed already started the sequence, so a rewind here has to lead back to the same
  // first number.
  DemoRandomize();
  for (int i = 0; i < 100; ++i) second.push_back(DemoRandom());
  EXPECT_EQ(first, second);

  SetDemoRandomSeed(1235u);
  EXPECT_NE(DemoRandom(), first[0]) << "another seed, another sequence";
  // Drops the fixed seed, which would otherwise carry over into whichever test runs next.
  SetDemoRandomSeed(std::nullopt);
}

TEST(DemoRandom, NumbersLieInTheUnitIntervalAndSpreadOverIt) {
  SetDemoRandomSeed(0u);  // zero is a seed like any other
  int buckets[10] = {};
  std::set<double> distinct;
  for (int i = 0; i < 10000; ++i) {
    const double r = DemoRandom();
    ASSERT_GE(r, 0.0);
    ASSERT_LT(r, 1.0);
    // The two assertions above keep the index within 0 to 9; an r of 1.0 would write past the
    // array.
    ++buckets[static_cast<int>(r * 10)];
    distinct.insert(r);
  }
  // 10000 draws over 10 buckets average 1000, with a standard deviation of about 30, so 150 is
  // five deviations wide. The fixed seed keeps the outcome the same on every run.
  for (int b : buckets) EXPECT_NEAR(b, 1000, 150);
  // No repeats also demands fine resolution: a generator with only 32768 different values would
  // collide many times in 10000 draws.
  EXPECT_EQ(distinct.size(), 10000u);
  SetDemoRandomSeed(std::nullopt);
}

TEST(DemoRandom, WithoutAFixedSeedRandomizeStartsAFreshSequence) {
  SetDemoRandomSeed(std::nullopt);
  DemoRandomize();
  const double a = DemoRandom();
  DemoRandomize();
  const double b = DemoRandom();
  EXPECT_NE(a, b);
}
