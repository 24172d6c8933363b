// Our own TGA reader: uncompressed and run-length encoded images, grey, 15/16/24/32-bit
// true colour and colour-mapped, any row order (descriptor bit 5) and column order
// (bit 4). Every size is checked against the data before anything is allocated.
#include "platform/image_decode.h"

#include <new>
#include <string>
#include <vector>

namespace {

constexpr size_t kHeaderSize = 18;

struct TgaHeader {
  int IdLength = 0, MapType = 0, ImageType = 0;
  int MapFirst = 0, MapLength = 0, MapEntryBits = 0;
  int Width = 0, Height = 0, Depth = 0, Descriptor = 0;
  bool Rle() const { return (ImageType & 8) != 0; }
  bool Mapped() const { return (ImageType & ~8) == 1; }
  bool Grey() const { return (ImageType & ~8) == 3; }
  bool TopFirst() const { return (Descriptor & 0x20) != 0; }
  bool RightToLeft() const { return (Descriptor & 0x10) != 0; }
  int PixelBytes() const { return (Depth + 7) / 8; }
  int MapEntryBytes() const { return (MapEntryBits + 7) / 8; }
};

uint16_t ReadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

TgaHeader ReadHeader(const uint8_t* d) {
  TgaHeader h;
  h.IdLength = d[0];
  h.MapType = d[1];
  h.ImageType = d[2];
  h.MapFirst = ReadLe16(d + 3);
  h.MapLength = ReadLe16(d + 5);
  h.MapEntryBits = d[7];
  h.Width = ReadLe16(d + 12);
  h.Height = ReadLe16(d + 14);
  h.Depth = d[16];
  h.Descriptor = d[17];
  return h;
}

// Bits per pixel of the decoded image: grey stays grey, 32-bit colour (or a 32-bit
// colour map) keeps its alpha, everything else becomes B,G,R.
int OutputBits(const TgaHeader& h) {
  if (h.Grey()) return 8;
  const int colourBits = h.Mapped() ? h.MapEntryBits : h.Depth;
  return colourBits == 32 ? 32 : 24;
}

std::string CheckHeader(const TgaHeader& h) {
  if (h.Width == 0 || h.Height == 0)
    return "TGA image has a zero side (" + std::to_string(h.Width) + " x " + std::to_string(h.Height) + ")";
  if (h.Width > kImageMaxSide || h.Height > kImageMaxSide)
    return "TGA image is " + std::to_string(h.Width) + " x " + std::to_string(h.Height) +
           ", larger than " + std::to_string(kImageMaxSide) + " pixels a side";
  switch (h.ImageType & ~8) {
    case 1:
      if (h.MapType != 1 || h.MapLength == 0) return "colour-mapped TGA image without a colour map";
      if (h.Depth != 8 && h.Depth != 16) return "TGA colour index of " + std::to_string(h.Depth) + " bits is not supported";
      break;
    case 2:
      if (h.Depth != 15 && h.Depth != 16 && h.Depth != 24 && h.Depth != 32)
        return "TGA true-colour depth of " + std::to_string(h.Depth) + " bits is not supported";
      break;
    case 3:
      if (h.Depth != 8) return "TGA grey depth of " + std::to_string(h.Depth) + " bits is not supported";
      break;
    default:
      return "TGA image type " + std::to_string(h.ImageType) + " is not supported";
  }
  if (h.MapType == 1 && h.MapEntryBits != 15 && h.MapEntryBits != 16 && h.MapEntryBits != 24 &&
      h.MapEntryBits != 32)
    return "TGA colour map entries of " + std::to_string(h.MapEntryBits) + " bits are not supported";
  return {};
}

// One stored colour (15/16, 24 or 32 bits, little-endian B,G,R(,A)) written as
// B,G,R(,A) with `outBytes` bytes.
void StoreColour(const uint8_t* in, int inBits, uint8_t* out, int outBytes) {
  if (inBits <= 16) {
    const int v = in[0] | (in[1] << 8);
    const int b = v & 31, g = (v >> 5) & 31, r = (v >> 10) & 31;
    out[0] = static_cast<uint8_t>((b << 3) | (b >> 2));
    out[1] = static_cast<uint8_t>((g << 3) | (g >> 2));
    out[2] = static_cast<uint8_t>((r << 3) | (r >> 2));
    if (outBytes == 4) out[3] = 255;
    return;
  }
  out[0] = in[0];
  out[1] = in[1];
  out[2] = in[2];
  if (outBytes == 4) out[3] = inBits == 32 ? in[3] : 255;
}

// Expands the RLE packets into exactly `pixels` stored pixels. A packet may cross a
// row, but not the end of the image.
bool ExpandRle(const uint8_t* data, size_t size, size_t pixels, int pixelBytes,
               std::vector<uint8_t>& out, std::string& error) {
  out.resize(pixels * pixelBytes);
  size_t pos = 0, done = 0;
  while (done < pixels) {
    if (pos >= size) {
      error = "TGA run-length data ends after " + std::to_string(done) + " of " + std::to_string(pixels) + " pixels";
      return false;
    }
    const int packet = data[pos++];
    const size_t count = static_cast<size_t>(packet & 0x7F) + 1;
    if (count > pixels - done) {
      error = "TGA run-length packet at byte " + std::to_string(pos - 1) + " runs past the end of the image";
      return false;
    }
    const size_t need = (packet & 0x80) ? pixelBytes : count * pixelBytes;
    if (need > size - pos) {
      error = "TGA run-length data ends inside a packet at byte " + std::to_string(pos - 1);
      return false;
    }
    uint8_t* dst = out.data() + done * pixelBytes;
    if (packet & 0x80) {
      for (size_t i = 0; i < count; ++i)
        for (int b = 0; b < pixelBytes; ++b) dst[i * pixelBytes + b] = data[pos + b];
    } else {
      for (size_t i = 0; i < need; ++i) dst[i] = data[pos + i];
    }
    pos += need;
    done += count;
  }
  return true;
}

}  // namespace

