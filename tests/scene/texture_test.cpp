// Texture maps as image loader and as GL texture, texture environments and the
// texture node. Image fixtures are encoded by the tests themselves.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>

#include "platform/gl_api.h"
#include "platform/image_decode.h"
#include "platform/image_encode.h"
#include "scene/scene.h"
#include "tests/scene/scene_probe.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/temp_dir.h"

namespace {

std::string TempPath(const std::string& name) { return ScratchDir().File(name); }

// Pixels in R,G,B(,A) or grey order, rows top first, from a colour function.
template <typename F>
std::vector<uint8_t> MakePixels(int w, int h, int channels, F colour) {
  // The size_t cast comes first so that the whole product is computed in size_t and not in int.
  std::vector<uint8_t> pixels(size_t(w) * h * channels);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::array<uint8_t, 4> c = colour(x, y);
      // The colour function always gives four values and only the first `channels` are stored, so
      // grey comes from the first. With w = 4 and three channels, pixel (1, 1) starts at byte (1 *
      // 4 + 1) * 3 = 15.
      for (int k = 0; k < channels; ++k) pixels[(size_t(y) * w + x) * channels + k] = c[size_t(k)];
    }
  return pixels;
}

// An encoding failure is recorded but does not stop the test; the path is returned either way, and
// the load that follows then fails as well.
std::string WritePng(const std::string& name, int w, int h, int channels, const std::vector<uint8_t>& pixels) {
  std::string path = TempPath(name), error;
  EXPECT_TRUE(ImageWritePng(path, w, h, channels, pixels.data(), error)) << error;
  return path;
}

// Every channel is 9, so a stretched copy should still be 9 everywhere and tests can compare
// exactly after scaling.
std::string SolidPng(const std::string& name, int w, int h) {
  return WritePng(name, w, h, 3, MakePixels(w, h, 3, [](int, int) { return std::array<uint8_t, 4>{9, 9, 9, 0}; }));
}

// Works only for maps with three bytes per pixel and rows packed without padding; the caller keeps
// x and y inside the image.
std::array<int, 3> RgbAt(const TgrTexmap& map, int x, int y) {
  const uint8_t* p = &map.Pixels[(size_t(y) * map.Width + x) * 3];
  return {p[0], p[1], p[2]};
}

// 640x480 grows to 1024x512, so the colour edge at source row 240 lands at row 256. The sampled
// rows 0, 10 and 200 lie above it, 300 and 511 below. JPEG is lossy and stretching may mix rows,
// hence the loose limits of 200 and 60 and samples away from the edge.
TEST(TgrTexmapLoad, JpegIsStretchedToPowersOfTwoTopRowFirstRedBeforeBlue) {
  // Top half red, bottom half blue.
  const int w = 640, h = 480;
  auto pixels = MakePixels(w, h, 3, [](int, int y) {
    return y < 240 ? std::array<uint8_t, 4>{255, 0, 0, 0} : std::array<uint8_t, 4>{0, 0, 255, 0};
  });
  std::string path = TempPath("640x480.jpg"), error;
  ASSERT_TRUE(ImageWriteJpeg(path, w, h, 3, pixels.data(), 90, error)) << error;

  TgrTexMap2d map;
  map.LoadFromFile(path);
  EXPECT_EQ(map.Width, 1024);
  EXPECT_EQ(map.Height, 512);
  EXPECT_EQ(map.BitsPerPixel, 24);
  EXPECT_EQ(map.GLFormat, uint32_t(GL_RGB));
  ASSERT_EQ(map.Pixels.size(), 1024u * 512 * 3);
  EXPECT_TRUE(map.LastLoadError.empty());
  for (auto [x, y] : {std::pair{0, 0}, {1023, 10}, {512, 200}}) {
    auto c = RgbAt(map, x, y);
    EXPECT_GT(c[0], 200) << x << "," << y;
    EXPECT_LT(c[2], 60);
  }
  for (auto [x, y] : {std::pair{0, 511}, {700, 300}}) {
    auto c = RgbAt(map, x, y);
    EXPECT_LT(c[0], 60) << x << "," << y;
    EXPECT_GT(c[2], 200);
  }
  // No GL context exists in this test, so loading has to work on memory alone.
  EXPECT_EQ(map.TexName, 0u) << "loading uploads nothing";

  TgrTexMap2d square;
  // Sizes passed by the caller replace the rounded ones, so the same file now shrinks on both
  // axes.
  square.LoadFromFile(path, 256, 256);
  EXPECT_EQ(square.Width, 256);
  EXPECT_EQ(square.Height, 256);
  EXPECT_EQ(square.Pixels.size(), 256u * 256 * 3);
}

