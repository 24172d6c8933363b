// The trumpet: its swell on the hits, its descent, its swing and the fly-away, read
// back from the modelview matrix the model is painted with; the state it paints in and
// leaves behind.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "parts/trumpets.h"
#include "scene/primitive.h"
#include "platform/gl_api.h"
#include "tests/support/part_fixture.h"

namespace {

// Hung under the trumpet's model: records the modelview matrix and the state the model
// is painted with.
class TPaintProbe : public TgrTree {
 public:
  struct TSeen {
    std::array<float, 16> Modelview;
    bool Lighting, SphereMapS, SphereMapT;
    GLint Texture;
  };
  std::vector<TSeen> Seen;

  bool Action() override {
    TSeen s{};
    gl->GetFloatv(GL_MODELVIEW_MATRIX, s.Modelview.data());
    s.Lighting = gl->IsEnabled(GL_LIGHTING) && gl->IsEnabled(GL_LIGHT0);
    GLint mode[2] = {};
    gl->GetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &mode[0]);
    gl->GetTexGeniv(GL_T, GL_TEXTURE_GEN_MODE, &mode[1]);
    s.SphereMapS = gl->IsEnabled(GL_TEXTURE_GEN_S) && mode[0] == GL_SPHERE_MAP;
    s.SphereMapT = gl->IsEnabled(GL_TEXTURE_GEN_T) && mode[1] == GL_SPHERE_MAP;
    gl->GetIntegerv(GL_TEXTURE_BINDING_2D, &s.Texture);
    Seen.push_back(s);
    return TgrTree::Action();
  }
};

// The placement the modelview matrix M = camera · fly · descent · Rx(−100°) · S · Rz(swing)
// gives the model, taken apart again (the camera is the runner's 40 units back).
struct TPlacement {
  double X, Y, Z;      // offset from the resting place: fly-away plus descent
  double Swell;        // S = (0.2, 0.2 + Swell, 0.2)
  double SwingDegrees;
};

TPlacement Decompose(const std::array<float, 16>& m) {
  TPlacement p{m[12], m[13], m[14] + 40.0, 0, 0};
  double squares = 0;  // trace of AᵀA for the upper 3×3 A: 0.2² + (0.2 + swell)² + 0.2²
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) squares += double(m[c * 4 + r]) * m[c * 4 + r];
  const double yScale = std::sqrt(squares - 0.08);
  p.Swell = yScale - 0.2;
  // Undo Rx(−100°) on the first column: what is left is S · (cos θ, sin θ, 0).
  const double a = 100 * std::numbers::pi / 180;
  const double x = m[0], y = std::cos(a) * m[1] - std::sin(a) * m[2];
  p.SwingDegrees = std::atan2(y / yScale, x / 0.2) * 180 / std::numbers::pi;
  return p;
}

TEST(TrumpetsBeats, TheHitSearchStaysInsideTheTable) {
  struct Case {
    double t;
    int index;
  };
  const Case cases[] = {
      {4000, 1},      {4478.08, 1},   {4478.09, 2},  {4541.58, 2},  {4541.59, 3},
      {7005.88, 42},  {7005.9, 43},  // the last hit is 7106.89 as a 32-bit float: 7106.8901…  {11500, 43},
      // times the demo never shows: still an index whose hit Beats[i − 1] exists
      {-500, 1},      {1e7, 43},      {std::numeric_limits<double>::quiet_NaN(), 1},
      {std::numeric_limits<double>::infinity(), 43},
  };
  for (const Case& c : cases) EXPECT_EQ(TTrumpets::NextBeatIndex(c.t), c.index) << "t " << c.t;
  EXPECT_EQ(TTrumpets::Beats.front(), 0);
  for (int i = 1; i < TTrumpets::BeatCount; ++i) EXPECT_LT(TTrumpets::Beats[i - 1], TTrumpets::Beats[i]) << i;
}

struct TrumpetsTest : PartFixture {
  TrumpetsTest() {
    Width = 320;
    Height = 240;
  }
  TTrumpets trumpets;
  std::shared_ptr<TPaintProbe> probe = std::make_shared<TPaintProbe>();

  void SetUp() override {
    PartFixture::SetUp();
    if (IsSkipped()) return;
    if (!HaveData()) GTEST_SKIP() << "no generated data folder in DUSKWAVE_DATA (" << DataDir() << ")";
    InitPart(trumpets, 4000, 7268, 0);
    trumpets.Model->AddChild(probe);
  }

  TPlacement DrawAt(double t) {
    SetTime(t);
    SetUpMainContext(t);
    trumpets.Draw();
    return Decompose(probe->Seen.back().Modelview);
  }
};

TEST_F(TrumpetsTest, SwellsBeforeEachHitAndDescendsIntoPlace) {
  struct Case {
    double t, swell, height;
  };
  const Case cases[] = {
      {4000.01, 0, 39.999},  {4200, 0, 20},  {4400, 0, 0},
      {4478.08, 0, 0},                  // the first hit is 101.01 away: not yet
      {4478.09, 0.1, 0},                // 0.101, clamped
      {4529.09, 0.05, 0},
      // the next hit comes within reach before this one is reached, and takes over
      {4541.57, 0.0375, 0},  {4541.6, 0.1, 0},  {4579.09, 0.06806, 0},
      // two hits 4.57 apart: the second takes over as it comes within reach
      {4546.0, 0.09658, 0},  {4546.2, 0.1, 0},  {4642.58, 0.00457, 0},  {4647.15, 0, 0},
      // a hit with none close behind: the swell is back to 0 exactly at the hit
      {5260, 0.03157, 0},  {5291.57, 0, 0},  {5300, 0, 0},
  };
  for (const Case& c : cases) {
    const TPlacement p = DrawAt(c.t);
    SCOPED_TRACE(::testing::Message() << "t " << c.t);
    EXPECT_NEAR(p.Swell, c.swell, 2e-4);
    EXPECT_NEAR(p.Y, c.height, 2e-3);
    EXPECT_NEAR(p.X, 0, 1e-4);
    EXPECT_NEAR(p.Z, 0, 1e-4);
    EXPECT_NEAR(p.SwingDegrees, 30 * TTrumpets::Swing(c.t), 0.05);
  }
  EXPECT_FALSE(trumpets.Flying);
}

