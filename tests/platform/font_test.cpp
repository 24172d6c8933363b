// Fonts through FreeType and polygons through GLU's tessellator: text decoded from UTF-8
// (malformed bytes taken as Latin-1), fonts that cannot be used named by path, missing
// characters found, lines centred and shrunk to fit; outlines with holes and crossings
// filled under the non-zero rule.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "platform/font.h"
#include "platform/tessellator.h"
#include "tests/support/temp_dir.h"

namespace {

// An absolute path with no fallback: the line test needs this font installed, because TFontFace
// throws on a file it cannot read and the test has no skip for it.
const char* const kBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

TEST(Font, Utf8TextIsDecodedAndStrayBytesAreLatin1) {
  struct Case {
    const char* Name;
    std::string Text;
    std::u32string Characters;
    bool WellFormed;  // encoding the characters again gives the text back
  };
  // A malformed sequence gives one character for each of its bytes. The euro sign is E2 82 AC; cut
  // after two bytes it becomes U+00E2 and U+0082 rather than one replacement character.
  const Case cases[] = {
      {"ascii", "Ab 1", U"Ab 1", true},
      {"two, three and four bytes", "\xc3\xbc\xe2\x82\xac\xf0\x9f\x8c\x8a", U"\u00fc\u20ac\U0001F30A", true},
      {"a lone continuation byte", "a\x80z", U"a\u0080z", false},
      {"a sequence cut short", "\xe2\x82", U"\u00e2\u0082", false},
      {"an overlong slash", "\xc0\xaf", U"\u00c0\u00af", false},
      {"a surrogate", "\xed\xa0\x80", U"\u00ed\u00a0\u0080", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8Characters(c.Text), c.Characters) << c.Name;
    std::string back;
    for (char32_t ch : c.Characters) back += Utf8Text(ch);
    // Compared in both directions: a malformed text must not come back the same. The stray byte 80
    // decodes to U+0080, which is encoded again as the two bytes C2 80.
    EXPECT_EQ(back == c.Text, c.WellFormed) << c.Name;
  }
}

TEST(Font, AFontThatCannotBeUsedIsNamedByItsPath) {
  TTempDir dir("font_test");
  std::ofstream(dir.File("notes.ttf")) << "plain text, no font";
  for (const std::string& path : {dir.Path().string() + "/missing.ttf", dir.Path().string() + "/notes.ttf"}) {
    try {
      TFontFace face(path);
      ADD_FAILURE() << path << " opened";
    } catch (const EFontError& e) {
      EXPECT_EQ(std::string(e.what()), path + ": cannot read the font");
    }
  }
}

TEST(Font, LinesAreCentredShrunkToFitAndTheMissingCharactersNamed) {
  TFontFace face(kBold);
  // The bytes E6 BC A2 are U+6F22. It stands in the text twice but is named once.
  EXPECT_EQ(face.MissingCharacters("a\xe6\xbc\xa2 b \xe6\xbc\xa2"), U"\u6f22");
  EXPECT_TRUE(face.MissingCharacters("hello, world").empty());

  // Width grows in proportion to the pixel height and to the third argument; a pixel of slack is
  // allowed.
  const float wide = face.LineWidth("hello", 40, 1);
  EXPECT_NEAR(face.LineWidth("hello", 80, 1), 2 * wide, 1);
  EXPECT_NEAR(face.LineWidth("hello", 40, 2), 2 * wide, 1);

  const int w = 200, h = 60;
  std::vector<float> coverage(size_t(w) * h, 0.0f);
  std::vector<float> centres;
  // The line may take half its width at 40 pixels, so it is drawn at 20, and that height is what
  // RenderLine returns.
  const float used = face.RenderLine("hello", {.Width = w, .Height = h, .PixelHeight = 40, .MaxWidth = wide / 2,
                                               .BaselineY = 45},
                                     coverage.data(), &centres);
  EXPECT_NEAR(used, 20, 0.5) << "half the width at half the size";
  ASSERT_EQ(centres.size(), 5u);
  EXPECT_NEAR((centres.front() + centres.back()) / 2, w / 2, 3);
  // The bounds of the pixels more than half covered. The starting values lie outside the picture,
  // so the first such pixel replaces them.
  int left = w, right = -1, bottom = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (coverage[size_t(y) * w + x] > 0.5f) left = std::min(left, x), right = std::max(right, x), bottom = y;
  EXPECT_NEAR((left + right) / 2.0, w / 2, 3);
  EXPECT_LE(right - left, wide / 2);
  EXPECT_LE(bottom, 45) << "nothing of \"hello\" hangs below the baseline";
}

double Area(const TTessellation& fill) {
  // Sums the triangles' absolute areas, so their winding does not matter and a region covered
  // twice would count twice.
  double area = 0;
  for (size_t i = 0; i + 2 < fill.Triangles.size(); i += 3) {
    const TPlanePoint a = fill.Points[size_t(fill.Triangles[i])], b = fill.Points[size_t(fill.Triangles[i + 1])],
                      c = fill.Points[size_t(fill.Triangles[i + 2])];
    area += std::fabs((b.X - a.X) * (c.Y - a.Y) - (c.X - a.X) * (b.Y - a.Y)) / 2;
  }
  return area;
}

TEST(Tessellator, FillsUnderTheNonZeroRule) {
  const TContour outer = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  // Wound against the outer square, so the winding number inside it is 1 - 1 = 0 and it stays
  // empty.
  const TContour holeWoundBack = {{1, 1}, {1, 3}, {3, 3}, {3, 1}};
  const TContour overlapping = {{2, 2}, {6, 2}, {6, 6}, {2, 6}};
  EXPECT_NEAR(Area(TessellateNonZero({outer, holeWoundBack})), 16 - 4, 1e-9);
  // Two squares wound alike overlap: their union, with points made where they cross.
  const TTessellation both = TessellateNonZero({outer, overlapping});
  // The shared 2 x 2 square has winding number 2, which is not zero: it is filled, and counted
  // once.
  EXPECT_NEAR(Area(both), 16 + 16 - 4, 1e-9);
  EXPECT_GT(both.Points.size(), 8u);
  EXPECT_EQ(both.Points[5].X, 6);  // the contours' own points first, in order
}

}  // namespace
