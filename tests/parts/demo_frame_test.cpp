// The values every frame of the timeline is drawn with, and how a part that covers the
// whole picture spares the parts drawn before it their painting.
#include "parts/demo_frame.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "tests/support/part_fixture.h"

namespace {

TEST(ClearColour, BlueUpToAndIncludingSevenTwoSixEightGreenAbove) {
  const std::array<float, 4> blue = {17 / 255.0f, 33 / 255.0f, 204 / 255.0f, 0}, green = {0, 0.2f, 0, 0};
  EXPECT_EQ(ClearColorAt(0), blue);
  EXPECT_EQ(ClearColorAt(7268), blue);
  EXPECT_EQ(ClearColorAt(std::nextafter(7268.0, 8000.0)), green);
  EXPECT_EQ(ClearColorAt(11500), green);
}

// Paints the whole picture red and leaves a current colour of its own; optionally
// sets a scissor rectangle that is meant to stay.
struct TRedPainter : TDemoPart {
  int Draws = 0;
  bool OwnScissor = false;
  void Draw() override {
    ++Draws;
    gl->ClearColor(1, 0, 0, 1);
    gl->Clear(GL_COLOR_BUFFER_BIT);
    gl->Color3f(0.25f, 0.5f, 0.75f);
    if (OwnScissor) {
      gl->Enable(GL_SCISSOR_TEST);
      gl->Scissor(1, 2, 3, 4);
    }
  }
};

// Claims to cover the picture (when told to) and paints nothing, so whatever the
// earlier part painted stays visible.
struct TClaimsCover : TDemoPart {
  bool Claims = false;
  bool CoversPicture(double) const override { return Claims; }
};

struct DemoFrameCover : PartFixture {};

TEST_F(DemoFrameCover, PartsBeforeACoveringOneChangeStateButPaintNothing) {
  struct Case {
    const char* name;
    bool claims;
    double coverEnd;  // the covering part is active before this time
    bool ownScissor;
    bool painted;     // the red part's pixels reach the picture
  };
  const Case cases[] = {
      {"covered", true, 2000, false, false},
      {"not claiming", false, 2000, false, true},
      {"cover not active", true, 500, false, true},
      {"covered, scissor of its own", true, 2000, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRedPainter red;
    TClaimsCover cover;
    InitPart(red, 0, 2000);
    InitPart(cover, 0, c.coverEnd);
    red.OwnScissor = c.ownScissor;
    cover.Claims = c.claims;
    RunFrame(1000, {&red, &cover});
    EXPECT_EQ(red.Draws, 1);
    GLfloat colour[4] = {};
    gl->GetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[1], 0.5f) << "the covered part's state is kept";
    GLint box[4] = {};
    gl->GetIntegerv(GL_SCISSOR_BOX, box);
    if (c.ownScissor) {
      EXPECT_TRUE(Enabled(GL_SCISSOR_TEST));
      EXPECT_EQ(std::to_array(box), (std::array<GLint, 4>{1, 2, 3, 4}));
      gl->Disable(GL_SCISSOR_TEST);
      gl->Scissor(0, 0, Width, Height);
    } else {
      EXPECT_FALSE(Enabled(GL_SCISSOR_TEST));
      EXPECT_EQ(std::to_array(box), (std::array<GLint, 4>{0, 0, Width, Height}));
      EXPECT_EQ(Pixel(Width / 2, Height / 2), c.painted ? 0xFF0000FFu : kClearPixel);
    }
  }
}

}  // namespace
