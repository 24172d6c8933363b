// The generated images in ${DUSKWAVE_DATA}: each decodes, is stored in the format its
// name says, has power-of-two sides and the depth its effect loads it with, and shows
// what its effect relies on (bands where bands are cut out, the alpha convention the
// effect blends with, clear edges where the texture wraps). Also: the generator
// reproduces the files byte for byte, and names a file it cannot write.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/image_decode.h"
#include "tests/support/test_data.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const char* const kImageFiles[] = {"tst.jpg",    "greets.png",  "chrome.jpg",   "palmBody.tga", "palmTop.tga",
                                   "Strand.tga", "strand.jpg",  "Sun.jpg",      "plastic1.png", "credits.png",
                                   "duskwave.jpg", "Hula1.png", "Hula2.png"};


// A decoded image with pixel access: channel c of (x, y), B,G,R,A order as decoded.
struct Picture {
  ImageData Image;
  int Bytes() const { return Image.BitsPerPixel / 8; }
  int At(int x, int y, int c) const {
    return Image.Scanlines[(static_cast<size_t>(y) * Image.Width + x) * Bytes() + c];
  }
  int Alpha(int x, int y) const { return At(x, y, 3); }
  // Brightest channel.
  int Level(int x, int y) const {
    int level = 0;
    for (int c = 0; c < std::min(3, Bytes()); ++c) level = std::max(level, At(x, y, c));
    return level;
  }
};

// Loads a generated image; an empty result means the test should skip or has failed.
bool Load(const char* name, Picture& picture) {
  const fs::path path = fs::path(TestDataDir()) / name;
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  std::string error;
  if (bytes.empty()) return false;
  EXPECT_TRUE(ImageDecode(bytes.data(), bytes.size(), picture.Image, error)) << name << ": " << error;
  return !picture.Image.Scanlines.empty();
}

#define LOAD_OR_SKIP(name, picture)                                                        \
  Picture picture;                                                                         \
  if (TestDataDir().empty() || !fs::exists(fs::path(TestDataDir()) / name))                        \
    GTEST_SKIP() << name << " is not in DUSKWAVE_DATA (" << TestDataDir() << "); build assets"; \
  ASSERT_TRUE(Load(name, picture))

bool PowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

// Counts the pixels of a rectangle for which `test`(x, y) holds.
template <typename Test>
long Count(int x0, int y0, int x1, int y1, Test test) {
  long n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += test(x, y) ? 1 : 0;
  return n;
}

bool EdgesClear(const Picture& p, int invertedOpaque) {
  // With inverted alpha, transparent is 255; with ordinary alpha it is 0.
  const int clear = invertedOpaque ? 255 : 0;
  const int w = p.Image.Width, h = p.Image.Height;
  for (int x = 0; x < w; ++x)
    if (p.Alpha(x, 0) != clear || p.Alpha(x, h - 1) != clear) return false;
  for (int y = 0; y < h; ++y)
    if (p.Alpha(0, y) != clear || p.Alpha(w - 1, y) != clear) return false;
  return true;
}

struct FormatCase {
  const char* Name;
  int Bits;
  double Aspect;  // width / height
};

}  // namespace

TEST(ImageAssets, EachDecodesInItsOwnFormatWithPowerOfTwoSidesAndItsDepth) {
  const FormatCase cases[] = {
      {"tst.jpg", 24, 1},        {"greets.png", 8, 0.25},   {"chrome.jpg", 24, 1},       {"palmBody.tga", 32, 0.5},
      {"palmTop.tga", 32, 0.5},  {"Strand.tga", 32, 4},     {"strand.jpg", 24, 1},       {"Sun.jpg", 24, 1},
      {"plastic1.png", 32, 0.5}, {"credits.png", 32, 0.5}, {"duskwave.jpg", 24, 4},      {"Hula1.png", 32, 0.5},
      {"Hula2.png", 32, 0.5},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.Name);
    LOAD_OR_SKIP(c.Name, picture);
    const ImageData& image = picture.Image;
    EXPECT_TRUE(PowerOfTwo(image.Width) && PowerOfTwo(image.Height)) << image.Width << " x " << image.Height;
    EXPECT_EQ(image.BitsPerPixel, c.Bits);
    EXPECT_DOUBLE_EQ(static_cast<double>(image.Width) / image.Height, c.Aspect);
    // Stored as the name says: the loader recognises by content, but people go by name.
    const std::vector<uint8_t> bytes = ReadFileBytes(fs::path(TestDataDir()) / c.Name);
    const std::string name = c.Name;
    const std::string extension = name.substr(name.rfind('.'));
    if (extension == ".png") {
      EXPECT_TRUE(ImageLooksLikePng(bytes.data(), bytes.size()));
    } else if (extension == ".tga") {
      EXPECT_TRUE(ImageLooksLikeTga(bytes.data(), bytes.size()));
    } else {
      EXPECT_TRUE(bytes.size() > 2 && bytes[0] == 0xFF && bytes[1] == 0xD8);
    }
  }
}

