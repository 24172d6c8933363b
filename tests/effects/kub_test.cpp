// The cube of the second half: its geometry table, the greeting rows its panels take
// as it turns, what its faces and panels put on screen, the state it leaves, and a
// second-half frame of the whole schedule with the cube in the middle.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <set>
#include <utility>
#include <vector>

#include "demo/demo_description.h"
#include "parts/kub.h"
#include "parts/part_state.h"
#include "parts/schedule.h"
#include "tests/support/part_fixture.h"

namespace {

using Rows = std::array<int32_t, KubPanelCount>;

struct TVecD {
  double x, y, z;
};
TVecD Sub(TVecD a, TVecD b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
TVecD Cross(TVecD a, TVecD b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(TVecD a, TVecD b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
TVecD Position(const TKubVertex& v) { return {v.X, v.Y, v.Z}; }

TEST(KubCube, EveryFaceLiesOnItsOwnSideFacesOutwardsAndSpansTheWholeTexture) {
  std::set<std::pair<int, int>> sides;  // (axis, sign) of each face
  for (int face = 0; face < 6; ++face) {
    const TKubVertex* v = &KubVertices[face * 4];
    TVecD centre{0, 0, 0};
    std::set<std::pair<float, float>> corners, texels;
    for (int k = 0; k < 4; ++k) {
      centre = {centre.x + v[k].X / 4, centre.y + v[k].Y / 4, centre.z + v[k].Z / 4};
      texels.insert({v[k].U, v[k].V});
      for (float c : {v[k].X, v[k].Y, v[k].Z}) EXPECT_EQ(std::fabs(c), KubHalfSize) << "face " << face;
    }
    // The centre of a face of the cube lies on exactly one axis, at ±10.
    const double c[3] = {centre.x, centre.y, centre.z};
    const int axis = int(std::max_element(c, c + 3, [](double a, double b) { return std::fabs(a) < std::fabs(b); }) - c);
    EXPECT_EQ(std::fabs(c[axis]), KubHalfSize) << "face " << face;
    sides.insert({axis, c[axis] > 0 ? 1 : -1});
    // Both triangles a quad splits into turn counter-clockwise seen from outside.
    for (int k = 0; k < 4; ++k) {
      const TVecD a = Position(v[k]), b = Position(v[(k + 1) % 4]), d = Position(v[(k + 2) % 4]);
      EXPECT_GT(Dot(Cross(Sub(b, a), Sub(d, b)), centre), 0) << "face " << face << " corner " << k;
    }
    EXPECT_EQ(texels, (std::set<std::pair<float, float>>{{0, 0}, {0, 1}, {1, 0}, {1, 1}})) << "face " << face;
  }
  EXPECT_EQ(sides.size(), 6u) << "six different sides";
}

TEST(KubPanels, RowsFollowTheQuarterTurnsOfTheCube) {
  // (draws from the window's start up to t, at 60 frames per second) → rows
  struct Case {
    double until;
    Rows rows;
  };
  const Case cases[] = {
      {7730, {-1, -1, -1, -1}},  // the greetings have not begun
      {7740, {0, -1, -1, -1}},
      {7890, {0, 1, -1, -1}},
      {8340, {4, 1, 2, 3}},
      {10140, {16, 13, 14, 15}},  // past the last greeting: rows beyond the texture
  };
  for (const Case& c : cases) {
    TKub kub;
    for (double t = 7268 + 100.0 / 60; t <= c.until; t += 100.0 / 60) kub.UpdatePanelRows(t);
    EXPECT_EQ(kub.PanelRows, c.rows) << "after updates up to " << c.until;
  }
  TKub once;  // a slow frame rate skips no panel as long as each quarter turn gets a frame
  for (double t = 7268; t <= 8370; t += 100) once.UpdatePanelRows(t);
  EXPECT_EQ(once.PanelRows, (Rows{4, 1, 2, 3}));
}

TEST(KubPanels, TimesFarOutsideTheDemoLeaveTheRowsAlone) {
  TKub kub;
  for (double t : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity(), 1e300})
    kub.UpdatePanelRows(t);
  EXPECT_EQ(kub.PanelRows, (Rows{-1, -1, -1, -1}));
}

TEST(KubSwing, AmplitudeStaysAt16UntilTheLastSecondsOfThePart) {
  EXPECT_EQ(TKub::SwingAmplitude(7268), 16);
  EXPECT_EQ(TKub::SwingAmplitude(10160), 16);
  EXPECT_DOUBLE_EQ(TKub::SwingAmplitude(10800), 80);
}

struct KubTest : PartFixture {
  KubTest() {
    Width = 320;
    Height = 240;
  }

  // A texture of one colour (RGB8 or luminance), as the cube or panels might get it.
  T3dTexture* Solid(uint8_t format, std::initializer_list<uint8_t> pixel, int width = 4, int height = 4) {
    T3dTexture* texture = device->CreateTexture(
        {.Width = width, .Height = height, .MipLevels = 0, .SourceFormat = format, .InternalFormat = format});
    uint8_t* p = texture->Pixels();
    for (int i = 0; i < width * height; ++i)
      for (uint8_t c : pixel) *p++ = c;
    texture->Linear = true;
    texture->SetMipmapped(false);
    texture->Upload();
    return texture;
  }

  // Greeting rows of distinct brightness, four texels tall each: row r is (r + 1) · 12 grey.
  T3dTexture* NumberedRows() {
    const int height = KubGreetingRows * 4;
    T3dTexture* texture = device->CreateTexture(
        {.Width = 4, .Height = height, .MipLevels = 0, .SourceFormat = sfLuminance, .InternalFormat = ifLuminance});
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < 4; ++x) texture->Pixels()[y * 4 + x] = uint8_t((y / 4 + 1) * 12);
    texture->Linear = true;
    texture->SetMipmapped(false);
    texture->Upload();
    return texture;
  }

  // Where the centre of panel i appears on screen at t (the runner's camera: 60° field
  // of view, 40 units back), and how far towards the viewer it points (1: straight at it).
  struct TScreenSpot {
    int X, Y;
    double Facing;
  };
  TScreenSpot PanelCentre(int i, double t) const {
    using std::numbers::pi;
    const double deg = pi / 180;
    TVecD p{10 * std::sin(90 * i * deg), 0, 10 * std::cos(90 * i * deg)};
    TVecD n{p.x / 10, 0, p.z / 10};
    auto spin = [&](TVecD v) {  // about −y by 0.6t − 180
      const double a = -(0.6 * t - 180) * deg;
      return TVecD{v.x * std::cos(a) + v.z * std::sin(a), v.y, -v.x * std::sin(a) + v.z * std::cos(a)};
    };
    auto tilt = [&](TVecD v) {  // about z by 30 sin(0.04t)
      const double b = 30 * std::sin(0.04 * t) * deg;
      return TVecD{v.x * std::cos(b) - v.y * std::sin(b), v.x * std::sin(b) + v.y * std::cos(b), v.z};
    };
    p = tilt(spin(p));
    n = tilt(spin(n));
    p.x += TKub::SwingAmplitude(t) * std::sin(0.008 * t);
    p.z -= 40;
    const double f = 1 / std::tan(30 * deg);
    const double aspect = double(Width) / Height;
    return {int(std::lround((f / aspect * p.x / -p.z + 1) / 2 * Width)),
            int(std::lround((f * p.y / -p.z + 1) / 2 * Height)), n.z};
  }

  // Draws the kub once at t on a freshly set-up main context.
  void DrawAt(TKub& kub, double t) {
    SetTime(t);
    SetUpMainContext(t);
    kub.Draw();
  }
};

TEST_F(KubTest, DrawsAdvanceThePanelRowsAsTheRunnerCallsThem) {
  DW_REQUIRE_DATA();
  TKub kub;
  InitPart(kub, 7268, 10800, 7268);
  EXPECT_EQ(kub.PanelRows, (Rows{-1, -1, -1, -1}));
  const std::pair<double, Rows> checkpoints[] = {
      {7732, {-1, -1, -1, -1}}, {7740, {0, -1, -1, -1}}, {7890, {0, 1, -1, -1}}, {8340, {4, 1, 2, 3}}};
  double t = 7268;
  for (const auto& [until, rows] : checkpoints) {
    for (; t <= until; t += 100.0 / 60) DrawAt(kub, t);
    EXPECT_EQ(kub.PanelRows, rows) << "after draws up to " << until;
  }
  kub.Rewind();
  EXPECT_EQ(kub.PanelRows, (Rows{-1, -1, -1, -1}));
}

TEST_F(KubTest, FacesShowTheirTextureWithGreenAddedAndTheFrontPanelShowsItsRow) {
  DW_REQUIRE_DATA();
  TKub kub;
  InitPart(kub, 7268, 10800, 7268);
  kub.SetTexture(1, Solid(4, {40, 0, 60}));  // what the cross-link does with the warp's picture
  kub.SetTexture(0, NumberedRows());
  EXPECT_EQ(kub.CubeTexture->GetWidth(), 4);

  // The panel whose centre points most towards the viewer, at a few times, each panel
  // with a greeting row of its own (the draw's update then moves one of them on).
  for (double t : {7800.0, 8345.0, 8700.0, 9400.0, 9810.0}) {
    kub.PanelRows = {5, 9, 12, 15};
    DrawAt(kub, t);
    int front = 0;
    for (int i = 1; i < KubPanelCount; ++i)
      if (PanelCentre(i, t).Facing > PanelCentre(front, t).Facing) front = i;
    const TScreenSpot spot = PanelCentre(front, t);
    ASSERT_GT(spot.Facing, 0.7) << "t " << t;
    const int row = kub.PanelRows[front];
    ASSERT_TRUE(row >= 0 && row < KubGreetingRows);
    const int added = (row + 1) * 12;
    const uint32_t pixel = Pixel(spot.X, spot.Y);
    SCOPED_TRACE(::testing::Message() << "t " << t << ", panel " << front << ", row " << row);
    EXPECT_NEAR(Channel(pixel, 0), 40 + added, 2);
    EXPECT_NEAR(Channel(pixel, 1), 51 + added, 2);  // the current colour (0, 0.2, 0) added
    EXPECT_NEAR(Channel(pixel, 2), 60 + added, 2);
  }
}

TEST_F(KubTest, LeavesCullingOnAndEverythingElseAsItFoundIt) {
  DW_REQUIRE_DATA();
  TKub kub;
  InitPart(kub, 7268, 10800, 7268);
  SetUpMainContext(7500);
  GLint depthBefore = 0;
  gl->GetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);
  GLfloat before[16], after[16];
  gl->GetFloatv(GL_MODELVIEW_MATRIX, before);
  SetTime(7500);
  kub.Draw();

  EXPECT_TRUE(gl->IsEnabled(GL_CULL_FACE));
  GLint cullMode = 0;
  gl->GetIntegerv(GL_CULL_FACE_MODE, &cullMode);
  EXPECT_EQ(cullMode, GL_BACK);
  EXPECT_FALSE(gl->IsEnabled(GL_BLEND));
  EXPECT_TRUE(gl->IsEnabled(GL_DEPTH_TEST));
  GLint polygonMode[2] = {};
  gl->GetIntegerv(GL_POLYGON_MODE, polygonMode);
  EXPECT_EQ(polygonMode[0], GL_FILL);
  EXPECT_EQ(polygonMode[1], GL_FILL);
  GLint depthAfter = 0;
  gl->GetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
  EXPECT_EQ(depthAfter, depthBefore);
  gl->GetFloatv(GL_MODELVIEW_MATRIX, after);
  EXPECT_TRUE(std::equal(before, before + 16, after));
}

// The culling the kub leaves on is what its frames so far left in the main context, as
// its panel rows are: a state kept before its first frame turns it off again (a jump back
// into the first half), one kept after turns it on (a jump forward past the kub's start),
// Rewind turns it off, and a replayed frame (AdvanceDraw) turns it on as a drawn one does.
TEST_F(KubTest, TheCullingItLeavesComesBackWithItsStateAndGoesWithRewind) {
  DW_REQUIRE_DATA();
  TKub kub;
  InitPart(kub, 7268, 10800, 7268);
  SetUpMainContext(7500);
  ASSERT_FALSE(gl->IsEnabled(GL_CULL_FACE));
  const std::shared_ptr<const TPartState> beforeFirstFrame = kub.KeepState();
  DrawAt(kub, 7500);
  const std::shared_ptr<const TPartState> afterIt = kub.KeepState();
  EXPECT_FALSE(afterIt->Equals(*beforeFirstFrame)) << "two checkpoints on either side share no state";
  kub.RestoreState(*beforeFirstFrame);
  EXPECT_FALSE(gl->IsEnabled(GL_CULL_FACE));
  kub.RestoreState(*afterIt);
  EXPECT_TRUE(gl->IsEnabled(GL_CULL_FACE));
  kub.Rewind();
  EXPECT_FALSE(gl->IsEnabled(GL_CULL_FACE));
  SetTime(7500);
  kub.AdvanceDraw();
  EXPECT_TRUE(gl->IsEnabled(GL_CULL_FACE));
  EXPECT_TRUE(kub.KeepState()->Equals(*afterIt)) << "the replayed frame leaves what the drawn one did";
}

TEST_F(KubTest, LoadsItsAssetsWithTheCubeWearingChromeUntilLinked) {
  DW_REQUIRE_DATA();
  TKub kub;
  kub.Init(setup);
  ASSERT_NE(kub.GreetsTexture, nullptr);
  ASSERT_NE(kub.CubeTexture, nullptr);
  EXPECT_EQ(kub.GreetsTexture->GetSourceFormat(), 1);  // luminance
  EXPECT_FALSE(kub.GreetsTexture->Repeat);
  EXPECT_EQ(kub.GreetsTexture->GetHeight() % KubGreetingRows, 0) << "rows of equal height";
  EXPECT_EQ(kub.CubeTexture->GetSourceFormat(), 4);  // RGB8
  EXPECT_TRUE(kub.CubeTexture->Repeat);
  ASSERT_NE(kub.ObjTree, nullptr);
  EXPECT_GT(kub.ObjTree->Count(), 0) << "boj.y3d holds the object \"obj\"";
}

// The whole timeline from the scene change on, as the runner plays it: the second
// feedback warp (when it exists) and the kub, linked as the schedule says.
TEST_F(KubTest, ASecondHalfFrameShowsTheCubeInTheMiddle) {
  DW_REQUIRE_DATA();
  TPartRegistry registry;
  RegisterScheduleClasses(registry);
  const TDemoParts slots = CreateDemoParts(registry, BuiltInDemo(), setup);
  auto* kub = dynamic_cast<TKub*>(slots.Parts[17]);
  ASSERT_NE(kub, nullptr) << "the kub sits in slot 17";
  if (slots.Parts[16]) {
    const TPartClass* warp = registry.Find(slots.Descriptions[16].Kind);
    ASSERT_TRUE(warp && warp->RenderTexture);
    EXPECT_EQ(kub->CubeTexture, warp->RenderTexture(*slots.Parts[16])) << "the cube wears the warp's picture";
  }

  // From 73 s on at 30 frames per second, to a moment the swing passes the middle.
  const double middle = 19 * std::numbers::pi / 0.008;  // sin(0.008 t) = 0: t ≈ 7461
  auto frame = [&](double t) { RunSlotsFrame(t, slots); };
  for (double t = 7300; t < middle; t += 100.0 / 30) frame(t);
  frame(middle);

  // The same on-screen pass once more without the kub shows where the kub draws: on
  // the middle of the picture, as wide as a cube 40 units away can be.
  const int y = Height / 2;
  auto middleRow = [&](bool withKub) {
    SetUpMainContext(middle);
    for (auto& part : slots.Parts)
      if (part && part->IsActive(middle) && (withKub || part != kub)) part->Draw();
    return ReadRect(0, y, Width, 1);
  };
  const std::vector<uint8_t> with = middleRow(true), without = middleRow(false);
  auto covered = [&](int x) {
    int most = 0;
    for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(int(with[x * 4 + c]) - int(without[x * 4 + c])));
    return most > 8;
  };
  EXPECT_TRUE(covered(Width / 2)) << "the middle is the cube";
  int left = Width, right = -1;
  for (int x = 0; x < Width; ++x)
    if (covered(x)) left = std::min(left, x), right = std::max(right, x);
  ASSERT_GE(right, left);
  EXPECT_NEAR((left + right) / 2.0, Width / 2.0, Width * 0.06) << "centred: " << left << " … " << right;
  const double width = double(right - left + 1) / Width;
  EXPECT_GT(width, 0.3);
  EXPECT_LT(width, 0.7);
}

}  // namespace
