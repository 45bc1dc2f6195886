// Ribbon profiles, spline step matrices and ring placing (see
// view/ribbon_profiles.h).
#include "view/ribbon_profiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "model/geometry.h"
#include "model/settings.h"

// Holds the unit cross-sections of the solid ribbon, computes the cubic B-spline basis of each
// segment of a run, steps along a segment by forward differences and places a scaled cross-section
// at a spline point. InitRibbonProfiles has to run before rings can be placed.
// SetRibbonSplineBasis has to run before RibbonSpline::Start, which would otherwise multiply by a
// zero step matrix and divide by zero. The steps per residue and the step matrix are shared state
// set together, so a segment takes exactly this many steps from its start to its end.
uint16_t gRibbonStepsPerResidue = 6;

namespace {

// Owns the rings: slots 0 to 3 are the profiles, the rest work space. Pointers handed out by
// RibbonRingSlot end with FreeRibbonProfiles or another successful InitRibbonProfiles.
std::unique_ptr<RibbonRing> gRings[kRibbonRingCount];

constexpr double kA = 0.435889894354;
constexpr double kB = 0.707106781187;

// Each outline point has two outward directions, before for the edge arriving at it and after for
// the edge leaving it, so corners stay sharp. In the first table the left side runs from point 2
// to point 3, and both after[2] and before[3] are (-1, 0).
struct ProfileTable {
  int slot;
  double outline[10][2];
  double before[10][2];
  double after[10][2];
};

const ProfileTable kProfiles[3] = {
    {3,
     {{0, -0.5}, {-0.325, -0.5}, {-0.5, -0.5}, {-0.5, 0.5}, {-0.325, 0.5}, {0, 0.5}, {0.325, 0.5}, {0.5, 0.5},
      {0.5, -0.5}, {0.325, -0.5}},
     {{0, -1}, {0, -1}, {0, -1}, {-1, 0}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 0}, {0, -1}},
     {{0, -1}, {0, -1}, {-1, 0}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 0}, {0, -1}, {0, -1}}},
    {0,
     {{0, -0.5}, {-0.325, -0.25}, {-0.5, 0.1}, {-0.5, 0.5}, {-0.325, 0.5}, {0, 0.5}, {0.325, 0.5}, {0.5, 0.5},
      {0.5, 0.1}, {0.325, -0.25}},
     {{0, -1}, {-kA, -0.9}, {-kB, -kB}, {-1, 0}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {kB, -kB}, {kA, -0.9}},
     {{0, -1}, {-kA, -0.9}, {-kB, -kB}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 0}, {kB, -kB}, {kA, -0.9}}},
    {1,
     {{0, -0.5}, {-0.325, -0.5}, {-0.5, -0.5}, {-0.5, -0.1}, {-0.325, 0.25}, {0, 0.5}, {0.325, 0.25}, {0.5, -0.1},
      {0.5, -0.5}, {0.325, -0.5}},
     {{0, -1}, {0, -1}, {0, -1}, {-kB, kB}, {-kA, 0.9}, {0, 1}, {kA, 0.9}, {kB, kB}, {1, 0}, {0, -1}},
     {{0, -1}, {0, -1}, {-1, 0}, {-kB, kB}, {-kA, 0.9}, {0, 1}, {kA, 0.9}, {kB, kB}, {0, -1}, {0, -1}}},
};

void SetPoint(RibbonRing& ring, int entry, double x, double y, double z) {
  ring.points[entry][0] = x;
  ring.points[entry][1] = y;
  ring.points[entry][2] = z;
}

// Entries 10 and 11, with outline point 5, are the centre, side and up points from which
// PlaceRibbonRing reads the profile's own frame.
void FinishProfile(RibbonRing& ring, double axisX) {
  SetPoint(ring, 10, 0, 0, 0);
  SetPoint(ring, 11, axisX, 0, 0);
  SetPoint(ring, 22, 0, 0, -1);
  SetPoint(ring, 23, 0, 0, 0);
  SetPoint(ring, 34, -1, 0.5, 1);
  SetPoint(ring, 35, 0, 0, 0);
}

Point3 ToPoint(const double p[3]) { return Point3(p[0], p[1], p[2]); }

}  // namespace

RibbonRing* RibbonRingSlot(int slot) {
  return slot >= 0 && slot < kRibbonRingCount ? gRings[slot].get() : nullptr;
}

int RibbonProfileSlot(int shape) {
  static constexpr int kSlots[4] = {3, 0, 2, 1};
  return shape >= 0 && shape <= 3 ? kSlots[shape] : 3;
}

