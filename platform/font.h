// font.h: TrueType and OpenType faces through FreeType, for lettering: glyph outlines in
// font units (solid 3-D letters are built from them) and one line of text rasterised
// into coverage (lettered pictures are painted from it). Not a text layout engine: one
// line, characters mapped to glyphs one by one with the font's kerning pairs, no
// shaping, no wrapping, left to right.
//
//   TFontFace face("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");  // throws EFontError
//   std::vector<float> coverage(512 * 128);
//   face.RenderLine("hello", {.Width = 512, .Height = 128, .PixelHeight = 48, .MaxWidth = 480,
//                             .BaselineY = 80}, coverage.data());
//
// Text is UTF-8; a byte that is no part of well-formed UTF-8 stands for the Latin-1
// character of its value. A character the font lacks is drawn with the font's .notdef
// glyph (MissingCharacters names them). The results depend only on the font file, the
// text and the numbers given, so a generator that letters a picture at build time and a
// part that letters it at run time get the same floats.
// Any thread; one face is used by one thread at a time (FreeType faces are not shared).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A font that cannot be used: the text names the file and the problem.
class EFontError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The characters of UTF-8 text (see above for bytes that are not well-formed UTF-8).
std::u32string Utf8Characters(std::string_view text);
// One character as UTF-8.
std::string Utf8Text(char32_t character);

struct TOutlinePoint {
  double X = 0, Y = 0;  // font units, y up
};

// One step of a glyph outline, as the font draws it: each contour starts with a Move
// and is closed implicitly. Conic uses Control1, Cubic both controls.
struct TOutlineSegment {
  enum TStep : uint8_t { Move, Line, Conic, Cubic };
  TStep Step = Move;
  TOutlinePoint Control1, Control2, To;
};

struct TGlyphOutline {
  std::vector<TOutlineSegment> Segments;
  double Advance = 0;  // font units from this glyph's origin to the next one's
};

// Where RenderLine puts a line into its coverage grid.
struct TTextLineLayout {
  int Width = 0, Height = 0;  // of the grid, in pixels
  float PixelHeight = 0;      // pixels per em
  float StretchX = 1;         // horizontal stretch of the glyphs
  float MaxWidth = 0;         // the size is reduced until the line fits this many pixels
  float BaselineY = 0;        // the baseline's row
  // Given: glyph i (counted over the line's characters) is moved down by OffsetY(i) pixels.
  std::function<float(int)> OffsetY;
};

class TFontFace {
 public:
  // Opens the face; throws EFontError ("PATH: cannot read the font", "PATH: the font has
  // no outlines") when the file is missing, is no font or holds bitmaps only.
  explicit TFontFace(const std::string& path);
  ~TFontFace();
  TFontFace(const TFontFace&) = delete;
  TFontFace& operator=(const TFontFace&) = delete;

  const std::string& Path() const { return path_; }

  // ---- outlines, in font units exactly as designed (unscaled, unhinted) ----
  double UnitsPerEm() const;
  // The glyph of `character`; 0 (the .notdef glyph) when the font lacks it.
  uint32_t GlyphIndex(char32_t character) const;
  // The kerning between two glyphs; 0 when `left` is 0 or the font has no kerning pairs.
  double Kerning(uint32_t left, uint32_t right) const;
  // Throws EFontError naming the glyph when it has no outline to read.
  TGlyphOutline Outline(uint32_t glyph);

  // ---- rasterised lines (pixels, unhinted, anti-aliased) ----
  // The line's width in pixels: advances and kerning at `pixelHeight` per em, stretched.
  float LineWidth(std::string_view text, float pixelHeight, float stretchX);
  // Draws the line centred horizontally into `coverage` (Width × Height floats in 0 … 1,
  // rows top first); overlapping glyphs combine like layers (a + b − ab). `centres`, when
  // given, receives each glyph's horizontal centre. Returns the pixels per em used (less
  // than asked when the line had to shrink to MaxWidth).
  float RenderLine(std::string_view text, const TTextLineLayout& layout, float* coverage,
                   std::vector<float>* centres = nullptr);

  // The characters of `text` the font has no glyph for, each once, in order.
  std::u32string MissingCharacters(std::string_view text) const;

 private:
  struct TFreeType;
  std::string path_;
  std::unique_ptr<TFreeType> ft_;
};
