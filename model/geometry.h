// The geometry kit of the model: elementary rotations of coordinate arrays,
// the local frame of three atoms, placement of a new atom from internal
// coordinates (bond length, bond angle, torsion), on the outer bisector of an
// angle or by two angles, bond and dihedral angles, and the 4 x 4 matrix
// helpers of the ribbon spline basis.
//
// Angles given to the placement and angle routines are in degrees; angles
// given to the rotations, and the angles of ComputeFrameAngles, in radians.
// Every stored rotamer and every rebuilt atom depends on the conventions
// below (which rotation is positive, where the third atom of a frame ends
// up, which of two solutions is taken), so they must not change.
#pragma once

#include "model/point.h"

// Rotations of n consecutive points (x, y, z triples) in place; nothing
// happens for n <= 0. With s = sin(angle), c = cos(angle):
//   Z: x' = c x - s y, y' = s x + c y      (right-handed for a positive angle)
//   Y: x' = c x + s z, z' = c z - s x      (right-handed)
//   X: y' = c y + s z, z' = c z - s y      (the other way: +a turns (0,1,0)
//                                           into (0, cos a, -sin a))
void RotatePointsZ(double angle, double* points, int n);
void RotatePointsY(double angle, double* points, int n);
void RotatePointsX(double angle, double* points, int n);

// The same turns applied to a whole layer about the origin: every atom of
// every group (hydrogen slots included), its polar hydrogens and its 8
// bounding-box corners. Axis points, distance labels, the layer's frame and
// the view stay. Atoms without a position stay unplaced.
void RotateLayerZ(int layer, double angle);
void RotateLayerY(int layer, double angle);
void RotateLayerX(int layer, double angle);

// The angles (radians) that bring three points into their local frame:
// subtract p1, rotate about z by az, about y by ay, about x by ax. In the
// frame p1 is the origin, p2 lies on the positive x axis and p3 in the x-z
// plane with z <= 0. Undefined (any angles) when p2 == p1 or p3 lies on the
// line p1-p2.
void ComputeFrameAngles(const Point3& p1, const Point3& p2, const Point3& p3, double& ax,
                        double& ay, double& az);
// One point into and out of the frame of ComputeFrameAngles whose first
// point is origin.
Point3 MapToLocalFrame(const Point3& p, const Point3& origin, double ax, double ay, double az);
Point3 MapFromLocalFrame(const Point3& p, const Point3& origin, double ax, double ay, double az);
// MapFromLocalFrame for many points of one frame: the frame's sines and
// cosines are taken once (the points come out bit for bit the same).
struct LocalFrameMap {
  LocalFrameMap(const Point3& origin, double ax, double ay, double az);
  Point3 operator()(const Point3& p) const;
  Point3 origin;
  double sx, cx, sy, cy, sz, cz;
};

// The point at distance d from the origin of a local frame with angle theta
// to the positive x axis, turned about x so that its torsion against the
// frame's third point is tau (degrees).
Point3 PlaceAtomLocal(double d, double theta, double tau);
// The atom D bonded to a with |aD| = d, angle D-a-b = theta and torsion
// D-a-b-c = tau (degrees; usual chemical sign, eclipsed at 0).
Point3 PlaceAtomInternal(const Point3& a, const Point3& b, const Point3& c, double d, double theta,
                         double tau);
// The point at distance d from p1 on the outer bisector of the angle
// p2-p1-p3, in the plane of the three points; t is that angle in degrees as
// the caller measured it. Any point without a position (x above 9e80) gives
// (9e99, 9e99, 9e99).
Point3 PlaceAtomOnBisector(const Point3& p1, const Point3& p2, const Point3& p3, double d, double t);

// PlaceAtomByTwoAngles answers with this x (and y, z) when no direction
// makes both angles.
constexpr double kNoTwoAngleSolution = 999.99;
// The point D at distance d from p1 with angle D-p1-p2 = alpha and angle
// D-p1-p3 = beta (degrees). Of the two such points, mirror images through
// the plane of p1, p2, p3, the one on the side of (p2 - p1) x (p3 - p1) is
// taken, whichever way the points are turned: from CA, N and C it is where
// an L residue has its CB; from the origin and the a and b axes of a cell,
// c of a right-handed one.
Point3 PlaceAtomByTwoAngles(const Point3& p1, const Point3& p2, const Point3& p3, double d,
                            double alpha, double beta);

// The angle p1-p2-p3 at p2 in degrees, 0 to 180 (collinear points give 0 or
// 180, never NaN; a zero-length arm gives 0).
double ComputeBondAngle(const Point3& p1, const Point3& p2, const Point3& p3);
// The signed dihedral p0-p1-p2-p3 in degrees, in (-180, 180]: positive when,
// looking along p1->p2, the near bond p1-p0 turns clockwise onto the far
// bond p2-p3; exactly 180 when its size is 179.9999 or more; 0 when three of
// the points are collinear.
double ComputeDihedral(const Point3& p0, const Point3& p1, const Point3& p2, const Point3& p3);

// 4 x 4 matrices of sixteen doubles, row by row (element (i, j) at 4 i + j).
// The row setters take single-precision values, as the spline basis does.
void SetMatrix4Row(double* matrix, int row, float a, float b, float c, float d);
void SetMatrix4RowXYZ(double* matrix, int row, float x, float y, float z);
double Determinant3(double a1, double a2, double a3, double b1, double b2, double b3, double c1,
                    double c2, double c3);
double DeterminantMatrix4(const double* matrix);
void AdjugateMatrix4(const double* matrix, double* out);
// Writes the inverse into out and returns true; for a determinant below
// 1e-8 in size it leaves the adjugate in out and returns false. out must not
// be matrix.
bool InvertMatrix4(const double* matrix, double* out);
