#include "app/status_line.h"
#include "platform/number_text.h"

#include <charconv>
#include <cmath>

std::string FormatFixed2(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // std::to_chars never looks at the locale; 330 characters hold any double in fixed form.
  char buffer[400];
  auto result = dwtext::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  return std::string(buffer, result.ptr);
}

std::string FormatStatusLine(double total, int32_t songPosition, float framesPerSecond) {
  return "Total:" + FormatFixed2(total) + ", songpos:" + std::to_string(songPosition) +
         ", FPR:" + FormatFixed2(framesPerSecond);
}
