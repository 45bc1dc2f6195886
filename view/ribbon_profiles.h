// The shared geometry of the ribbon builders: the four cross-section
// profiles of the solid ribbon and its five work rings, the cubic-spline
// step matrices both builders sample their guide points with, and the
// placing of a profile ring at a point of the ribbon. Nothing here draws.
#pragma once

#include <cstdint>

#include "view/gl_ribbon_faces.h"

// Slots 0-3 the profiles (shape 0 uses slot 3, 1 slot 0, 2 slot 2, 3 slot 1),
// 4-8 work rings: 4 the ring at the current spline point, 5 at the next, 6
// the last ring of the previous residue, 7 the arrow ring, 8 the previous
// residue's arrow ring. Empty until InitRibbonProfiles.
constexpr int kRibbonRingCount = 9;
RibbonRing* RibbonRingSlot(int slot);
// The profile slot of a shape setting; a shape outside 0-3 is shape 0.
int RibbonProfileSlot(int shape);

// Makes the nine rings and fills the profiles; 1, or 0 when the rings could
// not be made. FreeRibbonProfiles gives them back.
int InitRibbonProfiles();
void FreeRibbonProfiles();

// Spline sampling. Each residue is one segment of a clamped uniform cubic
// B-spline through the run's guide points (the spline starts on the first
// guide point and ends on the last, and is smooth across every residue
// boundary), sampled in equal steps of its parameter from 0 to 1: 3 steps
// per residue at quality 1, else 6.
extern uint16_t gRibbonStepsPerResidue;
enum RibbonSegmentKind { kSplineFirst, kSplineSecond, kSplineMiddle, kSplinePenultimate, kSplineLast };
// Reads the ribbon quality and recomputes the step count.
void SetRibbonSplineBasis();
// The basis (4 x 4, row-major; rows the coefficients of t^3, t^2, t and 1
// for the four control points) of segment `segment` of a clamped spline of
// `segments` segments over segments + 3 control points. Segments outside
// the spline give the uniform middle basis.
void ClampedSplineBasis(int segment, int segments, double out[16]);
// The basis of a segment kind in a long run: the first two segments, one
// in the middle, the last two.
const double* RibbonSplineMatrix(RibbonSegmentKind kind);

// Forward-difference stepping of one spline segment through four control
// points: Start gives the point at t = 0, each Step the next, the last at
// t = 1.
struct RibbonSpline {
  double state[4][4];
  void Start(const double basis[16], const double* const control[4], double first[3]);
  void Start(RibbonSegmentKind kind, const double* const control[4], double first[3]) {
    Start(RibbonSplineMatrix(kind), control, first);
  }
  void Step(double next[3]);
};

// result = a x b for 4 x 4 matrices (result must not alias a or b); m *= s.
void MultiplyMatrix4(double* result, const double* a, const double* b);
void ScaleMatrix4(double* m, float s);

// Builds in ring the cross-section of the shape centred on p, its width
// direction turned towards q, its height towards the side of
// (r - p) x (q - p), width and height in Angstrom. False (ring not to be
// used) when p, q and r give no frame (coincident or collinear) or the
// result is not finite.
bool PlaceRibbonRing(const double p[3], const double q[3], RibbonRing& ring, const double r[3], int shape,
                     double width, double height);
void RotateRingZ(double angle, RibbonRing& ring);
void RotateRingY(double angle, RibbonRing& ring);
void RotateRingX(double angle, RibbonRing& ring);