// Both sides are already powers of two and PNG is lossless, so the loaded bytes must equal the
// source exactly.
TEST(TgrTexmapLoad, ImageThatFitsIsCopiedUnscaledWithAlphaLast) {
  const int w = 256, h = 256;
  auto colour = [](int x, int y) {
    // The four channels follow different formulas, so swapped channels, rows or columns would
    // change the bytes.
    return std::array<uint8_t, 4>{uint8_t(x), uint8_t(y), uint8_t(x ^ y), uint8_t(255 - x)};
  };
  auto pixels = MakePixels(w, h, 4, colour);
  // The formula gives 0, 0, 0, 255 for the first pixel; four distinct values make its channel
  // order visible too.
  pixels[0] = 10, pixels[1] = 20, pixels[2] = 30, pixels[3] = 40;
  std::string path = WritePng("rgba256.png", w, h, 4, pixels);
  TgrTexMap2d map;
  map.LoadFromFile(path);
  EXPECT_EQ(map.Width, 256);
  EXPECT_EQ(map.BitsPerPixel, 32);
  EXPECT_EQ(map.GLFormat, uint32_t(GL_RGBA));
  EXPECT_EQ(map.Pixels, pixels);
}

TEST(TgrTexmapLoad, GreyImageKeepsOneBytePerPixelAsAlpha) {
  // Values wrap at 256: the last pixel is 63 * 4 + 31 = 283, stored as 27. The comparison is still
  // exact because both sides hold the wrapped bytes.
  auto pixels = MakePixels(64, 32, 1, [](int x, int y) { return std::array<uint8_t, 4>{uint8_t(x * 4 + y), 0, 0, 0}; });
  std::string path = WritePng("grey.png", 64, 32, 1, pixels);
  TgrTexMap2d map;
  map.LoadFromFile(path);
  EXPECT_EQ(map.BitsPerPixel, 8);
  EXPECT_EQ(map.GLFormat, uint32_t(GL_ALPHA));
  EXPECT_EQ(map.Pixels, pixels);
}

TEST(TgrTexmapLoad, TgaIsRecognisedByContentWhateverItsName) {
  auto pixels = MakePixels(4, 2, 3, [](int x, int y) { return std::array<uint8_t, 4>{uint8_t(x), uint8_t(y), 7, 0}; });
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(ImageEncodeTga(4, 2, 3, pixels.data(), true, bytes, error)) << error;
  // The stream carries a .jpg name over TGA bytes, so a loader that chose its decoder by extension
  // would fail here. The 4x2 size needs no scaling, which allows an exact comparison.
  TStream stream(bytes, "palmTop.jpg");
  TgrTexMap2d map;
  map.LoadFromStream(stream);
  EXPECT_EQ(map.Pixels, pixels);
  EXPECT_EQ(map.GLFormat, uint32_t(GL_RGB));
}

