// LoadImageTexture: image files into device textures, including the files whose pixels
// do not match the requested format and the ones that cannot be read.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "device/opengl_texture.h"
#include "demo/demo_description.h"
#include "parts/load_image_texture.h"
#include "parts/schedule.h"
#include "platform/image_encode.h"
#include "tests/support/part_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

std::string TempPath(const std::string& name) { return ScratchDir().File(name); }

// A 4x2 image, rows top first: the top row red-ish, the bottom row blue-ish, alpha 7
// on the top row and 200 below; grey images use the red value.
std::vector<uint8_t> TwoRowImage(int channels) {
  const std::array<uint8_t, 4> top = {250, 40, 10, 7}, bottom = {5, 60, 240, 200};
  std::vector<uint8_t> pixels;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      for (int c = 0; c < channels; ++c) pixels.push_back((y == 0 ? top : bottom)[size_t(c)]);
  return pixels;
}

std::string WriteImage(const std::string& name, int channels) {
  std::string path = TempPath(name), error;
  const std::vector<uint8_t> pixels = TwoRowImage(channels);
  const bool written = name.ends_with(".tga") ? ImageWriteTga(path, 4, 2, channels, pixels.data(), false, error)
                                              : ImageWritePng(path, 4, 2, channels, pixels.data(), error);
  EXPECT_TRUE(written) << error;
  return path;
}

// The texture's level 0 as the GL holds it, in the texture's own format.
std::vector<uint8_t> TextureBytes(T3dTexture* texture, GLenum format, int bytes) {
  std::vector<uint8_t> out(size_t(texture->GetWidth()) * size_t(texture->GetHeight()) * size_t(bytes) + 16, 0xEE);
  texture->Bind();
  gl->PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl->GetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, out.data());
  return out;
}

struct LoadImageTextureTest : PartFixture {};

struct FormatCase {
  const char* file;
  int channels;          // channels written into the file
  uint8_t format;        // format asked of LoadImageTexture
  std::vector<int> top;  // first texel (the image's top-left pixel), in the texture's format
  std::vector<int> bottom;
  std::string loss;      // what the warning says is lost; "" when nothing is and none is given
};

TEST_F(LoadImageTextureTest, CopiesOrConvertsEveryPixelTopRowFirst) {
  const FormatCase cases[] = {
      {"rgba.tga", 4, sfRGBA, {250, 40, 10, 7}, {5, 60, 240, 200}, ""},
      {"rgb.png", 3, sfRGB, {250, 40, 10}, {5, 60, 240}, ""},
      {"grey.png", 1, sfLuminance, {250}, {5}, ""},
      // a 24-bit file asked for as RGBA: opaque, not the next pixel's red as alpha; nothing lost
      {"rgb_as_rgba.tga", 3, sfRGBA, {250, 40, 10, 255}, {5, 60, 240, 255}, ""},
      // a 32-bit file asked for as RGB: the alpha is dropped, pixels stay aligned
      {"rgba_as_rgb.png", 4, sfRGB, {250, 40, 10}, {5, 60, 240},
       "decoded with 4 bytes per pixel (RGBA), converted to 3 (RGB): its alpha channel is dropped"},
      // grey spreads to every channel, losing nothing
      {"grey_as_rgb.png", 1, sfRGB, {250, 250, 250}, {5, 5, 5}, ""},
      {"grey_as_rgba.tga", 1, sfRGBA, {250, 250, 250, 255}, {5, 5, 5, 255}, ""},
      {"rgb_as_grey.png", 3, sfLuminance, {(250 * 77 + 40 * 150 + 10 * 29) >> 8}, {(5 * 77 + 60 * 150 + 240 * 29) >> 8},
       "decoded with 3 bytes per pixel (RGB), converted to 1 (grey): its colours become grey"},
      {"rgba_as_grey.png", 4, sfLuminance, {(250 * 77 + 40 * 150 + 10 * 29) >> 8}, {(5 * 77 + 60 * 150 + 240 * 29) >> 8},
       "decoded with 4 bytes per pixel (RGBA), converted to 1 (grey): its colours become grey and its alpha channel "
       "is dropped"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = WriteImage(c.file, c.channels);
    std::string error = "not cleared";
    auto* texture = static_cast<T3dOpenGLTexture*>(LoadImageTexture(device.get(), path, c.format, false, error));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetWidth(), 4);
    EXPECT_EQ(texture->GetHeight(), 2);
    EXPECT_EQ(texture->GetSourceFormat(), c.format);
    EXPECT_EQ(texture->GetInternalFormat(), c.format);
    EXPECT_EQ(texture->GetKind(), 1);
    EXPECT_EQ(texture->GetRenderContext(), nullptr);
    EXPECT_EQ(error, c.loss.empty() ? "" : path + ": " + c.loss);

    const int bytes = int(c.top.size());
    const GLenum glFormat = bytes == 1 ? GL_LUMINANCE : bytes == 3 ? GL_RGB : GL_RGBA;
    const std::vector<uint8_t> texels = TextureBytes(texture, glFormat, bytes);
    for (int k = 0; k < bytes; ++k) {
      EXPECT_NEAR(texels[size_t(k)], c.top[size_t(k)], 1) << "top-left channel " << k;
      EXPECT_NEAR(texels[size_t(4 * bytes + k)], c.bottom[size_t(k)], 1) << "bottom-left channel " << k;
    }
  }
}

