// UTF-8 for the font layer: shared by the FreeType face and the browser build's.
#include "platform/font.h"

// ---- UTF-8 ------------------------------------------------------------------------------

namespace {

// The length of the well-formed UTF-8 sequence at `at` and its character; 0 when the
// bytes there are no such sequence (overlong forms and surrogates included).
size_t Utf8Sequence(std::string_view text, size_t at, char32_t& character) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length = 0;
  char32_t value = 0, least = 0;
  if (lead < 0x80) return character = lead, 1;
  if ((lead & 0xE0) == 0xC0) length = 2, value = lead & 0x1F, least = 0x80;
  else if ((lead & 0xF0) == 0xE0) length = 3, value = lead & 0x0F, least = 0x800;
  else if ((lead & 0xF8) == 0xF0) length = 4, value = lead & 0x07, least = 0x10000;
  else return 0;
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  character = value;
  return length;
}

}  // namespace

std::u32string Utf8Characters(std::string_view text) {
  std::u32string characters;
  for (size_t at = 0; at < text.size();) {
    char32_t character = 0;
    const size_t length = Utf8Sequence(text, at, character);
    characters.push_back(length ? character : static_cast<unsigned char>(text[at]));
    at += length ? length : 1;
  }
  return characters;
}

std::string Utf8Text(char32_t c) {
  std::string text;
  if (c < 0x80) {
    text += char(c);
  } else if (c < 0x800) {
    text += char(0xC0 | (c >> 6));
    text += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    text += char(0xE0 | (c >> 12));
    text += char(0x80 | ((c >> 6) & 0x3F));
    text += char(0x80 | (c & 0x3F));
  } else {
    text += char(0xF0 | (c >> 18));
    text += char(0x80 | ((c >> 12) & 0x3F));
    text += char(0x80 | ((c >> 6) & 0x3F));
    text += char(0x80 | (c & 0x3F));
  }
  return text;
}
