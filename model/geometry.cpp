// The geometry kit: rotations, the local frame of three atoms, atom placement
// from internal coordinates, bond and dihedral angles, 4 x 4 matrices.
//
// Where it departs from the classic routines it replaces:
// + ComputeBondAngle clamps the cosine to [-1, 1], so collinear points give
//   exactly 180 (or 0) instead of NaN from rounding just past 1.
// + ComputeDihedral takes the sign from the central bond p1->p2, so the
//   chemical sign convention holds for every geometry, not only where
//   p3 - p1 points along p2 - p1; degenerate input gives 0, not NaN.
// + The layer rotations leave atoms without a position (coordinates above
//   9e80) where they are, so a turn cannot bring one into view.
// + PlaceAtomByTwoAngles solves in the plane of its two reference directions
//   instead of eliminating x and y, so it also answers when their x-y parts
//   are parallel. Of its two solutions it takes the one on the side of
//   (p2 - p1) x (p3 - p1), not the one of larger z: the point turns with the
//   model instead of jumping to the other side when the model is turned.
#include "model/geometry.h"

#include <algorithm>
#include <cmath>

#include "model/records.h"
#include "model/state.h"

namespace {

constexpr double kPi = 3.141592653589793;

double Radians(double degrees) { return degrees / 180.0 * kPi; }

Point3 TurnZ(double angle, const Point3& p) {
  const double s = std::sin(angle), c = std::cos(angle);
  return {c * p.x - s * p.y, s * p.x + c * p.y, p.z};
}
Point3 TurnY(double angle, const Point3& p) {
  const double s = std::sin(angle), c = std::cos(angle);
  return {c * p.x + s * p.z, p.y, c * p.z - s * p.x};
}
Point3 TurnX(double angle, const Point3& p) {
  const double s = std::sin(angle), c = std::cos(angle);
  return {p.x, c * p.y + s * p.z, c * p.z - s * p.y};
}

template <Point3 (*Turn)(double, const Point3&)>
void TurnAll(double angle, double* points, int n) {
  for (int i = 0; i < n; ++i) {
    double* p = points + 3 * static_cast<long>(i);
    StorePoint(p, Turn(angle, Point3(p)));
  }
}

}  // namespace

void RotatePointsZ(double angle, double* points, int n) { TurnAll<TurnZ>(angle, points, n); }
void RotatePointsY(double angle, double* points, int n) { TurnAll<TurnY>(angle, points, n); }
void RotatePointsX(double angle, double* points, int n) { TurnAll<TurnX>(angle, points, n); }

namespace {

// Turns one stored point unless it marks an atom without a position.
template <Point3 (*Turn)(double, const Point3&)>
void TurnPlaced(double angle, double* p) {
  if (IsUnplaced(p[0]) || IsUnplaced(p[1]) || IsUnplaced(p[2])) return;
  StorePoint(p, Turn(angle, Point3(p)));
}

template <Point3 (*Turn)(double, const Point3&)>
void TurnLayer(int layer, double angle) {
  if (layer < 0 || layer >= kMaxLayers) return;
  LayerRecord& L = gLayer[layer];
  for (const auto& g : L.groups)
    for (size_t i = 0; i + 2 < g->coords.size(); i += 3) TurnPlaced<Turn>(angle, &g->coords[i]);
  for (PolarHydrogen& h : L.polarHydrogens) TurnPlaced<Turn>(angle, h.coords);
  for (auto& corner : L.boxCorners) TurnPlaced<Turn>(angle, corner);
}

}  // namespace

void RotateLayerZ(int layer, double angle) { TurnLayer<TurnZ>(layer, angle); }
void RotateLayerY(int layer, double angle) { TurnLayer<TurnY>(layer, angle); }
void RotateLayerX(int layer, double angle) { TurnLayer<TurnX>(layer, angle); }

void ComputeFrameAngles(const Point3& p1, const Point3& p2, const Point3& p3, double& ax,
                        double& ay, double& az) {
  const Point3 d2 = p2 - p1, d3 = p3 - p1;
  az = -std::atan2(d2.y, d2.x);
  const Point3 e2 = TurnZ(az, d2), e3 = TurnZ(az, d3);
  ay = std::atan2(e2.z, e2.x);
  const Point3 f3 = TurnY(ay, e3);
  ax = std::atan2(f3.y, -f3.z);
}

Point3 MapToLocalFrame(const Point3& p, const Point3& origin, double ax, double ay, double az) {
  return TurnX(ax, TurnY(ay, TurnZ(az, p - origin)));
}

LocalFrameMap::LocalFrameMap(const Point3& o, double ax, double ay, double az)
    : origin(o), sx(std::sin(-ax)), cx(std::cos(-ax)), sy(std::sin(-ay)), cy(std::cos(-ay)), sz(std::sin(-az)),
      cz(std::cos(-az)) {}

// TurnX(-ax), TurnY(-ay), TurnZ(-az) in turn, then the shift.
Point3 LocalFrameMap::operator()(const Point3& p) const {
  const Point3 x(p.x, cx * p.y + sx * p.z, cx * p.z - sx * p.y);
  const Point3 y(cy * x.x + sy * x.z, x.y, cy * x.z - sy * x.x);
  const Point3 z(cz * y.x - sz * y.y, sz * y.x + cz * y.y, y.z);
  return z + origin;
}

Point3 MapFromLocalFrame(const Point3& p, const Point3& origin, double ax, double ay, double az) {
  return LocalFrameMap(origin, ax, ay, az)(p);
}

