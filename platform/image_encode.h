// Image encoding: PNG, JPEG and TGA writers for the asset generators, the runner's
// frame dump and tests that need image files.
//
//   std::string error;
//   if (!ImageWritePng("frame_000001.png", w, h, 3, rgb, error)) report(error);
//
// Pixels are given the way people think of them, not the way a bitmap stores them:
// rows top first, tightly packed, channels in R,G,B(,A) order, or one grey byte.
// The Encode functions fill a byte vector; the Write functions put that into a file,
// which appears complete or not at all: a write that fails (a full disk) leaves no
// truncated file and the file that was there as it was (platform/unnamed_file.h).
// Output depends only on the input (no time stamps), so the same pixels always give
// the same bytes. Pure computation plus one file write; safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// PNG of 1 (grey), 3 (RGB) or 4 (RGBA) channels, 8 bits each.
bool ImageEncodePng(int width, int height, int channels, const uint8_t* pixels, std::vector<uint8_t>& out,
                    std::string& error);
bool ImageWritePng(const std::string& path, int width, int height, int channels, const uint8_t* pixels,
                   std::string& error);

// Baseline JPEG of 1 (grey) or 3 (RGB) channels; quality 1..100.
bool ImageEncodeJpeg(int width, int height, int channels, const uint8_t* pixels, int quality,
                     std::vector<uint8_t>& out, std::string& error);
bool ImageWriteJpeg(const std::string& path, int width, int height, int channels, const uint8_t* pixels,
                    int quality, std::string& error);

// TGA of 1 (grey, 8-bit), 3 (24-bit) or 4 (32-bit, 8 alpha bits) channels, uncompressed
// or run-length encoded, rows stored bottom first as most readers expect, with the
// TGA 2.0 footer.
bool ImageEncodeTga(int width, int height, int channels, const uint8_t* pixels, bool rle,
                    std::vector<uint8_t>& out, std::string& error);
bool ImageWriteTga(const std::string& path, int width, int height, int channels, const uint8_t* pixels, bool rle,
                   std::string& error);
