// geometry.h: the small value types every layer passes around (vectors, the 4x4
// matrix, quaternions, axis-angle rotations) and the few operations on them.
//
// Plain values, copied by assignment, never heap-allocated. Operations take their
// inputs by value and return a new value. Arithmetic runs in double precision and
// is rounded to 32-bit floats where a result is stored; those rounding points are
// part of the results (scene files and the animated transform rely on them).
//
// Two quaternion orders exist side by side: TQuat keeps the scalar part first
// (w, x, y, z) for the TQuaternion operations; animation tracks hold rotations as a
// TVec4 (x, y, z, w), which QuaternionToMatrix consumes.
#pragma once

struct TVec3 {
  float x = 0, y = 0, z = 0;
};

struct TVec4 {
  float x = 0, y = 0, z = 0, w = 0;
};

struct TQuat {
  float w = 0, x = 0, y = 0, z = 0;
};

// A rotation of `angle` degrees about the axis (x, y, z).
struct TAxisAngle {
  float angle = 0, x = 0, y = 0, z = 0;
};

// 4x4 matrix in OpenGL's column-major order: m[4*c + r] is row r, column c; the
// translation of an affine transform is m[12], m[13], m[14]. Handed to
// glLoadMatrixf / glMultMatrixf exactly as stored.
struct TMat4 {
  float m[16] = {};
  float& operator[](int i) { return m[i]; }
  float operator[](int i) const { return m[i]; }
};

struct TVector {
  static TVec3 Make(float x, float y, float z) { return {x, y, z}; }
  static TVec4 Make4(float x, float y, float z, float w) { return {x, y, z, w}; }
  static TVec3 Add(TVec3 a, TVec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  static TVec3 Scale(TVec3 v, float s) { return {v.x * s, v.y * s, v.z * s}; }
  // v divided by its length; the zero vector stays zero (its length is taken as 1e-7).
  static TVec3 Normalize(TVec3 v);
};

struct TMatrix {
  static TMat4 Identity();
  // a × b: b applied first, as glMultMatrixf(b) after a. Sums in double, stored as float.
  static TMat4 Multiply(const TMat4& a, const TMat4& b);
};

struct TQuaternion {
  static TQuat Make(float w, float x, float y, float z) { return {w, x, y, z}; }
  // The axis is used as given, not normalised.
  static TQuat FromAxisAngle(TAxisAngle aa);
  // Angle in degrees; a quaternion without vector part gives angle 0 about (1, 0, 0).
  static TAxisAngle ToAxisAngle(TQuat q);
  static double Dot(TQuat a, TQuat b);
  // Rotation matrix without normalisation. Read as an OpenGL matrix it rotates by the
  // conjugate of q; scene files are written for exactly this placement.
  static TMat4 ToMatrix(TQuat q);
};

// Rotation matrix of q given as (x, y, z, w), normalised first; the zero quaternion
// gives the identity. Same element placement as TQuaternion::ToMatrix.
TMat4 QuaternionToMatrix(TVec4 q);