// The rings are built aside and moved in once all are allocated, so a failure returns 0 and leaves
// the earlier set as it was.
int InitRibbonProfiles() {
  std::unique_ptr<RibbonRing> made[kRibbonRingCount];
  for (auto& ring : made) {
    ring.reset(new (std::nothrow) RibbonRing{});
    if (!ring) return 0;
  }
  for (const ProfileTable& table : kProfiles) {
    RibbonRing& ring = *made[table.slot];
    for (int k = 0; k < 10; ++k) {
      SetPoint(ring, k, table.outline[k][0], table.outline[k][1], 0);
      SetPoint(ring, 12 + k, table.before[k][0], table.before[k][1], 0);
      SetPoint(ring, 24 + k, table.after[k][0], table.after[k][1], 0);
    }
    FinishProfile(ring, -0.5);
  }
  RibbonRing& ellipse = *made[2];
  for (int k = 0; k < 10; ++k) {
    // Steps of 36 degrees from the bottom: k = 5 gives (0, 0.5), the same up point as in the
    // tables.
    const double angle = k * 0.6283185307179586;
    const double s = std::sin(angle), c = std::cos(angle);
    SetPoint(ellipse, k, -0.5 * s, -0.5 * c, 0);
    SetPoint(ellipse, 12 + k, -s, -c, 0);
    SetPoint(ellipse, 24 + k, -s, -c, 0);
  }
  FinishProfile(ellipse, -1.0);
  for (int i = 0; i < kRibbonRingCount; ++i) gRings[i] = std::move(made[i]);
  return 1;
}

void FreeRibbonProfiles() {
  for (auto& ring : gRings) ring.reset();
}

// Row-major. The result is written while a and b are still being read, so it must not overlap
// either.
void MultiplyMatrix4(double* result, const double* a, const double* b) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[4 * i + k] * b[4 * k + j];
      result[4 * i + j] = sum;
    }
}

void ScaleMatrix4(double* m, float s) {
  for (int i = 0; i < 16; ++i) m[i] *= s;
}

namespace {

// Forward-difference matrix of the current step and the kinds' bases.
double gStepMatrix[16];
double gKindBasis[5][16];

}  // namespace

// Rows of out are the coefficients of t cubed, t squared, t and 1, columns the four control
// points. With 3 segments the knots are 0 0 0 0 1 2 3 3 3 3, and segment 0 at t = 0 gives the
// weights 1, 0, 0, 0: the curve starts on its first control point.
void ClampedSplineBasis(int segment, int segments, double out[16]) {
  if (segments < 1 || segment < 0 || segment >= segments) {
    // The uniform B-spline: every segment of an unclamped spline.
    static constexpr double kUniform[16] = {-1, 3, -3, 1, 3, -6, 3, 0, -3, 0, 3, 0, 1, 4, 1, 0};
    for (int k = 0; k < 16; ++k) out[k] = kUniform[k] / 6.0;
    return;
  }
  // Knots 0, 0, 0, 0, 1, 2, ..., segments - 1, segments (four times); the
  // segment is the knot span [segment, segment + 1], index segment + 3.
  auto knot = [segments](int k) { return static_cast<double>(std::clamp(k - 3, 0, segments)); };
  const int span = segment + 3;
  // The four basis functions of the span at t = 0, 1/3, 2/3, 1 (the span's
  // own polynomials, also at its right end), by the Cox-de Boor triangle.
  double value[4][4];  // [sample][function]
  for (int n = 0; n < 4; ++n) {
    const double u = segment + n / 3.0;
    double N[4] = {1, 0, 0, 0}, left[4] = {}, right[4] = {};
    for (int j = 1; j <= 3; ++j) {
      left[j] = u - knot(span + 1 - j);
      right[j] = knot(span + j) - u;
      double saved = 0;
      for (int r = 0; r < j; ++r) {
        const double denominator = right[r + 1] + left[j - r];
        const double temp = denominator != 0 ? N[r] / denominator : 0;
        N[r] = saved + right[r + 1] * temp;
        saved = left[j - r] * temp;
      }
      N[j] = saved;
    }
    for (int f = 0; f < 4; ++f) value[n][f] = N[f];
  }
  // Each function is a cubic in t: its coefficients from the four samples
  // (forward differences at step h = 1/3).
  for (int f = 0; f < 4; ++f) {
    const double f0 = value[0][f], d1 = value[1][f] - f0, d2 = value[2][f] - 2 * value[1][f] + f0,
                 d3 = value[3][f] - 3 * value[2][f] + 3 * value[1][f] - f0;
    // f(t) = f0 + d1 s + d2 s(s-1)/2 + d3 s(s-1)(s-2)/6 with s = 3t.
    const double a = d3 * 27.0 / 6.0;
    const double b = d2 * 9.0 / 2.0 - d3 * 27.0 / 6.0;
    const double c = d1 * 3.0 - d2 * 3.0 / 2.0 + d3;
    out[0 * 4 + f] = a;
    out[1 * 4 + f] = b;
    out[2 * 4 + f] = c;
    out[3 * 4 + f] = f0;
  }
}

