// A cell list over points for neighbour searches: points are sorted by the
// cubic cell they fall in, and a search visits the 27 cells around a point.
// Every neighbour search of the model uses one instead of all pairs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SpatialGrid {
  double cell = 1.0;
  double origin[3] = {0, 0, 0};
  std::vector<uint64_t> keys;   // cell key of each entry, sorted
  std::vector<int32_t> items;   // the point index of each entry
};

// Builds the grid over n points given as consecutive x, y, z triples. Points
// without a position (above 9e80) or absurdly far out (beyond 1e6 A) are left
// out. `cellSize` should be the search radius.
void BuildSpatialGrid(SpatialGrid& grid, const double* xyz, int n, double cellSize);

// Calls visit(index) for every point in the cells around p (a superset of the
// points within the cell size of p; callers test the distance). The visit
// returns false to stop early.
template <typename Visit>
void ForEachNearPoint(const SpatialGrid& grid, const double* p, Visit visit);

// ---------------------------------------------------------------------------

uint64_t SpatialCellKey(int64_t ix, int64_t iy, int64_t iz);
// The cell coordinates of p, false when p is outside the grid's range.
bool SpatialCellOf(const SpatialGrid& grid, const double* p, int64_t cell[3]);
// The entries [first, last) of one cell key.
void SpatialCellRange(const SpatialGrid& grid, uint64_t key, size_t& first, size_t& last);

template <typename Visit>
void ForEachNearPoint(const SpatialGrid& grid, const double* p, Visit visit) {
  int64_t c[3];
  if (grid.keys.empty() || !SpatialCellOf(grid, p, c)) return;
  for (int64_t dx = -1; dx <= 1; ++dx)
    for (int64_t dy = -1; dy <= 1; ++dy)
      for (int64_t dz = -1; dz <= 1; ++dz) {
        if (c[0] + dx < 0 || c[1] + dy < 0 || c[2] + dz < 0) continue;
        size_t first, last;
        SpatialCellRange(grid, SpatialCellKey(c[0] + dx, c[1] + dy, c[2] + dz), first, last);
        for (size_t e = first; e < last; ++e)
          if (!visit(grid.items[e])) return;
      }
}