TEST(ImageAssets, GlowAndSunAreBrightInTheMiddleAndBlackAtTheEdges) {
  for (const char* name : {"tst.jpg", "Sun.jpg"}) {
    SCOPED_TRACE(name);
    LOAD_OR_SKIP(name, p);
    const int w = p.Image.Width, h = p.Image.Height;
    EXPECT_GT(p.Level(w / 2, h / 2), 230);
    for (int c = 0; c < 3; ++c) EXPECT_GT(p.At(w / 2, h / 2, c), 180) << "a bright centre in every channel";
    // Black all along the border (JPEG may leave a trace); the texture repeats across it.
    EXPECT_EQ(Count(0, 0, w, h, [&](int x, int y) { return (x < 4 || y < 4 || x >= w - 4 || y >= h - 4) &&
                                                              p.Level(x, y) > 8; }),
              0);
  }
}

TEST(ImageAssets, GreetsHaveSixteenLitBandsWithDarkGaps) {
  LOAD_OR_SKIP("greets.png", p);
  const int w = p.Image.Width, band = p.Image.Height / 16;
  for (int b = 0; b < 16; ++b) {
    SCOPED_TRACE("band " + std::to_string(b));
    const int top = b * band;
    EXPECT_GT(Count(0, top, w, top + band, [&](int x, int y) { return p.At(x, y, 0) > 200; }), 100);
    // The first and last rows of a band are dark: panels filter half a texel into the next band.
    EXPECT_EQ(Count(0, top, w, top + 2, [&](int x, int y) { return p.At(x, y, 0) > 10; }), 0);
    EXPECT_EQ(Count(0, top + band - 2, w, top + band, [&](int x, int y) { return p.At(x, y, 0) > 10; }), 0);
  }
}

TEST(ImageAssets, ChromeReflectsSkyUpwardsAndGroundDownwards) {
  // Sphere mapping puts upward reflections at large t, i.e. in the lower rows of the file.
  LOAD_OR_SKIP("chrome.jpg", p);
  const int w = p.Image.Width, h = p.Image.Height;
  const int sky = p.At(w / 2, h * 3 / 4, 0) - p.At(w / 2, h * 3 / 4, 2);     // blue minus red
  const int ground = p.At(w / 2, h / 4, 0) - p.At(w / 2, h / 4, 2);
  EXPECT_GT(sky, 40);
  EXPECT_LT(ground, 0);
}

TEST(ImageAssets, StrandFadesInFromTransparentAtItsTop) {
  LOAD_OR_SKIP("Strand.tga", p);
  const int w = p.Image.Width, h = p.Image.Height;
  auto meanAlpha = [&](int y) {
    long sum = 0;
    for (int x = 0; x < w; ++x) sum += p.Alpha(x, y);
    return static_cast<double>(sum) / w;
  };
  EXPECT_LT(meanAlpha(0), 3.0);
  double previous = -1;
  for (int percent : {5, 10, 20, 30}) {
    const double alpha = meanAlpha(h * percent / 100);
    EXPECT_GT(alpha, previous) << percent << " % down";
    previous = alpha;
  }
  for (int percent : {35, 50, 70, 90}) EXPECT_GT(meanAlpha(h * percent / 100), 250) << percent << " % down";
  EXPECT_LT(meanAlpha(h - 1), 3.0) << "the last row is clear: the texture's top edge wraps onto it";
}