TEST(TgrTexmapLoad, SidesRoundUpToPowersOfTwoUnlessGiven) {
  // Zero or a negative argument means the side is not given and is rounded up: 257 becomes 512, 5
  // becomes 8, and 256 and 1 stay. A given side is used as it is, so 100 is not rounded. Each side
  // is decided separately: 300x20 with width 64 gives 64x32.
  const struct {
    int w, h, argW, argH, expectW, expectH;
  } cases[] = {
      {300, 257, 0, 0, 512, 512}, {256, 256, 0, 0, 256, 256}, {1, 1, 0, 0, 1, 1},   {3, 5, 0, 0, 4, 8},
      {300, 20, 0, 100, 512, 100}, {300, 20, 64, 0, 64, 32},  {8, 8, -5, -1, 8, 8},
  };
  for (const auto& c : cases) {
    std::string path = SolidPng("size.png", c.w, c.h);
    TgrTexMap2d map;
    map.LoadFromFile(path, c.argW, c.argH);
    EXPECT_EQ(map.Width, c.expectW) << c.w << "x" << c.h << " args " << c.argW << "," << c.argH;
    EXPECT_EQ(map.Height, c.expectH) << c.w << "x" << c.h << " args " << c.argW << "," << c.argH;
    EXPECT_EQ(map.Pixels.size(), size_t(c.expectW) * c.expectH * 3);
    // The last pixel of the last row shows that the scaled image is filled right to its end.
    EXPECT_EQ(RgbAt(map, c.expectW - 1, c.expectH - 1), (std::array<int, 3>{9, 9, 9}));
  }
}

TEST(TgrTexmapLoad, FailuresAreSwallowedAndLeaveTheNodeAsItWas) {
  // The sink lambda captures nothing, so the list it appends to has to be static. Clearing it
  // keeps labels from an earlier run in the same process out of at(0).
  static std::vector<std::string> labels;
  labels.clear();
  TCheckpointSink previous = SetCheckpointSink([](std::string_view l) { labels.emplace_back(l); });

  TgrTexMap2d fresh;
  EXPECT_NO_THROW(fresh.LoadFromFile("no-such-image.jpg"));
  EXPECT_EQ(fresh.Width, 0);
  EXPECT_EQ(fresh.Height, 0);
  EXPECT_TRUE(fresh.Pixels.empty());
  EXPECT_NE(fresh.LastLoadError.find("no-such-image.jpg"), std::string::npos) << fresh.LastLoadError;
  EXPECT_EQ(labels.at(0), "Reading texture:no-such-image.jpg");
  // The earlier sink goes back before the remaining loads, so their labels no longer reach this
  // list.
  SetCheckpointSink(previous);

  TgrTexMap2d loaded;
  // One good 4x4 load gives the node a state worth keeping; the same node then goes through every
  // failing load below and must still hold this image.
  loaded.LoadFromFile(SolidPng("good.png", 4, 4));
  const std::vector<uint8_t> before = loaded.Pixels;
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } bad[] = {
      {"not an image at all", std::vector<uint8_t>(100, 0x42)},
      {"an empty file", {}},
      {"a PNG cut short", [] {
         std::vector<uint8_t> png;
         std::string e;
         auto px = MakePixels(32, 32, 3, [](int x, int y) { return std::array<uint8_t, 4>{uint8_t(x * y), 1, 2, 0}; });
         ImageEncodePng(32, 32, 3, px.data(), png, e);
         // Half of the file keeps the start of a valid PNG, so the failure comes after the format
         // has been recognised and not at the signature.
         png.resize(png.size() / 2);
         return png;
       }()},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.what);
    std::string path = TempPath("bad.img");
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // An empty vector may return a null data pointer, so the write is skipped; opening with "wb"
    // has already created the zero-length file.
    if (!b.bytes.empty()) std::fwrite(b.bytes.data(), 1, b.bytes.size(), f);
    std::fclose(f);
    EXPECT_NO_THROW(loaded.LoadFromFile(path));
    EXPECT_EQ(loaded.Width, 4);
    EXPECT_EQ(loaded.GLFormat, uint32_t(GL_RGB));
    EXPECT_EQ(loaded.Pixels, before);
    EXPECT_FALSE(loaded.LastLoadError.empty());
  }
  // A directory exists as a path but holds no image bytes, which is a different failure from a
  // missing file.
  EXPECT_NO_THROW(loaded.LoadFromFile(ScratchDir().Path().string()));  // a directory
  EXPECT_EQ(loaded.Pixels, before);
}

