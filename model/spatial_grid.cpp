// Cell lists: entries sorted by a packed cell key (21 bits per axis), each
// cell found by binary search; no memory beyond two arrays of the point count.
#include "model/spatial_grid.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr double kFarLimit = 1e6;
constexpr int64_t kAxisCells = int64_t(1) << 21;

bool Usable(const double* p) {
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]) && std::fabs(p[0]) <= kFarLimit &&
         std::fabs(p[1]) <= kFarLimit && std::fabs(p[2]) <= kFarLimit;
}

}  // namespace

uint64_t SpatialCellKey(int64_t ix, int64_t iy, int64_t iz) {
  return (static_cast<uint64_t>(ix) << 42) | (static_cast<uint64_t>(iy) << 21) | static_cast<uint64_t>(iz);
}

bool SpatialCellOf(const SpatialGrid& grid, const double* p, int64_t cell[3]) {
  if (!Usable(p)) return false;
  for (int k = 0; k < 3; ++k) {
    double v = std::floor((p[k] - grid.origin[k]) / grid.cell);
    if (v < -1 || v >= static_cast<double>(kAxisCells - 1)) return false;
    cell[k] = static_cast<int64_t>(v);
  }
  return true;
}

void SpatialCellRange(const SpatialGrid& grid, uint64_t key, size_t& first, size_t& last) {
  auto range = std::equal_range(grid.keys.begin(), grid.keys.end(), key);
  first = static_cast<size_t>(range.first - grid.keys.begin());
  last = static_cast<size_t>(range.second - grid.keys.begin());
}

void BuildSpatialGrid(SpatialGrid& grid, const double* xyz, int n, double cellSize) {
  grid.keys.clear();
  grid.items.clear();
  double lo[3] = {kFarLimit, kFarLimit, kFarLimit}, hi[3] = {-kFarLimit, -kFarLimit, -kFarLimit};
  for (int i = 0; i < n; ++i) {
    const double* p = xyz + 3 * static_cast<size_t>(i);
    if (!Usable(p)) continue;
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], p[k]);
      hi[k] = std::max(hi[k], p[k]);
    }
  }
  if (lo[0] > hi[0]) return;
  // The cells must be large enough that the key holds every axis.
  double span = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
  grid.cell = std::max({cellSize, 1e-3, span / static_cast<double>(kAxisCells - 4)});
  // One cell of margin below the lowest point, so neighbours never go negative.
  for (int k = 0; k < 3; ++k) grid.origin[k] = lo[k] - grid.cell;
  std::vector<std::pair<uint64_t, int32_t>> entries;
  entries.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double* p = xyz + 3 * static_cast<size_t>(i);
    int64_t c[3];
    if (!SpatialCellOf(grid, p, c)) continue;
    entries.emplace_back(SpatialCellKey(c[0], c[1], c[2]), i);
  }
  std::sort(entries.begin(), entries.end());
  grid.keys.resize(entries.size());
  grid.items.resize(entries.size());
  for (size_t e = 0; e < entries.size(); ++e) {
    grid.keys[e] = entries[e].first;
    grid.items[e] = entries[e].second;
  }
}
