// The cell list must return exactly the points a plain loop finds, sorted,
// whatever the spread of the points and the query radius.
#include "model/spatial_grid.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

namespace {

std::vector<uint32_t> BruteForce(const std::vector<double>& pts, const double c[3], double r) {
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < pts.size() / 3; ++i) {
    if (pts[3 * i] > 9e80) continue;
    double dx = pts[3 * i] - c[0], dy = pts[3 * i + 1] - c[1], dz = pts[3 * i + 2] - c[2];
    if (dx * dx + dy * dy + dz * dz <= r * r) out.push_back(i);
  }
  return out;
}

TEST(SpatialGrid, MatchesPlainLoop) {
  struct Case {
    const char* what;
    double spread;     // cube edge of the random cloud
    double cellSize;
    double radius;
    bool strayPoints;  // a few atoms very far away and some without position
  };
  const Case cases[] = {
      {"dense cloud, query = cell", 30, 3.5, 3.5, false},
      {"query wider than cells", 30, 2.0, 6.6, false},
      {"query narrower than cells", 50, 8.0, 2.6, false},
      {"stray far points enlarge cells", 40, 3.0, 4.0, true},
  };
  std::mt19937 rng(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::uniform_real_distribution<double> u(-c.spread / 2, c.spread / 2);
    std::vector<double> pts;
    for (int i = 0; i < 3000; ++i) {
      pts.push_back(u(rng));
      pts.push_back(u(rng));
      pts.push_back(u(rng));
    }
    if (c.strayPoints) {
      pts.insert(pts.end(), {1e6, -1e6, 3e5, 9e99, 9e99, 9e99, -2e7, 5, 5});
    }
    SpatialGrid grid;
    BuildSpatialGrid(grid, pts.data(), static_cast<uint32_t>(pts.size() / 3), c.cellSize);
    for (int q = 0; q < 300; ++q) {
      double centre[3] = {u(rng) * 1.2, u(rng) * 1.2, u(rng) * 1.2};
      std::vector<uint32_t> got;
      FindPointsWithin(grid, centre, c.radius, got);
      ASSERT_EQ(got, BruteForce(pts, centre, c.radius));
    }
    if (c.strayPoints) {
      double far[3] = {1e6, -1e6, 3e5};
      std::vector<uint32_t> got;
      FindPointsWithin(grid, far, 1.0, got);
      EXPECT_EQ(got, std::vector<uint32_t>{3000});
    }
  }
}

TEST(SpatialGrid, EdgeCases) {
  SpatialGrid grid;
  double centre[3] = {0, 0, 0};
  std::vector<uint32_t> got;
  BuildSpatialGrid(grid, nullptr, 0, 3.0);
  FindPointsWithin(grid, centre, 10, got);
  EXPECT_TRUE(got.empty());

  // Only atoms without a position: nothing is ever found.
  const double unplaced[] = {9e99, 9e99, 9e99};
  BuildSpatialGrid(grid, unplaced, 1, 3.0);
  FindPointsWithin(grid, centre, 1e300, got);
  EXPECT_TRUE(got.empty());

  // A point exactly at the radius is within; duplicates are all returned.
  const double pts[] = {1, 0, 0, 1, 0, 0, 2, 0, 0};
  BuildSpatialGrid(grid, pts, 3, 1.0);
  FindPointsWithin(grid, centre, 1.0, got);
  EXPECT_EQ(got, (std::vector<uint32_t>{0, 1}));
  got.clear();
  double nan[3] = {std::numeric_limits<double>::quiet_NaN(), 0, 0};
  FindPointsWithin(grid, nan, 5.0, got);
  EXPECT_TRUE(got.empty());
}

}  // namespace

namespace {

TEST(SpatialGrid, VisitStopsWhenAsked) {
  const double pts[] = {0, 0, 0, 0.5, 0, 0, 1, 0, 0, 1.5, 0, 0};
  SpatialGrid grid;
  BuildSpatialGrid(grid, pts, 4, 1.0);
  const double centre[3] = {0, 0, 0};
  int visits = 0;
  VisitPointsWithin(grid, centre, 5.0, [&](uint32_t, double) { return ++visits < 2; });
  EXPECT_EQ(visits, 2);
}

}  // namespace
