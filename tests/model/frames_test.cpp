// Reference frames: the direction of each mapping on worked examples, the
// inverse through InvertFrame, the frame rotations, the exact identity test,
// the rotations typed at the dialog's precision and the inverse of any mapping.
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

// A matrix counts as a rotation typed at the dialog's three decimals only
// when each number it shows can be the rounding of a rotation's: every
// rounding of a turn passes, a scale the dialog shows (1.001) does not.
TEST(Frames, TypedRotationsAreRoundingsOfTurnsOnly) {
  // Turns about many axes, every coefficient rounded to 3 and to 4 decimals.
  for (int n = 0; n < 2000; ++n) {
    ReferenceFrame turn;
    SetIdentityFrame(turn);
    RotateFrameX(turn, 0.37 * n);
    RotateFrameY(turn, 1.13 * n + 0.2);
    RotateFrameZ(turn, -0.71 * n);
    for (const double scale : {1e3, 1e4}) {
      ReferenceFrame typed = turn;
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) typed.m[i][j] = std::round(turn.m[i][j] * scale) / scale;
      ASSERT_TRUE(IsTypedRotationFrame(typed)) << "turn " << n << " at " << scale;
    }
  }
  const auto diagonal = [](double x, double y, double z) {
    return MakeFrame({x, 0, 0}, {0, y, 0}, {0, 0, z}, {}, {});
  };
  const struct {
    const char* what;
    ReferenceFrame frame;
    bool typed;
  } rows[] = {
      {"the identity", diagonal(1, 1, 1), true},
      {"1.0005 everywhere, the rounding's edge", diagonal(1.0005, 1.0005, 1.0005), true},
      {"a scale of 1.001", diagonal(1.001, 1.001, 1.001), false},
      {"1.002 on x alone", diagonal(1.002, 1, 1), false},
      {"1.001 on x alone", diagonal(1.001, 1, 1), false},
      {"0.999 on x alone", diagonal(0.999, 1, 1), false},
      {"a mirror", diagonal(1, 1, -1), false},
      {"a quarter turn with 0.77 typed for 0.707",
       MakeFrame({0.707, 0.707, 0}, {-0.77, 0.707, 0}, {0, 0, 1}, {}, {}), false},
      {"a flattening", diagonal(1, 1, 0), false},
      {"not a number", diagonal(1, 1, std::nan("")), false},
  };
  for (const auto& row : rows) EXPECT_EQ(IsTypedRotationFrame(row.frame), row.typed) << row.what;
}

// The inverse of a frame that is no rotation undoes its mapping; a frame
// that flattens the atoms has none.
TEST(Frames, InverseMappingOfScalesAndShears) {
  const ReferenceFrame shear = MakeFrame({1.25, 0.3, 0}, {-0.77, 0.707, 0.1}, {0, 0.2, 0.9}, {3, -4, 5}, {10, 0, -2});
  ReferenceFrame inverse;
  ASSERT_TRUE(InverseMappingFrame(shear, inverse));
  for (const Point3& p : {Point3(0, 0, 0), Point3(12.5, -7, 33), Point3(-60, 41, 2)})
    ExpectPointNear(MapPointToFrame(MapPointToFrame(p, shear), inverse), p, 1e-11);
  // A rotation's inverse is its transpose.
  ReferenceFrame transposed;
  InvertFrame(transposed, TiltedFrame());
  ASSERT_TRUE(InverseMappingFrame(TiltedFrame(), inverse));
  for (int i = 0; i < 5; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(inverse.m[i][k], transposed.m[i][k], 1e-12);
  const ReferenceFrame flat = MakeFrame({1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {}, {});
  ReferenceFrame kept = shear;
  EXPECT_FALSE(InverseMappingFrame(flat, kept));
  EXPECT_EQ(kept.m[4][0], shear.m[4][0]) << "left untouched";
  // Centred at the origin, a frame maps every point as before.
  const ReferenceFrame centred = CentredAtOrigin(shear);
  EXPECT_EQ(Point3(centred.m[3]), Point3(0, 0, 0));
  ExpectPointNear(MapPointToFrame({12.5, -7, 33}, centred), MapPointToFrame({12.5, -7, 33}, shear), 1e-12);
}