void SetRibbonSplineBasis() {
  const bool low = gRibbonSettings && gRibbonSettings->quality == 1;
  gRibbonStepsPerResidue = low ? 3 : 6;
  const double d = 1.0 / gRibbonStepsPerResidue;
  // Applied to cubic coefficients, the rows give the third, second and first forward differences
  // at t = 0 for step d, then the value there.
  const double rows[4][4] = {{6 * d * d * d, 0, 0, 0}, {6 * d * d * d, 2 * d * d, 0, 0}, {d * d * d, d * d, d, 0},
                             {0, 0, 0, 1}};
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) gStepMatrix[4 * i + k] = rows[i][k];
  constexpr int kLongRun = 7;
  // Clamping changes the two segments at either end of a run; in a run of 7, segment 3 sees evenly
  // spaced knots and stands for the whole middle.
  const int segment[5] = {0, 1, 3, kLongRun - 2, kLongRun - 1};
  for (int k = 0; k < 5; ++k) ClampedSplineBasis(segment[k], kLongRun, gKindBasis[k]);
}

const double* RibbonSplineMatrix(RibbonSegmentKind kind) { return gKindBasis[kind]; }

void RibbonSpline::Start(const double basis[16], const double* const control[4], double first[3]) {
  double g[16], combined[16];
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 3; ++k) g[4 * i + k] = control[i][k];
    g[4 * i + 3] = 1.0;
  }
  MultiplyMatrix4(combined, gStepMatrix, basis);
  MultiplyMatrix4(&state[0][0], combined, g);
  for (int k = 0; k < 3; ++k) first[k] = state[3][k] / state[3][3];
}

void RibbonSpline::Step(double next[3]) {
  // Going down from row 3 lets each row add the old value of the row above it. For t cubed with
  // step 1 the column starts as 6, 6, 1, 0, and row 3 then reads 1, 8, 27.
  for (int k = 3; k >= 1; --k)
    for (int c = 0; c < 4; ++c) state[k][c] += state[k - 1][c];
  for (int k = 0; k < 3; ++k) next[k] = state[3][k] / state[3][3];
}

void RotateRingZ(double angle, RibbonRing& ring) { RotatePointsZ(angle, &ring.points[0][0], 36); }
void RotateRingY(double angle, RibbonRing& ring) { RotatePointsY(angle, &ring.points[0][0], 36); }
void RotateRingX(double angle, RibbonRing& ring) { RotatePointsX(angle, &ring.points[0][0], 36); }

// p is the ring's centre, q a point to its side and r a point behind it. An early failure leaves
// ring untouched, while a non-finite result is found after ring has been overwritten.
bool PlaceRibbonRing(const double p[3], const double q[3], RibbonRing& ring, const double r[3], int shape,
                     double width, double height) {
  const RibbonRing* profile = RibbonRingSlot(RibbonProfileSlot(shape));
  if (!profile) return false;
  const double pq[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
  const double pr[3] = {r[0] - p[0], r[1] - p[1], r[2] - p[2]};
  double n[3] = {pr[1] * pq[2] - pr[2] * pq[1], pr[2] * pq[0] - pr[0] * pq[2], pr[0] * pq[1] - pr[1] * pq[0]};
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  const double pqLength = std::sqrt(pq[0] * pq[0] + pq[1] * pq[1] + pq[2] * pq[2]);
  // Coincident or collinear points give no frame: the caller keeps the
  // previous ring.
  if (!(length > 1e-9 * pqLength * pqLength) || !(pqLength > 1e-9) || !std::isfinite(length)) return false;
  const double u[3] = {p[0] + n[0] / length, p[1] + n[1] / length, p[2] + n[2] / length};
  double px, py, pz, tx, ty, tz;
  ComputeFrameAngles(ToPoint(profile->points[10]), ToPoint(profile->points[11]), ToPoint(profile->points[5]), px,
                     py, pz);
  ComputeFrameAngles(ToPoint(p), ToPoint(q), ToPoint(u), tx, ty, tz);
  std::memcpy(&ring, profile, sizeof ring);
  // Scaling comes before the turns, while width still lies along x and height along y. Entries
  // from 12 on are directions and keep their length.
  for (int k = 0; k < 12; ++k) {
    ring.points[k][0] *= width;
    ring.points[k][1] *= height;
  }
  // The first turns undo the profile's own frame and the last ones apply the target's, with the
  // two turns about x joined in the middle. They turn about the origin, so the move to p has to
  // follow.
  RotateRingZ(pz, ring);
  RotateRingY(py, ring);
  RotateRingX(px - tx, ring);
  RotateRingY(-ty, ring);
  RotateRingZ(-tz, ring);
  for (int k = 0; k < 12; ++k)
    for (int c = 0; c < 3; ++c) ring.points[k][c] += p[c];
  for (const auto& point : ring.points)
    for (double v : point)
      if (!std::isfinite(v)) return false;
  return true;
}
