// Mapping points into and out of a ReferenceFrame, building, copying,
// inverting and rotating frames. A point maps into a frame as a row vector,
// p' = (p - centre) M + translation, with the axis rows X, Y, Z as the rows
// of M; the inverse is p = M (p' - translation) + centre with p' as a
// column. Everything is plain double arithmetic in that order, without
// normalisation: a frame whose axes drift from orthonormal maps with the
// drift, and the inverse is exact only for orthonormal axes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/point.h"
#include "model/reference_frame.h"

struct LayerRecord;

// Into the frame (the view transform: view point = MapPointToFrame(model
// point, gViewFrame)).
Point3 MapPointToFrame(double x, double y, double z, const ReferenceFrame& frame);
Point3 MapPointToFrame(const Point3& p, const ReferenceFrame& frame);
// Directions: rows only, no centre and no translation (normals, forces).
Point3 MapVectorToFrame(double x, double y, double z, const ReferenceFrame& frame);
Point3 MapVectorToFrame(const Point3& v, const ReferenceFrame& frame);
// Out of the frame: the inverse of MapPointToFrame.
Point3 MapPointFromFrame(double x, double y, double z, const ReferenceFrame& frame);
Point3 MapPointFromFrame(const Point3& p, const ReferenceFrame& frame);

// The forward mappings writing three doubles.
void MapPointToFrameOut(double* out, double x, double y, double z, const ReferenceFrame& frame);
void MapVectorToFrameOut(double* out, double x, double y, double z, const ReferenceFrame& frame);
// Single-precision input (surface vertices and normals), double output.
void MapFloatPointToFrame(double* out, float x, float y, float z, const ReferenceFrame& frame);
void MapFloatVectorToFrame(double* out, float x, float y, float z, const ReferenceFrame& frame);
// The inverse mapping of a single-precision point, in single precision.
std::array<float, 3> MapFloatPointFromFrame(float x, float y, float z, const ReferenceFrame& frame);

void SetIdentityFrame(ReferenceFrame& frame);
// Sets row 0..4 (X, Y, Z axis, centre, translation); values pass through
// single precision.
void SetFrameRow(ReferenceFrame& frame, int row, float x, float y, float z);
void CopyFrame(ReferenceFrame& destination, const ReferenceFrame& source);
void SwapFrames(ReferenceFrame& a, ReferenceFrame& b);
// destination := source with M transposed and centre and translation
// exchanged; mapping into it equals MapPointFromFrame of the source.
// destination may be source.
void InvertFrame(ReferenceFrame& destination, const ReferenceFrame& source);
// True only when all fifteen values equal the identity frame exactly.
bool IsIdentityFrame(const ReferenceFrame& frame);
// True when no element of the frame is further than tolerance from the
// identity's (a frame moved back by rounding moves nothing).
bool IsNearIdentityFrame(const ReferenceFrame& frame, double tolerance);
// The frame that maps a point through first, then through second.
ReferenceFrame ComposeFrames(const ReferenceFrame& first, const ReferenceFrame& second);
// True when the frame can be undone by its transpose: all fifteen values
// finite, the axis rows orthonormal within 1e-4 and their determinant +1.
// Every undo of a frame (UnFit, fits, superposition lines, reversed
// transformations) checks this first.
bool IsRigidFrame(const ReferenceFrame& frame);
// The Transformation Matrix dialog shows every coefficient and translation
// with three decimals: a number it shows stands for any value within this
// much of it.
constexpr double kShownMatrixRounding = 5e-4;
// True when the frame's axis rows can be a rotation with every coefficient
// rounded to the dialog's three decimals (off by kShownMatrixRounding at
// most), all fifteen values finite: every coefficient within 1 and that
// rounding, every row and column within the rounding of three coefficients
// of unit length, and the nearest rotation (NearestRotationFrame) within
// the rounding of all nine. A scale of 1.001 is no such rotation.
bool IsTypedRotationFrame(const ReferenceFrame& frame);
// True when the two frames show the same numbers in the Transformation
// Matrix dialog, within its rounding: the nine coefficients and the
// translation it shows (the translation less the centre mapped through
// the axes).
bool ShowsAsSameMatrix(const ReferenceFrame& a, const ReferenceFrame& b);
// The exact inverse of the mapping of the frame, whatever its axis rows (a
// scale, a shear): false, out untouched, when they have no inverse (their
// determinant vanishes beside the product of their lengths). For a
// rotation it equals InvertFrame up to rounding.
bool InverseMappingFrame(const ReferenceFrame& frame, ReferenceFrame& out);
// The same mapping with its centre at the origin (the centre taken into
// the translation), so that a frame is written one way only.
ReferenceFrame CentredAtOrigin(const ReferenceFrame& frame);
// The frame with its axis rows replaced by the rotation nearest them (the
// orthonormal factor of their polar decomposition); centre and translation
// kept. Only for frames that pass IsTypedRotationFrame.
ReferenceFrame NearestRotationFrame(const ReferenceFrame& frame);

