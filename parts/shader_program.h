// shader_program.h: a maker's Shadertoy-style fragment shader compiled and linked on the
// current GL context (parts/shader_source.h gives the text), with the one quad it is
// drawn on. Used by shader parts (parts/shader_part.h); nothing else of the engine's
// drawing goes through programs under the system's GL.
//
//   TShaderProgram program;
//   if (!program.Build(text, "wave.frag", error)) ...;  // error: "wave.frag:12: …" lines
//   program.Use(); gl->Uniform1fv(program.Location("iTime"), 1, &t);
//   program.DrawQuad(-1, -1, 1, 1); program.Release();
//
// A failed Build leaves the program it had (a reload keeps the last good one). Needs the
// GL 2.0 / ES 2.0 entry points and a GL that takes `#version 300 es` (Mesa's
// compatibility contexts do, through ARB_ES3_compatibility). Main thread only, with
// the context current that the program is used on (or one sharing its objects).
#pragma once

#include <map>
#include <string>

#include "parts/shader_source.h"

class TShaderProgram {
 public:
  TShaderProgram() = default;
  ~TShaderProgram();
  TShaderProgram(const TShaderProgram&) = delete;
  TShaderProgram& operator=(const TShaderProgram&) = delete;

  // Compiles and links `makerText` under the header; true replaces the program held.
  // False: `error` holds the compiler's or linker's messages in lines of `fileName`.
  bool Build(const std::string& makerText, const std::string& fileName, std::string& error);
  bool Ready() const { return program_ != 0; }

  void Use() const;
  // -1 for a uniform the program lacks (the compiler drops those it does not use).
  int Location(const std::string& name) const;
  // The quad from (x0, y0) to (x1, y1) in normalised device coordinates, attribute 0.
  void DrawQuad(float x0, float y0, float x1, float y1) const;
  // No program in use afterwards: the fixed-function pipeline draws again.
  static void Release();

 private:
  unsigned program_ = 0;
  mutable std::map<std::string, int> locations_;
};

// Whether the current GL can build programs at all (its entry points are there).
bool ShaderProgramsAvailable();
