// The text kind drawn headless in both styles: placed, scaled and tinted as documented,
// keys followed, GL state left as documented, and a font that cannot be read named with
// its full path. And the chrome titles' `text`: the word lettered at run time paints the
// very frame its generated scene file paints.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "parts/chrome_text.h"
#include "parts/text_part.h"
#include "tests/support/part_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Where a frame differs from the clear colour, in pixels from the picture's top left.
struct TInk {
  int Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1;
  int MaxGreen = 0;     // the largest green anywhere in the frame (the clear colour's is 33)
  long long Count = 0;  // pixels that differ
  double CentreX() const { return (Left + Right + 1) / 2.0; }
  double CentreY() const { return (Top + Bottom + 1) / 2.0; }
  int Height() const { return Bottom - Top + 1; }
};

struct TextPartTest : PartFixture {
  std::vector<std::string> warnings;

  void SetUp() override {
    PartFixture::SetUp();
    setup.Warning = [this](const std::string& w) { warnings.push_back(w); };
  }

  std::unique_ptr<TTextPart> Make(const std::string& style) {
    auto part = std::make_unique<TTextPart>();
    part->Text = "hello, world";
    part->Style = style;
    return part;
  }

  // The part alone in a frame at t (centiseconds; it runs from 0 to 1000).
  TInk Draw(TTextPart& part, double t = 100) {
    if (!part.Enabled) InitPart(part, 0, 1000);
    RunFrame(t, {&part});
    const std::vector<uint8_t> rgba = ReadRect(0, 0, Width, Height);
    TInk ink;
    for (int y = 0; y < Height; ++y)
      for (int x = 0; x < Width; ++x) {
        const uint8_t* p = &rgba[(size_t(y) * Width + x) * 4];
        ink.MaxGreen = std::max(ink.MaxGreen, int(p[1]));
        if ((uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) == kClearPixel >> 8) continue;
        const int top = Height - 1 - y;
        ++ink.Count;
        ink.Left = std::min(ink.Left, x), ink.Right = std::max(ink.Right, x);
        ink.Top = std::min(ink.Top, top), ink.Bottom = std::max(ink.Bottom, top);
      }
    return ink;
  }
};

const char* const kStyles[] = {"chrome", "plastic"};

// position: the letters' centre in parts of the picture; size: one em in parts of its
// height ("hello" is about 0.75 em high; the plastic sprite's rim and shadow add to
// it); color multiplies.
TEST_F(TextPartTest, BothStylesStandWherePositionSaysAsLargeAsSizeSaysInTheirColour) {
  for (const char* style : kStyles) {
    SCOPED_TRACE(style);
    auto centred = Make(style);
    centred->Text = "hello";
    const TInk middle = Draw(*centred);
    ASSERT_GT(middle.Count, 1000) << "nothing drawn";
    EXPECT_NEAR(middle.CentreX(), 320, 6);
    EXPECT_NEAR(middle.CentreY(), 240, 6);
    EXPECT_GT(middle.Height(), 0.07 * Height);
    EXPECT_LT(middle.Height(), 0.12 * Height);
    EXPECT_GT(middle.MaxGreen, 150) << "white keeps the style's own bright colours";

    auto placed = Make(style);
    placed->Text = "hello";
    placed->Position = {{0.25, 0.75}};
    placed->Size = 0.2;
    placed->Color = {{1.0, 0.0, 0.0}};
    const TInk moved = Draw(*placed);
    EXPECT_NEAR(moved.CentreX(), 0.25 * Width, 6);
    EXPECT_NEAR(moved.CentreY(), 0.75 * Height, 6);
    EXPECT_NEAR(double(moved.Height()) / middle.Height(), 2.0, 0.15);
    EXPECT_LE(moved.MaxGreen, 33) << "red: the letters add no green to the clear colour";
  }
}

