// Layer translation: everything drawn for the layer moves, the frame does
// not, unplaced atoms stay unplaced, and the centring shift honours the
// layers' "can move" flag and the selection.
#include <gtest/gtest.h>

#include <cstring>

#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/translation.h"

namespace {

// MET 1 of ubiquitin (1UBQ): N, CA, C, O, CB; the last atom is left without a
// position as the loader does for a missing side-chain atom, and one hydrogen
// slot holds a placed amide H.
void FillLayer(int layer) {
  ResetLayerRecord(layer);
  LayerRecord& L = gLayer[layer];
  const double atoms[5][3] = {{27.340, 24.430, 2.614}, {26.266, 25.413, 2.842},
                              {26.913, 26.639, 3.531}, {27.886, 26.463, 4.263},
                              {25.112, 24.880, 3.649}};
  for (int gi = 0; gi < 2; ++gi) {
    GroupRecord& g = AppendGroup(L);
    ResizeGroupAtoms(g, L.atomInfos.back(), 6, 1);
    for (int a = 0; a < 5; ++a)
      for (int k = 0; k < 3; ++k) g.atom(a)[k] = atoms[a][k] + 10 * gi;
    g.atom(6)[0] = 27.9;
    g.atom(6)[1] = 23.6;
    g.atom(6)[2] = 2.1;
  }
  L.groups[1]->flags = kGroupSelected;
  PolarHydrogen h0, h1;
  h0.group = 0;
  h1.group = 1;
  h0.coords[0] = h1.coords[0] = 1.0;
  L.polarHydrogens = {h0, h1};
  DistanceLabel label;
  label.point1[0] = 2.0;
  label.point2[0] = 3.0;
  L.labels = {label};
  // Whole points: a test before may have moved this layer's axes and box.
  for (int p = 0; p < 7; ++p) {
    L.axisPoints[p][0] = p;
    L.axisPoints[p][1] = L.axisPoints[p][2] = 0;
  }
  for (int c = 0; c < 8; ++c) {
    L.boxCorners[c][0] = 100 + c;
    L.boxCorners[c][1] = L.boxCorners[c][2] = 0;
  }
  L.frame = ReferenceFrame{};
  L.frame.m[0][0] = 1.0;
}

class Translation : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitApplicationState(1024, 768), 1);
    FillLayer(0);
    FillLayer(1);
    gLastLayer = 1;
  }
};

TEST_F(Translation, AxisMovesEverythingDrawnButNotTheFrame) {
  const LayerRecord& L = gLayer[0];
  struct Case {
    void (*translate)(int, double);
    int axis;
  } cases[] = {{TranslateLayerX, 0}, {TranslateLayerY, 1}, {TranslateLayerZ, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.axis);
    FillLayer(0);
    const double before = L.groups[0]->atom(1)[c.axis];
    const double otherBefore = L.groups[0]->atom(1)[(c.axis + 1) % 3];
    c.translate(0, 5.0);
    EXPECT_DOUBLE_EQ(L.groups[0]->atom(1)[c.axis], before + 5.0);
    EXPECT_DOUBLE_EQ(L.groups[0]->atom(1)[(c.axis + 1) % 3], otherBefore);
    EXPECT_DOUBLE_EQ(L.groups[1]->atom(0)[c.axis], (c.axis == 0 ? 37.340 : c.axis == 1 ? 34.430 : 12.614) + 5.0);
    EXPECT_EQ(L.groups[0]->atom(5)[c.axis], kNoPosition);      // unplaced stays unplaced
    const double slot[3] = {27.9, 23.6, 2.1};
    EXPECT_DOUBLE_EQ(L.groups[0]->atom(6)[c.axis], slot[c.axis] + 5.0);  // hydrogen slot
    EXPECT_DOUBLE_EQ(L.polarHydrogens[1].coords[c.axis], (c.axis == 0 ? 1.0 : 0.0) + 5.0);
    EXPECT_DOUBLE_EQ(L.labels[0].point2[c.axis], (c.axis == 0 ? 3.0 : 0.0) + 5.0);
    EXPECT_DOUBLE_EQ(L.axisPoints[3][c.axis], (c.axis == 0 ? 3.0 : 0.0) + 5.0);
    EXPECT_DOUBLE_EQ(L.boxCorners[7][c.axis], (c.axis == 0 ? 107.0 : 0.0) + 5.0);
    EXPECT_EQ(L.frame.m[0][0], 1.0);
    EXPECT_EQ(L.frame.m[4][c.axis], 0.0);
  }
  // The other layer did not move.
  EXPECT_DOUBLE_EQ(gLayer[1].groups[0]->atom(0)[0], 27.340);
}

