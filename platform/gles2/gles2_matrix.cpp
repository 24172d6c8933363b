// The matrices of the GLES2 renderer, computed as OpenGL 1.x and GLU define them.
#include <cmath>
#include <numbers>

#include "platform/gles2/gles2_state.h"

Es2Mat4 Es2Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

Es2Mat4 Es2Multiply(const Es2Mat4& a, const Es2Mat4& b) {
  Es2Mat4 r{};
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[col * 4 + k];
      r[col * 4 + row] = sum;
    }
  return r;
}

Es2Mat4 Es2Translation(float x, float y, float z) {
  Es2Mat4 m = Es2Identity();
  m[12] = x, m[13] = y, m[14] = z;
  return m;
}

Es2Mat4 Es2Rotation(float degrees, float x, float y, float z) {
  const double length = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
  if (length == 0) return Es2Identity();
  const double ux = x / length, uy = y / length, uz = z / length;
  const double a = degrees * std::numbers::pi / 180.0;
  const double c = std::cos(a), s = std::sin(a), t = 1 - c;
  Es2Mat4 m = Es2Identity();
  m[0] = float(ux * ux * t + c), m[4] = float(ux * uy * t - uz * s), m[8] = float(ux * uz * t + uy * s);
  m[1] = float(uy * ux * t + uz * s), m[5] = float(uy * uy * t + c), m[9] = float(uy * uz * t - ux * s);
  m[2] = float(uz * ux * t - uy * s), m[6] = float(uz * uy * t + ux * s), m[10] = float(uz * uz * t + c);
  return m;
}

Es2Mat4 Es2Scaling(float x, float y, float z) {
  Es2Mat4 m = Es2Identity();
  m[0] = x, m[5] = y, m[10] = z;
  return m;
}

Es2Mat4 Es2OrthoMatrix(double l, double r, double b, double t, double n, double f) {
  Es2Mat4 m = Es2Identity();
  if (l == r || b == t || n == f) return m;
  m[0] = float(2 / (r - l)), m[5] = float(2 / (t - b)), m[10] = float(-2 / (f - n));
  m[12] = float(-(r + l) / (r - l)), m[13] = float(-(t + b) / (t - b)), m[14] = float(-(f + n) / (f - n));
  return m;
}

// GLU leaves the matrix alone for a degenerate frustum; so does this.
Es2Mat4 Es2PerspectiveMatrix(double fovY, double aspect, double zNear, double zFar) {
  const double radians = fovY / 2 * std::numbers::pi / 180;
  const double depth = zFar - zNear, sine = std::sin(radians);
  if (depth == 0 || sine == 0 || aspect == 0) return Es2Identity();
  const double cotangent = std::cos(radians) / sine;
  Es2Mat4 m = Es2Identity();
  m[0] = float(cotangent / aspect), m[5] = float(cotangent);
  m[10] = float(-(zFar + zNear) / depth), m[11] = -1;
  m[14] = float(-2 * zNear * zFar / depth), m[15] = 0;
  return m;
}

std::array<float, 9> Es2NormalMatrix(const Es2Mat4& m) {
  // The upper 3 x 3, a[row][col].
  const double a[3][3] = {{m[0], m[4], m[8]}, {m[1], m[5], m[9]}, {m[2], m[6], m[10]}};
  const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                     a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                     a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  if (det == 0) return {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double inverse[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
      inverse[r][c] = (a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1]) / det;
    }
  // The transpose of the inverse, stored column-major: element (row r, col c) of the
  // transpose is inverse[c][r], at index c * 3 + r.
  std::array<float, 9> n{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) n[c * 3 + r] = float(inverse[c][r]);
  return n;
}

void Es2Transform(const Es2Mat4& m, const float in[4], float out[4]) {
  float r[4];
  for (int row = 0; row < 4; ++row)
    r[row] = m[row] * in[0] + m[4 + row] * in[1] + m[8 + row] * in[2] + m[12 + row] * in[3];
  for (int i = 0; i < 4; ++i) out[i] = r[i];
}
