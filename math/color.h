// color.h: the colour value types handed to OpenGL's vector colour, material and
// light calls, and the operations on them.
#pragma once

struct TColor3f {
  float r = 0, g = 0, b = 0;
};

struct TColor4f {
  float r = 0, g = 0, b = 0, a = 0;
};

struct TColor {
  static TColor3f Make3(float r, float g, float b) { return {r, g, b}; }
  static TColor4f Make(float r, float g, float b, float a) { return {r, g, b, a}; }
  static TColor3f Scale(TColor3f c, float s) { return {c.r * s, c.g * s, c.b * s}; }
  // Scales red, green and blue; alpha stays as it was.
  static TColor4f Scale(TColor4f c, float s) { return {c.r * s, c.g * s, c.b * s, c.a}; }
};
