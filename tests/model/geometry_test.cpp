// The geometry kit: rotation and frame conventions, atom placement checked by
// measuring the placed atom with independent formulas, bond and dihedral
// angles on degenerate and real geometry, 4 x 4 inversion.
#include "model/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;

// Independent measures: plain formulas, not the routines under test.
double MeasureDistance(const Point3& a, const Point3& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

double MeasureAngle(const Point3& a, const Point3& b, const Point3& c) {
  const Point3 u = a - b, v = c - b;
  double cosine = Dot(u, v) / (Length(u) * Length(v));
  cosine = std::fmax(-1.0, std::fmin(1.0, cosine));
  return std::acos(cosine) * 180.0 / kPi;
}

// Dihedral a-b-c-d by the atan2 form over the three bond vectors (IUPAC sign).
double MeasureDihedral(const Point3& a, const Point3& b, const Point3& c, const Point3& d) {
  const Point3 b1 = b - a, b2 = c - b, b3 = d - c;
  const Point3 n1 = Cross(b1, b2), n2 = Cross(b2, b3);
  const double y = Dot(Cross(n1, n2), b2) / Length(b2);
  return std::atan2(y, Dot(n1, n2)) * 180.0 / kPi;
}

double AngleDifference(double a, double b) {
  double d = std::fmod(a - b, 360.0);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return d;
}

void ExpectPointNear(const Point3& got, const Point3& want, double tol = 1e-9) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

}  // namespace

TEST(Geometry, ElementaryRotationsTurnTheDocumentedWay) {
  struct Case {
    void (*rotate)(double, double*, int);
    Point3 in, out;
  } cases[] = {
      {RotatePointsX, {0, 1, 0}, {0, 0, -1}},  // x turns the other way
      {RotatePointsZ, {1, 0, 0}, {0, 1, 0}},
      {RotatePointsY, {0, 0, 1}, {1, 0, 0}},
  };
  for (const auto& c : cases) {
    double p[6] = {c.in.x, c.in.y, c.in.z, c.in.x, c.in.y, c.in.z};
    c.rotate(kPi / 2, p, 2);
    ExpectPointNear(Point3(p), c.out, 1e-15);
    ExpectPointNear(Point3(p + 3), c.out, 1e-15);
    c.rotate(kPi / 2, p, 0);  // n of 0 leaves the points alone
    ExpectPointNear(Point3(p), c.out, 1e-15);
  }
}

TEST(Geometry, FrameAnglesPutTheThreePointsInTheirPlaces) {
  struct Case {
    Point3 p1, p2, p3;
  } cases[] = {
      {{0, 0, 0}, {-2, 0, 0}, {0, 1, 0}},          // p2 on the negative x axis
      {{0, 0, 0}, {0, 3, 0}, {1, 1, 1}},           // p2 on the y axis
      {{1, 2, 3}, {1, 2, 5}, {0, 0, 0}},           // p2 straight up z
      {{26.266, 25.413, 2.842}, {27.340, 24.430, 2.614}, {26.913, 26.639, 3.531}},  // CA, N, C of 1ubq Met1
      {{-3, 7, -1}, {-4.5, 6, 0.3}, {-2, 8.8, 4}},
  };
  for (const auto& c : cases) {
    double ax, ay, az;
    ComputeFrameAngles(c.p1, c.p2, c.p3, ax, ay, az);
    const Point3 q1 = MapToLocalFrame(c.p1, c.p1, ax, ay, az);
    const Point3 q2 = MapToLocalFrame(c.p2, c.p1, ax, ay, az);
    const Point3 q3 = MapToLocalFrame(c.p3, c.p1, ax, ay, az);
    ExpectPointNear(q1, {0, 0, 0});
    ExpectPointNear(q2, {MeasureDistance(c.p1, c.p2), 0, 0});
    EXPECT_NEAR(q3.y, 0, 1e-9);
    EXPECT_LE(q3.z, 1e-12);
    EXPECT_NEAR(MeasureDistance(q1, q3), MeasureDistance(c.p1, c.p3), 1e-9);
    ExpectPointNear(MapFromLocalFrame(q3, c.p1, ax, ay, az), c.p3);

    // The same mapping done with the array rotations, as callers do.
    double p[3] = {c.p3.x - c.p1.x, c.p3.y - c.p1.y, c.p3.z - c.p1.z};
    RotatePointsZ(az, p, 1);
    RotatePointsY(ay, p, 1);
    RotatePointsX(ax, p, 1);
    ExpectPointNear(Point3(p), q3);
  }
  // The documented examples.
  double ax, ay, az;
  ComputeFrameAngles({0, 0, 0}, {-2, 0, 0}, {0, 1, 0}, ax, ay, az);
  ExpectPointNear(MapToLocalFrame({-2, 0, 0}, {0, 0, 0}, ax, ay, az), {2, 0, 0});
  ExpectPointNear(MapToLocalFrame({0, 1, 0}, {0, 0, 0}, ax, ay, az), {0, 0, -1});
  ComputeFrameAngles({0, 0, 0}, {0, 3, 0}, {0, 0, 1}, ax, ay, az);
  EXPECT_DOUBLE_EQ(az, -kPi / 2);
}

