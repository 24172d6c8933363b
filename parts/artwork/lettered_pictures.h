// lettered_pictures.h: the demo's lettered pictures, drawn from lines of text: the cube's
// greeting rows (greets.png), the rising credit strips (credits.png) and the glossy
// plastic title (plastic1.png). The image generator writes them with the demo's own
// lines at build time; the parts draw a maker's lines with the same recipes at Init, so
// a part given the demo's lines shows exactly the generated picture.
//
//   TFontFace bold(DefaultBoldFont());
//   TPixels strips = CreditsPixels({"code  Ivo", "thanks for watching"}, bold);
//
// Results are 8-bit pixels, rows top first. Throws EFontError when a font cannot be
// read. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "parts/artwork/picture.h"

class TFontFace;

namespace art {

// The faces lettering uses unless told otherwise: DejaVu Sans Bold and DejaVu Sans where
// the build found them (Debian's fonts-dejavu-core); the files of those names in the
// folder DUSKWAVE_FONTS names when it is set (a released demo's own copies).
const std::string& DefaultBoldFont();
const std::string& DefaultRegularFont();

// ---- greetings: 16 rows of 256 x 64, grey, lettering drawn 4/3 wide for a 3:1 panel ----
inline constexpr int GreetingRows = 16;
extern const std::vector<std::string> DemoGreetings;  // greets.png's lines
// Row i shows lines[i]: the first in `heading` (the demo's "greetings to"), the others in
// `bold`. Rows without a line stay black; lines beyond the sixteenth are not drawn.
TPixels GreetingsPixels(const std::vector<std::string>& lines, TFontFace& heading, TFontFace& bold);

// ---- credits: 8 bands of 512 x 128, RGBA; the strips show bands 0 … 6 ----
inline constexpr int CreditBands = 8;
inline constexpr int CreditLines = 7;
// credits.png's lines, each "label  name" (see CreditLabel).
extern const std::vector<std::string> DemoCredits;
// The label of a credit line: the text up to and including its first two spaces in a
// row, drawn orange; the rest is the name, drawn cream. "" (all name) without them.
std::string CreditLabel(const std::string& line);
// Band i shows lines[i], every line at the one size at which the longest fits; lines
// beyond the seventh are not drawn.
TPixels CreditsPixels(const std::vector<std::string>& lines, TFontFace& bold);

// ---- plastic: glossy turquoise letters in four animation frames stacked top to bottom ----
inline constexpr int PlasticFrames = 4;
struct TPlasticLayout {
  int Width = 1024;  // of a frame, pixels
  float Scale = 1;   // 1: frames 512 high, letters 300 pixels to the em (plastic1.png)
};
struct TPlasticPicture {
  TPixels Pixels;               // Width x 4 frames, RGBA
  int FrameHeight = 0;
  float PixelsPerEm = 0;        // the letters' size (smaller than asked when the line had to shrink)
  float InkLeft = 0, InkTop = 0, InkRight = 0, InkBottom = 0;  // the letters' box in a frame, pixels
};
TPlasticPicture PlasticPicture(const std::string& text, TFontFace& bold, const TPlasticLayout& layout = {});
// A layout for `text` at `scale`, halved (down to 1/8) while the line would need a frame
// wider than `maxWidth`: the narrowest power-of-two width that holds the line, at most
// `maxWidth` (a line still too long is shrunk to fit it).
TPlasticLayout PlasticLayoutFor(const std::string& text, TFontFace& bold, float scale, int maxWidth = 2048);

}  // namespace art