TEST_F(LoadImageTextureTest, SetsLinearFilteringTheRequestedWrapAndMipmapsOnlyWhenAsked) {
  const std::string path = WriteImage("wrap.png", 3);
  struct Case {
    bool repeat, mipmapped;
  };
  for (Case c : {Case{true, false}, Case{false, false}, Case{true, true}}) {
    const bool repeat = c.repeat;
    std::string error;
    auto* texture =
        static_cast<T3dOpenGLTexture*>(LoadImageTexture(device.get(), path, sfRGB, repeat, error, c.mipmapped));
    EXPECT_EQ(error, "");
    EXPECT_TRUE(texture->Linear);
    EXPECT_EQ(texture->Repeat, repeat);
    EXPECT_EQ(texture->IsMipmapped(), c.mipmapped);
    ASSERT_NE(texture->TextureName, 0u);
    texture->Bind();
    GLint wrapS = 0, wrapT = 0, minFilter = 0, magFilter = 0;
    gl->GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    gl->GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
    gl->GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    gl->GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP;
    EXPECT_EQ(wrapS, wrap);
    EXPECT_EQ(wrapT, wrap);
    EXPECT_EQ(minFilter, c.mipmapped ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    EXPECT_EQ(magFilter, GL_LINEAR);
    // A chain down to 1x1 exists exactly when it was asked for.
    GLint baseWidth = 0, lastWidth = 0;
    gl->GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &baseWidth);
    int last = 0;
    for (int side = baseWidth; side > 1; side /= 2) ++last;
    gl->GetTexLevelParameteriv(GL_TEXTURE_2D, last, GL_TEXTURE_WIDTH, &lastWidth);
    EXPECT_EQ(lastWidth, c.mipmapped || last == 0 ? 1 : 0) << "level " << last;
  }
}

TEST_F(LoadImageTextureTest, UnreadableFilesGiveOneBlackTransparentTexelAndSayWhy) {
  const std::string garbage = TempPath("garbage.png");
  std::ofstream(garbage, std::ios::binary) << "\x89PNG\r\n\x1a\n but nothing after the signature";
  const std::string empty = TempPath("empty.jpg");
  std::ofstream(empty, std::ios::binary).flush();
  for (const std::string& path : {TempPath("missing.tga"), garbage, empty}) {
    SCOPED_TRACE(path);
    std::string error;
    auto* texture = static_cast<T3dOpenGLTexture*>(LoadImageTexture(device.get(), path, sfRGBA, true, error));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetWidth(), 1);
    EXPECT_EQ(texture->GetHeight(), 1);
    EXPECT_NE(texture->TextureName, 0u);
    EXPECT_NE(error.find(path), std::string::npos) << error;
    const std::vector<uint8_t> texel = TextureBytes(texture, GL_RGBA, 4);
    EXPECT_EQ((std::vector<uint8_t>(texel.begin(), texel.begin() + 4)), (std::vector<uint8_t>{0, 0, 0, 0}));
  }
}

TEST(ConvertImagePixels, NeverWritesOrReadsOutsideThePixelsGiven) {
  // Guard bytes around both buffers catch a conversion that strides wrongly.
  for (int from : {1, 3, 4})
    for (int to : {1, 3, 4}) {
      SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(to));
      std::vector<uint8_t> source(size_t(5 * from) + 1, 100);
      source.back() = 0xAB;  // must not be read into any pixel
      std::vector<uint8_t> target(size_t(5 * to) + 1, 0xCD);
      ConvertImagePixels(source.data(), from, target.data(), to, 5);
      EXPECT_EQ(target.back(), 0xCD);
      for (size_t i = 0; i + 1 < target.size(); ++i) EXPECT_NE(target[i], 0xAB);
    }
}

}  // namespace

// A picture that loses something for a part is reported naming that part: the same file
// may serve another part that needs no conversion. One that loses nothing says nothing.
TEST_F(LoadImageTextureTest, AWarningOfWhatAPictureLostNamesThePartItWasLoadedFor) {
  struct TPictureUser : TDemoPart {
    void Init(const TDemoSetup& setup) override {
      TDemoPart::Init(setup);
      LoadAssetTexture(setup, "user_rgba.png", sfRGB, false);   // the alpha is dropped
      LoadAssetTexture(setup, "user_grey.png", sfRGBA, false);  // nothing lost
    }
  };
  const std::string rgba = WriteImage("user_rgba.png", 4);
  WriteImage("user_grey.png", 1);
  TPartRegistry registry;
  registry.Add<TPictureUser>("TPictureUser");
  TDemoDescription demo;
  TPartDescription glow;
  glow.Id = "glow";
  glow.Kind = "TPictureUser";
  glow.EndTime = 100;
  demo.Parts = {glow};
  std::vector<std::string> warnings;
  TDemoSetup partsSetup = setup;
  partsSetup.DataFolder = ScratchDir().Path().string();
  partsSetup.Warning = [&warnings](const std::string& message) { warnings.push_back(message); };
  const TDemoParts parts = CreateDemoParts(registry, demo, partsSetup);
  EXPECT_EQ(warnings, std::vector<std::string>{"part \"glow\": " + rgba +
                                               ": decoded with 4 bytes per pixel (RGBA), converted to 3 (RGB): its "
                                               "alpha channel is dropped"});
}
