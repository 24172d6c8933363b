// The chrome title words: where each member stands and how it is turned while it is
// painted, the GL state the lettering is painted with, and what Draw leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "formats/loader.h"
#include "parts/chrome_text.h"
#include "scene/light.h"
#include "tests/support/part_fixture.h"

namespace {

// Hung under a part's Scene: reads back, while the word is painted, the modelview
// matrix and the texturing and lighting state the word is painted with.
struct TPaintProbe : TgrTree {
  int Paints = 0;
  TMat4 Modelview;
  bool Lighting = false, Light0 = false, Texture2d = false, GenS = false, GenT = false;
  GLint GenModeS = 0, GenModeT = 0, EnvMode = 0, BoundTexture = 0;

  bool Action() override {
    ++Paints;
    gl->GetFloatv(GL_MODELVIEW_MATRIX, Modelview.m);
    Lighting = gl->IsEnabled(GL_LIGHTING);
    Light0 = gl->IsEnabled(GL_LIGHT0);
    Texture2d = gl->IsEnabled(GL_TEXTURE_2D);
    GenS = gl->IsEnabled(GL_TEXTURE_GEN_S);
    GenT = gl->IsEnabled(GL_TEXTURE_GEN_T);
    gl->GetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &GenModeS);
    gl->GetTexGeniv(GL_T, GL_TEXTURE_GEN_MODE, &GenModeT);
    gl->GetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &EnvMode);
    gl->GetIntegerv(GL_TEXTURE_BINDING_2D, &BoundTexture);
    return TgrTree::Action();
  }
};

struct ChromeTextTest : PartFixture {
  // A member initialised from the generated data, with a probe painted after its word.
  template <class T>
  std::shared_ptr<TPaintProbe> Prepare(T& part, double start, double end) {
    InitPart(part, start, end);
    auto probe = std::make_shared<TPaintProbe>();
    part.Scene->AddChild(probe);
    return probe;
  }
};

struct PathCase {
  const char* member;
  std::function<std::unique_ptr<TChromeText>()> make;
  double start, end;
  double t;
  float x, y, z;  // the member's offset at t, before the frame's camera
};

const PathCase kPaths[] = {
    {"presents", [] { return std::make_unique<TPresentsText>(); }, 600, 1400, 1000, 0, 33.3333f, -100},
    {"presents", [] { return std::make_unique<TPresentsText>(); }, 600, 1400, 600.5, 0, -99.8333f, -100},
    {"an", [] { return std::make_unique<TanText>(); }, 1100, 1700, 1200, 0, 100, -100},
    {"an", [] { return std::make_unique<TanText>(); }, 1100, 1700, 1650, 0, -50, -62.5f},
    {"OpenGL", [] { return std::make_unique<TOpenglText>(); }, 1400, 2700, 1400.5, 199.75f, 40, -100},
    {"OpenGL", [] { return std::make_unique<TOpenglText>(); }, 1400, 2700, 2000, -100, 40, -100},
};

// The word is painted at camera (0, 0, −40) + offset, standing upright (its model z
// axis is the view's up), facing the viewer, and rocked about its upright axis by
// 30 · sin(t/100) degrees.
TEST_F(ChromeTextTest, EachMemberStandsOnItsPathUprightAndRocking) {
  DW_REQUIRE_DATA();
  for (const PathCase& c : kPaths) {
    SCOPED_TRACE(std::string(c.member) + " at t=" + std::to_string(c.t));
    std::unique_ptr<TChromeText> part = c.make();
    auto probe = Prepare(*part, c.start, c.end);
    RunFrame(c.t, {part.get()});
    ASSERT_EQ(probe->Paints, 1);
    const TMat4& m = probe->Modelview;
    EXPECT_NEAR(m[12], c.x, 1e-3);
    EXPECT_NEAR(m[13], c.y, 1e-3);
    EXPECT_NEAR(m[14], c.z - 40, 1e-3);
    // model z → view +y: the letters rise straight up the screen
    EXPECT_NEAR(m[8], 0, 1e-5);
    EXPECT_NEAR(m[9], 1, 1e-5);
    EXPECT_NEAR(m[10], 0, 1e-5);
    // model x (the reading direction) turned by the rock angle within the view's xz plane
    const double a = 30 * std::sin(c.t / 100) * 3.14159265358979 / 180;
    EXPECT_NEAR(m[0], std::cos(a), 1e-5);
    EXPECT_NEAR(m[1], 0, 1e-5);
    EXPECT_NEAR(m[2], -std::sin(a), 1e-5);
    // model −y (the front face's normal) points towards the viewer
    EXPECT_NEAR(-m[6], std::cos(a), 1e-5);
  }
}

TEST_F(ChromeTextTest, RockAngleAtTenSeconds) {
  EXPECT_NEAR(TChromeText::RockAngle(1000), -16.32, 0.01);
}

