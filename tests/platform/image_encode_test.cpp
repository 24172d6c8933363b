// The writers: exact round trips through the decoders (PNG, TGA in both encodings),
// a JPEG close to its source, the TGA layout other readers expect, the same bytes for
// the same pixels, and clear errors.
#include "platform/image_decode.h"
#include "platform/image_encode.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A picture with flat runs (for RLE) and detail: RGB(A) or grey, rows top first.
Bytes TestPixels(int w, int h, int channels) {
  Bytes p(static_cast<size_t>(w) * h * channels);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < channels; ++c)
        p[(static_cast<size_t>(y) * w + x) * channels + c] =
            static_cast<uint8_t>(x < w / 2 ? 40 * c + y : (x * 7 + y * 13 + c * 50) & 0xFF);
  return p;
}

// What the decoder gives for those pixels: B,G,R(,A) or grey.
Bytes AsBitmap(const Bytes& pixels, int channels) {
  Bytes out = pixels;
  if (channels >= 3)
    for (size_t i = 0; i < out.size(); i += channels) std::swap(out[i], out[i + 2]);
  return out;
}

}  // namespace

TEST(ImageEncode, PngAndTgaRoundTripExactlyForEveryChannelCount) {
  const int w = 37, h = 11;
  for (int channels : {1, 3, 4}) {
    const Bytes pixels = TestPixels(w, h, channels);
    std::string error;
    std::vector<std::pair<std::string, Bytes>> files(3);
    files[0].first = "PNG";
    ASSERT_TRUE(ImageEncodePng(w, h, channels, pixels.data(), files[0].second, error)) << error;
    files[1].first = "TGA";
    ASSERT_TRUE(ImageEncodeTga(w, h, channels, pixels.data(), false, files[1].second, error)) << error;
    files[2].first = "TGA RLE";
    ASSERT_TRUE(ImageEncodeTga(w, h, channels, pixels.data(), true, files[2].second, error)) << error;
    for (const auto& [name, file] : files) {
      SCOPED_TRACE(name + " with " + std::to_string(channels) + " channels");
      ImageData image;
      ASSERT_TRUE(ImageDecode(file.data(), file.size(), image, error)) << error;
      EXPECT_EQ(image.Width, w);
      EXPECT_EQ(image.Height, h);
      EXPECT_EQ(image.BitsPerPixel, channels * 8);
      EXPECT_EQ(image.Scanlines, AsBitmap(pixels, channels));
    }
    EXPECT_LT(files[2].second.size(), files[1].second.size()) << "RLE should pay off on flat runs";
  }
}

TEST(ImageEncode, TgaIsLaidOutAsOtherReadersExpect) {
  const Bytes rgba = {1, 2, 3, 4, /*second row*/ 5, 6, 7, 8};
  Bytes tga;
  std::string error;
  ASSERT_TRUE(ImageEncodeTga(1, 2, 4, rgba.data(), false, tga, error)) << error;
  ASSERT_EQ(tga.size(), 18u + 8u + 26u);
  EXPECT_EQ(tga[2], 2);      // uncompressed true colour
  EXPECT_EQ(tga[12], 1);     // width
  EXPECT_EQ(tga[14], 2);     // height
  EXPECT_EQ(tga[16], 32);    // bits per pixel
  EXPECT_EQ(tga[17], 8);     // 8 alpha bits, rows bottom first
  EXPECT_EQ(Bytes(tga.begin() + 18, tga.begin() + 26), (Bytes{7, 6, 5, 8, 3, 2, 1, 4}));  // bottom row first, B,G,R,A
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&tga[tga.size() - 18])), "TRUEVISION-XFILE.");
}

TEST(ImageEncode, JpegStaysCloseToItsSource) {
  const int w = 64, h = 32;
  Bytes rgb(w * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      rgb[(y * w + x) * 3 + 0] = static_cast<uint8_t>(x * 4);
      rgb[(y * w + x) * 3 + 1] = static_cast<uint8_t>(y * 8);
      rgb[(y * w + x) * 3 + 2] = 128;
    }
  Bytes jpeg;
  std::string error;
  ASSERT_TRUE(ImageEncodeJpeg(w, h, 3, rgb.data(), 95, jpeg, error)) << error;
  ImageData image;
  ASSERT_TRUE(ImageDecode(jpeg.data(), jpeg.size(), image, error)) << error;
  ASSERT_EQ(image.BitsPerPixel, 24);
  const Bytes expected = AsBitmap(rgb, 3);
  double sum = 0;
  for (size_t i = 0; i < expected.size(); ++i) sum += std::abs(expected[i] - image.Scanlines[i]);
  EXPECT_LT(sum / expected.size(), 2.0);
}

TEST(ImageEncode, SamePixelsGiveTheSameBytes) {
  const Bytes pixels = TestPixels(40, 20, 3);
  for (int round = 0; round < 2; ++round) {
    Bytes a, b;
    std::string error;
    const bool ok = round == 0 ? ImageEncodePng(40, 20, 3, pixels.data(), a, error) &&
                                     ImageEncodePng(40, 20, 3, pixels.data(), b, error)
                               : ImageEncodeJpeg(40, 20, 3, pixels.data(), 90, a, error) &&
                                     ImageEncodeJpeg(40, 20, 3, pixels.data(), 90, b, error);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(a, b);
  }
}

TEST(ImageEncode, BadRequestsAndUnwritablePathsGiveClearErrors) {
  const Bytes pixels = TestPixels(4, 4, 4);
  Bytes out;
  std::string error;
  EXPECT_FALSE(ImageEncodePng(0, 4, 3, pixels.data(), out, error));
  EXPECT_FALSE(ImageEncodePng(4, 4, 2, pixels.data(), out, error));
  EXPECT_FALSE(ImageEncodeJpeg(4, 4, 4, pixels.data(), 90, out, error));
  EXPECT_FALSE(ImageEncodeJpeg(4, 4, 3, pixels.data(), 0, out, error));
  EXPECT_FALSE(ImageEncodeTga(4, 4, 3, nullptr, false, out, error));
  EXPECT_NE(error.find("TGA"), std::string::npos) << error;

  const std::string path = "/nonexistent-folder/frame.png";
  EXPECT_FALSE(ImageWritePng(path, 4, 4, 4, pixels.data(), error));
  EXPECT_NE(error.find(path), std::string::npos) << error;
}

// A write that fails half-way (here the file-size limit, as a full disk would) leaves no
// truncated file, keeps the file that was there, and says why.
TEST(ImageEncode, AWriteThatFailsLeavesNoFileAndKeepsTheOldOne) {
  TTempDir dir("dw_write_fails");
  const std::string kept = dir.File("kept.png"), fresh = dir.File("fresh.png");
  std::ofstream(kept, std::ios::binary) << "the old picture";
  const Bytes pixels = TestPixels(256, 256, 3);  // far more than the limit as a PNG
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  // The signal a process gets for a write past the limit would end it: the write fails instead.
  const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string errors[2];
  const bool written[2] = {ImageWritePng(kept, 256, 256, 3, pixels.data(), errors[0]),
                           ImageWritePng(fresh, 256, 256, 3, pixels.data(), errors[1])};
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previousSignal);

  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(written[i]);
    EXPECT_EQ(errors[i].rfind(i == 0 ? kept : fresh, 0), 0u) << errors[i];
    EXPECT_NE(errors[i].find("File too large"), std::string::npos) << errors[i];
  }
  std::ifstream in(kept, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the old picture");
  EXPECT_FALSE(std::filesystem::exists(fresh));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "no hidden partial file either";
}
