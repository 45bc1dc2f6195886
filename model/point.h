// A point or direction in space: three doubles in Angstrom. Coordinates are
// stored in the records as consecutive triples of doubles (a group's atoms,
// the polar hydrogens, the box corners); a Point3 is made from such a triple
// and written back with StorePoint, so the geometry routines read the
// records directly.
#pragma once

#include <cmath>

struct Point3 {
  double x = 0, y = 0, z = 0;

  constexpr Point3() = default;
  constexpr Point3(double px, double py, double pz) : x(px), y(py), z(pz) {}
  // From three consecutive doubles (x, y, z), the layout of every coordinate
  // array of the model.
  constexpr Point3(const double* xyz) : x(xyz[0]), y(xyz[1]), z(xyz[2]) {}
};

inline void StorePoint(double* xyz, const Point3& p) {
  xyz[0] = p.x;
  xyz[1] = p.y;
  xyz[2] = p.z;
}

constexpr Point3 operator+(const Point3& a, const Point3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr Point3 operator-(const Point3& a, const Point3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr Point3 operator*(const Point3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
constexpr Point3 operator*(double s, const Point3& a) { return a * s; }
constexpr bool operator==(const Point3& a, const Point3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

constexpr double Dot(const Point3& a, const Point3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Point3 Cross(const Point3& a, const Point3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Length(const Point3& a) { return std::sqrt(Dot(a, a)); }
constexpr double DistanceSquared(const Point3& a, const Point3& b) { return Dot(a - b, a - b); }
inline double Distance(const Point3& a, const Point3& b) { return std::sqrt(DistanceSquared(a, b)); }
