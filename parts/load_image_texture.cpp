#include "parts/load_image_texture.h"

#include <cstring>
#include <string>
#include <vector>

#include "device/device.h"
#include "scene/texture.h"

namespace {

// 0 stands for a format that cannot hold an image; LoadImageTexture then rejects the picture
// before any pixel is copied.
int BytesPerPixelOfFormat(uint8_t format) {
  switch (format) {
    case sfLuminance: return 1;
    case sfRGB: return 3;
    case sfRGBA: return 4;
    default: return 0;
  }
}

// The 8-bit internal format that stores a source format as it is.
uint8_t InternalFormatOf(uint8_t format) {
  switch (format) {
    case sfLuminance: return ifLuminance;
    case sfRGB: return ifRGB8;
    case sfRGBA: return ifRGBA8;
    default: return format;
  }
}

// Bytes per pixel the decoded image really holds (0 when the buffer does not split
// into whole pixels of 1, 3 or 4 bytes).
int DecodedBytesPerPixel(const TgrTexMap2d& image) {
  const size_t pixels = size_t(image.Width) * size_t(image.Height);
  if (image.Width <= 0 || image.Height <= 0 || image.Pixels.empty()) return 0;
  // A 2x2 image with 12 bytes gives 3 bytes per pixel, while 10 bytes leave a remainder and give
  // 0. The size test above has to come first, since it keeps this division from having a zero
  // divisor.
  if (image.Pixels.size() % pixels != 0) return 0;
  const size_t bytes = image.Pixels.size() / pixels;
  return bytes == 1 || bytes == 3 || bytes == 4 ? int(bytes) : 0;
}

uint8_t Luminance(const uint8_t* rgb) {
  // The weights add up to 256, so the shift divides by their sum: white stays 255 and pure red
  // becomes 255 * 77 >> 8 = 76.
  return uint8_t((rgb[0] * 77 + rgb[1] * 150 + rgb[2] * 29) >> 8);
}

// What converting a picture of `fromBytes` to `toBytes` per pixel loses, for the
// warning; "" when nothing is (grey spread to colour, an opaque alpha added).
std::string ConversionLoss(int fromBytes, int toBytes) {
  auto layout = [](int bytes) { return bytes == 1 ? "grey" : bytes == 3 ? "RGB" : "RGBA"; };
  const char* lost = fromBytes == 4 && toBytes == 3   ? "its alpha channel is dropped"
                     : fromBytes == 4 && toBytes == 1 ? "its colours become grey and its alpha channel is dropped"
                     : fromBytes == 3 && toBytes == 1 ? "its colours become grey"
                                                      : nullptr;
  if (!lost) return {};
  return "decoded with " + std::to_string(fromBytes) + " bytes per pixel (" + layout(fromBytes) +
         "), converted to " + std::to_string(toBytes) + " (" + layout(toBytes) + "): " + lost;
}

// LoadImageTexture, with what the conversion lost apart from the reason an image could
// not be used.
T3dTexture* LoadTexture(T3dDevice* device, const std::string& fileName, uint8_t format, bool repeat,
                        bool mipmapped, std::string& error, std::string& loss) {
  error.clear();
  loss.clear();
  TgrTexMap2d image;
  image.LoadFromFile(fileName);
  const int fromBytes = DecodedBytesPerPixel(image);
  const int toBytes = BytesPerPixelOfFormat(format);
  const bool usable = fromBytes != 0 && toBytes != 0;
  if (!usable)
    error = toBytes == 0 ? fileName + ": texture format " + std::to_string(format) + " is not an image format"
            : !image.LastLoadError.empty() ? image.LastLoadError
                                           : fileName + ": the image has no usable pixels";
  else if (const std::string lost = ConversionLoss(fromBytes, toBytes); !lost.empty())
    loss = fileName + ": " + lost;

  // A texture of the image's size; an unusable image leaves the zeroed 1x1 texture
  // CreateTexture makes for a size of 0.
  const int width = usable ? image.Width : 0;
  const int height = usable ? image.Height : 0;
  return PixelTexture(device, width, height, format, usable ? image.Pixels.data() : nullptr, fromBytes, repeat,
                      mipmapped);
}


}  // namespace

void ConvertImagePixels(const uint8_t* from, int fromBytes, uint8_t* to, int toBytes, size_t pixelCount) {
  // Equal layouts are copied in one block, so the two buffers must not overlap.
  if (fromBytes == toBytes) {
    std::memcpy(to, from, pixelCount * size_t(fromBytes));
    return;
  }
  for (size_t i = 0; i < pixelCount; ++i, from += fromBytes, to += toBytes) {
    if (toBytes == 1) {
      to[0] = fromBytes == 1 ? from[0] : Luminance(from);
      continue;
    }
    // A grey byte of 90 becomes 90, 90, 90, and 255 follows when the target has alpha.
    for (int c = 0; c < 3; ++c) to[c] = fromBytes == 1 ? from[0] : from[c];
    if (toBytes == 4) to[3] = fromBytes == 4 ? from[3] : 255;
  }
}

T3dTexture* LoadImageTexture(T3dDevice* device, const std::string& fileName, uint8_t format, bool repeat,
                             std::string& error, bool mipmapped) {
  std::string loss;
  T3dTexture* texture = LoadTexture(device, fileName, format, repeat, mipmapped, error, loss);
  if (error.empty()) error = loss;
  return texture;
}

T3dTexture* PixelTexture(T3dDevice* device, int width, int height, uint8_t format, const uint8_t* pixels,
                         int bytesPerPixel, bool repeat, bool mipmapped) {
  T3dTexture* texture = device->CreateTexture({.Width = width, .Height = height, .MipLevels = 0,
                                               .SourceFormat = format, .InternalFormat = InternalFormatOf(format)});
  if (pixels && texture->Pixels())
    ConvertImagePixels(pixels, bytesPerPixel, texture->Pixels(), BytesPerPixelOfFormat(format),
                       size_t(width) * size_t(height));
  // Filtering, wrapping and the mipmap choice are set ahead of Upload, which builds any mipmap
  // chain from the pixels filled in above.
  texture->Linear = true;
  texture->Repeat = repeat;
  texture->SetMipmapped(mipmapped);
  texture->Upload();
  return texture;
}

T3dTexture* LoadAssetTexture(const TDemoSetup& setup, const std::string& fileName, uint8_t format, bool repeat,
                             bool mipmapped) {
  std::string error, loss;
  T3dTexture* texture = LoadTexture(setup.Device, setup.AssetPath(fileName), format, repeat, mipmapped, error, loss);
  if (!error.empty()) setup.Warn(error);
  // The same picture may serve parts that need different channels: the one it fails is named.
  if (!loss.empty()) setup.Warn(setup.PartName.empty() ? loss : "part \"" + setup.PartName + "\": " + loss);
  return texture;
}

void BindOnUnit0(T3dDevice& device, T3dTexture* texture, uint8_t envMode) {
  device.SetTexture(0, texture);
  device.SetTextureEnv(0, envMode);
  device.ApplyTextures();
}

void UnbindUnit0(T3dDevice& device) {
  device.SetTexture(0, nullptr);
  device.ApplyTextures();
}
