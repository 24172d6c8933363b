/*
 * Splits the text at its first x and parses each half separately; the caller's sizes are written
 * only once both halves pass.
 */
#include "device/pixel_size.h"
#include "platform/number_text.h"

#include <charconv>

namespace {

bool ParseSide(std::string_view text, bool allowZero, int& side) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  int value = 0;
  const auto [end, ec] = dwtext::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing must use up the whole side: 1x2x3 leaves 2x3 on the right, which stops at the second x
  // and fails.
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  if (value > MaxPixelSide || value < (allowZero ? 0 : 1)) return false;
  side = value;
  return true;
}

}  // namespace

bool ParsePixelSize(std::string_view text, int& width, int& height, bool allowZero) {
  const size_t x = text.find_first_of("xX");
  if (x == std::string_view::npos) return false;
  int w = 0, h = 0;
  if (!ParseSide(text.substr(0, x), allowZero, w) || !ParseSide(text.substr(x + 1), allowZero, h)) return false;
  width = w;
  height = h;
  return true;
}
