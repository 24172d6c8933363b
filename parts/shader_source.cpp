#include "parts/shader_source.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <regex>
#include <sstream>

namespace {

// What Shadertoy declares for every image shader. `#version` must be the first line of
// the text the GL sees; the header's own names follow the site's.
constexpr const char* kHeader =
    "#version 300 es\n"
    "precision highp float;\n"
    "precision highp int;\n"
    "precision highp sampler2D;\n"
    "#define HW_PERFORMANCE 1\n"
    "uniform vec3 iResolution;\n"
    "uniform float iTime;\n"
    "uniform float iTimeDelta;\n"
    "uniform int iFrame;\n"
    "uniform float iFrameRate;\n"
    "uniform vec4 iMouse;\n"
    "uniform vec4 iDate;\n"
    "uniform float iSampleRate;\n"
    "uniform float iChannelTime[4];\n"
    "uniform vec3 iChannelResolution[4];\n"
    "uniform sampler2D iChannel0;\n"
    "uniform sampler2D iChannel1;\n"
    "uniform sampler2D iChannel2;\n"
    "uniform sampler2D iChannel3;\n"
    // the part's own: where its rectangle starts in pixels, and how its colour is written
    "uniform vec2 dw_Origin;\n"
    "uniform vec3 dw_Write;\n"  // x: 1 blend, y: opacity, z: 1 the shader's alpha counts
    "out vec4 dw_FragColor;\n";

// After the maker's text (which need not end in a newline).
constexpr const char* kFooter =
    "\nvoid main() {\n"
    "  vec4 color = vec4(0.0, 0.0, 0.0, 1.0);\n"
    "  mainImage(color, gl_FragCoord.xy - dw_Origin);\n"
    "  dw_FragColor = dw_Write.x > 0.5 ? vec4(color.rgb, mix(1.0, color.a, dw_Write.z) * dw_Write.y) : color;\n"
    "}\n";

constexpr const char* kVertex =
    "#version 300 es\n"
    "in vec2 dw_Position;\n"
    "void main() { gl_Position = vec4(dw_Position, 0.0, 1.0); }\n";

constexpr std::array<std::string_view, 15> kHeaderNames = {
    "iResolution", "iTime",      "iTimeDelta",         "iFrame",    "iFrameRate",
    "iMouse",      "iDate",      "iSampleRate",        "iChannelTime", "iChannelResolution",
    "iChannel0",   "iChannel1",  "iChannel2",          "iChannel3", "dw_Origin",
};

int CountLines(std::string_view text) { return int(std::count(text.begin(), text.end(), '\n')); }

// The text with block comments blanked (their newlines kept, so lines keep their numbers).
std::string WithoutBlockComments(std::string_view text) {
  std::string out(text);
  for (size_t at = out.find("/*"); at != std::string::npos; at = out.find("/*", at)) {
    const size_t end = out.find("*/", at + 2);
    const size_t stop = end == std::string::npos ? out.size() : end + 2;
    for (size_t i = at; i < stop; ++i)
      if (out[i] != '\n') out[i] = ' ';
    at = stop;
  }
  return out;
}

bool TypeOfWord(std::string_view word, TUniformType& type) {
  static const std::pair<std::string_view, TUniformType> kTypes[] = {
      {"float", TUniformType::Float}, {"int", TUniformType::Int},   {"bool", TUniformType::Bool},
      {"vec2", TUniformType::Vec2},   {"vec3", TUniformType::Vec3}, {"vec4", TUniformType::Vec4}};
  for (const auto& [name, t] : kTypes)
    if (word == name) {
      type = t;
      return true;
    }
  return false;
}

// The numbers after "default" in a line comment ("default 1.5", "default: [1, 2]"): true
// with `found` false when the comment gives none.
bool ReadDefault(std::string_view comment, const TShaderUniform& uniform, std::array<double, 4>& value,
                 bool& found, std::string& problem) {
  found = false;
  const size_t at = comment.find("default");
  if (at == std::string_view::npos) return true;
  found = true;
  std::string rest(comment.substr(at + 7));
  for (char& c : rest)
    if (c == '[' || c == ']' || c == ',' || c == ':' || c == '=' || c == '(' || c == ')') c = ' ';
  std::istringstream words(rest);
  std::vector<std::string> items;
  for (std::string w; words >> w && items.size() < 5;) items.push_back(w);
  const size_t width = size_t(uniform.Width());
  if (items.size() < width) {
    problem = "the default of " + uniform.Name + " needs " + std::to_string(width) + " number" +
              (width > 1 ? "s" : "") + " for a " + UniformTypeName(uniform.Type);
    return false;
  }
  for (size_t i = 0; i < width; ++i) {
    const std::string& w = items[i];
    if (uniform.Type == TUniformType::Bool && (w == "true" || w == "false")) {
      value[i] = w == "true" ? 1 : 0;
      continue;
    }
    char* end = nullptr;
    const double v = std::strtod(w.c_str(), &end);
    const bool whole = uniform.Type != TUniformType::Int || v == double(int64_t(v));
    if (end == w.c_str() || *end != '\0' || !whole || !std::isfinite(v) || std::abs(v) > 3.0e38) {
      problem = "the default of " + uniform.Name + ": " + w + " is not " +
                (uniform.Type == TUniformType::Int ? "a whole number" :
                 uniform.Type == TUniformType::Bool ? "true or false" : "a number");
      return false;
    }
    value[i] = v;
  }
  return true;
}

}  // namespace