TEST(ImageAssets, PalmsUseInvertedAlphaAndTheCrownSpringsAt35PercentFromTheTop) {
  LOAD_OR_SKIP("palmBody.tga", body);
  LOAD_OR_SKIP("palmTop.tga", top);
  for (const Picture* p : {&body, &top}) {
    const int w = p->Image.Width, h = p->Image.Height;
    const long opaque = Count(0, 0, w, h, [&](int x, int y) { return p->Alpha(x, y) < 10; });
    const long clear = Count(0, 0, w, h, [&](int x, int y) { return p->Alpha(x, y) == 255; });
    EXPECT_GT(opaque, w * h / 50) << "opaque (alpha 0) pixels present";
    EXPECT_GT(clear, w * h / 2) << "mostly transparent (alpha 255) around the palm";
    EXPECT_TRUE(EdgesClear(*p, true)) << "the texture repeats: its edges must be clear";
  }
  const int w = body.Image.Width, h = body.Image.Height;
  const int crown = h * 35 / 100;
  // The trunk stands on the bottom and reaches up to the crown.
  for (int percent : {90, 60, 40})
    EXPECT_GT(Count(0, h * percent / 100, w, h * percent / 100 + 1,
                    [&](int x, int y) { return body.Alpha(x, y) < 10; }),
              5)
        << "trunk at " << percent << " % down";
  EXPECT_EQ(Count(0, 0, w, crown - h / 20, [&](int x, int y) { return body.Alpha(x, y) < 128; }), 0)
      << "nothing of the trunk above the crown";
  // The crown's fronds spread from around 35 % down: the widest rows and the centre of
  // the foliage lie there.
  double rows = 0, weight = 0;
  for (int y = 0; y < h; ++y) {
    const long n = Count(0, y, w, y + 1, [&](int x, int yy) { return top.Alpha(x, yy) < 128; });
    rows += static_cast<double>(y) * n;
    weight += n;
  }
  ASSERT_GT(weight, 0);
  EXPECT_NEAR(rows / weight / h, 0.35, 0.1);
  EXPECT_LT(top.Alpha(w / 2, crown), 128) << "the fronds meet at the attachment point";
}

TEST(ImageAssets, HulaFramesUseInvertedAlphaWithinTheShownPart) {
  LOAD_OR_SKIP("Hula1.png", one);
  LOAD_OR_SKIP("Hula2.png", two);
  for (const Picture* p : {&one, &two}) {
    const int w = p->Image.Width, h = p->Image.Height;
    auto opaque = [&](int x, int y) { return p->Alpha(x, y) < 128; };
    // The sprite shows x from 10 % to 90 % and y from 1 % to 99 %.
    const int x0 = w / 10, x1 = w - w / 10, y0 = h / 100 + 1, y1 = h - h / 100 - 1;
    EXPECT_EQ(Count(0, 0, w, h, opaque) - Count(x0, y0, x1, y1, opaque), 0) << "figure outside the shown part";
    EXPECT_GT(Count(x0, y0, x1, y0 + h / 8, opaque), 0) << "the figure reaches the top (head, raised arm)";
    EXPECT_GT(Count(x0, y1 - h / 8, x1, y1, opaque), 0) << "and the bottom (feet)";
    EXPECT_GT(Count(0, 0, w, h, [&](int x, int y) { return p->Alpha(x, y) == 255; }), w * h / 2);
  }
  EXPECT_NE(one.Image.Scanlines, two.Image.Scanlines) << "two different poses";
}

TEST(ImageAssets, CreditsHaveSevenLetteredBandsAndAnEmptyEighth) {
  LOAD_OR_SKIP("credits.png", p);
  const int w = p.Image.Width, band = p.Image.Height / 8;
  for (int b = 0; b < 8; ++b) {
    SCOPED_TRACE("band " + std::to_string(b));
    const int top = b * band;
    const long lettered = Count(0, top, w, top + band, [&](int x, int y) { return p.Alpha(x, y) > 200; });
    if (b < 7)
      EXPECT_GT(lettered, 500);
    else
      EXPECT_EQ(Count(0, top, w, top + band, [&](int x, int y) { return p.Alpha(x, y) > 0; }), 0);
    // Ordinary alpha: the background is transparent, and so are a band's edges (the
    // texture repeats sideways; strips filter half a texel into the next band).
    EXPECT_EQ(Count(0, top, 1, top + band, [&](int x, int y) { return p.Alpha(x, y) > 0; }), 0);
    EXPECT_EQ(Count(w - 1, top, w, top + band, [&](int x, int y) { return p.Alpha(x, y) > 0; }), 0);
    EXPECT_EQ(Count(0, top, w, top + 1, [&](int x, int y) { return p.Alpha(x, y) > 0; }), 0);
    EXPECT_EQ(Count(0, top + band - 1, w, top + band, [&](int x, int y) { return p.Alpha(x, y) > 0; }), 0);
  }
}