TEST_F(TrumpetsTest, FliesAwayFromTheFirstNegativeSwingAfterTheLastHit) {
  // Negative swings before the last hit is within reach start nothing.
  for (double t : {6000.0, 6300.0, 6399.0, 7005.88}) {
    const TPlacement p = DrawAt(t);
    EXPECT_FALSE(trumpets.Flying) << "t " << t;
    EXPECT_NEAR(p.SwingDegrees, 30 * TTrumpets::Swing(t), 0.05) << "t " << t;
  }
  ASSERT_LT(TTrumpets::Swing(6000), 0);

  // Frames at 60 per second from 7000 on; `first` is the one that set Flying.
  std::vector<double> times;
  std::vector<TPlacement> placements;
  size_t first = 0;
  for (double t = 7000; t < 7060; t += 100.0 / 60) {
    const bool before = trumpets.Flying;
    placements.push_back(DrawAt(t));
    times.push_back(t);
    if (!before && trumpets.Flying) first = times.size() - 1;
  }
  ASSERT_TRUE(trumpets.Flying);
  ASSERT_LT(first + 3, times.size());
  EXPECT_GE(times[first], 7040);
  EXPECT_LT(times[first], 7040 + 100.0 / 60) << "the first frame past the zero crossing";
  for (size_t k = 0; k < first; ++k) EXPECT_NEAR(placements[k].SwingDegrees, 30 * TTrumpets::Swing(times[k]), 0.05);

  // Its first frame: no swing and no offset; the next one starts the offset from 0.
  EXPECT_NEAR(placements[first].SwingDegrees, 0, 1e-3);
  EXPECT_NEAR(placements[first].Z, 0, 1e-4);
  EXPECT_EQ(trumpets.FlyStart, times[first + 1]);
  EXPECT_NEAR(placements[first + 1].Z, 0, 1e-4);
  for (size_t k = first + 1; k < times.size(); ++k) {
    const double d = times[k] - times[first + 1];
    SCOPED_TRACE(::testing::Message() << "t " << times[k]);
    EXPECT_NEAR(placements[k].X, -d / 140, 1e-3);
    EXPECT_NEAR(placements[k].Y, -d / 70, 1e-3);
    EXPECT_NEAR(placements[k].Z, d / 10, 1e-3);
    EXPECT_NEAR(placements[k].SwingDegrees, 0, 1e-3);
  }

  // It never swings again.
  ASSERT_LT(TTrumpets::Swing(7200), -0.9);
  const TPlacement later = DrawAt(7200);
  EXPECT_NEAR(later.SwingDegrees, 0, 1e-3);
  EXPECT_NEAR(later.Z, (7200 - trumpets.FlyStart) / 10, 1e-3);

  // Rewound (after the start-up rehearsal), it swings again as before its first frame.
  trumpets.Rewind();
  EXPECT_FALSE(trumpets.Flying);
  EXPECT_EQ(trumpets.FlyStart, 0);
  EXPECT_EQ(trumpets.Beat, 0);
  EXPECT_NEAR(DrawAt(6000).SwingDegrees, 30 * TTrumpets::Swing(6000), 0.05);
}

TEST_F(TrumpetsTest, PaintsLitAndSphereMappedThenSwitchesItAllOffAgain) {
  SetUpMainContext(5000);
  GLint depthBefore = 0;
  gl->GetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);
  SetTime(5000);
  trumpets.Draw();

  const TPaintProbe::TSeen& seen = probe->Seen.back();
  EXPECT_TRUE(seen.Lighting);
  EXPECT_TRUE(seen.SphereMapS);
  EXPECT_TRUE(seen.SphereMapT);
  EXPECT_NE(seen.Texture, 0) << "chrome bound while the model paints";

  EXPECT_FALSE(gl->IsEnabled(GL_LIGHTING));
  EXPECT_FALSE(gl->IsEnabled(GL_LIGHT0));
  EXPECT_FALSE(gl->IsEnabled(GL_TEXTURE_GEN_S));
  EXPECT_FALSE(gl->IsEnabled(GL_TEXTURE_GEN_T));
  EXPECT_FALSE(gl->IsEnabled(GL_TEXTURE_2D));
  GLint depthAfter = 0;
  gl->GetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
  EXPECT_EQ(depthAfter, depthBefore);
  // The light shines along +z of the view, whatever the trumpet does.
  GLfloat position[4] = {};
  gl->GetLightfv(GL_LIGHT0, GL_POSITION, position);
  EXPECT_FLOAT_EQ(position[2], 100);
  EXPECT_FLOAT_EQ(position[3], 0);
}

TEST_F(TrumpetsTest, LoadsTheNamedMesh) {
  ASSERT_NE(trumpets.ModelMesh, nullptr) << "Trumpet.y3d holds the mesh \"trumpet\"";
  EXPECT_GT(trumpets.ModelMesh->VertexCount(), 0);
  ASSERT_NE(trumpets.ChromeTexture, nullptr);
  ASSERT_NE(trumpets.StrandTexture, nullptr);
  EXPECT_EQ(trumpets.ChromeTexture->GetSourceFormat(), 4);
  EXPECT_TRUE(trumpets.ChromeTexture->Repeat);
}

}  // namespace
