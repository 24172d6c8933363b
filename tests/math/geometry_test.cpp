/*
 * Checks the vector, quaternion, matrix and colour helpers against values worked out by hand. Two
 * quaternion layouts meet here: TQuaternion::Make takes w first, while the four-component vector
 * given to QuaternionToMatrix has w last. Mixing them up yields a different rotation, not an
 * error. Exact comparisons mark results whose rounding matters, and tolerances cover the rest.
 */
#include "math/color.h"
#include "math/geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Only as many elements as the list holds are compared, so a full check needs all 16.
void ExpectMatrix(const TMat4& m, std::initializer_list<float> expected, float tolerance = 1e-6f) {
  int i = 0;
  for (float e : expected) {
    EXPECT_NEAR(m[i], e, tolerance) << "element " << i;
    ++i;
  }
}

// The list is initialised directly at namespace scope, so its backing array lives as long as the
// program and can be passed to several tests.
const std::initializer_list<float> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace

TEST(TVector, NormalizeKeepsZeroAndScalesToUnitLength) {
  TVec3 zero = TVector::Normalize(TVector::Make(0, 0, 0));
  EXPECT_EQ(zero.x, 0);
  EXPECT_EQ(zero.y, 0);
  EXPECT_EQ(zero.z, 0);
  TVec3 n = TVector::Normalize(TVector::Make(3, 0, 4));
  EXPECT_FLOAT_EQ(n.x, 0.6f);
  EXPECT_EQ(n.y, 0);
  EXPECT_FLOAT_EQ(n.z, 0.8f);
  // The inverse length is rounded to a float before it scales.
  TVec3 odd = TVector::Normalize(TVector::Make(1, 1, 1));
  float inv = float(1.0 / float(std::sqrt(3.0)));
  // Compared exactly: rounding the length and then its inverse to float in another order could
  // change the last bit.
  EXPECT_EQ(odd.x, inv);
}

TEST(TQuaternion, AxisAngleConversions) {
  TQuat half = TQuaternion::FromAxisAngle({180, 0, 0, 1});
  // The half angle is 90 degrees, whose cosine is only nearly 0 in floating point, while the sine
  // rounds to exactly 1.
  EXPECT_NEAR(half.w, 0, 1e-7);
  EXPECT_EQ(half.z, 1);
  TQuat none = TQuaternion::FromAxisAngle({0, 5, 6, 7});
  // The sine of a zero half angle is 0, so the axis 5, 6, 7 drops out entirely.
  EXPECT_EQ(none.w, 1);
  EXPECT_EQ(none.x, 0);
  EXPECT_EQ(none.z, 0);
  // The axis is taken as given, not normalised.
  TQuat scaled = TQuaternion::FromAxisAngle({90, 0, 0, 2});
  EXPECT_NEAR(scaled.z, 2 * std::sin(M_PI / 4), 1e-6);

  TAxisAngle identity = TQuaternion::ToAxisAngle(TQuaternion::Make(1, 0, 0, 0));
  // A zero rotation has no axis of its own; x = 1 is reported in place of a division by zero.
  EXPECT_EQ(identity.angle, 0);
  EXPECT_EQ(identity.x, 1);
  TAxisAngle flip = TQuaternion::ToAxisAngle(TQuaternion::Make(0, 0, 0, 2));
  // With w = 0 the half angle is 90 degrees. The length of 2 does not leak into the axis, which
  // comes back as a unit vector.
  EXPECT_FLOAT_EQ(flip.angle, 180);
  EXPECT_EQ(flip.z, 1);
  EXPECT_EQ(flip.x, 0);
}

TEST(TQuaternion, DotIsDoublePrecision) {
  TQuat a = TQuaternion::Make(0.1f, 0.2f, 0.3f, 0.4f);
  // Each product is widened before it is summed; a float sum would fail the exact comparison.
  double expected = double(0.1f) * 0.1f + double(0.2f) * 0.2f + double(0.3f) * 0.3f +
                    double(0.4f) * 0.4f;
  EXPECT_EQ(TQuaternion::Dot(a, a), expected);
}

TEST(TQuaternion, MatrixPlacement) {
  ExpectMatrix(TQuaternion::ToMatrix(TQuaternion::Make(1, 0, 0, 0)), kIdentity);
  float h = float(std::sqrt(0.5));
  TMat4 z90 = TQuaternion::ToMatrix(TQuaternion::Make(h, 0, 0, h));
  // The signs of elements 1 and 4 fix the layout: swapping them would give the transpose, which
  // turns the other way.
  EXPECT_NEAR(z90[1], -1, 1e-6);
  EXPECT_NEAR(z90[4], 1, 1e-6);
  EXPECT_NEAR(z90[0], 0, 1e-6);
  EXPECT_EQ(z90[15], 1);
  EXPECT_EQ(z90[12], 0);
}

TEST(QuaternionToMatrix, NormalisesAndMapsZeroToIdentity) {
  ExpectMatrix(QuaternionToMatrix(TVector::Make4(0, 0, 0, 1)), kIdentity);
  ExpectMatrix(QuaternionToMatrix(TVector::Make4(0, 0, 0, 0)), kIdentity);
  TMat4 a = QuaternionToMatrix(TVector::Make4(0, 0, 0, 2));
  TMat4 b = QuaternionToMatrix(TVector::Make4(0, 0, 0, 1));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(a[i], b[i]) << i;
  // A unit quaternion gives the same matrix as ToMatrix of the same rotation.
  float h = float(std::sqrt(0.5));
  TMat4 c = QuaternionToMatrix(TVector::Make4(h, 0, 0, h));
  // The same turn about x in both layouts: w and x are h, at opposite ends of the first argument
  // list and side by side in this one.
  TMat4 d = TQuaternion::ToMatrix(TQuaternion::Make(h, h, 0, 0));
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(c[i], d[i], 1e-6) << i;
}

TEST(TColor, ScaleLeavesAlpha) {
  TColor4f c = TColor::Scale(TColor::Make(1, 0.5f, 0, 0.25f), 2);
  // The result may exceed 1; no clamping takes place.
  EXPECT_EQ(c.r, 2);
  EXPECT_EQ(c.g, 1);
  EXPECT_EQ(c.b, 0);
  EXPECT_EQ(c.a, 0.25f);
  TColor3f d = TColor::Scale(TColor::Make3(0.5f, 1, 2), 0.5f);
  EXPECT_EQ(d.b, 1);
}