TEST(ImageAssets, PlasticTitleHasFourDifferentFramesWithClearMargins) {
  LOAD_OR_SKIP("plastic1.png", p);
  const int w = p.Image.Width, frame = p.Image.Height / 4;
  std::vector<long> covered;
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE("frame " + std::to_string(k));
    const int top = k * frame;
    covered.push_back(Count(0, top, w, top + frame, [&](int x, int y) { return p.Alpha(x, y) > 200; }));
    EXPECT_GT(covered.back(), w * frame / 20);
    // Mipmapping averages across frames: keep a few rows and columns clear around each.
    EXPECT_EQ(Count(0, top, w, top + 8, [&](int x, int y) { return p.Alpha(x, y) > 0; }), 0);
    EXPECT_EQ(Count(0, top + frame - 8, w, top + frame, [&](int x, int y) { return p.Alpha(x, y) > 0; }), 0);
    EXPECT_EQ(Count(0, top, 8, top + frame, [&](int x, int y) { return p.Alpha(x, y) > 0; }), 0);
  }
  const size_t frameBytes = static_cast<size_t>(w) * frame * 4;
  for (int k = 1; k < 4; ++k)
    EXPECT_FALSE(std::equal(p.Image.Scanlines.begin(), p.Image.Scanlines.begin() + frameBytes,
                            p.Image.Scanlines.begin() + k * frameBytes))
        << "frame " << k << " repeats frame 0";
}

TEST(ImageAssets, LogoIsLitLetteringOnBlack) {
  LOAD_OR_SKIP("duskwave.jpg", p);
  const int w = p.Image.Width, h = p.Image.Height;
  EXPECT_GT(Count(0, 0, w, h, [&](int x, int y) { return p.Level(x, y) > 200; }), w * h / 20);
  EXPECT_GT(Count(0, 0, w, h, [&](int x, int y) { return p.Level(x, y) < 12; }), w * h / 3) << "mostly black";
  EXPECT_EQ(Count(0, 0, w, h, [&](int x, int y) { return (x < 3 || y < 3 || x >= w - 3 || y >= h - 3) &&
                                                            p.Level(x, y) > 12; }),
            0)
      << "black edges (the texture repeats)";
}

namespace {

fs::path Generator() { return fs::path(TestDataDir()).parent_path() / "tools" / "gen_images" / "gen_images"; }

int RunGenerator(const std::string& command, std::string* output) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  char buffer[512];
  std::string text;
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
  const int status = pclose(pipe);
  if (output) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(ImageGenerator, ReproducesTheImagesByteForByte) {
  const fs::path generator = Generator();
  if (TestDataDir().empty() || !fs::exists(generator)) GTEST_SKIP() << generator << " is not built";
  const TTempDir dir("dw_images");
  const fs::path& scratch = dir.Path();
  std::string output;
  EXPECT_EQ(RunGenerator("'" + generator.string() + "' '" + scratch.string() + "'", &output), 0) << output;
  for (const char* name : kImageFiles) {
    const std::vector<uint8_t> fresh = ReadFileBytes(scratch / name);
    EXPECT_FALSE(fresh.empty()) << name;
    EXPECT_TRUE(fresh == ReadFileBytes(fs::path(TestDataDir()) / name)) << name << " differs from the build's";
  }
}

TEST(ImageGenerator, NamesTheFileItCannotWrite) {
  const fs::path generator = Generator();
  if (TestDataDir().empty() || !fs::exists(generator)) GTEST_SKIP() << generator << " is not built";
  std::string output;
  EXPECT_EQ(RunGenerator("'" + generator.string() + "' /nonexistent/folder", &output), 1);
  EXPECT_NE(output.find("/nonexistent/folder/tst.jpg"), std::string::npos) << output;
}
