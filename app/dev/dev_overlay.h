// dev_overlay.h: the development overlay, drawn over the finished frame on the main
// context: lines of text in a small built-in 5x7 font (upper case, digits and a little
// punctuation; other characters show as blanks) and a graph of recent frame times; and
// the banner, one line at the top of the picture that says what is broken while the
// overlay is hidden.
//
//   DrawDevOverlay(width, height, {"TIME 56.40 S", "0 T8X8CLEAR 56.40"}, frameMs);
//   DrawDevBanner(width, height, "demo.toml: is a FIFO, not a regular file");
//
// Text never runs off the picture: a line of the overlay longer than the picture is wide
// is wrapped, by words where it can be (a word longer than a whole line is cut), its
// continuation indented; the banner's line is cut short with "...".
//
// It saves and restores every GL attribute and both matrices it touches, so the frame
// after it is drawn exactly as without it. Main thread only, main context current.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

// Frame times the graph shows at most (the most recent at the right).
inline constexpr size_t DevOverlayGraphFrames = 180;

// The 7 rows of `c`'s glyph, 5 bits each (bit 4 the leftmost pixel); all zero for a
// character the font lacks. Lower-case letters use the upper-case glyphs.
const unsigned char* DevOverlayGlyph(char c);

// Characters of the font that fit across a picture `width` pixels wide, margins aside (at least 1).
int DevOverlayColumns(int width);
// `lines` as the overlay lays them out in a picture `width` pixels wide: each at most
// DevOverlayColumns(width) characters.
std::vector<std::string> DevOverlayLayout(const std::vector<std::string>& lines, int width);
// `text` as the banner shows it in a picture `width` pixels wide: whole, or cut with "...".
std::string DevBannerText(const std::string& text, int width);

// `strip`, when given, draws the soundtrack's strip (app/dev/overlay_strip.h) into the
// rectangle it is handed, under the graph and as wide as it, inside the overlay's quads.
using TDevOverlayStrip = std::function<void(float x, float y, float width, float height)>;
void DrawDevOverlay(int width, int height, const std::vector<std::string>& lines, const std::deque<float>& frameMs,
                    const TDevOverlayStrip& strip = {});
void DrawDevBanner(int width, int height, const std::string& text);
