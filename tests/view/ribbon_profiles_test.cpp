// The ribbon profiles, the spline step matrices and the ring placing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "model/settings.h"
#include "view/ribbon_profiles.h"

namespace {

class RibbonProfiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitRibbonProfiles(), 1);
    if (!gRibbonSettings) gRibbonSettings = std::make_unique<RibbonSettings>();
  }
};

void ExpectPoint(const double* p, double x, double y, double z) {
  EXPECT_NEAR(p[0], x, 1e-9);
  EXPECT_NEAR(p[1], y, 1e-9);
  EXPECT_NEAR(p[2], z, 1e-9);
}

TEST_F(RibbonProfiles, PlacedRingStandsAcrossTheRibbon) {
  RibbonRing ring{};
  const double p[3] = {0, 0, 0}, q[3] = {0, 2, 0}, r[3] = {-1, 0, 0};
  ASSERT_TRUE(PlaceRibbonRing(p, q, ring, r, 0, 2, 1));
  for (int k = 0; k < 10; ++k) EXPECT_NEAR(ring.points[k][0], 0, 1e-9) << k;
  ExpectPoint(ring.P(11), 0, 1, 0);
  ExpectPoint(ring.P(5), 0, 0, -0.5);
  ExpectPoint(ring.B(10), -1, 0, 0);
  // The end-cap normal is the turned (-1, 0.5, 1): not a unit vector.
  EXPECT_NEAR(std::hypot(ring.F(10)[0], ring.F(10)[1], ring.F(10)[2]), 1.5, 1e-9);
}

TEST_F(RibbonProfiles, ShapesSlotsAndDegenerateFrames) {
  struct Case {
    int shape, slot;
  } cases[] = {{0, 3}, {1, 0}, {2, 2}, {3, 1}, {4, 3}, {-1, 3}, {65535, 3}};
  for (const Case& c : cases) EXPECT_EQ(RibbonProfileSlot(c.shape), c.slot) << c.shape;
  // The ellipse's axis reference lies twice as far out.
  ExpectPoint(RibbonRingSlot(2)->P(11), -1, 0, 0);
  ExpectPoint(RibbonRingSlot(3)->P(11), -0.5, 0, 0);
  // Coincident or collinear points, or not a number: no ring.
  RibbonRing ring{};
  const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, x2[3] = {2, 0, 0}, y[3] = {0, 1, 0};
  const double nan[3] = {std::nan(""), 0, 0};
  EXPECT_FALSE(PlaceRibbonRing(o, o, ring, y, 0, 2, 1));
  EXPECT_FALSE(PlaceRibbonRing(o, x, ring, x2, 0, 2, 1));
  EXPECT_FALSE(PlaceRibbonRing(o, x, ring, nan, 0, 2, 1));
  // Width 0 collapses the outline to a line, still finite.
  ASSERT_TRUE(PlaceRibbonRing(o, x, ring, y, 2, 0, 1));
  for (const auto& point : ring.points)
    for (double v : point) EXPECT_TRUE(std::isfinite(v));
}

TEST_F(RibbonProfiles, QualityStepsAndEqualControlPoints) {
  struct Case {
    uint16_t quality, steps;
  } cases[] = {{1, 3}, {0, 6}, {2, 6}, {9, 6}};
  const double c[3] = {1.5, -2.25, 3.0};
  const double* control[4] = {c, c, c, c};
  for (const Case& k : cases) {
    gRibbonSettings->quality = k.quality;
    SetRibbonSplineBasis();
    EXPECT_EQ(gRibbonStepsPerResidue, k.steps) << k.quality;
    for (RibbonSegmentKind kind : {kSplineFirst, kSplineSecond, kSplineMiddle, kSplinePenultimate, kSplineLast}) {
      RibbonSpline spline;
      double point[3];
      spline.Start(kind, control, point);
      for (int step = 0; step <= gRibbonStepsPerResidue; ++step) {
        ExpectPoint(point, 1.5, -2.25, 3.0);
        spline.Step(point);
      }
    }
  }
  // Along a straight line of control points the middle segment moves
  // forward monotonically.
  gRibbonSettings->quality = 2;
  SetRibbonSplineBasis();
  const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, cc[3] = {2, 0, 0}, d[3] = {3, 0, 0};
  const double* line[4] = {a, b, cc, d};
  RibbonSpline spline;
  double point[3], previous = -1;
  spline.Start(kSplineMiddle, line, point);
  for (int step = 0; step < 6; ++step) {
    EXPECT_GT(point[0], previous);
    EXPECT_NEAR(point[1], 0, 1e-12);
    previous = point[0];
    spline.Step(point);
  }
}

}  // namespace
