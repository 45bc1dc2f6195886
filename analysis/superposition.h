// Least-squares superposition of one layer onto another, the RMS deviation
// between the selected groups of two layers, and the check every undo of a
// layer's frame goes through.
//
// The fit is closed-form: the rotation is the unit quaternion of largest
// eigenvalue of the 4 x 4 key matrix built from the correlation of the two
// centred point sets (Jacobi eigen-decomposition), which is always a proper
// rotation, exact for any point geometry, and finite for coincident or
// collinear points (which then take the identity or one of the equally good
// rotations about their line).
//
// + Pairs of groups where either lacks an atom of the chosen set, and atoms
//   without a position, are left out of fits and RMS values.
// + A fit undoes the moving layer's former frame only when that frame is
//   rigid (IsRigidFrame, model/frames.h); other frames (damaged layer
//   files, hand-made matrices) give an alert and nothing moves.
#pragma once

#include "model/frames.h"
#include "model/reference_frame.h"

// The best rigid motion carrying the moving points onto the reference
// points, point k onto point k. Both arrays (3 doubles per point) are
// centred in place: callers pass copies. The frame gets the rotation's
// columns as its axis rows, the moving centroid as centre and the
// reference centroid as translation, every value through single precision.
// n = 0 gives the identity frame.
void FitCoordinateSets(double* reference, double* moving, unsigned n, ReferenceFrame& frame);

// Superposes the selected groups of the moving layer onto those of the
// reference over the atoms of gRmsAtomSet (CA; N, CA, C; side chain; all),
// moving the whole moving layer. The moving layer's former frame is undone
// first, so fits never compound. 0 when moved, 1 after an alert.
int FitSelectedGroups(int reference, int moving);

// RMS deviation in Angstrom between the selected groups of the two layers
// over the atoms of gRmsAtomSet (N, CA, C, O for the backbone); pairs with a
// HET group or a terminal pseudo-group are skipped, symmetric side-chain
// atoms (Asp, Glu, Phe, Tyr, Arg, Val) are matched either way. Writes
// "nb atoms involved: ...    RMS: ... Å" into the status text. -1 after an
// alert.
double ComputeLayerRms(int first, int second);
