#include "app/part_list.h"

#include <charconv>
#include <cmath>
#include <sstream>

#include "parts/demo_file.h"
#include "platform/number_text.h"

namespace {

std::string JsonText(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      out += escape;
    } else {
      out += c;  // UTF-8 passes as it is
    }
  }
  return out + "\"";
}

std::string JsonValue(double v) {
  if (!std::isfinite(v)) return "null";
  char text[64];
  return std::string(text, dwtext::to_chars(text, text + sizeof text, v).ptr);
}

template <class T, class F>
std::string JsonList(const std::vector<T>& values, F format) {
  std::string s = "[";
  for (size_t i = 0; i < values.size(); ++i) s += (i ? "," : "") + format(values[i]);
  return s + "]";
}

std::string JsonDefault(const TParamSetting& value, int width) {
  if (const auto* v = std::get_if<TParamVector>(&value)) {
    if (width == 1) return JsonValue((*v)[0]);
    return JsonList(std::vector<double>(v->begin(), v->begin() + width), [](double d) { return JsonValue(d); });
  }
  if (const auto* v = std::get_if<int64_t>(&value)) return std::to_string(*v);
  if (const auto* v = std::get_if<bool>(&value)) return *v ? "true" : "false";
  if (const auto* v = std::get_if<std::string>(&value)) return JsonText(*v);
  if (const auto* v = std::get_if<std::vector<double>>(&value))
    return JsonList(*v, [](double d) { return JsonValue(d); });
  if (const auto* v = std::get_if<std::vector<std::string>>(&value))
    return JsonList(*v, [](const std::string& s) { return JsonText(s); });
  return "null";  // keys and tracks are never a kind's default
}

std::string TypeOf(const TParamSpec& spec) {
  std::string type = ParamTypeName(spec.Type, spec.Width);
  if (spec.Type == TParamType::Choice) {
    std::string choices;
    for (const std::string& c : spec.Choices) choices += (choices.empty() ? "" : "|") + c;
    type += " " + choices;
  }
  if (spec.Type == TParamType::Integer) type += " " + std::to_string(spec.Min) + "…" + std::to_string(spec.Max);
  return type;
}

}  // namespace

std::string PartKindsText(const TPartRegistry& registry) {
  std::ostringstream out;
  out << "Kinds of part a demo file may use, with their parameters and defaults.\n"
      << "Parameters marked \"keys\" may also be given as { keys = [[seconds, value, \"smooth\"], ...] };\n"
      << "those marked \"track\" may follow a sync editor's track: { track = \"name\" }, or for a vector\n"
      << "or colour one track per component, { tracks = [\"x\", \"y\", \"z\"] }.\n";
  for (const TPartClass& kind : registry.Classes()) {
    out << "\n" << kind.Name << ": " << kind.Summary << "\n";
    const std::unique_ptr<TDemoPart> part = kind.Create();
    for (const TParamSpec& spec : kind.Params) {
      out << "  " << spec.Name << " (" << TypeOf(spec) << (spec.Unit.empty() ? "" : ", " + spec.Unit)
          << (spec.Keyable ? ", keys, track" : "") << ") = " << FormatParamValue(spec.Get(*part), spec.Width) << "\n"
          << "      " << spec.Meaning << "\n";
    }
  }
  return out.str();
}

std::string PartKindsJson(const TPartRegistry& registry) {
  std::ostringstream out;
  out << "{\"kinds\":[";
  bool firstKind = true;
  for (const TPartClass& kind : registry.Classes()) {
    out << (firstKind ? "" : ",") << "{\"kind\":" << JsonText(kind.Name) << ",\"summary\":" << JsonText(kind.Summary)
        << ",\"parameters\":[";
    firstKind = false;
    const std::unique_ptr<TDemoPart> part = kind.Create();
    bool firstParam = true;
    for (const TParamSpec& spec : kind.Params) {
      out << (firstParam ? "" : ",") << "{\"name\":" << JsonText(spec.Name)
          << ",\"type\":" << JsonText(ParamTypeName(spec.Type, spec.Width)) << ",\"unit\":" << JsonText(spec.Unit)
          << ",\"default\":" << JsonDefault(spec.Get(*part), spec.Width)
          << ",\"keys\":" << (spec.Keyable ? "true" : "false")
          << ",\"track\":" << (spec.Keyable ? "true" : "false");
      if (spec.Type == TParamType::Choice)
        out << ",\"choices\":" << JsonList(spec.Choices, [](const std::string& c) { return JsonText(c); });
      if (spec.Type == TParamType::Integer) out << ",\"min\":" << spec.Min << ",\"max\":" << spec.Max;
      out << ",\"meaning\":" << JsonText(spec.Meaning) << "}";
      firstParam = false;
    }
    out << "]}";
  }
  out << "]}\n";
  return out.str();
}
