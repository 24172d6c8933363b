/*
 * Turns rotations between axis-angle, quaternion and matrix form, and supplies the vector and
 * matrix arithmetic around them. Both quaternion-to-matrix paths prepare doubled component
 * products and pass them to one shared builder, so their element placement cannot drift apart;
 * they differ only in normalisation. Nothing here keeps state, so calls may come in any order.
 */
#include "math/geometry.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

// The nine rotation elements shared by both matrix builders.
TMat4 RotationMatrix(double xx, double yy, double zz, double xy, double xz, double yz,
                     double wx, double wy, double wz) {
  // The products arrive already doubled. A quarter turn about z has zz = wz = 1, giving m[0] = 0,
  // m[1] = -1 and m[4] = 1.
  TMat4 m = TMatrix::Identity();
  m[0] = float(1 - (yy + zz));
  m[1] = float(xy - wz);
  m[2] = float(xz + wy);
  m[4] = float(xy + wz);
  m[5] = float(1 - (xx + zz));
  m[6] = float(yz - wx);
  m[8] = float(xz - wy);
  m[9] = float(yz + wx);
  m[10] = float(1 - (xx + yy));
  return m;
}

}  // namespace

TVec3 TVector::Normalize(TVec3 v) {
  double x = v.x, y = v.y, z = v.z;
  float len = float(std::sqrt(x * x + y * y + z * z));
  // Keeps the reciprocal finite: zero components times 1e7 stay zero, where an infinite factor
  // would give NaN.
  if (len == 0.0f) len = 1e-7f;
  float inv = float(1.0 / len);
  return {float(x * inv), float(y * inv), float(z * inv)};
}

TMat4 TMatrix::Identity() {
  TMat4 m;
  m[0] = m[5] = m[10] = m[15] = 1;
  return m;
}

TMat4 TMatrix::Multiply(const TMat4& a, const TMat4& b) {
  TMat4 r;
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += double(a[4 * k + row]) * b[4 * c + k];
      r[4 * c + row] = float(sum);
    }
  return r;
}

TQuat TQuaternion::FromAxisAngle(TAxisAngle aa) {
  // Quaternions store half the angle: 90 degrees gives h = pi/4 and w of about 0.7071.
  double h = double(aa.angle) * std::numbers::pi / 180.0 * 0.5;
  double s = std::sin(h), c = std::cos(h);
  return Make(float(c), float(s * aa.x), float(s * aa.y), float(s * aa.z));
}

TAxisAngle TQuaternion::ToAxisAngle(TQuat q) {
  double x = q.x, y = q.y, z = q.z, w = q.w;
  double n = x * x + y * y + z * z;
  // Written as a negation so that a NaN vector part also returns here.
  if (!(n > 0)) return {0, 1, 0, 0};
  // w is not clamped: arccos(w) as atan2(sqrt(1 - w^2), w).
  double angle = 2 * std::atan2(std::sqrt(1 - w * w), w) * kDegreesPerRadian;
  double inv = 1 / std::sqrt(n);
  return {float(angle), float(x * inv), float(y * inv), float(z * inv)};
}

double TQuaternion::Dot(TQuat a, TQuat b) {
  return double(a.w) * b.w + double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}

TMat4 TQuaternion::ToMatrix(TQuat q) {
  double x2 = 2.0 * q.x, y2 = 2.0 * q.y, z2 = 2.0 * q.z;
  return RotationMatrix(q.x * x2, q.y * y2, q.z * z2, q.x * y2, q.x * z2, q.y * z2,
                        q.w * x2, q.w * y2, q.w * z2);
}

TMat4 QuaternionToMatrix(TVec4 q) {
  double x = q.x, y = q.y, z = q.z, w = q.w;
  float n = float(x * x + y * y + z * z + w * w);
  // Dividing by the squared length normalises without a square root, since each product holds two
  // components: (0, 0, 2, 2) has n = 8, s = 0.25 and zz = 1.
  double s = n > 0 ? 2.0 / n : 0.0;
  float xs = float(x * s), ys = float(y * s), zs = float(z * s);
  float wx = float(w * xs), wy = float(w * ys), wz = float(w * zs);
  float xx = float(x * xs), xy = float(x * ys), xz = float(x * zs);
  float yy = float(y * ys), yz = float(y * zs), zz = float(z * zs);
  return RotationMatrix(xx, yy, zz, xy, xz, yz, wx, wy, wz);
}
