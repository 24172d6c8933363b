/*
 * Turns the text of a frame rate into a reduced fraction and back. ParseFrameRate picks the form
 * by looking for a slash, then a point, and otherwise expects a whole number. The three routes end
 * in MakeRate, the one place that writes `rate`, so a failed parse leaves the caller's value as it
 * was.
 */
#include "app/frame_rate.h"
#include "platform/number_text.h"

#include <charconv>
#include <cmath>
#include <numeric>
#include <system_error>

namespace {

// Numerators and denominators beyond this are refused: k·Den must stay exact for
// every frame of a long run.
constexpr int64_t kMaxTerm = 1'000'000;
constexpr int kMaxDecimalPlaces = 6;

// The first-character test refuses a sign, as in "-5"; comparing the end refuses trailing text, as
// in "25fps".
bool ParseDigits(std::string_view text, int64_t& value) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  auto [end, ec] = dwtext::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

bool MakeRate(int64_t num, int64_t den, TFrameRate& rate) {
  if (num <= 0 || den <= 0) return false;
  const int64_t divisor = std::gcd(num, den);
  num /= divisor;
  den /= divisor;
  // Checked after reduction, so 50000000/2000000 passes as 25/1. The range is compared by
  // multiplying, which keeps it exact: 1/2 fails because 1 < 1·2.
  if (num > kMaxTerm || den > kMaxTerm || num < MinFrameRate * den || num > MaxFrameRate * den) return false;
  rate = TFrameRate(num, den);
  return true;
}

// "whole.fraction" with 1 … kMaxDecimalPlaces places.
bool ParseDecimal(std::string_view text, TFrameRate& rate) {
  const size_t point = text.find('.');
  int64_t whole = 0, fraction = 0;
  const std::string_view places = text.substr(point + 1);
  if (!ParseDigits(text.substr(0, point), whole) || !ParseDigits(places, fraction) ||
      places.size() > static_cast<size_t>(kMaxDecimalPlaces) || whole > MaxFrameRate)
    return false;
  // At most six places and a whole part up to MaxFrameRate keep the scaled number near 10^9, far
  // from overflow.
  int64_t scale = 1;
  for (size_t i = 0; i < places.size(); ++i) scale *= 10;
  const int64_t scaled = whole * scale + fraction;  // the decimal is scaled / scale
  // Is it a video rate N·1000/1001 written to this many places (and not the whole N)?
  if (places.size() >= 2) {
    // For "29.97", 2997/100·1.001 is 29.99997, so n is 30; 30000/1001·100 rounds back to 2997 and
    // the fraction is taken. "1.00" also rounds back, but equals n itself and stays 1/1.
    const auto n = static_cast<int64_t>(std::llround(static_cast<double>(scaled) / static_cast<double>(scale) * 1.001));
    const auto written = static_cast<int64_t>(
        std::llround(static_cast<double>(n) * 1000.0 / 1001.0 * static_cast<double>(scale)));
    if (n > 0 && written == scaled && n * scale != scaled) return MakeRate(n * 1000, 1001, rate);
  }
  return MakeRate(scaled, scale, rate);
}

}  // namespace

std::string TFrameRate::Text() const {
  return Den == 1 ? std::to_string(Num) : std::to_string(Num) + "/" + std::to_string(Den);
}

bool ParseFrameRate(const std::string& text, TFrameRate& rate) {
  const std::string_view view(text);
  if (const size_t slash = view.find('/'); slash != std::string_view::npos) {
    int64_t num = 0, den = 0;
    return ParseDigits(view.substr(0, slash), num) && ParseDigits(view.substr(slash + 1), den) &&
           MakeRate(num, den, rate);
  }
  if (view.find('.') != std::string_view::npos) return ParseDecimal(view, rate);
  int64_t whole = 0;
  return ParseDigits(view, whole) && MakeRate(whole, 1, rate);
}
