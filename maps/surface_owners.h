// The heavy atoms of a layer in a spatial grid, with the group and atom of
// each, for the nearest-atom searches of the surface code.
#pragma once

#include <cstdint>
#include <vector>

#include "model/spatial_grid.h"

struct LayerAtoms {
  SpatialGrid grid;
  std::vector<uint32_t> group;  // per point, in group and atom order
  std::vector<uint32_t> atom;
};
void BuildLayerAtoms(int layer, LayerAtoms& out, double cellSize);
// The nearest atom within radius whose squared distance is below `below`
// (the first in order on a tie); -1 when there is none.
int64_t NearestAtom(const LayerAtoms& atoms, const double p[3], double radius, double below);
