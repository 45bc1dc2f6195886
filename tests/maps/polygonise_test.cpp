// The cell polygoniser over every case index, with crossings at the middle
// of each crossed edge: the points it emits, the face pieces, the
// orientation rule and the room the vertex list has.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "maps/case_table.h"
#include "maps/contour.h"
#include "maps/emit_triangle.h"
#include "maps/polygonise.h"
#include "model/crystal.h"
#include "model/map_slots.h"
#include "model/settings.h"
#include "model/state.h"

namespace {

constexpr int kCorner[8][3] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0},
                               {0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}};
constexpr int kEdge[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                              {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

struct Triangle {
  double p[3][3];
  int index[3];
  int orientation;
  int countAtEmission;
};
std::vector<Triangle> gTriangles;

void Record(int a, int b, int c) {
  Triangle t{};
  const int idx[3] = {a, b, c};
  for (int v = 0; v < 3; ++v) {
    t.index[v] = idx[v];
    for (int k = 0; k < 3; ++k) t.p[v][k] = idx[v] >= 0 && idx[v] < 28 ? gCellVertexList[idx[v]][k] : NAN;
  }
  t.orientation = gCellOrientationFlag;
  t.countAtEmission = gCellVertexCount;
  gTriangles.push_back(t);
}

bool Below(int index, int corner) { return (index >> (7 - corner)) & 1; }

// Runs one cell: unit grid steps, crossings at mid-edge, stale edge points
// poisoned so that a point of an edge the level does not cross shows.
void RunCell(int index, int centreAbove, int centroids) {
  for (int n = 0; n < 8; ++n)
    for (int k = 0; k < 3; ++k) gCellCorners[n][k] = kCorner[n][k];
  for (int e = 0; e < 12; ++e) {
    gCellEdgeFraction[e] = Below(index, kEdge[e][0]) != Below(index, kEdge[e][1]) ? 0.5f : -1.0f;
    for (double& c : gCellEdgePoint[e]) c = std::numeric_limits<double>::quiet_NaN();
  }
  gCellCentreAbove = static_cast<uint8_t>(centreAbove);
  gContourCentroids = static_cast<uint8_t>(centroids);
  gTriangles.clear();
  const float origin[3] = {0, 0, 0};
  PolygoniseCell(index, origin);
}

// Triangles the case's polygons make (the rest are face pieces).
int PolygonTriangles(int index, int centroids) {
  const CellCase& c = kCellCases[index > 127 ? 255 - index : index];
  int n = 0;
  for (int p = 0; p < c.polygonCount; ++p)
    n += c.polygons[p].count == 3 ? 1 : (centroids ? c.polygons[p].count : c.polygons[p].count - 2);
  return n;
}

bool IsCrossedMidpoint(int index, const double p[3]) {
  for (int e = 0; e < 12; ++e) {
    if (Below(index, kEdge[e][0]) == Below(index, kEdge[e][1])) continue;
    bool same = true;
    for (int k = 0; k < 3; ++k)
      same = same && std::fabs(p[k] - 0.5 * (kCorner[kEdge[e][0]][k] + kCorner[kEdge[e][1]][k])) < 1e-12;
    if (same) return true;
  }
  return false;
}

class PolygoniseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gOutputTarget = kTargetSurface;
    gSurfaceTriangleSink = Record;
    gCurrentMap = 0;
    gMapSlots[0].region = 0;
    gLastLayer = -1;
  }
  void TearDown() override {
    gSurfaceTriangleSink = nullptr;
    gOutputTarget = kTargetOpenGL;
  }
};