Point3 PlaceAtomLocal(double d, double theta, double tau) {
  const double t = Radians(theta);
  return TurnX(Radians(tau + 180.0), Point3(d * std::cos(t), 0.0, d * std::sin(t)));
}

Point3 PlaceAtomInternal(const Point3& a, const Point3& b, const Point3& c, double d, double theta,
                         double tau) {
  double ax, ay, az;
  ComputeFrameAngles(a, b, c, ax, ay, az);
  return MapFromLocalFrame(PlaceAtomLocal(d, theta, tau), a, ax, ay, az);
}

Point3 PlaceAtomOnBisector(const Point3& p1, const Point3& p2, const Point3& p3, double d, double t) {
  if (IsUnplaced(p1.x) || IsUnplaced(p2.x) || IsUnplaced(p3.x)) return {kNoPosition, kNoPosition, kNoPosition};
  double ax, ay, az;
  ComputeFrameAngles(p1, p2, p3, ax, ay, az);
  // In the frame p2 lies along +x and p3 at angle t below it (z <= 0); the
  // outer bisector points away from both.
  const double half = Radians(t) / 2.0;
  return MapFromLocalFrame(Point3(-d * std::cos(half), 0.0, d * std::sin(half)), p1, ax, ay, az);
}

Point3 PlaceAtomByTwoAngles(const Point3& p1, const Point3& p2, const Point3& p3, double d,
                            double alpha, double beta) {
  const Point3 none(kNoTwoAngleSolution, kNoTwoAngleSolution, kNoTwoAngleSolution);
  const Point3 a = p2 - p1, b = p3 - p1;
  const double la = Length(a), lb = Length(b);
  if (!(la > 0) || !(lb > 0)) return none;
  const Point3 u = a * (1.0 / la), v = b * (1.0 / lb);
  const Point3 normal = Cross(u, v);
  const double sine2 = Dot(normal, normal);
  if (!(sine2 > 1e-20)) return none;  // reference directions parallel
  const double ca = std::cos(alpha * 0.017453292519943295);
  const double cb = std::cos(beta * 0.017453292519943295);
  // w = p u + q v + r n with w.u = ca, w.v = cb, |w| = 1.
  const double g = Dot(u, v);
  const double p = (ca - g * cb) / sine2, q = (cb - g * ca) / sine2;
  const Point3 inPlane = u * p + v * q;
  const double r2 = (1.0 - Dot(inPlane, inPlane)) / sine2;
  if (r2 < -1e-12) return none;
  const Point3 w = inPlane + normal * std::sqrt(std::max(0.0, r2));
  return p1 + w * (d / Length(w));
}

double ComputeBondAngle(const Point3& p1, const Point3& p2, const Point3& p3) {
  const Point3 a = p1 - p2, b = p3 - p2;
  const double lengths = Length(a) * Length(b);
  if (!(lengths > 0)) return 0.0;
  const double x = std::clamp(Dot(a, b) / lengths, -1.0, 1.0);
  return std::atan2(std::sqrt(1.0 - x * x), x) * 180.0 / kPi;
}

double ComputeDihedral(const Point3& p0, const Point3& p1, const Point3& p2, const Point3& p3) {
  const Point3 u = p0 - p1, v = p2 - p1, w = p3 - p1;
  const Point3 na = Cross(u, v), nb = Cross(w, v);
  const double lengths = Length(na) * Length(nb);
  if (!(lengths > 0)) return 0.0;
  const double c = std::clamp(Dot(na, nb) / lengths, -1.0, 1.0);
  const double theta = std::atan2(std::sqrt(1.0 - c * c), c) * 180.0 / kPi;
  if (theta >= 179.9999) return 180.0;
  return Dot(Cross(na, nb), v) < 0 ? -theta : theta;
}

void SetMatrix4Row(double* matrix, int row, float a, float b, float c, float d) {
  double* r = matrix + 4 * row;
  r[0] = a;
  r[1] = b;
  r[2] = c;
  r[3] = d;
}

void SetMatrix4RowXYZ(double* matrix, int row, float x, float y, float z) {
  double* r = matrix + 4 * row;
  r[0] = x;
  r[1] = y;
  r[2] = z;
}

double Determinant3(double a1, double a2, double a3, double b1, double b2, double b3, double c1,
                    double c2, double c3) {
  return a1 * (b2 * c3 - b3 * c2) - a2 * (b1 * c3 - b3 * c1) + a3 * (b1 * c2 - b2 * c1);
}

namespace {

// The cofactor of element (row, col): the signed determinant of the 3 x 3
// matrix left without that row and column.
double Cofactor4(const double* m, int row, int col) {
  double e[9];
  int k = 0;
  for (int i = 0; i < 4; ++i) {
    if (i == row) continue;
    for (int j = 0; j < 4; ++j)
      if (j != col) e[k++] = m[4 * i + j];
  }
  const double minor = Determinant3(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8]);
  return (row + col) % 2 ? -minor : minor;
}

}  // namespace

double DeterminantMatrix4(const double* matrix) {
  double det = 0;
  for (int j = 0; j < 4; ++j) det += matrix[j] * Cofactor4(matrix, 0, j);
  return det;
}

void AdjugateMatrix4(const double* matrix, double* out) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out[4 * i + j] = Cofactor4(matrix, j, i);
}

bool InvertMatrix4(const double* matrix, double* out) {
  AdjugateMatrix4(matrix, out);
  const double det = DeterminantMatrix4(matrix);
  if (std::fabs(det) < 1e-8) return false;
  for (int k = 0; k < 16; ++k) out[k] /= det;
  return true;
}