// CopyPixels swaps the first and third byte of each 24- or 32-bit pixel and leaves alpha in place,
// so 1, 2, 3, 4 becomes 3, 2, 1, 4. Rows keep their order, as the 1x2 bitmap shows. For 16 bits
// the buffer gets its size, 2 * 2 * 2 = 8 bytes, but stays zero although the source is filled with
// 0xAB.
TEST(TgrTexmapCopyPixels, ConversionByBitmapDepth) {
  ImageData bgr{2, 1, 24, {1, 2, 3, 4, 5, 6}};
  ImageData bgra{1, 2, 32, {1, 2, 3, 4, 5, 6, 7, 8}};
  ImageData grey{3, 1, 8, {7, 8, 9}};
  ImageData high{2, 2, 16, std::vector<uint8_t>(8, 0xAB)};
  const struct {
    const char* what;
    ImageData* bitmap;
    uint32_t format;
    std::vector<uint8_t> pixels;
  } cases[] = {
      {"B,G,R to R,G,B", &bgr, GL_RGB, {3, 2, 1, 6, 5, 4}},
      {"B,G,R,A to R,G,B,A", &bgra, GL_RGBA, {3, 2, 1, 4, 7, 6, 5, 8}},
      {"grey stays", &grey, GL_ALPHA, {7, 8, 9}},
      {"16-bit: two bytes a pixel, not converted", &high, GL_RGB5, std::vector<uint8_t>(8, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TgrTexmap map;
    EXPECT_TRUE(map.CopyPixels(*c.bitmap));
    EXPECT_EQ(map.Width, c.bitmap->Width);
    EXPECT_EQ(map.Height, c.bitmap->Height);
    EXPECT_EQ(map.BitsPerPixel, c.bitmap->BitsPerPixel);
    EXPECT_EQ(map.GLFormat, c.format);
    EXPECT_EQ(map.Pixels, c.pixels);
  }
}

TEST(TgrTexmapCopyPixels, RefusedBitmapLeavesTheImage) {
  // The 12-bit bitmap has exactly the 2 * 2 * 12 / 8 = 6 bytes it needs, so only its depth can be
  // the reason for refusal.
  ImageData odd{2, 2, 12, std::vector<uint8_t>(6, 1)};
  // 4 * 4 * 3 = 48 bytes are needed and 47 are given, so this one is refused for its size although
  // the depth is supported.
  ImageData shortRows{4, 4, 24, std::vector<uint8_t>(47, 1)};
  TgrTexmap map;
  // A first accepted copy fills the map, so a refusal that had already changed the size or the
  // pixels would show.
  ASSERT_TRUE(map.CopyPixels(ImageData{1, 1, 24, {1, 2, 3}}));
  for (const ImageData* refused : {&odd, &shortRows}) {
    EXPECT_FALSE(map.CopyPixels(*refused));
    EXPECT_EQ(map.Width, 1);
    EXPECT_EQ(map.Pixels, (std::vector<uint8_t>{3, 2, 1}));
  }
}

// With three rows the middle one stays where it is: {1,2}, {3,4}, {5,6} becomes {5,6}, {3,4},
// {1,2}. In the 48-bit case the stated depth would need 12 bytes, but the buffer has 6, so a row
// is 6 / 2 = 3 bytes long.
TEST(TgrTexmapFlipRows, ReversesRowOrder) {
  const struct {
    int w, h, bits;
    std::vector<uint8_t> before, after;
  } cases[] = {
      {2, 3, 8, {1, 2, 3, 4, 5, 6}, {5, 6, 3, 4, 1, 2}},
      {1, 2, 24, {1, 2, 3, 4, 5, 6}, {4, 5, 6, 1, 2, 3}},
      {2, 1, 32, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
      // Bits per pixel that disagree with the buffer: rows are the buffer's slices.
      {1, 2, 48, {1, 2, 3, 4, 5, 6}, {4, 5, 6, 1, 2, 3}},
  };
  for (const auto& c : cases) {
    TgrTexmap map;
    map.Width = c.w, map.Height = c.h, map.BitsPerPixel = uint8_t(c.bits);
    map.Pixels = c.before;
    map.FlipRows();
    EXPECT_EQ(map.Pixels, c.after) << c.w << "x" << c.h << "x" << c.bits;
  }
}

// TXTR payload after the node head; rows given in file order.
TStream EmbeddedPayload(int32_t w, int32_t h, int32_t bytesPerPixel, int32_t bitsPerChannel,
                        const std::vector<uint8_t>& rows) {
  PayloadBuilder p;
  // The 1 after the head says that the size fields and pixels follow in the stream; a 0 there ends
  // the payload, as in the test that loads by name.
  p.Head(6, 0, "embedded").I(1).I(w).I(h).I(bytesPerPixel).I(bitsPerChannel);
  // The rows carry no length of their own, so the reader has to work it out from width, height and
  // bytes per pixel.
  p.w.WriteBytes(rows.data(), rows.size());
  return p.Stream();
}

// The context must be current before Read, because reading an embedded image also uploads it. The
// flip puts the second file row, blue and white, first in Pixels.
TEST(TgrTexMap2dRead, EmbeddedImageIsFlippedPreparedOnceAndUploadedOnce) {
  HeadlessGl ctx;
  DW_REQUIRE_GL(ctx);
  const std::vector<uint8_t> rows = {255, 0, 0, 0, 255, 0,     // first row in the file
                                     0, 0, 255, 255, 255, 255};  // second row
  TStream stream = EmbeddedPayload(2, 2, 3, 8, rows);
  TgrTexMap2d map;
  map.Read(stream, false);
  EXPECT_EQ(stream.Remaining(), 0u);
  EXPECT_EQ(map.Pixels, (std::vector<uint8_t>{0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0}));
  EXPECT_EQ(map.BitsPerPixel, 24);
  EXPECT_EQ(map.GLFormat, uint32_t(GL_RGB));
  // These flags belong to the embedded path; a map that loads the file it names keeps Linear off.
  EXPECT_TRUE(map.Linear);
  EXPECT_FALSE(map.Repeat);
  EXPECT_TRUE(map.Mipmap);
  ASSERT_NE(map.TexName, 0u);

  uint8_t uploaded[12] = {};
  gl->BindTexture(GL_TEXTURE_2D, map.TexName);
  // A row is 2 * 3 = 6 bytes. With GL's default pack alignment of 4 the second row would start at
  // byte 8 and end at 14, past the 12-byte array.
  gl->PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl->GetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, uploaded);
  EXPECT_EQ(std::vector<uint8_t>(uploaded, uploaded + 12), map.Pixels);
  GLint minFilter = 0, wrap = 0;
  gl->GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
  gl->GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
  EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);
  EXPECT_EQ(wrap, GL_CLAMP) << "not GL_CLAMP_TO_EDGE";

  // Recording starts after Read, so its upload is not counted and both paints must get by with the
  // existing texture.
  GlRecorder rec(/*forward=*/true);
  map.Action();
  map.Action();
  EXPECT_EQ(rec.Count("glTexImage2D") + rec.Count("gluBuild2DMipmaps") + rec.Count("glTexParameteri"), 0);
  // The third call of the first paint is the bind; 3553 is the decimal value of GL_TEXTURE_2D.
  EXPECT_EQ(rec.Texts()[2], "glBindTexture(3553, " + std::to_string(map.TexName) + ")");
}

TEST(TgrTexMap2dRead, RefusesSizesThePayloadCannotHold) {
  const struct {
    // Each of the first three cases has one negative factor. 0x10000 * 0x10000 * 4 is 2^34, which
    // wraps to 0 in 32 bits and would then seem to fit. The last needs 3 * 2 * 3 = 18 bytes and
    // the payload has 12.
    int32_t w, h, bytes;
  } cases[] = {{-2, 2, 3}, {2, -2, 3}, {2, 2, -3}, {0x10000, 0x10000, 4}, {3, 2, 3}};
  for (const auto& c : cases) {
    TStream stream = EmbeddedPayload(c.w, c.h, c.bytes, 8, std::vector<uint8_t>(12, 1));
    TgrTexMap2d map;
    EXPECT_THROW(map.Read(stream, false), EStreamError) << c.w << "x" << c.h << "x" << c.bytes;
    // The size is checked before the node takes anything over, so a refused payload leaves it
    // empty.
    EXPECT_TRUE(map.Pixels.empty());
    EXPECT_EQ(map.Width, 0);
  }
}

TEST(TgrTexMap2dRead, NotEmbeddedLoadsTheFileItsNameNames) {
  std::string path = SolidPng("named.png", 3, 3);
  PayloadBuilder p;
  // The node name doubles as the file path. The 3x3 file is rounded up to 4x4 as in a direct load,
  // and without a GL context nothing may be uploaded.
  p.Head(6, 0, path).I(0);
  TStream stream = p.Stream();
  TgrTexMap2d map;
  map.Read(stream, false);
  EXPECT_EQ(stream.Remaining(), 0u);
  EXPECT_EQ(map.Width, 4);
  EXPECT_EQ(map.TexName, 0u) << "nothing prepared";
  EXPECT_FALSE(map.Linear);
}

// Min filter, mag filter and wrap mode follow the flags at paint time. With mipmaps only the min
// filter changes to a mipmap mode, since GL has no such mode for magnification.
TEST(TgrTexMap2dDraw, UnpreparedMapUploadsOnEveryPaintWithItsFlags) {
  HeadlessGl ctx;
  DW_REQUIRE_GL(ctx);
  const struct {
    bool linear, mipmap, repeat;
    GLint minFilter, magFilter, wrap;
    const char* upload;
  } cases[] = {
      {false, false, false, GL_NEAREST, GL_NEAREST, GL_CLAMP, "glTexImage2D"},
      {true, false, true, GL_LINEAR, GL_LINEAR, GL_REPEAT, "glTexImage2D"},
      {true, true, false, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_CLAMP, "gluBuild2DMipmaps"},
  };
  for (const auto& c : cases) {
    TgrTexMap2d map;
    ASSERT_TRUE(map.CopyPixels(ImageData{2, 2, 24, std::vector<uint8_t>(12, 200)}));
    map.SetLinear(c.linear);
    map.SetRepeat(c.repeat);
    map.Mipmap = c.mipmap;
    // With AutoPost off, Action leaves its state applied, so it can be queried before PostAction
    // undoes it.
    map.AutoPost = false;
    GlRecorder rec(/*forward=*/true);
    map.Action();
    EXPECT_TRUE(gl->IsEnabled(GL_TEXTURE_2D));
    GLint minFilter = 0, magFilter = 0, wrapT = 0;
    // These queries read the texture that is bound now, so they have to come before PostAction
    // pops the binding.
    gl->GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    gl->GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    gl->GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
    EXPECT_EQ(minFilter, c.minFilter);
    EXPECT_EQ(magFilter, c.magFilter);
    EXPECT_EQ(wrapT, c.wrap);
    map.PostAction();
    EXPECT_FALSE(gl->IsEnabled(GL_TEXTURE_2D)) << "PostAction pops the enable bit";
    // The second paint undoes itself, which keeps the attribute stack level for the next case.
    map.AutoPost = true;
    map.Action();
    EXPECT_EQ(rec.Count(c.upload), 2) << "a map never prepared uploads on every paint";
    // 270336 is 0x42000, GL_ENABLE_BIT together with GL_TEXTURE_BIT: the two groups that cover the
    // enable flag and the binding.
    EXPECT_EQ(rec.Texts()[0], "glPushAttrib(270336)");
  }
}

TEST(TgrTexMap2dDraw, BufferSmallerThanTheImageIsNotUploaded) {
  HeadlessGl ctx;
  DW_REQUIRE_GL(ctx);
  TgrTexMap2d map;
  // 64 * 64 * 4 = 16384 bytes would be read from a 16-byte buffer, so both Action and Prepare must
  // skip the upload. The texture name is made all the same.
  map.Width = 64, map.Height = 64, map.GLFormat = GL_RGBA;
  map.Pixels.assign(16, 1);
  GlRecorder rec(/*forward=*/true);
  map.Action();
  map.Prepare(false);
  EXPECT_EQ(rec.Count("glTexImage2D"), 0);
  EXPECT_NE(map.TexName, 0u);
  EXPECT_TRUE(map.FreePixels());
  EXPECT_TRUE(map.Pixels.empty());
}

// Environment state belongs to the active texture unit, so callers select the unit they mean
// before calling this.
GLint TexEnvMode() {
  GLint mode = 0;
  gl->GetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
  return mode;
}

TEST(TgrTexEnvSimple, ModeTableAndColour) {
  HeadlessGl ctx;
  DW_REQUIRE_GL(ctx);
  const struct {
    int mode;
    GLint expected;  // GL_TEXTURE_ENV_MODE while applied; 0: no mode is set
  } cases[] = {{0, GL_REPLACE}, {1, GL_DECAL}, {2, GL_MODULATE}, {3, GL_BLEND}, {4, GL_ADD}, {5, 0}, {255, 0}};
  for (const auto& c : cases) {
    // GL_REPLACE is not GL's default, so a PostAction that reset the mode instead of restoring it
    // would be noticed.
    gl->TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    TgrTexEnvSimple env;
    env.SetMode(uint8_t(c.mode));
    env.AutoPost = false;
    GlRecorder rec(/*forward=*/true);
    env.Action();
    EXPECT_EQ(TexEnvMode(), c.expected ? c.expected : GL_REPLACE) << "mode " << c.mode;
    // Mode 0 sets the value that is already there, so only the call count tells it apart from a
    // mode that sets nothing.
    EXPECT_EQ(rec.Count("glTexEnvi"), c.expected ? 1 : 0);
    // The -1 values cannot pass for a result, so the zeros compared below must have come from GL.
    float colour[4] = {-1, -1, -1, -1};
    gl->GetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
    EXPECT_EQ(std::vector<float>(colour, colour + 4), (std::vector<float>{0, 0, 0, 0}));
    env.PostAction();
    EXPECT_EQ(TexEnvMode(), GL_REPLACE) << "PostAction pops the texture attributes";
  }
  TgrTexEnvSimple fresh;
  EXPECT_EQ(fresh.Mode, 1) << "a new environment is decal";
  EXPECT_EQ(fresh.asSimple(), &fresh);
  TgrTexEnv plain;
  EXPECT_EQ(plain.asSimple(), nullptr);
}

// A 2x2 red map (the bitmap rows are B, G, R), uploaded.
std::shared_ptr<TgrTexMap2d> PreparedRedMap() {
  auto map = std::make_shared<TgrTexMap2d>();
  // Each B, G, R triple 0, 0, 255 becomes 255, 0, 0 in the map. Prepare uploads it, so the caller
  // needs a current GL context.
  map->CopyPixels(ImageData{2, 2, 24, {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255}});
  map->Prepare(false);
  return map;
}

TEST(TgrTexture, BindsOnUnitZeroAndPutsTheActiveUnitBack) {
  HeadlessGl ctx;
  DW_REQUIRE_GL(ctx);
  // The entry point is null where the driver has no multitexture, and calling through it would
  // crash.
  if (!gl->ActiveTextureARB) GTEST_SKIP() << "no multitexture";
  TgrTexture texture;
  auto map = PreparedRedMap();
  texture.SetMap(map);
  // If the map still undid itself, its binding would be gone before the texture's children are
  // painted.
  EXPECT_FALSE(map->AutoPost) << "SetMap hands the undo to the texture";
  EXPECT_EQ(texture.EnsureMap(), map);
  auto env = texture.EnsureEnv();
  EXPECT_EQ(env->Mode, 1);
  EXPECT_FALSE(env->AutoPost);
  env->SetMode(2);
  // Keeps the texture applied after Action so that the state of both units can be looked at.
  texture.AutoPost = false;

  // Unit 1 is made active first, so Action has to switch to unit 0 and then back for the checks to
  // hold.
  gl->ActiveTextureARB(GL_TEXTURE1_ARB);
  texture.Action();
  GLint active = 0, bound = 0;
  gl->GetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
  EXPECT_EQ(active, GL_TEXTURE1_ARB);
  // Binding, enable flag and environment are kept per unit, so unit 0 must be active to read them.
  gl->ActiveTextureARB(GL_TEXTURE0_ARB);
  gl->GetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(GLuint(bound), map->TexName);
  EXPECT_TRUE(gl->IsEnabled(GL_TEXTURE_2D));
  EXPECT_EQ(TexEnvMode(), GL_MODULATE);
  // PostAction has to start from unit 1 as well, or its own switch and return would not be tested.
  gl->ActiveTextureARB(GL_TEXTURE1_ARB);

  texture.PostAction();
  gl->GetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
  EXPECT_EQ(active, GL_TEXTURE1_ARB);
  gl->ActiveTextureARB(GL_TEXTURE0_ARB);
  EXPECT_FALSE(gl->IsEnabled(GL_TEXTURE_2D));
  EXPECT_EQ(TexEnvMode(), GL_MODULATE) << "back to GL's default";
  GLint depth = 0;
  gl->GetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
  // A push left over on each paint would in time overflow GL's attribute stack.
  EXPECT_EQ(depth, 0) << "every push has its pop";
}

// Material -> texture (modulate) -> map, painted by a mesh's face groups, as the scene
// loader builds them.
TEST(TgrTexture, MaterialChainTexturesTheMeshAndIsUndoneAfterIt) {
  HeadlessGl ctx(16, 16);
  DW_REQUIRE_GL(ctx);
  // Identity matrices make the mesh corners below direct clip coordinates.
  ResetGlState();
  auto materials = std::make_shared<TgrTree>();
  auto material = materials->AddChild(std::make_shared<TgrMaterial>());
  // AutoPost is off along the whole chain so that material, texture and blend are still in force
  // when the triangles are drawn; the mesh undoes them afterwards.
  material->AutoPost = false;
  material->Diffuse = {1, 1, 1, 1};
  auto texture = material->AddChild(std::make_shared<TgrTexture>());
  texture->AutoPost = false;
  texture->SetMap(PreparedRedMap());
  texture->EnsureEnv()->SetMode(2);
  auto blend = texture->AddChild(std::make_shared<TgrBlend>());
  blend->AutoPost = false;
  blend->SrcFactor = GL_SRC_ALPHA;
  blend->DstFactor = GL_ONE_MINUS_SRC_ALPHA;

  TgrPrimitive mesh;
  mesh.SetFormat(vfPosition3 | vfTexCoord2);
  mesh.SetVertexCount(3);
  // One triangle covers the viewport: its long side runs from (3, -1) to (-1, 3) and passes
  // through the corner (1, 1).
  const float corners[3][2] = {{-1, -1}, {3, -1}, {-1, 3}};
  for (int i = 0; i < 3; ++i) {
    mesh.SetVertex(i, corners[i][0], corners[i][1], 0);
    // Maps -1 to 0, 1 to 1 and 3 to 2, so the visible part of the triangle shows the texture
    // exactly once.
    mesh.SetTexCoord(0, i, corners[i][0] * 0.5f + 0.5f, corners[i][1] * 0.5f + 0.5f);
  }
  mesh.SetIndexCount(3);
  mesh.Indexes = {0, 1, 2};
  mesh.SetFaceCount(1);
  mesh.Faces[0] = {GL_TRIANGLES, 0, 0, 3};
  mesh.Materials = materials;
  mesh.ChoosePaintPath();
  mesh.Action();

  // Red times white stays red. The RGB texture adds no alpha and the diffuse alpha is 1, so the
  // blend replaces the black background completely.
  EXPECT_TRUE(PixelNear(ctx.Pixel(8, 8), 0xFF0000FF)) << "the texture's red, modulated by white";
  EXPECT_FALSE(gl->IsEnabled(GL_TEXTURE_2D));
  EXPECT_FALSE(gl->IsEnabled(GL_BLEND));
  GLint depth = 0;
  gl->GetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 0);
}

}  // namespace
