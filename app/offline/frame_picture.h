// frame_picture.h: the finished frame as a picture, for offline output and screenshots.
//
//   std::vector<uint8_t> rgb;
//   ReadFrameRgb(width, height, rgb);          // main context current, frame drawn
//   std::string path, error;
//   if (!WriteScreenshot("shots", 56.4, picture, path, error)) report(error);
//
// Main thread only, with the main context current.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device/device.h"

// `width` × `height` pixels of the main context's buffer (the one Present will show)
// from (`left`, `bottom`), top row first, RGB.
void ReadFrameRgb(int width, int height, std::vector<uint8_t>& rgb, int left = 0, int bottom = 0);

// The main context's whole surface of `width` × `height` (bars included) exactly as
// its buffer holds it (RGBA, bottom row first), and that copy put back into the buffer
// pixel for pixel, every GL setting left as it was: a paused run shows its held frame
// again this way.
void ReadSurfaceRgba(int width, int height, std::vector<uint8_t>& rgba);
void DrawSurfaceRgba(int width, int height, const std::vector<uint8_t>& rgba);

// The name a screenshot of demo time `seconds` gets: "duskwave-056.40s.png".
std::string ScreenshotFileName(double seconds);

// Makes `folder` and the folders above it where missing. False with the reason in
// `error`: "cannot make the <what> \"DIR\": " and why (a file of that name in the
// way, a read-only file system, no permission).
bool MakeFolder(const std::string& folder, const std::string& what, std::string& error);

// Writes the main context's picture, the rectangle `picture` of its buffer (bars beside
// it left out), as a PNG into `folder` (made if missing; "" is the current directory),
// named after `seconds`. Returns false with the reason in `error`; a write that fails
// leaves no file.
bool WriteScreenshot(const std::string& folder, double seconds, const TViewportRect& picture, std::string& path,
                     std::string& error);
