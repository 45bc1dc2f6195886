// A cell list over points in space for neighbour searches: the points are
// sorted into cubic cells once, and a query visits only the cells that a
// sphere around the query point touches. Every structure search of the model
// (H-bonds, clashes, secondary structure, disulfides, accessibility) asks the
// grid for candidates and then applies its own exact test to them in index
// order, so the grid changes the speed of a search, never its result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

struct SpatialGrid {
  double origin[3] = {0, 0, 0};
  double cellSize = 1.0;
  int dims[3] = {0, 0, 0};
  // Compressed cells: the points of cell c are cellPoints[cellStart[c] ..
  // cellStart[c + 1] - 1], in increasing point index.
  std::vector<uint32_t> cellStart;
  std::vector<uint32_t> cellPoints;
  std::vector<double> coords;  // x, y, z of every point, as built
  uint32_t pointCount = 0;
};

// Builds the grid over count points (x, y, z consecutive). cellSize is the
// usual query radius. Points with a coordinate above 9e80 in size (atoms
// without a position) or not finite are left out and never returned. When the
// points spread over a very large box the cells grow so that the grid stays
// within a few cells per point.
void BuildSpatialGrid(SpatialGrid& grid, const double* points, uint32_t count, double cellSize);
// The same over a vector of x, y, z triples that the grid takes over
// instead of copying.
void BuildSpatialGrid(SpatialGrid& grid, std::vector<double>&& points, double cellSize);

// Appends to out the indices of the points within radius of centre (squared
// distance at most radius^2), in increasing index order.
void FindPointsWithin(const SpatialGrid& grid, const double centre[3], double radius,
                      std::vector<uint32_t>& out);

// Calls visit(index, squaredDistance) for every point within radius of
// centre, in no particular order. For callers that only collect or test; a
// visit that returns bool stops the walk by returning false.
template <typename Visit>
void VisitPointsWithin(const SpatialGrid& grid, const double centre[3], double radius,
                       Visit&& visit);

// When set, the structure searches skip the grid and examine every pair of
// groups as a plain loop does. Tests and the benchmark compare both ways.
extern bool gBruteForceSearches;

// ---------------------------------------------------------------------------

template <typename Visit>
void VisitPointsWithin(const SpatialGrid& grid, const double centre[3], double radius,
                       Visit&& visit) {
  if (grid.pointCount == 0 || !(radius >= 0)) return;
  int lo[3], hi[3];
  for (int k = 0; k < 3; ++k) {
    double a = (centre[k] - radius - grid.origin[k]) / grid.cellSize;
    double b = (centre[k] + radius - grid.origin[k]) / grid.cellSize;
    if (!(b >= 0) || !(a < grid.dims[k])) return;  // also rejects NaN
    lo[k] = a <= 0 ? 0 : static_cast<int>(a);
    hi[k] = b >= grid.dims[k] - 1 ? grid.dims[k] - 1 : static_cast<int>(b);
  }
  const double r2 = radius * radius;
  const double* c = grid.coords.data();
  for (int z = lo[2]; z <= hi[2]; ++z) {
    for (int y = lo[1]; y <= hi[1]; ++y) {
      const std::size_t row = (static_cast<std::size_t>(z) * grid.dims[1] + y) * grid.dims[0];
      const uint32_t begin = grid.cellStart[row + lo[0]];
      const uint32_t end = grid.cellStart[row + hi[0] + 1];
      for (uint32_t s = begin; s < end; ++s) {
        const uint32_t p = grid.cellPoints[s];
        const double dx = c[3 * p] - centre[0];
        const double dy = c[3 * p + 1] - centre[1];
        const double dz = c[3 * p + 2] - centre[2];
        const double d2 = dx * dx + dy * dy + dz * dz;
        if (d2 > r2) continue;
        if constexpr (std::is_same_v<decltype(visit(p, d2)), bool>) {
          if (!visit(p, d2)) return;
        } else {
          visit(p, d2);
        }
      }
    }
  }
}
