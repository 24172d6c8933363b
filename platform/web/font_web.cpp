// Fonts in the browser build: the page has no FreeType, so no face opens. Parts that
// letter a maker's text report the font as unreadable and draw nothing there; the demo's
// own titles come from their generated files and need no font.
#include "platform/font.h"

struct TFontFace::TFreeType {};

TFontFace::TFontFace(const std::string& path) : path_(path) {
  throw EFontError(path + ": cannot read the font: fonts are not read in the browser build");
}

TFontFace::~TFontFace() = default;

double TFontFace::UnitsPerEm() const { return 1; }
uint32_t TFontFace::GlyphIndex(char32_t) const { return 0; }
double TFontFace::Kerning(uint32_t, uint32_t) const { return 0; }
TGlyphOutline TFontFace::Outline(uint32_t) { return {}; }
float TFontFace::LineWidth(std::string_view, float, float) { return 0; }
float TFontFace::RenderLine(std::string_view, const TTextLineLayout&, float*, std::vector<float>*) { return 0; }
std::u32string TFontFace::MissingCharacters(std::string_view text) const { return Utf8Characters(text); }