TEST_F(ChromeTextTest, PaintsLitWithSphereMappedChromeAndSwitchesItOffAfterwards) {
  DW_REQUIRE_DATA();
  TPresentsText part;
  auto probe = Prepare(part, 600, 1400);
  const GLint stackBefore = [&] { SetUpMainContext(); return Integer(GL_MODELVIEW_STACK_DEPTH); }();
  RunFrame(1000, {&part});

  EXPECT_TRUE(probe->Lighting);
  EXPECT_TRUE(probe->Light0);
  EXPECT_TRUE(probe->Texture2d);
  EXPECT_TRUE(probe->GenS);
  EXPECT_TRUE(probe->GenT);
  EXPECT_EQ(probe->GenModeS, GL_SPHERE_MAP);
  EXPECT_EQ(probe->GenModeT, GL_SPHERE_MAP);
  EXPECT_EQ(probe->EnvMode, GL_MODULATE);
  EXPECT_EQ(GLuint(probe->BoundTexture), static_cast<T3dOpenGLTexture*>(part.Texture)->TextureName);

  EXPECT_FALSE(Enabled(GL_LIGHTING));
  EXPECT_TRUE(Enabled(GL_LIGHT0));  // the light's own PostAction leaves it on
  EXPECT_FALSE(Enabled(GL_TEXTURE_2D));
  EXPECT_FALSE(Enabled(GL_TEXTURE_GEN_S));
  EXPECT_FALSE(Enabled(GL_TEXTURE_GEN_T));
  EXPECT_EQ(TextureEnvMode(), GL_MODULATE);
  EXPECT_EQ(Integer(GL_MODELVIEW_STACK_DEPTH), stackBefore);
  EXPECT_FLOAT_EQ(Modelview()[14], -40);
}

TEST_F(ChromeTextTest, InitLoadsMipmappedChromeAndAWhiteLightThatStaysApplied) {
  DW_REQUIRE_DATA();
  TanText part;
  InitPart(part, 1100, 1700);
  EXPECT_EQ(part.Texture->GetWidth(), 512);
  EXPECT_EQ(part.Texture->GetHeight(), 512);
  EXPECT_TRUE(part.Texture->IsMipmapped());
  EXPECT_TRUE(part.Texture->Repeat);
  EXPECT_TRUE(part.Texture->Linear);
  ASSERT_TRUE(part.Scene);
  EXPECT_GT(part.Scene->Count(), 0) << "no mesh named Text01 in an.y3d";
  EXPECT_FALSE(part.Light->AutoPost);
  for (const TColor4f& c : {part.Light->Diffuse, part.Light->Specular}) {
    EXPECT_EQ(c.r, 1);
    EXPECT_EQ(c.g, 1);
    EXPECT_EQ(c.b, 1);
    EXPECT_EQ(c.a, 0);
  }
}

// The light sits at the eye, not on the word: it is placed before the word's own
// translation, so its eye-space position is the camera's (0, 0, −40).
TEST_F(ChromeTextTest, LightIsPlacedUnderTheFramesCameraOnly) {
  DW_REQUIRE_DATA();
  TOpenglText part;
  InitPart(part, 1400, 2700);
  RunFrame(2000, {&part});
  GLfloat position[4] = {};
  gl->GetLightfv(GL_LIGHT0, GL_POSITION, position);
  EXPECT_FLOAT_EQ(position[0], 0);
  EXPECT_FLOAT_EQ(position[1], 0);
  EXPECT_FLOAT_EQ(position[2], -40);
  EXPECT_FLOAT_EQ(position[3], 1);
}

// "presents" at the moment it rocks through 0° stands level across the view: the
// lettering covers a band much wider than tall around its projected centre, in colours
// other than the clear colour, and nothing above or below it is touched.
TEST_F(ChromeTextTest, PresentsIsDrawnAsAWideLevelWordAroundItsCentre) {
  DW_REQUIRE_DATA();
  TPresentsText part;
  InitPart(part, 600, 1400);
  const double t = 300 * 3.14159265358979;  // sin(t/100) = 0
  RunFrame(t, {&part});

  const double distance = 140;
  const int centreY = int(std::lround(ScreenY(t / 3 - 300, distance)));
  int left = Width, right = -1, bottom = Height, top = -1;
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x)
      if (Rgb(x, y) != kClearPixel >> 8) {
        left = std::min(left, x), right = std::max(right, x);
        bottom = std::min(bottom, y), top = std::max(top, y);
      }
  ASSERT_GE(right, 0) << "nothing drawn";
  EXPECT_GT(right - left, 3 * (top - bottom));
  EXPECT_NEAR((left + right) / 2.0, 320, 12);
  EXPECT_LE(bottom, centreY);
  EXPECT_GE(top, centreY);
}

// A member whose scene file is given by the test.
struct TOtherText final : TChromeText {
  const char* File;
  explicit TOtherText(const char* file) : File(file) {}
  const char* SceneFile() const override { return File; }
  TVec3 Offset(double) const override { return {0, 0, -60}; }
};

// A scene file without "Text01" gives an empty word: nothing is drawn, and lighting and
// texturing are still switched off again.
TEST_F(ChromeTextTest, ASceneWithoutTheWordDrawsNothing) {
  DW_REQUIRE_DATA();
  TOtherText part("boj.y3d");
  InitPart(part, 0, 100000);
  EXPECT_EQ(part.Scene->Count(), 0);
  RunFrame(1000, {&part});
  for (int y = 0; y < Height; y += 4)
    for (int x = 0; x < Width; x += 4) ASSERT_EQ(Rgb(x, y), kClearPixel >> 8) << x << "," << y;
  EXPECT_FALSE(Enabled(GL_LIGHTING));
  EXPECT_FALSE(Enabled(GL_TEXTURE_2D));
}

TEST_F(ChromeTextTest, AMissingSceneFileStopsInitWithItsName) {
  DW_REQUIRE_DATA();
  TOtherText part("no_such_words.y3d");
  try {
    part.Init(setup);
    FAIL() << "Init went through without its scene file";
  } catch (const ELoadError& e) {
    EXPECT_NE(std::string(e.what()).find("no_such_words.y3d"), std::string::npos) << e.what();
  }
}

}  // namespace
