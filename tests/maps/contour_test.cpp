// The contour engine on real and made maps: gemmi's density of ubiquitin
// against skimage's marching cubes, a DelPhi map of the distance to a
// point contoured into a sphere where it belongs, and the walk's boxes,
// levels and unit-cell outline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <sstream>
#include <tuple>
#include <vector>

#include "maps/contour.h"
#include "maps/density_fit.h"
#include "maps/emit_triangle.h"
#include "maps/map_input.h"
#include "maps/map_read_common.h"
#include "maps/map_readers.h"
#include "maps/maps_hooks.h"
#include "maps/polygonise.h"
#include "model/alerts.h"
#include "model/crystal.h"
#include "model/map_slots.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "support_map_files.h"

namespace {

// Triangles of target 4 as their three points.
std::vector<std::array<Point3, 3>> gSurface;
void CollectTriangle(int a, int b, int c) {
  gSurface.push_back({Point3(gCellVertexList[a]), Point3(gCellVertexList[b]), Point3(gCellVertexList[c])});
}

// Lines of target 1.
std::vector<std::pair<Point3, Point3>> gLines;
std::vector<int32_t> gLineColors;
int32_t gColor = 7;
void CollectLine(const double a[3], const double b[3]) {
  gLines.emplace_back(Point3(a), Point3(b));
  gLineColors.push_back(gColor);
}

class ContourTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMapState();
    gSurface.clear();
    gLines.clear();
    gLineColors.clear();
    gSurfaceTriangleSink = CollectTriangle;
    gMapsHooks.DrawLine = CollectLine;
    gMapsHooks.DrawDashedLine = CollectLine;
    gMapsHooks.GetDrawColor = [] { return gColor; };
    gMapsHooks.SetDrawColor = [](int32_t c) { gColor = c; };
    gSurfaceQuality = 0;
  }
  void TearDown() override {
    gSurfaceTriangleSink = nullptr;
    gOutputTarget = kTargetOpenGL;
    ResetMapState();
  }
  // Contours slot 0 in target 4.
  void Surface(float level) {
    gOutputTarget = kTargetSurface;
    gCurrentMap = 0;
    ContourGrid(level);
    gOutputTarget = kTargetOpenGL;
  }
};

double Area(const std::array<Point3, 3>& t) { return 0.5 * Length(Cross(t[1] - t[0], t[2] - t[0])); }

TEST_F(ContourTest, UbiquitinDensityMatchesMarchingCubes) {
  MapSandbox box("ubiquitin");
  const std::string map = box.root + "/1ubq.ccp4";
  std::string output;
  if (!RunMapScript({"density", std::string(TALMA_SHARED_DIR) + "/data/structures/1ubq.pdb", map}, output))
    FAIL() << "the gemmi map script failed (python3-gemmi, installed by ./test.sh)";
  ASSERT_EQ(ReadCcp4Map(map), 0);
  MapSlot& slot = gMapSlots[0];
  slot.region = 0;
  const float level = slot.sigma * 1.0f;
  Surface(level);
  ASSERT_TRUE(RunMapScript({"cubes", map, std::to_string(level)}, output));
  std::istringstream in(output);
  std::string key;
  double area = 0;
  long vertices = 0;
  in >> key >> area >> key >> vertices;
  ASSERT_GT(vertices, 1000);

  double ours = 0;
  std::set<std::tuple<long, long, long>> points;
  for (const auto& t : gSurface) {
    ours += Area(t);
    for (const Point3& p : t)
      points.emplace(std::lround(p.x * 1e4), std::lround(p.y * 1e4), std::lround(p.z * 1e4));
  }
  EXPECT_NEAR(ours, area, 0.02 * area) << "total area";
  EXPECT_NEAR(static_cast<double>(points.size()), static_cast<double>(vertices), 0.01 * vertices)
      << "distinct crossing points";
}

