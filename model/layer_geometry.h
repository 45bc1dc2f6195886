// A layer's chain table, its bounding box, and the carbonyl oxygens and the
// N-terminal groups' hydrogens placed from their neighbours.
#pragma once

#include <array>
#include <vector>

#include "model/point.h"

struct GroupRecord;

// Fills LayerRecord.chains with the first group of every run of equal chain
// identifiers and a last entry holding the group count.
void BuildChainTable(int layer);
// Recomputes the layer's 8 bounding-box corners from its placed atoms (the
// maximum, the minimum, then the six mixed corners); a layer without placed
// atoms keeps the start values (+1e7 as minimum, -1e7 as maximum).
void ComputeBoundingBox(int layer);
// Writes the 8 corners of the layer's box from its minimum and maximum.
void SetBoundingBoxCorners(int layer, const double minimum[3], const double maximum[3]);
// Places the O of a residue linked to the next one again from its C, its CA
// and the next N; returns it (the stored O when the residue is not linked).
Point3 RebuildCarbonylOxygen(int layer, int group);

// Hydrogen a (0 or 1) of the N-terminal group of a residue: 1 A from N,
// staggered about N-CA (H-N-CA-C 60 and 300 degrees; the residue's own at
// 180); before a proline, the two tetrahedral places beside CA and CD
// (NH2+). No position where N, CA or C has none.
Point3 HhtHydrogen(const GroupRecord& residue, int a);
// The two places an N-terminal group's hydrogens take on the residue's N:
// a proline's two tetrahedral ones; for an NH3+ the two staggered beside
// the residue's own hydrogen `own` when it is placed, else those of
// HhtHydrogen.
std::array<Point3, 2> NTerminalGroupPlaces(const GroupRecord& residue, const Point3& own);
// Takes out of `places` the placed one farthest from every point of `kept`
// and returns it, or no position when none is left.
Point3 TakeFarthestPlace(std::vector<Point3>& places, const std::vector<Point3>& kept);