bool ImageDecodeTga(const uint8_t* data, size_t size, ImageData& image, std::string& error) {
  if (data == nullptr || size < kHeaderSize) {
    error = "TGA file is shorter than its 18-byte header";
    return false;
  }
  const TgaHeader h = ReadHeader(data);
  if (std::string problem = CheckHeader(h); !problem.empty()) {
    error = problem;
    return false;
  }
  size_t pos = kHeaderSize + h.IdLength;
  const size_t mapBytes = h.MapType == 1 ? static_cast<size_t>(h.MapLength) * h.MapEntryBytes() : 0;
  if (pos + mapBytes > size) {
    error = "TGA file ends inside its header or colour map";
    return false;
  }
  const uint8_t* map = data + pos;
  pos += mapBytes;

  const size_t pixels = static_cast<size_t>(h.Width) * h.Height;
  const int pixelBytes = h.PixelBytes();
  const uint8_t* stored = data + pos;
  const size_t available = size - pos;
  std::vector<uint8_t> expanded;
  try {
    if (h.Rle()) {
      // Every packet of at most 128 pixels costs at least 1 + pixelBytes bytes: a
      // file too short for that cannot describe the image, whatever its header says.
      const size_t leastBytes = (pixels + 127) / 128 * (1 + pixelBytes);
      if (available < leastBytes) {
        error = "TGA run-length data of " + std::to_string(available) + " bytes is too short for a " +
                std::to_string(h.Width) + " x " + std::to_string(h.Height) + " image";
        return false;
      }
      if (!ExpandRle(stored, available, pixels, pixelBytes, expanded, error)) return false;
      stored = expanded.data();
    } else if (available < pixels * pixelBytes) {
      error = "TGA pixel data is truncated: " + std::to_string(pixels * pixelBytes) + " bytes expected, " +
              std::to_string(available) + " found";
      return false;
    }

    ImageData decoded;
    decoded.Width = h.Width;
    decoded.Height = h.Height;
    decoded.BitsPerPixel = OutputBits(h);
    const int outBytes = decoded.BitsPerPixel / 8;
    decoded.Scanlines.resize(pixels * outBytes);
    for (int y = 0; y < h.Height; ++y) {
      const int storedRow = h.TopFirst() ? y : h.Height - 1 - y;
      const uint8_t* in = stored + static_cast<size_t>(storedRow) * h.Width * pixelBytes;
      uint8_t* out = decoded.Scanlines.data() + static_cast<size_t>(y) * h.Width * outBytes;
      for (int x = 0; x < h.Width; ++x) {
        const int storedX = h.RightToLeft() ? h.Width - 1 - x : x;
        const uint8_t* p = in + static_cast<size_t>(storedX) * pixelBytes;
        uint8_t* q = out + static_cast<size_t>(x) * outBytes;
        if (h.Grey()) {
          q[0] = p[0];
        } else if (h.Mapped()) {
          const int index = (pixelBytes == 2 ? p[0] | (p[1] << 8) : p[0]) - h.MapFirst;
          if (index < 0 || index >= h.MapLength) {
            error = "TGA colour index " + std::to_string(index + h.MapFirst) + " lies outside the colour map";
            return false;
          }
          StoreColour(map + static_cast<size_t>(index) * h.MapEntryBytes(), h.MapEntryBits, q, outBytes);
        } else {
          StoreColour(p, h.Depth, q, outBytes);
        }
      }
    }
    image = std::move(decoded);
    return true;
  } catch (const std::bad_alloc&) {
    error = "not enough memory for a " + std::to_string(h.Width) + " x " + std::to_string(h.Height) + " TGA image";
    return false;
  }
}
