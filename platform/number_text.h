// number_text.h: locale-free number text, std::from_chars / std::to_chars, for every
// C++ library the engine is built with.
//
//   auto [end, ec] = dwtext::from_chars(first, last, seconds, std::chars_format::fixed);
//   auto written = dwtext::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
//
// Where the library has the floating-point overloads (GCC's, natively) these are the
// library's own functions. Emscripten 3.1's libc++ has the integer ones only; there the
// floating-point ones are written here on strtod and snprintf, which never see another
// locale than "C" in the browser: the same accepted forms (no leading blank, no '+',
// the format's exponent rule, no hexadecimal), shortest forms that read back as the
// same value. Header only; any thread.
#pragma once

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace dwtext {

using std::from_chars;
using std::to_chars;

#if defined(__EMSCRIPTEN__)

namespace detail {

inline bool Digit(char c) { return c >= '0' && c <= '9'; }

// The length of the longest prefix of [first, last) in `format`'s grammar, 0 if none.
inline size_t NumberLength(const char* first, const char* last, std::chars_format format) {
  const char* p = first;
  if (p < last && *p == '-') ++p;
  for (const char* word : {"infinity", "inf", "nan"}) {
    const size_t n = std::strlen(word);
    if (size_t(last - p) >= n && strncasecmp(p, word, n) == 0) return size_t(p + n - first);
  }
  bool digits = false;
  while (p < last && Digit(*p)) ++p, digits = true;
  if (p < last && *p == '.') {
    ++p;
    while (p < last && Digit(*p)) ++p, digits = true;
  }
  if (!digits) return 0;
  const bool exponentAllowed = format != std::chars_format::fixed;
  if (exponentAllowed && p < last && (*p == 'e' || *p == 'E')) {
    const char* e = p + 1;
    if (e < last && (*e == '+' || *e == '-')) ++e;
    if (e < last && Digit(*e)) {
      while (e < last && Digit(*e)) ++e;
      return size_t(e - first);
    }
  }
  if (format == std::chars_format::scientific) return 0;
  return size_t(p - first);
}

template <typename T>
std::from_chars_result Parse(const char* first, const char* last, T& value, std::chars_format format) {
  const size_t n = NumberLength(first, last, format);
  if (n == 0) return {first, std::errc::invalid_argument};
  char text[512];
  if (n >= sizeof text) return {first, std::errc::result_out_of_range};
  std::memcpy(text, first, n);
  text[n] = 0;
  value = T(std::strtod(text, nullptr));
  return {first + n, std::errc()};
}

template <typename T>
std::to_chars_result Write(char* first, char* last, const char* form, int precision, T value) {
  const int n = std::snprintf(first, size_t(last - first), form, precision, double(value));
  if (n < 0 || n >= last - first) return {last, std::errc::value_too_large};
  return {first + n, std::errc()};
}

// The fewest digits in `form` ("%.*g" or "%.*e") that read back as `value`.
template <typename T>
std::to_chars_result Shortest(char* first, char* last, T value, const char* form, int fewest) {
  for (int precision = fewest; precision < 17; ++precision) {
    const std::to_chars_result r = Write(first, last, form, precision, value);
    if (r.ec != std::errc()) return r;
    *r.ptr = 0;
    if (T(std::strtod(first, nullptr)) == value) return r;
  }
  return Write(first, last, form, 17, value);
}

}  // namespace detail

inline std::from_chars_result from_chars(const char* first, const char* last, double& value,
                                         std::chars_format format = std::chars_format::general) {
  return detail::Parse(first, last, value, format);
}

inline std::to_chars_result to_chars(char* first, char* last, double value) {
  return detail::Shortest(first, last, value, "%.*g", 1);
}

inline std::to_chars_result to_chars(char* first, char* last, float value) {
  return detail::Shortest(first, last, value, "%.*g", 1);
}

inline std::to_chars_result to_chars(char* first, char* last, double value, std::chars_format format) {
  if (format == std::chars_format::scientific) return detail::Shortest(first, last, value, "%.*e", 0);
  if (format == std::chars_format::fixed) return detail::Shortest(first, last, value, "%.*f", 0);
  return to_chars(first, last, value);
}

inline std::to_chars_result to_chars(char* first, char* last, double value, std::chars_format format,
                                     int precision) {
  const char* form = format == std::chars_format::scientific ? "%.*e"
                     : format == std::chars_format::fixed    ? "%.*f"
                                                             : "%.*g";
  return detail::Write(first, last, form, precision, value);
}

#endif

}  // namespace dwtext