// Each axis row turned right-handedly about one coordinate axis (radians);
// centre and translation unchanged. Every mapped point then turns by the
// same angle about that axis of the output space, through the translation.
void RotateFrameX(ReferenceFrame& frame, double angle);
void RotateFrameY(ReferenceFrame& frame, double angle);
void RotateFrameZ(ReferenceFrame& frame, double angle);

// TransformLayer flags.
constexpr int kTransformSelectedOnly = 1;  // only groups with kGroupSelected
constexpr int kTransformInverse = 2;       // the inverse of the frame
// The selected groups stay in their crystal (a noncrystallographic operator
// of the entry's MTRIX records): no move of the cell is recorded.
constexpr int kTransformInCrystal = 4;
// Maps the atoms (hydrogen slots included) and polar hydrogens of a layer
// through the frame (MapPointToFrame). The whole layer also moves its 7 axis
// points, leaving box, labels and the layer's own frame. Selected groups
// only: the groups GroupsMovedWith the selection move, the layer's distance
// labels are dropped, its box recomputed and the move counted as an edit
// (NoteGroupsMoved), unless no atom moved (the identity), which changes
// nothing at all; when no group is selected, nothing moves, the alert
// "Nothing has been selected. Only Selected Groups are transformed" is
// shown and 1 returned. A frame that is a rotation only within typed precision
// (IsTypedRotationFrame) is applied as its nearest rotation, so that it and
// its inverse move atoms rigidly and undo each other; the inverse of any
// other frame is the exact inverse of its mapping (InverseMappingFrame),
// and one without an inverse moves nothing (the alert says so, 1 is
// returned). A rigid frame applied
// to the selected groups when they move every group with a placed atom
// moves the layer out of its crystal cell: the move is added to the layer's
// cell move (LayerRecord.cellMove), unless kTransformInCrystal says the
// atoms stay in the crystal; any other frame applied so leaves the layer
// without a crystal (LayerRecord.cellLost; the undo of the transformation
// puts back the cell the layer had, model/undo_records.h); the layer's frame
// and axis points stay, so maps and surfaces drawn through the frame and
// UnFit are as for any edit. Atoms without a position stay unplaced.
// Returns 0 when done.
int TransformLayer(int layer, const ReferenceFrame& frame, int flags);
// The groups a move of some groups of a layer moves, one entry a group
// (selected: the groups chosen, one entry a group): the chosen ones, and
// the terminal pseudo-group (HHT, OXT) of every chosen residue, whose atoms
// belong where the residue goes; a pseudo-group chosen without its residue
// stays with it.
std::vector<uint8_t> GroupsMovedWith(const LayerRecord& layer, const std::vector<uint8_t>& selected);
// After a move of the groups marked in moved (a transformation or drag of
// the selection, or its undo): an edit like any other. The layer counts as
// changed, what was built from its atoms is built again before its next
// use, and its cysteines are paired again where they stand now (a
// cysteine the move frees gets its thiol hydrogen in a layer that carries
// hydrogens, ThiolHydrogens). The amide hydrogens of the residues linked
// across the edge of the move are placed again (PlaceHydrogensAcrossMove).
void NoteGroupsMoved(int layer, const std::vector<uint8_t>& moved);
// The frame from the layer's crystal (its file coordinates, in which its
// CRYST1 cell lies) to where its atoms are: the cell move, then the layer
// frame. The symmetry copies and cell shifts of the layer go through it.
ReferenceFrame CrystalFrameOfLayer(const LayerRecord& layer);
// Moves the whole layer by a rigid frame (TransformLayer) and adds the move
// to the layer's frame (kLayerFrameMoved), so that UnFit, the crystal cell
// and the symmetry copies still find its file coordinates; the layer counts
// as changed (its save writes it where it now lies) unless what its save
// writes stayed as it was. 0 when done.
int MoveWholeLayer(int layer, const ReferenceFrame& move);

// Moves a layer back to its file coordinates when its frame moved it (flag
// kLayerFrameMoved): checks the frame (the alert and 1 when it cannot be
// undone, nothing moved), maps the layer through the inverse, clears the
// flag and resets the frame. 0 when done or nothing was to do.
int UndoLayerFrame(int layer);
