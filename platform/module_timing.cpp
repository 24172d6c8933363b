// Song positions as text: ORDER:ROW. See module_timing.h.
#include "platform/module_timing.h"

#include <charconv>
#include <cstdio>

bool ParseSongPosition(std::string_view text, TSongPosition& position) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) return false;
  auto whole = [](std::string_view digits, int& value) {
    if (digits.empty() || digits.size() > 6) return false;
    for (char c : digits)
      if (c < '0' || c > '9') return false;
    return std::from_chars(digits.data(), digits.data() + digits.size(), value).ec == std::errc();
  };
  TSongPosition p;
  if (!whole(text.substr(0, colon), p.Order) || !whole(text.substr(colon + 1), p.Row)) return false;
  position = p;
  return true;
}

std::string FormatSongPosition(TSongPosition position) {
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d", position.Order, position.Row);
  return text;
}