TEST_F(TextPartTest, PositionFollowsItsKeysInPartTime) {
  auto keyTrack = std::make_shared<TKeyTrack>();
  keyTrack->Width = 2;
  keyTrack->Keys = {{0.0, {0.25, 0.5}, ipLinear}, {2.0, {0.75, 0.5}, ipLinear}};
  for (const char* style : kStyles) {
    SCOPED_TRACE(style);
    auto part = Make(style);
    part->Size = 0.05;
    part->Position.Keys = keyTrack;
    InitPart(*part, 300, 1000);  // keys count from the part's start
    EXPECT_NEAR(Draw(*part, 300.5).CentreX(), 0.25 * Width, 6);
    EXPECT_NEAR(Draw(*part, 400).CentreX(), 0.5 * Width, 6);
    EXPECT_NEAR(Draw(*part, 900).CentreX(), 0.75 * Width, 6);
  }
}

TEST_F(TextPartTest, DrawLeavesTheStateAsDocumented) {
  for (const char* style : kStyles) {
    SCOPED_TRACE(style);
    auto part = Make(style);
    InitPart(*part, 0, 1000);
    SetUpMainContext(100);
    const TMat4 modelview = Modelview();
    TMat4 projection;
    gl->GetFloatv(GL_PROJECTION_MATRIX, projection.m);
    part->Draw();
    for (GLenum off : {GL_LIGHTING, GL_LIGHT0, GL_BLEND, GL_TEXTURE_2D, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T,
                       GL_NORMALIZE})
      EXPECT_FALSE(Enabled(off)) << off;
    EXPECT_TRUE(Enabled(GL_DEPTH_TEST));
    EXPECT_EQ(Integer(GL_DEPTH_WRITEMASK), GL_TRUE);
    EXPECT_EQ(Integer(GL_MATRIX_MODE), GL_MODELVIEW);
    TMat4 after;
    gl->GetFloatv(GL_PROJECTION_MATRIX, after.m);
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(Modelview()[i], modelview[i]) << i;
      EXPECT_EQ(after[i], projection[i]) << i;
    }
  }
}

// A font that cannot be read is named with its full path, whatever way the part named
// it; the line is then not drawn and the run goes on.
TEST_F(TextPartTest, AFontThatCannotBeReadIsNamedWithItsFullPath) {
  TTempDir dir("text_part_fonts");
  std::ofstream(dir.File("notes.ttf")) << "not a font";
  setup.DataFolder = dir.Path().string();
  struct Case {
    std::string Font, Path;
  };
  const Case cases[] = {
      {"/nonexistent/fonts/Heavy.ttf", "/nonexistent/fonts/Heavy.ttf"},
      {"fonts/../Light.otf", dir.Path().string() + "/Light.otf"},
      {"notes.ttf", dir.Path().string() + "/notes.ttf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Font);
    auto part = Make("chrome");
    part->Font = c.Font;
    warnings.clear();
    EXPECT_EQ(Draw(*part).Count, 0);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], c.Path + ": cannot read the font; \"hello, world\" is not drawn");
  }
}

TEST_F(TextPartTest, CharactersTheFontLacksAreNamedAndShownAsItsBox) {
  auto part = Make("plastic");
  part->Text = "a\xe2\x80\x8b\xe6\xbc\xa2";  // a, a zero-width space, a Chinese character
  EXPECT_GT(Draw(*part).Count, 0);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("no glyph for \"\xe6\xbc\xa2\""), std::string::npos) << warnings[0];
}

// A chrome title given its own word builds it with the generator's lettering: given the
// word its scene file holds, the frame is the same, pixel for pixel.
TEST_F(TextPartTest, ATitleGivenItsOwnWordPaintsWhatItsSceneFilePaints) {
  DW_REQUIRE_DATA();
  const double t = 1000;
  TPresentsText fromFile;
  InitPart(fromFile, 600, 1400);
  RunFrame(t, {&fromFile});
  const std::vector<uint8_t> expected = ReadRect(0, 0, Width, Height);

  TPresentsText lettered;
  lettered.Text = "presents";
  InitPart(lettered, 600, 1400);
  RunFrame(t, {&lettered});
  EXPECT_TRUE(ReadRect(0, 0, Width, Height) == expected);

  TPresentsText shorter;
  shorter.Text = "present";
  InitPart(shorter, 600, 1400);
  RunFrame(t, {&shorter});
  EXPECT_FALSE(ReadRect(0, 0, Width, Height) == expected);
  EXPECT_TRUE(warnings.empty());
}

}  // namespace