TEST(Geometry, PlaceAtomInternalRoundTrips) {
  const Point3 frames[][3] = {
      {{0, 0, 0}, {1.5, 0, 0}, {2, 1.4, 0}},
      {{26.266, 25.413, 2.842}, {27.340, 24.430, 2.614}, {26.913, 26.639, 3.531}},
      {{-3, 7, -1}, {-4.5, 6, 0.3}, {-2, 8.8, 4}},
      {{5, 5, 5}, {5, 5, 3.5}, {6.4, 5, 3}},  // a-b along -z
  };
  struct Internal {
    double d, theta, tau;
  } internals[] = {
      {1.5, 117, 60},   {1.5, 117, 0},      {1.229, 120.4, 180}, {1.335, 116.2, -45},
      {1.449, 121.9, 179.5}, {1.522, 110.1, -120}, {1.0, 115, 120}, {1.0, 115, 240},
      {1.8, 150, -179.9}, {2.0, 95, 90},
  };
  for (const auto& f : frames) {
    for (const auto& in : internals) {
      SCOPED_TRACE(testing::Message() << "theta " << in.theta << " tau " << in.tau);
      const Point3 d = PlaceAtomInternal(f[0], f[1], f[2], in.d, in.theta, in.tau);
      EXPECT_NEAR(MeasureDistance(d, f[0]), in.d, 1e-9);
      EXPECT_NEAR(MeasureAngle(d, f[0], f[1]), in.theta, 1e-7);
      EXPECT_NEAR(AngleDifference(MeasureDihedral(d, f[0], f[1], f[2]), in.tau), 0, 1e-7);
    }
  }
}

TEST(Geometry, PlaceAtomInternalRebuildsARealBackbone) {
  // Backbone N, CA, C of Met1 to Ile3 of 1ubq, in chain order: each atom is
  // placed from the three before it with the internal coordinates measured
  // on the real chain, so the convention of every sign shows in the result.
  const std::vector<Point3> chain = {
      {27.340, 24.430, 2.614}, {26.266, 25.413, 2.842}, {26.913, 26.639, 3.531},
      {26.335, 27.770, 3.258}, {26.850, 29.021, 3.898}, {26.100, 29.253, 5.202},
      {26.849, 29.656, 6.217}, {26.235, 30.058, 7.497}, {26.882, 31.428, 7.862},
  };
  for (size_t i = 3; i < chain.size(); ++i) {
    const Point3 &a = chain[i - 1], &b = chain[i - 2], &c = chain[i - 3];
    const Point3 placed = PlaceAtomInternal(a, b, c, MeasureDistance(chain[i], a),
                                            MeasureAngle(chain[i], a, b),
                                            MeasureDihedral(chain[i], a, b, c));
    ExpectPointNear(placed, chain[i], 1e-9);
  }
}

TEST(Geometry, PlaceAtomOnBisectorLiesOnTheOuterBisector) {
  const Point3 cases[][3] = {
      {{0, 0, 0}, {1.5, 0, 0}, {-0.5, 1.4, 0}},
      {{26.913, 26.639, 3.531}, {26.266, 25.413, 2.842}, {26.335, 27.770, 3.258}},  // C of Met1, CA, next N
  };
  for (const auto& c : cases) {
    const double t = MeasureAngle(c[1], c[0], c[2]);
    const Point3 h = PlaceAtomOnBisector(c[0], c[1], c[2], 1.0, t);
    EXPECT_NEAR(MeasureDistance(h, c[0]), 1.0, 1e-9);
    EXPECT_NEAR(MeasureAngle(h, c[0], c[1]), 180 - t / 2, 1e-7);
    EXPECT_NEAR(MeasureAngle(h, c[0], c[2]), 180 - t / 2, 1e-7);
    EXPECT_NEAR(Dot(h - c[0], Cross(c[1] - c[0], c[2] - c[0])), 0, 1e-9);  // coplanar
  }
  const Point3 unplaced(9e99, 9e99, 9e99);
  EXPECT_EQ(PlaceAtomOnBisector({0, 0, 0}, unplaced, {1, 1, 0}, 1.0, 120), unplaced);
  EXPECT_EQ(PlaceAtomOnBisector(unplaced, {1, 0, 0}, {0, 1, 0}, 1.0, 90), unplaced);
}

