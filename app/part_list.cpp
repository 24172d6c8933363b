/*
 * Lists the kinds of part in a registry, and the extra parameters of a demo's parts, as plain text
 * or as JSON built by hand. Each public function walks its kinds or parts and hands a parameter
 * list, together with a newly made part, to ParamsText or ParamsJson, which read the defaults from
 * that part through Get. The small helpers turn single values and types into text. The JSON that
 * includes a demo's parts is made by reopening the finished document of the kinds.
 */
#include "app/part_list.h"

#include <charconv>
#include <cmath>
#include <sstream>

#include "demo/demo_file.h"
#include "parts/shader_part.h"
#include "platform/number_text.h"

namespace {

std::string JsonText(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Where char is signed, UTF-8 bytes above 0x7f would be negative and be taken for control
    // characters below.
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
  // JSON has no form for infinity or NaN, and writing one would make the whole document invalid.
  if (!std::isfinite(v)) return "null";
  char text[64];
  return std::string(text, dwtext::to_chars(text, text + sizeof text, v).ptr);
}

template <class T, class F>
std::string JsonList(const std::vector<T>& values, F format) {
  std::string s = "[";
  // format must return a std::string: the separator is a plain char pointer, and two of those
  // cannot be added.
  for (size_t i = 0; i < values.size(); ++i) s += (i ? "," : "") + format(values[i]);
  return s + "]";
}

std::string JsonDefault(const TParamSetting& value, int width) {
  if (const auto* v = std::get_if<TParamVector>(&value)) {
    // A single number is written bare, a wider value as a list of its first width components, so
    // width must not exceed the vector's size.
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

// The allowed values follow the type name: choices a and b add " a|b", an integer from 0 to 10
// adds " 0…10". ParamsJson gives them as separate fields instead.
std::string TypeOf(const TParamDef& param) {
  std::string type = ParamTypeName(param.Type, param.Width);
  if (param.Type == TParamType::Choice) {
    std::string choices;
    for (const std::string& c : param.Choices) choices += (choices.empty() ? "" : "|") + c;
    type += " " + choices;
  }
  if (param.Type == TParamType::Integer) type += " " + std::to_string(param.Min) + "…" + std::to_string(param.Max);
  return type;
}

// A number with keys may follow the sound; vectors and colours may not.
bool FollowsSound(const TParamDef& param) { return param.Keyable && param.Width == 1; }

void ParamsText(std::ostream& out, const std::vector<TParamDef>& params, const TDemoPart& part) {
  for (const TParamDef& param : params) {
    out << "  " << param.Name << " (" << TypeOf(param) << (param.Unit.empty() ? "" : ", " + param.Unit)
        << (param.Keyable ? ", keys, track" : "") << (FollowsSound(param) ? ", audio" : "")
        << ") = " << FormatParamValue(param.Get(part), param.Width) << "\n"
        << "      " << param.Meaning << "\n";
  }
}

// Writes the objects and the commas between them but not the enclosing brackets, which the caller
// adds, so an empty list still gives a valid array.
void ParamsJson(std::ostream& out, const std::vector<TParamDef>& params, const TDemoPart& part) {
  bool firstParam = true;
  for (const TParamDef& param : params) {
    out << (firstParam ? "" : ",") << "{\"name\":" << JsonText(param.Name)
        << ",\"type\":" << JsonText(ParamTypeName(param.Type, param.Width)) << ",\"unit\":" << JsonText(param.Unit)
        << ",\"default\":" << JsonDefault(param.Get(part), param.Width)
        << ",\"keys\":" << (param.Keyable ? "true" : "false")
        << ",\"track\":" << (param.Keyable ? "true" : "false")
        << ",\"audio\":" << (FollowsSound(param) ? "true" : "false");
    if (param.Type == TParamType::Choice)
      out << ",\"choices\":" << JsonList(param.Choices, [](const std::string& c) { return JsonText(c); });
    if (param.Type == TParamType::Integer) out << ",\"min\":" << param.Min << ",\"max\":" << param.Max;
    out << ",\"meaning\":" << JsonText(param.Meaning) << "}";
    firstParam = false;
  }
}

}  // namespace

std::string PartKindsText(const TPartRegistry& registry) {
  std::ostringstream out;
  out << "Kinds of part a demo file may use, with their parameters and defaults.\n"
      << "Parameters marked \"keys\" may also be given as { keys = [[seconds, value, \"smooth\"], ...] };\n"
      << "those marked \"track\" may follow a sync editor's track: { track = \"name\" }, or for a vector\n"
      << "or colour one track per component, { tracks = [\"x\", \"y\", \"z\"] }. Keys may also count rows\n"
      << "({ rows = ... }, { song_rows = ... }) or a module's song positions ({ song = [[\"4:00\", ...]] }).\n"
      << "Numbers marked \"audio\" may follow the sound: { audio = \"level\"|\"bass\"|\"mid\"|\"treble\",\n"
      << "gain = 1, attack = 0.005, release = 0.2 }, or with a module one channel: { channel = 1, gain = 1 }.\n";
  for (const TPartClass& kind : registry.Classes()) {
    out << "\n" << kind.Name << ": " << kind.Summary << "\n";
    // The defaults come from a freshly created part, which is needed only while its parameters are
    // printed.
    const std::unique_ptr<TDemoPart> part = kind.Create();
    ParamsText(out, kind.Params, *part);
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
    ParamsJson(out, kind.Params, *part);
    out << "]}";
  }
  // The overload that adds a demo's parts cuts the last two characters of this ending, so the two
  // must change together.
  out << "]}\n";
  return out.str();
}

// A part's own parameters keep their defaults in their definitions: any part of the
// kind that has them answers Get with those (a shader part without settings).
std::string DemoPartsText(const TDemoDescription& demo) {
  std::ostringstream out;
  bool first = true;
  for (const TPartDescription& description : demo.Parts) {
    // A part with null OwnParams is left out, while one with an empty list is kept and marked ":
    // none".
    if (!description.OwnParams) continue;
    // The heading waits for the first such part, so a demo without any gives an empty string.
    if (first) out << "\nParameters of the demo's parts beyond their kind's:\n";
    first = false;
    out << "\npart " << description.Id << " (" << description.Kind << ")"
        << (description.OwnParams->empty() ? ": none" : "") << "\n";
    const TShaderPart defaults;
    ParamsText(out, *description.OwnParams, defaults);
  }
  return out.str();
}

std::string PartKindsJson(const TPartRegistry& registry, const TDemoDescription& demo) {
  // This text ends in "]}" and a line feed; with two characters cut it ends in "]", still inside
  // the outer object, where another member can follow.
  std::string kinds = PartKindsJson(registry);
  kinds.resize(kinds.size() - 2);  // the closing "}\n"
  std::ostringstream out;
  out << kinds << ",\"parts\":[";
  bool first = true;
  for (const TPartDescription& description : demo.Parts) {
    // A part with an empty list stays, with empty "parameters"; when no part qualifies, "parts" is
    // still written as an empty array.
    if (!description.OwnParams) continue;
    out << (first ? "" : ",") << "{\"id\":" << JsonText(description.Id) << ",\"kind\":" << JsonText(description.Kind)
        << ",\"parameters\":[";
    first = false;
    const TShaderPart defaults;
    ParamsJson(out, *description.OwnParams, defaults);
    out << "]}";
  }
  out << "]}\n";
  return out.str();
}