TShaderSource ShadertoyProgramSource(std::string_view makerText) {
  TShaderSource s;
  s.Fragment = std::string(kHeader) + std::string(makerText) + kFooter;
  s.Vertex = kVertex;
  s.HeaderLines = CountLines(kHeader);
  s.MakerLines = CountLines(makerText) + (makerText.empty() || makerText.back() == '\n' ? 0 : 1);
  return s;
}

bool IsHeaderUniform(std::string_view name) {
  return std::find(kHeaderNames.begin(), kHeaderNames.end(), name) != kHeaderNames.end() || name == "dw_Write";
}

int TShaderUniform::Width() const {
  switch (Type) {
    case TUniformType::Vec2: return 2;
    case TUniformType::Vec3: return 3;
    case TUniformType::Vec4: return 4;
    default: return 1;
  }
}

const char* UniformTypeName(TUniformType type) {
  switch (type) {
    case TUniformType::Float: return "float";
    case TUniformType::Int: return "int";
    case TUniformType::Bool: return "bool";
    case TUniformType::Vec2: return "vec2";
    case TUniformType::Vec3: return "vec3";
    case TUniformType::Vec4: return "vec4";
  }
  return "float";
}

bool ReadShaderUniforms(std::string_view makerText, const std::string& fileName,
                        std::vector<TShaderUniform>& uniforms, std::string& error) {
  uniforms.clear();
  const std::string text = WithoutBlockComments(makerText);
  // uniform [precision] TYPE name[, name …];
  static const std::regex kDeclaration(
      R"((?:^|[;\s])uniform\s+(?:(?:lowp|mediump|highp)\s+)?(\w+)\s+([\w\s,\[\]]+?)\s*;)");
  std::istringstream lines(text);
  int lineNumber = 0;
  for (std::string line; std::getline(lines, line);) {
    ++lineNumber;
    const size_t commentAt = line.find("//");
    const std::string code = line.substr(0, commentAt);
    const std::string comment = commentAt == std::string::npos ? "" : line.substr(commentAt + 2);
    for (std::sregex_iterator m(code.begin(), code.end(), kDeclaration), end; m != end; ++m) {
      TUniformType type;
      if (!TypeOfWord((*m)[1].str(), type)) continue;
      std::istringstream names((*m)[2].str());
      for (std::string name; std::getline(names, name, ',');) {
        name.erase(std::remove_if(name.begin(), name.end(), [](unsigned char c) { return std::isspace(c); }),
                   name.end());
        if (name.empty() || name.find('[') != std::string::npos || IsHeaderUniform(name)) continue;
        TShaderUniform u{name, type, {}, lineNumber};
        bool found = false;
        std::string problem;
        if (!ReadDefault(comment, u, u.Default, found, problem)) {
          error = fileName + ":" + std::to_string(lineNumber) + ": " + problem;
          return false;
        }
        uniforms.push_back(u);
      }
    }
  }
  return true;
}

std::string MakerMessages(std::string_view log, const std::string& fileName, const TShaderSource& source) {
  // "0:12(5): error: …" (Mesa), "ERROR: 0:12: …" (ANGLE and the browsers), "0(12) : error …" (others)
  static const std::regex kLine(R"(^\s*(?:(?:ERROR|WARNING):\s*)?\d+[:(](\d+)\)?(?:\(\d+\))?\s*:\s*(.*)$)");
  std::ostringstream out;
  std::istringstream lines{std::string(log)};
  for (std::string line; std::getline(lines, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\0')) line.pop_back();
    if (line.empty()) continue;
    std::smatch m;
    if (std::regex_match(line, m, kLine)) {
      const int makerLine = std::atoi(m[1].str().c_str()) - source.HeaderLines;
      if (makerLine >= 1 && makerLine <= source.MakerLines)
        out << fileName << ":" << makerLine << ": " << m[2].str() << "\n";
      else
        out << fileName << ": " << m[2].str() << "\n";
    } else {
      out << fileName << ": " << line << "\n";
    }
  }
  std::string text = out.str();
  if (!text.empty()) text.pop_back();
  return text;
}
