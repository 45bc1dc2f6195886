// A layer's chain table, its bounding box and the carbonyl oxygens placed
// from their neighbours.
#pragma once

#include "model/point.h"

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
