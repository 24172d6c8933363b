// What each title part leaves behind for the parts drawn after it, with the real
// assets: the matrices as they were, lighting and texturing off, depth writes on, and
// only the states the parts keep on purpose (the logo's additive blending, unit 0's
// environment mode, the chrome light).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "parts/chrome_text.h"
#include "parts/credits.h"
#include "parts/hula.h"
#include "parts/logo.h"
#include "parts/plastic_text.h"
#include "tests/support/part_fixture.h"

namespace {

struct LeftState {
  const char* part;
  std::function<std::unique_ptr<TDemoPart>()> make;
  double start, end, t;
  bool blend;
  GLint envMode;
};

const LeftState kParts[] = {
    {"TPlastcText", [] { return std::make_unique<TPlastcText>(); }, 250, 1000, 600, false, GL_REPLACE},
    {"TPresentsText", [] { return std::make_unique<TPresentsText>(); }, 600, 1400, 1000, false, GL_MODULATE},
    {"TanText", [] { return std::make_unique<TanText>(); }, 1100, 1700, 1300, false, GL_MODULATE},
    {"TOpenglText", [] { return std::make_unique<TOpenglText>(); }, 1400, 2700, 2000, false, GL_MODULATE},
    {"TCredits", [] { return std::make_unique<TCredits>(); }, 4900, 5900, 5000, false, GL_REPLACE},
    {"TLogo", [] { return std::make_unique<TLogo>(); }, 1000, 4600, 3750, true, GL_MODULATE},
    {"THula", [] { return std::make_unique<THula>(); }, 1000, 7500, 5920, false, GL_REPLACE},
};

struct TitlesStateTest : PartFixture {};

TEST_F(TitlesStateTest, EachPartRestoresWhatTheNextPartRelies) {
  DW_REQUIRE_DATA();
  for (const LeftState& c : kParts) {
    SCOPED_TRACE(c.part);
    std::unique_ptr<TDemoPart> part = c.make();
    InitPart(*part, c.start, c.end);
    SetTime(c.t);
    SetUpMainContext();
    const TMat4 before = Modelview();
    const GLint depth = Integer(GL_MODELVIEW_STACK_DEPTH);
    part->Draw();

    EXPECT_EQ(gl->GetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(Integer(GL_MATRIX_MODE), GL_MODELVIEW);
    EXPECT_EQ(Integer(GL_MODELVIEW_STACK_DEPTH), depth);
    const TMat4 after = Modelview();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], before[i]) << "modelview element " << i;
    EXPECT_EQ(Enabled(GL_BLEND), c.blend);
    EXPECT_EQ(Integer(GL_DEPTH_WRITEMASK), GL_TRUE);
    EXPECT_TRUE(Enabled(GL_DEPTH_TEST));
    EXPECT_FALSE(Enabled(GL_LIGHTING));
    EXPECT_FALSE(Enabled(GL_TEXTURE_2D));
    EXPECT_FALSE(Enabled(GL_TEXTURE_GEN_S));
    EXPECT_FALSE(Enabled(GL_TEXTURE_GEN_T));
    EXPECT_EQ(TextureEnvMode(), c.envMode);
    EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
  }
}

// In slot order the logo (5) hands its additive blending to the hula (6), which sets
// its own factors and switches blending off at its end.
TEST_F(TitlesStateTest, HulaAfterTheLogoEndsTheFrameWithBlendingOff) {
  DW_REQUIRE_DATA();
  TLogo logo;
  THula hula;
  InitPart(logo, 1000, 4600, 3000);
  InitPart(hula, 1000, 7500, 3000);
  GlRecorder rec(/*forward=*/true);
  RunFrame(4000, {&logo, &hula});
  std::vector<std::string> blendCalls;
  for (const GlCall& call : rec.Calls()) {
    const bool blendSwitch = (call.name == "glEnable" || call.name == "glDisable") &&
                             call.args == std::vector<std::string>{std::to_string(GL_BLEND)};
    if (call.name == "glBlendFunc" || blendSwitch) blendCalls.push_back(call.Text());
  }
  const std::vector<std::string> expected = {
      "glEnable(3042)", "glBlendFunc(1, 1)",      // the logo: additive, left on
      "glEnable(3042)", "glBlendFunc(771, 770)",  // the hula: inverted alpha
      "glDisable(3042)"};
  EXPECT_EQ(blendCalls, expected);
  EXPECT_FALSE(Enabled(GL_BLEND));
}

}  // namespace
