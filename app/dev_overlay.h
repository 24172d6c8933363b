// dev_overlay.h: the development overlay, drawn over the finished frame on the main
// context: lines of text in a small built-in 5x7 font (upper case, digits and a little
// punctuation; other characters show as blanks) and a graph of recent frame times.
//
//   DrawDevOverlay(width, height, {"TIME 56.40 S", "0 T8X8CLEAR 56.40"}, frameMs);
//
// It saves and restores every GL attribute and both matrices it touches, so the frame
// after it is drawn exactly as without it. Main thread only, main context current.
#pragma once

#include <deque>
#include <string>
#include <vector>

// Frame times the graph shows at most (the most recent at the right).
inline constexpr size_t DevOverlayGraphFrames = 180;

// The 7 rows of `c`'s glyph, 5 bits each (bit 4 the leftmost pixel); all zero for a
// character the font lacks. Lower-case letters use the upper-case glyphs.
const unsigned char* DevOverlayGlyph(char c);

void DrawDevOverlay(int width, int height, const std::vector<std::string>& lines, const std::deque<float>& frameMs);