// Of the two points the angles allow (mirror images through the plane of
// p1, p2, p3) the one on the side of (p2 - p1) x (p3 - p1): it turns with
// the points, so a model turned any way gets the same point (a carbonyl O
// rebuilt after a turn of the model stays where it was); from CA, N and C it
// is where an L residue has its CB, from the origin and the a and b axes of
// a cell the c of a right-handed one.
TEST(Geometry, PlaceAtomByTwoAnglesTakesTheSolutionThatTurnsWithThePoints) {
  // Gln 2 of 1ubq and the N of Ile 3.
  const Point3 n(26.335, 27.770, 3.258), ca(26.850, 29.021, 3.898), c(26.100, 29.253, 5.202),
      cb(26.733, 30.148, 2.905), nextN(26.849, 29.656, 6.217);
  struct Case {
    const char* what;
    Point3 p1, p2, p3;
    double alpha, beta;
  } cases[] = {
      {"right angle", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 60, 60},
      {"tetrahedral", {1, 2, 3}, {2.4, 2.1, 3.2}, {0.5, 3.3, 2.6}, 109.5, 109.5},
      // The x-y parts of both directions are parallel (both along x): the
      // elimination over x and y would divide by zero here.
      {"x-y parts parallel", {0, 0, 0}, {1, 0, 0}, {1, 0, 1}, 70, 80},
      {"CB from CA, N, C", ca, n, c, 109.9, 108.0},
      {"carbonyl O from C, CA and the next N", c, ca, nextN, 120.4, 118.0},
      {"c of a monoclinic cell", {0, 0, 0}, {1, 0, 0}, {-0.2588, 0.9659, 0}, 100, 90},
  };
  // Turns of the whole model (about an axis through the origin, then a
  // shift), some of which take z to -z.
  auto turn = [](const Point3& p, const Point3& axis, double degrees) {
    const Point3 k = axis * (1.0 / Length(axis));
    const double a = degrees * kPi / 180.0;
    return p * std::cos(a) + Cross(k, p) * std::sin(a) + k * (Dot(k, p) * (1 - std::cos(a))) + Point3(3, -7, 11);
  };
  const struct {
    Point3 axis;
    double degrees;
  } turns[] = {{{1, 0, 0}, 180}, {{0, 1, 0}, 90}, {{1, 1, 0}, 150}, {{0.3, -0.5, 0.8}, 73}, {{0, 0, 1}, 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Point3 d = PlaceAtomByTwoAngles(c.p1, c.p2, c.p3, 1.2, c.alpha, c.beta);
    ASSERT_NE(d.x, kNoTwoAngleSolution);
    EXPECT_NEAR(MeasureDistance(d, c.p1), 1.2, 1e-9);
    EXPECT_NEAR(MeasureAngle(d, c.p1, c.p2), c.alpha, 1e-7);
    EXPECT_NEAR(MeasureAngle(d, c.p1, c.p3), c.beta, 1e-7);
    const Point3 normal = Cross(c.p2 - c.p1, c.p3 - c.p1);
    EXPECT_GT(Dot(d - c.p1, normal), 0);
    for (const auto& t : turns) {
      const Point3 turned = PlaceAtomByTwoAngles(turn(c.p1, t.axis, t.degrees), turn(c.p2, t.axis, t.degrees),
                                                 turn(c.p3, t.axis, t.degrees), 1.2, c.alpha, c.beta);
      EXPECT_NEAR(MeasureDistance(turned, turn(d, t.axis, t.degrees)), 0, 1e-9)
          << "turned " << t.degrees << " degrees";
    }
  }
  // Within the spread of ideal angles of the CB the file has, its mirror
  // image (where HA is) over 2 A away.
  const Point3 placedCb = PlaceAtomByTwoAngles(ca, n, c, 1.52, 109.9, 108.0);
  EXPECT_LT(MeasureDistance(placedCb, cb), 0.3) << "not the CB of an L residue";
  // Ten degrees from two directions ninety degrees apart: impossible.
  EXPECT_EQ(PlaceAtomByTwoAngles({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1.0, 10, 10).x, kNoTwoAngleSolution);
  EXPECT_EQ(PlaceAtomByTwoAngles({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, 1.0, 60, 60).x, kNoTwoAngleSolution);
}

TEST(Geometry, BondAngleIsNeverNaN) {
  struct Case {
    Point3 p1, p2, p3;
    double angle;
  } cases[] = {
      {{1, 0, 0}, {0, 0, 0}, {-1, 0, 0}, 180},
      {{1, 0, 0}, {0, 0, 0}, {1, 0, 0}, 0},
      {{1, 0, 0}, {0, 0, 0}, {0, 2, 0}, 90},
      // Collinear points whose cosine rounds past -1 and +1.
      {{13.289, 12.672, 26.186}, {0, 0, 0}, {-29.581314, -28.207872000000002, -58.290036}, 180},
      {{20.13, 14.158, 10.184}, {0, 0, 0}, {33.79827, 23.771282, 17.098936}, 0},
      {{3.3, 3.3, 3.3}, {1.1, 1.1, 1.1}, {-7.7, -7.7, -7.7}, 180},
      {{1, 1, 1}, {1, 1, 1}, {2, 0, 0}, 0},  // zero-length arm
      {{27.340, 24.430, 2.614}, {26.266, 25.413, 2.842}, {26.913, 26.639, 3.531}, 107.00999105654837},  // N-CA-C of 1ubq Met1
  };
  for (const auto& c : cases) {
    const double angle = ComputeBondAngle(c.p1, c.p2, c.p3);
    EXPECT_FALSE(std::isnan(angle));
    EXPECT_NEAR(angle, c.angle, 1e-4);
  }
}

TEST(Geometry, DihedralFollowsTheChemicalSignConvention) {
  // Phi, psi, omega and chi1 of 1ubq, against gemmi's calculate_dihedral.
  const Point3 n1(27.340, 24.430, 2.614), ca1(26.266, 25.413, 2.842), c1(26.913, 26.639, 3.531);
  const Point3 n2(26.335, 27.770, 3.258), ca2(26.850, 29.021, 3.898), c2(26.100, 29.253, 5.202);
  const Point3 cb2(26.733, 30.148, 2.905), cg2(26.882, 31.546, 3.409), n3(26.849, 29.656, 6.217);
  struct Case {
    Point3 a, b, c, d;
    double angle;
  } cases[] = {
      {n1, ca1, c1, n2, 149.6287514854806},    // psi 1
      {ca1, c1, n2, ca2, 178.30739658190836},  // omega 2
      {c1, n2, ca2, c2, -91.02018604276657},   // phi 2
      {n2, ca2, c2, n3, 138.26406631793242},   // psi 2
      {n2, ca2, cb2, cg2, 165.9602031101243},  // chi1 2
      {{0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, -1, 0}, 180},  // planar trans: exactly 180
      {{0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, 0},     // planar cis
      {{0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 1}, 90},
      {{0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, -1}, -90},
      // The last point lies behind p1 (p3 - p1 against p2 - p1): the sign
      // must still follow the central bond.
      {{0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {-3, 0, 1}, 90},
      {{0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {-3, 1, -1}, -45},
  };
  for (const auto& c : cases) {
    const double got = ComputeDihedral(c.a, c.b, c.c, c.d);
    EXPECT_NEAR(got, c.angle, 1e-6);
    EXPECT_NEAR(AngleDifference(got, MeasureDihedral(c.a, c.b, c.c, c.d)), 0, 1e-6);
  }
  EXPECT_EQ(ComputeDihedral({0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, -1, 0}), 180.0);
  EXPECT_EQ(ComputeDihedral({0, 1e-5, 0}, {0, 0, 0}, {1, 0, 0}, {1, -1, 0}), 180.0);
  const double collinear = ComputeDihedral({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 1, 0});
  EXPECT_EQ(collinear, 0.0);
}

TEST(Geometry, InvertMatrix4) {
  double m[16] = {2, 0, 1, 3, 1, 4, 0, 1, 0, 1, 3, 2, 5, 0, 1, 1};
  double inv[16];
  ASSERT_TRUE(InvertMatrix4(m, inv));
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += m[4 * i + k] * inv[4 * k + j];
      EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-12);
    }
  }
  // Determinant 1e-9: the adjugate stays in out.
  double tiny[16] = {1e-9, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_NEAR(DeterminantMatrix4(tiny), 1e-9, 1e-24);
  double adj[16];
  EXPECT_FALSE(InvertMatrix4(tiny, inv));
  AdjugateMatrix4(tiny, adj);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(inv[k], adj[k]);
  EXPECT_EQ(inv[0], 1.0);
  EXPECT_EQ(inv[5], 1e-9);

  double rows[16] = {};
  SetMatrix4Row(rows, 1, 1.1f, 2, 3, 4);
  SetMatrix4RowXYZ(rows, 1, 5, 6, 7);
  EXPECT_EQ(rows[4], 5.0);
  EXPECT_EQ(rows[7], 4.0);
  SetMatrix4Row(rows, 2, 1.1f, 0, 0, 0);
  EXPECT_EQ(rows[8], static_cast<double>(1.1f));  // values pass through single precision
}
