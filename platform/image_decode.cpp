// Format recognition and dispatch for ImageDecode. The decoders themselves live in
// image_png.cpp, image_jpeg.cpp and image_tga.cpp.
#include "platform/image_decode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr char kTgaFooterSignature[18] = "TRUEVISION-XFILE.";  // with its terminating zero
constexpr size_t kTgaHeaderSize = 18;
constexpr size_t kTgaFooterSize = 26;

uint16_t ReadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool HasTgaFooter(const uint8_t* data, size_t size) {
  return size >= kTgaHeaderSize + kTgaFooterSize &&
         std::memcmp(data + size - sizeof kTgaFooterSignature, kTgaFooterSignature,
                     sizeof kTgaFooterSignature) == 0;
}

// Pixel depths a TGA of the given image type can carry.
bool PlausibleTgaDepth(int imageType, int depth) {
  switch (imageType & ~8) {
    case 1: return depth == 8 || depth == 16;                                  // colour-mapped
    case 2: return depth == 15 || depth == 16 || depth == 24 || depth == 32;   // true colour
    case 3: return depth == 8;                                                 // grey
    default: return false;
  }
}

bool StartsWith(const uint8_t* data, size_t size, size_t at, const char* text) {
  const size_t length = std::strlen(text);
  return size >= at + length && std::memcmp(data + at, text, length) == 0;
}

// "89 50 4E 47 0D 0A 0A 0A": the first bytes of the data, for a message.
std::string FirstBytes(const uint8_t* data, size_t size, size_t count) {
  std::string text;
  char hex[4];
  for (size_t i = 0; i < std::min(size, count); ++i) {
    std::snprintf(hex, sizeof hex, i ? " %02X" : "%02X", data[i]);
    text += hex;
  }
  return text;
}

// Why data that none of the decoders recognises is refused: the format its header
// claims, if it claims one, and what was found where that format's mark belongs.
std::string UnrecognisedImage(const uint8_t* data, size_t size) {
  const std::string found = FirstBytes(data, size, 8);
  // A PNG whose signature was damaged (by a text-mode transfer, say) still names itself
  // and its first chunk.
  if (StartsWith(data, size, 1, "PNG") || StartsWith(data, size, 12, "IHDR"))
    return "damaged PNG header: the file claims to be a PNG, but its signature is " + found +
           " instead of 89 50 4E 47 0D 0A 1A 0A";
  // A JPEG names its JFIF or Exif segment right after its start marker.
  if (StartsWith(data, size, 6, "JFIF") || StartsWith(data, size, 6, "Exif"))
    return "damaged JPEG header: the file claims to be a JPEG, but it starts with " + FirstBytes(data, size, 4) +
           " instead of the start marker FF D8 FF";
  return "not a PNG, JPEG or TGA picture: it starts with " + found;
}

}  // namespace

bool ImageLooksLikePng(const uint8_t* data, size_t size) {
  return data != nullptr && size >= sizeof kPngSignature &&
         std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0;
}

// TGA has no magic number, so the header has to make sense as a whole: a known image
// type, a colour-map flag of 0 or 1 that matches it, a pixel depth the type can hold,
// no interleaving bits, and a colour map that fits in the file. Zero sides pass here on
// purpose, so that the TGA decoder, not the JPEG fallback, reports them.
bool ImageLooksLikeTga(const uint8_t* data, size_t size) {
  if (data == nullptr || size < kTgaHeaderSize) return false;
  if (HasTgaFooter(data, size)) return true;
  const int idLength = data[0], mapType = data[1], imageType = data[2];
  const int mapLength = ReadLe16(data + 5), mapEntryBits = data[7];
  const int depth = data[16], descriptor = data[17];
  if (mapType > 1) return false;
  if (imageType != 1 && imageType != 2 && imageType != 3 && imageType != 9 &&
      imageType != 10 && imageType != 11)
    return false;
  const bool mapped = (imageType & ~8) == 1;
  if (mapped && mapType != 1) return false;
  if (mapType == 1 && mapEntryBits != 15 && mapEntryBits != 16 && mapEntryBits != 24 &&
      mapEntryBits != 32)
    return false;
  if (!PlausibleTgaDepth(imageType, depth)) return false;
  if ((descriptor & 0xC0) != 0 || (descriptor & 0x0F) > 8) return false;
  const size_t mapBytes = mapType == 1 ? static_cast<size_t>(mapLength) * ((mapEntryBits + 7) / 8) : 0;
  return kTgaHeaderSize + idLength + mapBytes <= size;
}

bool ImageDecode(const uint8_t* data, size_t size, ImageData& image, std::string& error) {
  if (data == nullptr || size == 0) {
    error = "empty image data";
    return false;
  }
  if (ImageLooksLikePng(data, size)) return ImageDecodePng(data, size, image, error);
  if (ImageLooksLikeTga(data, size)) return ImageDecodeTga(data, size, image, error);
  // Every JPEG starts with its start-of-image marker FF D8.
  if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) return ImageDecodeJpeg(data, size, image, error);
  error = UnrecognisedImage(data, size);
  return false;
}