TEST_F(ContourTest, DelphiSphereSitsWhereThePotentialSaysItIs) {
  // Values: distance from a point off the grid's centre; the file's grid is
  // centred on (1.23, -4.56, 7.89) with 2 points per Angstrom.
  const int n = 41;
  const float scale = 2.0f;
  const float centre[3] = {1.23f, -4.56f, 7.89f};
  const Point3 target(1.5, -4.3, 7.6);
  const double radius = 5.0;
  std::vector<float> values(static_cast<size_t>(n) * n * n);
  for (int z = 0; z < n; ++z)
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const Point3 p(centre[0] + (x - (n - 1) / 2.0) / scale, centre[1] + (y - (n - 1) / 2.0) / scale,
                       centre[2] + (z - (n - 1) / 2.0) / scale);
        values[(static_cast<size_t>(z) * n + y) * n + x] = static_cast<float>(Distance(p, target));
      }
  const std::string bytes = DelphiBytes(n, values, scale, centre, true);
  MemoryMapInput input(bytes);
  ASSERT_EQ(ReadDelphiMapFrom(input, "distance.phi"), 0);
  Surface(static_cast<float>(radius));
  ASSERT_GT(gSurface.size(), 500u);
  // Least-squares sphere: |p|^2 = 2 c.p + (r^2 - |c|^2).
  double m[4][5] = {};
  for (const auto& t : gSurface)
    for (const Point3& p : t) {
      const double row[4] = {2 * p.x, 2 * p.y, 2 * p.z, 1};
      const double rhs = Dot(p, p);
      for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) m[i][j] += row[i] * row[j];
        m[i][4] += row[i] * rhs;
      }
    }
  for (int i = 0; i < 4; ++i)
    for (int r = i + 1; r < 4; ++r) {
      const double f = m[r][i] / m[i][i];
      for (int j = i; j < 5; ++j) m[r][j] -= f * m[i][j];
    }
  double c[4];
  for (int i = 3; i >= 0; --i) {
    double s = m[i][4];
    for (int j = i + 1; j < 4; ++j) s -= m[i][j] * c[j];
    c[i] = s / m[i][i];
  }
  EXPECT_NEAR(c[0], target.x, 0.01);
  EXPECT_NEAR(c[1], target.y, 0.01);
  EXPECT_NEAR(c[2], target.z, 0.01);
  EXPECT_NEAR(std::sqrt(c[3] + c[0] * c[0] + c[1] * c[1] + c[2] * c[2]), radius, 0.02);
}

// A made map: the distance from grid point (5, 5, 5) of a 1 A grid.
void MakeDistanceMap(MapSlot& slot, int n, double alpha = 90) {
  slot.cell[0] = slot.cell[1] = slot.cell[2] = n;
  slot.cell[3] = alpha;
  slot.cell[4] = slot.cell[5] = 90;
  for (int k = 0; k < 3; ++k) {
    slot.intervals[k] = slot.extent[k] = n;
    slot.first[k] = 0;
    slot.last[k] = n - 1;
    slot.spacing[k] = 1;
    slot.fromSection[k] = 0;
    slot.toSection[k] = n - 1;
  }
  slot.data.resize(static_cast<size_t>(n) * n * n);
  for (int z = 0; z < n; ++z)
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x)
        slot.data[(static_cast<size_t>(z) * n + y) * n + x] =
            static_cast<float>(std::sqrt((x - 5.0) * (x - 5.0) + (y - 5.0) * (y - 5.0) + (z - 5.0) * (z - 5.0)));
  slot.region = 0;
}

