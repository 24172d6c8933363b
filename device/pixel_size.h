// pixel_size.h: a picture's size in pixels as people write it, "WIDTHxHEIGHT" (1280x720),
// read the same way by the program's options and by dwtool.
//
//   int width, height;
//   if (!ParsePixelSize("1280x720", width, height)) usage("expected WxH");
#pragma once

#include <string_view>

// The largest side a size may give.
inline constexpr int MaxPixelSide = 16384;

// Two whole decimal numbers joined by 'x' (or 'X'), nothing before, between or after:
// no signs, no spaces. Each side from 1 to MaxPixelSide, or from 0 with `allowZero`.
// On failure `width` and `height` are left as they were.
bool ParsePixelSize(std::string_view text, int& width, int& height, bool allowZero = false);