TEST_F(Translation, ThereAndBackRestoresEveryCoordinate) {
  LayerRecord& L = gLayer[0];
  const std::vector<double> coords = L.groups[1]->coords;
  TranslateLayerX(0, 5.0);
  TranslateLayerX(0, -5.0);
  for (size_t i = 0; i < coords.size(); ++i) EXPECT_NEAR(L.groups[1]->coords[i], coords[i], 1e-12);
  EXPECT_NEAR(L.labels[0].point1[0], 2.0, 1e-12);
  EXPECT_NEAR(L.axisPoints[6][0], 6.0, 1e-12);
  EXPECT_NEAR(L.boxCorners[0][0], 100.0, 1e-12);
}

TEST_F(Translation, LayerWithoutHydrogensOrLabels) {
  gLayer[0].polarHydrogens.clear();
  gLayer[0].labels.clear();
  TranslateLayerZ(0, 1.0);
  EXPECT_DOUBLE_EQ(gLayer[0].groups[0]->atom(0)[2], 3.614);
  EXPECT_DOUBLE_EQ(gLayer[0].axisPoints[0][2], 1.0);
}

TEST_F(Translation, AllLayersZSkipsZero) {
  TranslateAllLayersZ(0.0);
  EXPECT_DOUBLE_EQ(gLayer[1].axisPoints[0][2], 0.0);
  TranslateAllLayersZ(2.0);
  EXPECT_DOUBLE_EQ(gLayer[0].axisPoints[0][2], 2.0);
  EXPECT_DOUBLE_EQ(gLayer[1].axisPoints[0][2], 2.0);
  EXPECT_DOUBLE_EQ(gLayer[2].axisPoints[0][2], 0.0);  // beyond gLastLayer
}

TEST_F(Translation, CentringShiftMovesOnlyMovableLayers) {
  gLayer[1].flags &= ~kLayerCanMove;
  gCenterShift[0] = 1.0;
  gCenterShift[1] = -1.0;
  gCenterShift[2] = 0.5;
  ShiftMovableLayers(false);
  EXPECT_DOUBLE_EQ(gLayer[0].groups[0]->atom(0)[0], 28.340);
  EXPECT_DOUBLE_EQ(gLayer[0].groups[0]->atom(0)[1], 23.430);
  EXPECT_DOUBLE_EQ(gLayer[0].axisPoints[0][2], 0.5);
  EXPECT_DOUBLE_EQ(gLayer[0].boxCorners[0][0], 101.0);
  EXPECT_DOUBLE_EQ(gLayer[1].groups[0]->atom(0)[0], 27.340);
}

TEST_F(Translation, CentringShiftOfTheSelectionOnly) {
  gCenterShift[0] = 1.0;
  ShiftMovableLayers(true);
  const LayerRecord& L = gLayer[0];
  EXPECT_DOUBLE_EQ(L.groups[0]->atom(0)[0], 27.340);       // not selected
  EXPECT_DOUBLE_EQ(L.groups[1]->atom(0)[0], 38.340);       // selected
  EXPECT_DOUBLE_EQ(L.polarHydrogens[0].coords[0], 1.0);
  EXPECT_DOUBLE_EQ(L.polarHydrogens[1].coords[0], 2.0);
  EXPECT_DOUBLE_EQ(L.labels[0].point1[0], 3.0);            // labels always move
  EXPECT_DOUBLE_EQ(L.axisPoints[1][0], 1.0);               // axes stay
  // The box is recomputed over the placed heavy atoms of both groups.
  EXPECT_DOUBLE_EQ(L.boxCorners[1][0], 25.112);
  EXPECT_DOUBLE_EQ(L.boxCorners[0][0], 38.886);
  EXPECT_DOUBLE_EQ(L.boxCorners[0][2], 14.263);
}

}  // namespace
