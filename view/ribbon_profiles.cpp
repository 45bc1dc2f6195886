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

uint16_t gRibbonStepsPerResidue = 6;

namespace {

std::unique_ptr<RibbonRing> gRings[kRibbonRingCount];
double gCombined[5][16];

constexpr double kA = 0.435889894354;
constexpr double kB = 0.707106781187;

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

void FinishProfile(RibbonRing& ring, double axisX) {
  SetPoint(ring, 10, 0, 0, 0);
  SetPoint(ring, 11, axisX, 0, 0);
  SetPoint(ring, 22, 0, 0, -1);
  SetPoint(ring, 23, 0, 0, 0);
  SetPoint(ring, 34, -1, 0.5, 1);
  SetPoint(ring, 35, 0, 0, 0);
}

// Basis rows as integers with their common factor.
void SetBasis(double* m, const int rows[4][4], float factor) {
  for (int i = 0; i < 4; ++i)
    SetMatrix4Row(m, i, static_cast<float>(rows[i][0]), static_cast<float>(rows[i][1]),
                  static_cast<float>(rows[i][2]), static_cast<float>(rows[i][3]));
  ScaleMatrix4(m, factor);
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

void SetRibbonSplineBasis() {
  const bool low = gRibbonSettings && gRibbonSettings->quality == 1;
  gRibbonStepsPerResidue = low ? 3 : 6;
  const float d = low ? 1.0f / 5.0f : 1.0f / 8.0f;
  double e[16];
  SetMatrix4Row(e, 0, 6 * d * d * d, 0, 0, 0);
  SetMatrix4Row(e, 1, 6 * d * d * d, 2 * d * d, 0, 0);
  SetMatrix4Row(e, 2, d * d * d, d * d, d, 0);
  SetMatrix4Row(e, 3, 0, 0, 0, 1);

  static constexpr int kFirst[4][4] = {{-12, 21, -11, 2}, {36, -54, 18, 0}, {-36, 36, 0, 0}, {12, 0, 0, 0}};
  static constexpr int kSecond[4][4] = {{-3, 7, -6, 2}, {9, -15, 6, 0}, {-9, 3, 6, 0}, {9, 7, 2, 0}};
  static constexpr int kMiddle[4][4] = {{-1, 3, 3, 1}, {3, -3, 2, 0}, {-3, 0, 3, 0}, {1, 4, 1, 0}};
  static constexpr int kPenultimate1[4][4] = {{-2, 6, -7, 3}, {6, -12, 6, 0}, {-6, 0, 6, 0}, {2, 8, 2, 0}};
  static constexpr int kLast1[4][4] = {{-2, 11, -21, 12}, {6, -15, 9, 0}, {-6, -3, 9, 0}, {2, 7, 3, 0}};
  static constexpr int kPenultimate[4][4] = {{-1, -3, 3, 1}, {3, -3, -3, 0}, {-1, -9, -1, 0}, {2, 8, 2, 0}};
  static constexpr int kLast[4][4] = {{-1, 3, 3, 1}, {1, 3, 1, 0}, {3, -1, 3, 0}, {1, 7, 3, 0}};
  double basis[5][16];
  SetBasis(basis[kSplineFirst], kFirst, 1.0f / 12.0f);
  SetBasis(basis[kSplineSecond], kSecond, 1.0f / 12.0f);
  if (low) {
    const float m[4][4] = {{-1.0f / 6, 0.5f, 0.5f, 1.0f / 6}, {0.5f, -1.0f, 0.5f, 0}, {-0.5f, 0, 0.5f, 0},
                           {1.0f / 6, 2.0f / 3, 1.0f / 6, 0}};
    for (int i = 0; i < 4; ++i) SetMatrix4Row(basis[kSplineMiddle], i, m[i][0], m[i][1], m[i][2], m[i][3]);
    SetBasis(basis[kSplinePenultimate], kPenultimate1, 1.0f / 12.0f);
    SetBasis(basis[kSplineLast], kLast1, 1.0f / 12.0f);
  } else {
    SetBasis(basis[kSplineMiddle], kMiddle, 1.0f / 6.0f);
    SetBasis(basis[kSplinePenultimate], kPenultimate, 1.0f / 12.0f);
    SetBasis(basis[kSplineLast], kLast, 1.0f / 12.0f);
  }
  for (int k = 0; k < 5; ++k) MultiplyMatrix4(gCombined[k], e, basis[k]);
}

const double* RibbonSplineMatrix(RibbonSegmentKind kind) { return gCombined[kind]; }

void RibbonSpline::Start(RibbonSegmentKind kind, const double* const control[4], double first[3]) {
  double g[16];
  for (int i = 0; i < 4; ++i) {
    SetMatrix4RowXYZ(g, i, static_cast<float>(control[i][0]), static_cast<float>(control[i][1]),
                     static_cast<float>(control[i][2]));
    g[4 * i + 3] = 1.0;
  }
  MultiplyMatrix4(&state[0][0], RibbonSplineMatrix(kind), g);
  for (int k = 0; k < 3; ++k) first[k] = state[3][k] / state[3][3];
}

void RibbonSpline::Step(double next[3]) {
  for (int k = 3; k >= 1; --k)
    for (int c = 0; c < 4; ++c) state[k][c] += state[k - 1][c];
  for (int k = 0; k < 3; ++k) next[k] = state[3][k] / state[3][3];
}

void RotateRingZ(double angle, RibbonRing& ring) { RotatePointsZ(angle, &ring.points[0][0], 36); }
void RotateRingY(double angle, RibbonRing& ring) { RotatePointsY(angle, &ring.points[0][0], 36); }
void RotateRingX(double angle, RibbonRing& ring) { RotatePointsX(angle, &ring.points[0][0], 36); }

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
  for (int k = 0; k < 12; ++k) {
    ring.points[k][0] *= width;
    ring.points[k][1] *= height;
  }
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
