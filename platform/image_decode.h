// Image decoding for textures: PNG, JPEG and TGA files turned into the layout a
// bitmap holds (rows top first, B-G-R or B-G-R-A byte order, 8-bit grey kept as
// grey), plus a filtered stretch to the power-of-two sides a texture needs.
//
//   ImageData image; std::string error;
//   if (!ImageDecode(bytes.data(), bytes.size(), image, error)) report(error);
//   ImageData square = ImageStretch(image, 256, 256);
//
// The format is recognised by content, never by file name. Decoding is pure
// computation on memory: no OpenGL, no files, safe on any thread. Untrusted input
// is expected: every failure comes back as `false` and a reason, never a crash, and
// a lying header alone cannot make a decoder allocate far beyond what the file holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ImageData {                    // a decoded picture, as a bitmap holds it
  int Width = 0, Height = 0;
  int BitsPerPixel = 0;               // 8 (grey), 24 (B,G,R) or 32 (B,G,R,A)
  std::vector<uint8_t> Scanlines;     // Height rows, top row first, Width*BitsPerPixel/8 bytes each, unpadded
};

// The largest width or height a decoder accepts; larger headers are refused
// before anything is allocated.
constexpr int kImageMaxSide = 16384;

// Recognises PNG, TGA and JPEG (its FF D8 start marker) by content. On failure returns
// false, leaves `image` untouched and puts the decoder's reason in `error`; data of no
// known format is refused naming the format its header claims, if any, and the bytes
// found ("damaged PNG header: … its signature is 89 50 4E 47 0D 0A 0A 0A instead of …").
// Refuses sides above 16384.
bool ImageDecode(const uint8_t* data, size_t size, ImageData& image, std::string& error);

// A good stretch filter to width x height (same bits per pixel); a same-size call copies unscaled.
// Enlarging interpolates bilinearly, shrinking averages the source footprint of each
// target pixel (box filter), each axis on its own; every channel, alpha included, is
// filtered alike. An empty or inconsistent source, or a side outside 1..16384, gives
// an empty ImageData.
ImageData ImageStretch(const ImageData& source, int width, int height);

// Content recognition used by ImageDecode: the PNG signature; a plausible TGA
// header (or the TGA 2.0 footer).
bool ImageLooksLikePng(const uint8_t* data, size_t size);
bool ImageLooksLikeTga(const uint8_t* data, size_t size);

// The single decoders, same contract as ImageDecode, for callers that know the format.
//   PNG: 8-bit grey stays 8 bits; grey+alpha and anything with transparency → 32;
//        palette → 24 (32 with tRNS); 16-bit channels are reduced to 8.
//   JPEG: greyscale → 8 bits, colour (YCbCr, RGB, CMYK) → 24.
//   TGA: uncompressed and RLE; grey → 8, 15/16/24-bit colour and colour-mapped → 24,
//        32-bit → 32 (alpha as stored); both row orders and both column orders.
bool ImageDecodePng(const uint8_t* data, size_t size, ImageData& image, std::string& error);
bool ImageDecodeJpeg(const uint8_t* data, size_t size, ImageData& image, std::string& error);
bool ImageDecodeTga(const uint8_t* data, size_t size, ImageData& image, std::string& error);
