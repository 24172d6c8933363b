// shader_source.h: the text side of shader parts (parts/shader_part.h), with no GL: the
// header a maker's Shadertoy-style fragment shader is compiled under, the uniforms the
// maker declares beyond it (each one a parameter of the part), and the compiler's
// messages turned into lines of the maker's own file.
//
//   const TShaderSource source = ShadertoyProgramSource(text);      // header + text + main
//   std::vector<TShaderUniform> uniforms; std::string error;
//   if (!ReadShaderUniforms(text, "wave.frag", uniforms, error)) ...;  // "wave.frag:3: ..."
//   MakerMessages(log, "wave.frag", source);  // "wave.frag:12: 'foo' : undeclared identifier"
//
// The maker's file is GLSL ES 3.00 as a shader site takes it: a mainImage(out vec4,
// in vec2) and no #version, no main, no declarations of the header's names. A
// declaration `uniform float zoom; // default 1.5` gives the parameter's default (a
// vector's as "default 1, 2" or "default [1, 2]"); without a comment it is 0.
// Any thread; nothing global.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr uint64_t ShaderFileLimit = uint64_t(1) << 20;  // bytes of a shader file

// The program text the GL compiles: the header, the maker's text, then a main that calls
// mainImage. HeaderLines counts the lines before the maker's first.
struct TShaderSource {
  std::string Fragment;
  std::string Vertex;
  int HeaderLines = 0;
  int MakerLines = 0;
};

TShaderSource ShadertoyProgramSource(std::string_view makerText);

// The uniform names the header declares (iTime, iChannel0 …): a maker's uniform of one
// of these names is the header's, not a parameter.
bool IsHeaderUniform(std::string_view name);

enum class TUniformType { Float, Int, Bool, Vec2, Vec3, Vec4 };

struct TShaderUniform {
  std::string Name;
  TUniformType Type = TUniformType::Float;
  std::array<double, 4> Default{};  // the first Width() entries count
  int Line = 0;                     // of the maker's file

  int Width() const;
};

// "float", "int", "bool", "vec2", "vec3", "vec4".
const char* UniformTypeName(TUniformType type);

// The maker's uniforms of the types above, in the order declared (samplers and other
// types are left to the compiler). False with "FILE:LINE: what is wrong" for a default
// that does not read as the type's numbers.
bool ReadShaderUniforms(std::string_view makerText, const std::string& fileName,
                        std::vector<TShaderUniform>& uniforms, std::string& error);

// The compiler's log with every line number in it made the maker's: Mesa's
// "0:LINE(COL): error: …" and the browsers' "ERROR: 0:LINE: …" become "FILE:LINE: …".
// A message about the header or the closing main is given as "FILE: …". Empty lines are
// dropped; lines of other shapes are kept as "FILE: line".
std::string MakerMessages(std::string_view log, const std::string& fileName, const TShaderSource& source);
