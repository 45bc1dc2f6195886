// Cell list for neighbour searches (see spatial_grid.h): a counting sort of
// the points into cubic cells, stored compressed (one start offset per cell),
// so building is linear in the number of points and a query costs the cells
// it touches. Points without a usable position are left out.
#include "model/spatial_grid.h"

#include <algorithm>
#include <cmath>

bool gBruteForceSearches = false;

namespace {

bool UsablePoint(const double* p) {
  for (int k = 0; k < 3; ++k) {
    if (!std::isfinite(p[k]) || std::fabs(p[k]) > 9e80) return false;
  }
  return true;
}

}  // namespace

void BuildSpatialGrid(SpatialGrid& grid, const double* points, uint32_t count, double cellSize) {
  BuildSpatialGrid(grid, std::vector<double>(points, points + 3 * static_cast<size_t>(count)), cellSize);
}

void BuildSpatialGrid(SpatialGrid& grid, std::vector<double>&& pointList, double cellSize) {
  grid.coords = std::move(pointList);
  const double* points = grid.coords.data();
  const uint32_t count = static_cast<uint32_t>(grid.coords.size() / 3);
  grid.pointCount = count;
  grid.cellStart.clear();
  grid.cellPoints.clear();
  grid.dims[0] = grid.dims[1] = grid.dims[2] = 0;

  double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  uint32_t usable = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const double* p = points + 3 * static_cast<size_t>(i);
    if (!UsablePoint(p)) continue;
    for (int k = 0; k < 3; ++k) {
      if (usable == 0 || p[k] < lo[k]) lo[k] = p[k];
      if (usable == 0 || p[k] > hi[k]) hi[k] = p[k];
    }
    ++usable;
  }
  if (usable == 0) {
    grid.pointCount = 0;
    return;
  }

  // Keep the cell count near the point count: a few stray atoms far away must
  // not make the grid huge, they only make its cells larger.
  double size = (std::isfinite(cellSize) && cellSize > 1e-3) ? cellSize : 1.0;
  const double maxCells = std::max<double>(4.0 * usable, 4096.0);
  for (;;) {
    double cells = 1;
    for (int k = 0; k < 3; ++k) cells *= std::floor((hi[k] - lo[k]) / size) + 1;
    if (cells <= maxCells) break;
    size *= 1.5;
  }
  grid.cellSize = size;
  for (int k = 0; k < 3; ++k) {
    grid.origin[k] = lo[k];
    grid.dims[k] = static_cast<int>(std::floor((hi[k] - lo[k]) / size)) + 1;
  }
  const size_t cellCount = static_cast<size_t>(grid.dims[0]) * grid.dims[1] * grid.dims[2];

  std::vector<uint32_t> cellOf(count, UINT32_MAX);
  grid.cellStart.assign(cellCount + 1, 0);
  for (uint32_t i = 0; i < count; ++i) {
    const double* p = points + 3 * static_cast<size_t>(i);
    if (!UsablePoint(p)) continue;
    int idx[3];
    for (int k = 0; k < 3; ++k) {
      idx[k] = std::min(static_cast<int>((p[k] - lo[k]) / size), grid.dims[k] - 1);
    }
    const uint32_t cell =
        static_cast<uint32_t>((static_cast<size_t>(idx[2]) * grid.dims[1] + idx[1]) * grid.dims[0] + idx[0]);
    cellOf[i] = cell;
    ++grid.cellStart[cell + 1];
  }
  for (size_t c = 0; c < cellCount; ++c) grid.cellStart[c + 1] += grid.cellStart[c];
  grid.cellPoints.resize(usable);
  std::vector<uint32_t> fill(grid.cellStart.begin(), grid.cellStart.end() - 1);
  for (uint32_t i = 0; i < count; ++i) {  // increasing i keeps each cell sorted
    if (cellOf[i] != UINT32_MAX) grid.cellPoints[fill[cellOf[i]]++] = i;
  }
}

void FindPointsWithin(const SpatialGrid& grid, const double centre[3], double radius,
                      std::vector<uint32_t>& out) {
  const size_t start = out.size();
  VisitPointsWithin(grid, centre, radius, [&](uint32_t p, double) { out.push_back(p); });
  std::sort(out.begin() + static_cast<std::ptrdiff_t>(start), out.end());
}