TEST_F(PolygoniseTest, EveryCaseIndexKeepsTheTableRules) {
  for (int index = 1; index <= 254; ++index) {
    for (int centre = 0; centre <= 1; ++centre) {
      for (int centroids = 0; centroids <= 1; ++centroids) {
        SCOPED_TRACE(::testing::Message() << "index " << index << " centre " << centre << " centroids " << centroids);
        RunCell(index, centre, centroids);
        ASSERT_FALSE(gTriangles.empty());
        EXPECT_LE(gCellVertexCount, 28);
        const int polygonTriangles = PolygonTriangles(index, centroids);
        ASSERT_LE(polygonTriangles, static_cast<int>(gTriangles.size()));
        if (!centre) {
          EXPECT_EQ(polygonTriangles, static_cast<int>(gTriangles.size())) << "face pieces need the centre test";
        }
        for (size_t t = 0; t < gTriangles.size(); ++t) {
          const Triangle& tri = gTriangles[t];
          for (int v = 0; v < 3; ++v) {
            ASSERT_GE(tri.index[v], 0);
            ASSERT_LT(tri.index[v], tri.countAtEmission) << "a triangle names only points already appended";
            if (!centroids) {
              EXPECT_TRUE(IsCrossedMidpoint(index, tri.p[v])) << "triangle " << t << " point " << v;
            }
          }
          const double e1[3] = {tri.p[1][0] - tri.p[0][0], tri.p[1][1] - tri.p[0][1], tri.p[1][2] - tri.p[0][2]};
          const double e2[3] = {tri.p[2][0] - tri.p[0][0], tri.p[2][1] - tri.p[0][1], tri.p[2][2] - tri.p[0][2]};
          const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                               e1[0] * e2[1] - e1[1] * e2[0]};
          if (static_cast<int>(t) >= polygonTriangles) {
            // A face piece lies flat in one cube face.
            bool flat = false;
            for (int k = 0; k < 3; ++k)
              for (double side : {0.0, 1.0})
                flat = flat || (tri.p[0][k] == side && tri.p[1][k] == side && tri.p[2][k] == side);
            EXPECT_TRUE(flat) << "face piece " << t;
            continue;
          }
          // The normal points toward the nearest corner at or below the
          // level (flag 0) or above it (flag 1), and away from the nearest
          // corner of the other kind (corners off the triangle's plane).
          const double mid[3] = {(tri.p[0][0] + tri.p[1][0] + tri.p[2][0]) / 3,
                                 (tri.p[0][1] + tri.p[1][1] + tri.p[2][1]) / 3,
                                 (tri.p[0][2] + tri.p[1][2] + tri.p[2][2]) / 3};
          double best[2] = {1e9, 1e9};
          double side[2] = {0, 0};
          for (int c = 0; c < 8; ++c) {
            const double d[3] = {kCorner[c][0] - mid[0], kCorner[c][1] - mid[1], kCorner[c][2] - mid[2]};
            const double dist = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
            const int kind = Below(index, c) ? 0 : 1;
            const double s = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
            if (std::fabs(s) > 1e-9 && dist < best[kind] - 1e-12) {  // corners in the plane tell nothing
              best[kind] = dist;
              side[kind] = s;
            }
          }
          const int toward = tri.orientation == 0 ? 0 : 1;
          EXPECT_GT(side[toward], 0) << "triangle " << t << " faces the wrong way";
          EXPECT_LT(side[1 - toward], 0) << "triangle " << t;
        }
      }
    }
  }
}

// The cases the table spells out in its edge cases, with the points they
// must emit (edge numbers) and the orientation flag.
TEST_F(PolygoniseTest, NamedCasesEmitTheirTriangles) {
  auto mid = [](int e, double out[3]) {
    for (int k = 0; k < 3; ++k) out[k] = 0.5 * (kCorner[kEdge[e][0]][k] + kCorner[kEdge[e][1]][k]);
  };
  struct Row {
    int index, centre, centroids;
    size_t triangles;
    int firstEdges[3];
    int orientation;
    const char* what;
  } rows[] = {
      {1, 0, 0, 1, {6, 7, 11}, 0, "only corner 7 at or below"},
      {254, 0, 0, 1, {6, 7, 11}, 1, "every corner but 7 at or below"},
      {128, 0, 0, 1, {8, 0, 3}, 0, "only corner 0, reduced to 127"},
      {127, 0, 0, 1, {8, 0, 3}, 1, "case 127 itself is flipped"},
      {5, 0, 0, 2, {4, 5, 9}, 0, "two corners of face c1, no centre test"},
      {5, 1, 0, 4, {4, 5, 9}, 0, "the quad of face c1 as two triangles"},
      {5, 1, 1, 6, {4, 5, 9}, 0, "the quad of face c1 around its centre"},
      {26, 1, 1, 9, {11, 3, 2}, 0, "face triangles stay triangles with centroids"},
      {30, 0, 1, 4, {11, 3, 2}, 0, "spelled-out triangles stay single"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    RunCell(row.index, row.centre, row.centroids);
    ASSERT_EQ(gTriangles.size(), row.triangles);
    for (int v = 0; v < 3; ++v) {
      double want[3];
      mid(row.firstEdges[v], want);
      for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(gTriangles[0].p[v][k], want[k]);
    }
    EXPECT_EQ(gTriangles[0].orientation, row.orientation);
  }
  // The face centre of c1 (z = 1) is the fourth point of the split quad.
  RunCell(5, 1, 1);
  const Triangle& last = gTriangles.back();
  EXPECT_DOUBLE_EQ(last.p[2][0], 0.5);
  EXPECT_DOUBLE_EQ(last.p[2][1], 0.5);
  EXPECT_DOUBLE_EQ(last.p[2][2], 1.0);
  // A pentagon around its centroid: five triangles sharing the mean point.
  RunCell(7, 0, 1);
  ASSERT_EQ(gTriangles.size(), 5u);
  for (const Triangle& t : gTriangles) EXPECT_EQ(t.index[2], 5);
}

}  // namespace