TEST_F(ContourTest, BoxesLevelsAndCells) {
  MapSlot& slot = gMapSlots[0];
  MakeDistanceMap(slot, 12);
  struct Row {
    const char* what;
    void (*prepare)(MapSlot&);
    float level;
    bool triangles;
  } rows[] = {
      {"whole map", [](MapSlot&) {}, 2.5f, true},
      {"level above 9999.9 draws no contour", [](MapSlot&) {}, 10000.0f, false},
      {"cell alpha 0 draws nothing", [](MapSlot& s) { s.cell[3] = 0; }, 2.5f, false},
      {"cell edge below 1.1 draws nothing", [](MapSlot& s) { s.cell[0] = 1.0; }, 2.5f, false},
      {"box away from the sphere", [](MapSlot& s) { s.fromSection[0] = 9; }, 2.5f, false},
      {"level below every value", [](MapSlot&) {}, -1.0f, false},
      {"region 2 with nothing selected", [](MapSlot& s) { s.region = 2; }, 2.5f, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    MakeDistanceMap(slot, 12);
    row.prepare(slot);
    gSurface.clear();
    Surface(row.level);
    EXPECT_EQ(!gSurface.empty(), row.triangles);
  }
}

TEST_F(ContourTest, RegionOneFollowsTheCentreAtomAndKeepsTheLastBoxWhenItIsGone) {
  MapSlot& slot = gMapSlots[0];
  MakeDistanceMap(slot, 20);
  slot.region = 1;
  for (double& h : slot.halfBox) h = 2.0;
  gLastLayer = 0;
  gLayer[0] = LayerRecord();
  auto group = std::make_unique<GroupRecord>();
  group->atomCount = 1;
  group->coords = {7.4, 8.9, 3.2};
  gLayer[0].groups.push_back(std::move(group));
  gLayer[0].atomInfos.emplace_back(1);
  gCenterLayer = 0;
  gCenterGroup = 0;
  gCenterAtom = 0;
  Surface(1.0f);
  EXPECT_EQ(slot.fromSection[0], 5);
  EXPECT_EQ(slot.toSection[0], 9);
  EXPECT_EQ(slot.fromSection[1], 6);
  EXPECT_EQ(slot.toSection[2], 5);
  gCenterAtom = 3;  // gone
  Surface(1.0f);
  EXPECT_EQ(slot.fromSection[0], 5) << "the last box stays";
  EXPECT_EQ(slot.toSection[2], 5);
  // A centre far outside the map collapses the box onto its edge.
  gCenterAtom = 0;
  gLayer[0].groups[0]->coords = {500, 8, 3};
  gSurface.clear();
  Surface(2.5f);
  EXPECT_EQ(slot.fromSection[0], 19);
  EXPECT_EQ(slot.toSection[0], 19);
  EXPECT_TRUE(gSurface.empty());
  gLayer[0] = LayerRecord();
  gLastLayer = -1;
}

// A contour drawn while a density fit runs starts the fit table over with
// the atoms of the centre group, as stored, at most the table's 40.
TEST_F(ContourTest, DensityFitModeStartsTheFitTableAtTheCentreGroup) {
  struct Case {
    const char* what;
    int atoms;
    int tableCount;
  };
  const Case cases[] = {
      {"a residue's atoms", 5, 5},
      {"a large HET group fills the table", 45, kFitTableAtoms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MapSlot& slot = gMapSlots[0];
    MakeDistanceMap(slot, 20);
    slot.region = 1;
    for (double& h : slot.halfBox) h = 2.0;
    gLastLayer = 0;
    gLayer[0] = LayerRecord();
    auto group = std::make_unique<GroupRecord>();
    group->atomCount = c.atoms;
    for (int a = 0; a < c.atoms; ++a) group->coords.insert(group->coords.end(), {7.4 + 0.1 * a, 8.9, 3.2 - 0.1 * a});
    gLayer[0].groups.push_back(std::move(group));
    gLayer[0].atomInfos.emplace_back(c.atoms);
    gCenterLayer = 0;
    gCenterGroup = 0;
    gCenterAtom = 0;
    // What an earlier fit left behind.
    gFitAtomTable.count = 3;
    gFitAtomTable.score = 12;
    gFitAtomTable.nearestDistanceSq[0] = 0.5f;
    gDensityFitMode = 1;
    Surface(1.0f);
    gDensityFitMode = 0;
    EXPECT_EQ(gFitAtomTable.count, c.tableCount);
    EXPECT_EQ(gFitAtomTable.score, 0);
    for (int a = 0; a < c.tableCount; ++a) {
      EXPECT_DOUBLE_EQ(gFitAtomTable.position[a][0], 7.4 + 0.1 * a);
      EXPECT_DOUBLE_EQ(gFitAtomTable.position[a][2], 3.2 - 0.1 * a);
      EXPECT_EQ(gFitAtomTable.nearestDistanceSq[a], 9999);
    }
    gLayer[0] = LayerRecord();
    gLastLayer = -1;
  }
}

TEST_F(ContourTest, RegionTwoKeepsOnlyCellsNearSelectedAtoms) {
  MapSlot& slot = gMapSlots[0];
  MakeDistanceMap(slot, 12);
  slot.region = 2;
  gLastLayer = 0;
  gLayer[0] = LayerRecord();
  auto group = std::make_unique<GroupRecord>();
  group->atomCount = 1;
  group->coords = {7.5, 5.0, 5.0};  // on the sphere of radius 2.5
  group->flags = kGroupSelected;
  gLayer[0].groups.push_back(std::move(group));
  gLayer[0].atomInfos.emplace_back(1);
  Surface(2.5f);
  ASSERT_FALSE(gSurface.empty());
  for (const auto& t : gSurface) EXPECT_GT(t[0].x, 5.0) << "only the side near the selected atom";
  const size_t near = gSurface.size();
  gLayer[0].groups[0]->flags = 0;
  gSurface.clear();
  Surface(2.5f);
  EXPECT_TRUE(gSurface.empty());
  gLayer[0].groups[0]->flags = kGroupSelected;
  slot.region = 0;
  gSurface.clear();
  Surface(2.5f);
  EXPECT_GT(gSurface.size(), near);
  gLayer[0] = LayerRecord();
  gLastLayer = -1;
}

TEST_F(ContourTest, CoarseAxisLeavesTheLastOddIntervalOut) {
  MapSlot& slot = gMapSlots[0];
  MakeDistanceMap(slot, 12);
  // Only the plane x = 10 and x = 11 hold values below 0.5: a coarse walk
  // over 0..11 along x visits cells 0-2, ..., 8-10 and never reaches 11.
  for (float& v : slot.data) v = 1;
  for (int z = 0; z < 12; ++z)
    for (int y = 0; y < 12; ++y) slot.data[(static_cast<size_t>(z) * 12 + y) * 12 + 11] = 0;
  Surface(0.5f);
  EXPECT_FALSE(gSurface.empty());
  slot.coarse[0] = 1;
  gSurface.clear();
  Surface(0.5f);
  EXPECT_TRUE(gSurface.empty());
}

// A map with holes (a plane of NaN, of infinities, one NaN point) read from
// a CCP4 file: the note counts the holes, and no contour line or triangle
// edge reaches past its cell (1 A a step here, so 2 A at most), where a hole
// taken as "above" with no crossing point drew lines across the view.
TEST_F(ContourTest, NonFiniteValuesCloseTheContourInTheirCell) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Row {
    const char* what;
    float hole;
    bool slab;  // the whole plane z = 8, else the one point (5, 5, 8)
    long count;
  } rows[] = {
      {"clean map", 0, false, 0},
      {"NaN slab", nan, true, 16 * 16},
      {"+Inf slab", inf, true, 16 * 16},
      {"-Inf slab", -inf, true, 16 * 16},
      {"one NaN point", nan, false, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TestGrid grid = PatternGrid(16, 16, 16);
    for (int k = 0; k < 3; ++k) grid.cell[k] = 16;
    if (row.count > 0) {
      for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i)
          if (row.slab || (i == 5 && j == 5)) grid.at(i, j, 8) = row.hole;
    }
    const std::string bytes = Ccp4Bytes(grid);
    MemoryMapInput input(bytes);
    ClearAlertLog();
    ASSERT_EQ(ReadCcp4MapFrom(input, "holes.ccp4"), 0);
    if (row.count == 0) {
      EXPECT_TRUE(AlertLog().empty());
    } else {
      ASSERT_EQ(AlertLog().size(), 1u);
      EXPECT_EQ(AlertLog()[0].text, std::string(kMapNonFiniteText) + "  (" + std::to_string(row.count) + ")");
    }
    gMapSlots[0].region = 0;
    gSurface.clear();
    Surface(0.3f);
    ASSERT_FALSE(gSurface.empty());
    double longest = 0;
    for (const auto& t : gSurface)
      for (int e = 0; e < 3; ++e) {
        EXPECT_TRUE(std::isfinite(t[e].x) && std::isfinite(t[e].y) && std::isfinite(t[e].z));
        longest = std::max(longest, Distance(t[e], t[(e + 1) % 3]));
      }
    EXPECT_LE(longest, 2.0) << "longest triangle edge";
    gLines.clear();
    gOutputTarget = kTargetOpenGL;
    ContourGrid(0.3f);
    ASSERT_FALSE(gLines.empty());
    longest = 0;
    for (const auto& [a, b] : gLines) longest = std::max(longest, Distance(a, b));
    EXPECT_LE(longest, 2.0) << "longest contour line";
  }
}

TEST_F(ContourTest, UnitCellOutlineIsDashedAndSpansAnObliqueCell) {
  MapSlot& slot = gMapSlots[0];
  MakeDistanceMap(slot, 12, 70);
  slot.drawCell = 1;
  slot.cell[4] = 100;
  slot.cell[5] = 115;
  gColorIndices.assign(18, 0);
  gColorIndices[5] = 555;
  gOutputTarget = kTargetOpenGL;
  gColor = 7;
  ContourGrid(10000.0f);  // the outline only
  // Twelve edges of 12 intervals: 11 steps, every second drawn: 6 dashes.
  ASSERT_EQ(gLines.size(), 72u);
  EXPECT_EQ(gColor, 7) << "the caller's colour is back";
  int marked = 0;
  for (int32_t c : gLineColors) marked += c == 555;
  EXPECT_EQ(marked, 12) << "one dash an edge starts at step 8";
  // The far corner of the outline is the cell's (1, 1, 1) corner.
  ComputeCellVectors();
  const Point3 far = FractionalToCartesian(1, 1, 1);
  double best = 1e9;
  for (const auto& [a, b] : gLines) best = std::min(best, Distance(b, far));
  // The last dash of each edge ends one step short of the corner (11 steps, six dashes).
  EXPECT_LT(best, 12.0 / 11.0 * 1.5);
  double corners[8][3];
  WholeCellCorners(corners);
  EXPECT_NEAR(corners[6][0], far.x, 1e-9);
  EXPECT_NEAR(corners[6][1], far.y, 1e-9);
  EXPECT_NEAR(corners[6][2], far.z, 1e-9);
  // A slot without grid data draws solid edges of 16 intervals.
  slot.data.clear();
  gLines.clear();
  ContourGrid(1.0f);
  EXPECT_EQ(gLines.size(), 12u * 15u);
}

TEST_F(ContourTest, DashedSegmentsByIntervalCount) {
  MapSlot& slot = gMapSlots[0];
  MakeDistanceMap(slot, 4);
  gOutputTarget = kTargetOpenGL;
  const double a[3] = {0, 0, 0}, b[3] = {10, 0, 0};
  struct Row {
    unsigned n;
    size_t lines;
  } rows[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {11, 5}, {12, 6}};
  for (const Row& row : rows) {
    gLines.clear();
    DrawDashedSegment(a, b, row.n);
    EXPECT_EQ(gLines.size(), row.lines) << row.n;
  }
}

}  // namespace
