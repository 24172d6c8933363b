/*
 * Evaluates keyed parameter values over time and converts between the forms in which settings are
 * written and held. A key track finds the two keys around a moment and blends each component by
 * the earlier key's interpolation. ParamTime supplies the seconds that such lookups take, from the
 * centisecond clock. The rest are stateless helpers for names, parameter lookup, file endings and
 * exact unit shifts.
 */
#include "parts/part_params.h"

#include <cctype>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "parts/demo_part.h"
#include "platform/number_text.h"

namespace {

// Indexed by TInterpolation's value, so the order must match the enum; both name conversions rely
// on it.
constexpr const char* kInterpolationNames[] = {"step", "linear", "smooth", "ramp"};

}  // namespace

const char* InterpolationName(TInterpolation interpolation) {
  // The bound keeps a value past ipRamp from reading outside the table.
  return interpolation <= ipRamp ? kInterpolationNames[interpolation] : "step";
}

// Matching is case-sensitive, and on failure `interpolation` keeps its former value.
bool ParseInterpolation(std::string_view name, TInterpolation& interpolation) {
  for (uint8_t i = 0; i <= ipRamp; ++i)
    if (name == kInterpolationNames[i]) {
      interpolation = TInterpolation(i);
      return true;
    }
  return false;
}

double Interpolate(double a, double b, double t, TInterpolation interpolation) {
  switch (interpolation) {
    case ipStep: return a;
    case ipLinear: return a + (b - a) * t;
    case ipSmooth: return a + (b - a) * (t * t * (3 - 2 * t));
    case ipRamp: return a + (b - a) * (t * t);
  }
  return a;
}

TParamVector TKeyTrack::ValueAt(double seconds) const {
  if (Keys.empty()) return {};
  // The last key at or before `seconds`: before the first key its value holds.
  const auto next = std::upper_bound(Keys.begin(), Keys.end(), seconds,
                                     [](double s, const TParamKey& key) { return s < key.Time; });
  if (next == Keys.begin()) return Keys.front().Value;
  if (next == Keys.end()) return Keys.back().Value;
  const TParamKey& from = *(next - 1);
  const TParamKey& to = *next;
  // Since `next` is the first key strictly later than `seconds`, the divisor is above zero even
  // where keys share a time. Linear keys 0 at 1 s and 10 at 3 s give t = 0.5 and the value 5 at 2
  // s.
  const double t = (seconds - from.Time) / (to.Time - from.Time);
  TParamVector value{};
  for (int i = 0; i < Width; ++i)
    value[size_t(i)] = Interpolate(from.Value[size_t(i)], to.Value[size_t(i)], t, from.Interpolation);
  return value;
}

// With StartTime 7000, t = 7268 gives Part 2.68 and Demo 72.68.
TParamTime ParamTime(const TDemoPart& part, double t) { return {(t - part.StartTime) / 100.0, t / 100.0}; }

std::string ParamTypeName(TParamType type, int width) {
  switch (type) {
    case TParamType::Number: return "number";
    case TParamType::Vector: return "vector" + std::to_string(width);
    case TParamType::Color: return "color";
    case TParamType::Integer: return "integer";
    case TParamType::Boolean: return "boolean";
    case TParamType::Text: return "text";
    case TParamType::File: return "file";
    case TParamType::Choice: return "choice";
    case TParamType::Numbers: return "numbers";
    case TParamType::Texts: return "texts";
    case TParamType::Files: return "files";
    case TParamType::Part: return "part";
    case TParamType::Parts: return "parts";
    case TParamType::Picture: return "picture";
  }
  return "?";
}

const TParamDef* FindParam(std::span<const TParamDef> params, std::string_view name) {
  // The result points into the caller's storage, so it lasts only as long as that does.
  for (const TParamDef& param : params)
    if (param.Name == name) return &param;
  return nullptr;
}

namespace {

// `value` × 10^places, computed on its shortest decimal form.
double ShiftDecimalPoint(double value, int places) {
  // Zero, infinities and NaN have no decimal point worth moving, and the last two print without
  // the exponent parsed below.
  if (!std::isfinite(value) || value == 0) return value * std::pow(10.0, places);
  char text[64];
  const auto written = dwtext::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
  std::string form(text, written.ptr);
  const size_t e = form.find('e');
  // 72.68 prints as 7.268e+01; two places more make it 7.268e3, which reads back as exactly 7268.
  const int exponent = std::stoi(form.substr(e + 1)) + places;
  form = form.substr(0, e + 1) + std::to_string(exponent);
  double shifted = 0;
  dwtext::from_chars(form.data(), form.data() + form.size(), shifted);
  return shifted;
}

}  // namespace

double SecondsToCentiseconds(double seconds) { return ShiftDecimalPoint(seconds, 2); }
double CentisecondsToSeconds(double centiseconds) { return ShiftDecimalPoint(centiseconds, -2); }

bool NamesImageFile(std::string_view value) {
  for (const std::string_view end : {".png", ".jpg", ".jpeg", ".tga"}) {
    // A shorter name would make the index below wrap around.
    if (value.size() < end.size()) continue;
    bool same = true;
    for (size_t i = 0; i < end.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(value[value.size() - end.size() + i])) == end[i];
    if (same) return true;
  }
  return false;
}
