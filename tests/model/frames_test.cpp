// Reference frames: the direction of each mapping on worked examples, the
// inverse through InvertFrame, the frame rotations, the exact identity test.
#include "model/frames.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;

ReferenceFrame MakeFrame(Point3 x, Point3 y, Point3 z, Point3 centre, Point3 translation) {
  ReferenceFrame f;
  StorePoint(f.m[0], x);
  StorePoint(f.m[1], y);
  StorePoint(f.m[2], z);
  StorePoint(f.m[3], centre);
  StorePoint(f.m[4], translation);
  return f;
}

// An orthonormal frame with every row and offset non-trivial.
ReferenceFrame TiltedFrame() {
  ReferenceFrame f;
  SetIdentityFrame(f);
  RotateFrameX(f, 0.3);
  RotateFrameY(f, -1.1);
  RotateFrameZ(f, 2.5);
  StorePoint(f.m[3], {12.5, -3.25, 40});
  StorePoint(f.m[4], {-1, 7, 0.5});
  return f;
}

void ExpectPointNear(const Point3& got, const Point3& want, double tol = 1e-12) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

}  // namespace

TEST(Frames, MappingExamplesForwardAndBack) {
  ReferenceFrame identity;
  SetIdentityFrame(identity);
  const ReferenceFrame quarter = MakeFrame({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, 5});
  struct Case {
    ReferenceFrame frame;
    Point3 model, mapped;
  } cases[] = {
      {identity, {3, -4, 5}, {3, -4, 5}},
      {quarter, {2, 0, 0}, {0, 1, 5}},
      {quarter, {1, 1, 0}, {-1, 0, 5}},
      {quarter, {1, 0, 0}, {0, 0, 5}},  // the centre lands on the translation
  };
  for (const auto& c : cases) {
    ExpectPointNear(MapPointToFrame(c.model, c.frame), c.mapped);
    ExpectPointNear(MapPointFromFrame(c.mapped, c.frame), c.model);
    ReferenceFrame inverse;
    InvertFrame(inverse, c.frame);
    ExpectPointNear(MapPointToFrame(c.mapped, inverse), c.model);
    ReferenceFrame twice;
    InvertFrame(twice, inverse);
    ExpectPointNear(MapPointToFrame(c.model, twice), c.mapped);

    double out[3];
    MapPointToFrameOut(out, c.model.x, c.model.y, c.model.z, c.frame);
    ExpectPointNear(Point3(out), c.mapped);
  }
  // Directions ignore centre and translation.
  ExpectPointNear(MapVectorToFrame({1, 0, 0}, quarter), {0, 1, 0});
}

TEST(Frames, InverseOfATiltedFrameMatchesMapPointFromFrame) {
  const ReferenceFrame f = TiltedFrame();
  ReferenceFrame inverse;
  InvertFrame(inverse, f);
  ReferenceFrame inPlace = f;
  InvertFrame(inPlace, inPlace);  // destination may be the source
  const Point3 points[] = {{0, 0, 0}, {12.5, -3.25, 40}, {27.34, 24.43, 2.614}, {-100, 55, 1e3}};
  for (const auto& p : points) {
    const Point3 q = MapPointToFrame(p, f);
    ExpectPointNear(MapPointFromFrame(q, f), p, 1e-9);
    ExpectPointNear(MapPointToFrame(q, inverse), MapPointFromFrame(q, f), 1e-12);
    ExpectPointNear(MapPointToFrame(q, inPlace), MapPointFromFrame(q, f), 1e-12);
    // Distances survive an orthonormal frame.
    EXPECT_NEAR(Distance(q, MapPointToFrame({0, 0, 0}, f)), Length(p), 1e-9);
  }
  // Single-precision surface points and normals.
  double out[3];
  MapFloatPointToFrame(out, 1.5f, -2.25f, 3.0f, f);
  ExpectPointNear(Point3(out), MapPointToFrame({1.5, -2.25, 3.0}, f));
  MapFloatVectorToFrame(out, 0.0f, 1.0f, 0.0f, f);
  ExpectPointNear(Point3(out), MapVectorToFrame({0, 1, 0}, f));
  const auto back = MapFloatPointFromFrame(static_cast<float>(out[0]), 2.0f, 3.0f, f);
  const Point3 exact = MapPointFromFrame(static_cast<float>(out[0]), 2.0, 3.0, f);
  EXPECT_FLOAT_EQ(back[0], static_cast<float>(exact.x));
  EXPECT_FLOAT_EQ(back[2], static_cast<float>(exact.z));
}

TEST(Frames, RotationsTurnTheOutputRightHanded) {
  struct Case {
    void (*rotate)(ReferenceFrame&, double);
    Point3 in, out;
  } cases[] = {
      {RotateFrameY, {0, 0, 1}, {1, 0, 0}},
      {RotateFrameZ, {1, 0, 0}, {0, 1, 0}},
      {RotateFrameX, {0, 1, 0}, {0, 0, 1}},
  };
  for (const auto& c : cases) {
    ReferenceFrame f;
    SetIdentityFrame(f);
    c.rotate(f, kPi / 2);
    ExpectPointNear(MapPointToFrame(c.in, f), c.out, 1e-15);
  }
  // Turning a placed frame turns the mapped point about the translation.
  ReferenceFrame f = TiltedFrame();
  const Point3 before = MapPointToFrame({3, 1, 4}, f);
  RotateFrameZ(f, kPi / 2);
  const Point3 after = MapPointToFrame({3, 1, 4}, f);
  const Point3 t(f.m[4]);
  const Point3 r = before - t;
  ExpectPointNear(after - t, {-r.y, r.x, r.z}, 1e-9);
}

TEST(Frames, IdentityTestIsExact) {
  ReferenceFrame f;
  SetIdentityFrame(f);
  EXPECT_TRUE(IsIdentityFrame(f));
  f.m[4][1] = 1e-12;
  EXPECT_FALSE(IsIdentityFrame(f));
  SetIdentityFrame(f);
  RotateFrameX(f, 0.0);
  EXPECT_TRUE(IsIdentityFrame(f));
  SetFrameRow(f, 3, 0.1f, 0, 0);
  EXPECT_FALSE(IsIdentityFrame(f));
  EXPECT_EQ(f.m[3][0], static_cast<double>(0.1f));

  ReferenceFrame a = TiltedFrame(), b;
  SetIdentityFrame(b);
  SwapFrames(a, b);
  EXPECT_TRUE(IsIdentityFrame(a));
  EXPECT_FALSE(IsIdentityFrame(b));
}
