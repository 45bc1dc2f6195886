// Moving whole layers: a frame applied to a layer or to its selected groups
// (TransformLayer) and the turns of a layer about the coordinate axes. What
// moves, what stays (box, labels, axis points), unplaced atoms, the refusal
// when nothing is selected, the way back through the inverse, and a move of
// every group that takes the layer out of its crystal cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "model/alerts.h"
#include "model/frames.h"
#include "model/geometry.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"

namespace {

constexpr double kPi = 3.141592653589793;

// MET 1 of ubiquitin (1UBQ) twice, the second copy 10 A further along each
// axis: N, CA, C, O, CB, one side-chain atom left without a position (as the
// loader leaves a missing atom) and a hydrogen slot. Group 1 is selected.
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
    StorePoint(g.atom(6), {27.9 + 10 * gi, 23.6, 2.1});
  }
  L.groups[1]->flags = kGroupSelected;
  PolarHydrogen h0, h1;
  h0.group = 0;
  h1.group = 1;
  StorePoint(h0.coords, {1, 2, 3});
  StorePoint(h1.coords, {4, 5, 6});
  L.polarHydrogens = {h0, h1};
  DistanceLabel label;
  StorePoint(label.point1, {2, 0, 0});
  L.labels = {label};
  for (int p = 0; p < 7; ++p) StorePoint(L.axisPoints[p], {double(p), 1, 0});
  for (int c = 0; c < 8; ++c) StorePoint(L.boxCorners[c], {100.0 + c, 0, 1});
}

void ExpectPointNear(const double* got, const Point3& want, double tol = 1e-9) {
  EXPECT_NEAR(got[0], want.x, tol);
  EXPECT_NEAR(got[1], want.y, tol);
  EXPECT_NEAR(got[2], want.z, tol);
}

// The frame of the worked example: a quarter turn about z around (1, 0, 0),
// then 5 A along z.
ReferenceFrame QuarterFrame() {
  ReferenceFrame f{};
  StorePoint(f.m[0], {0, 1, 0});
  StorePoint(f.m[1], {-1, 0, 0});
  StorePoint(f.m[2], {0, 0, 1});
  StorePoint(f.m[3], {1, 0, 0});
  StorePoint(f.m[4], {0, 0, 5});
  return f;
}

class LayerTransform : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitApplicationState(1024, 768), 1);
    FillLayer(0);
    gLastLayer = 0;
    ClearAlertLog();
  }
  LayerRecord& L = gLayer[0];
};

}  // namespace

TEST_F(LayerTransform, WholeLayerMovesAtomsHydrogensAndAxesOnly) {
  const ReferenceFrame f = QuarterFrame();
  const Point3 ca1(L.groups[1]->atom(1));
  ASSERT_EQ(TransformLayer(0, f, 0), 0);
  ExpectPointNear(L.groups[1]->atom(1), MapPointToFrame(ca1, f));
  // (x, y, z) -> (-y, x - 1, z + 5) for this frame.
  ExpectPointNear(L.groups[0]->atom(0), {-24.430, 27.340 - 1, 2.614 + 5});
  ExpectPointNear(L.groups[0]->atom(6), {-23.6, 27.9 - 1, 2.1 + 5});  // hydrogen slot
  EXPECT_EQ(L.groups[0]->atom(5)[0], kNoPosition);                        // unplaced stays
  EXPECT_EQ(L.groups[0]->atom(5)[1], kNoPosition);
  ExpectPointNear(L.polarHydrogens[0].coords, {-2, 1 - 1, 3 + 5});
  ExpectPointNear(L.axisPoints[3], {-1, 3 - 1, 0 + 5});
  ExpectPointNear(L.boxCorners[2], {102, 0, 1});  // box and labels stay
  ASSERT_EQ(L.labels.size(), 1u);
  ExpectPointNear(L.labels[0].point1, {2, 0, 0});
  EXPECT_TRUE(AlertLog().empty());

  // And back with the inverse.
  ASSERT_EQ(TransformLayer(0, f, kTransformInverse), 0);
  ExpectPointNear(L.groups[1]->atom(1), ca1);
  ExpectPointNear(L.groups[0]->atom(0), {27.340, 24.430, 2.614});
  ExpectPointNear(L.polarHydrogens[1].coords, {4, 5, 6});
  ExpectPointNear(L.axisPoints[3], {3, 1, 0});
}

TEST_F(LayerTransform, SelectedGroupsOnly) {
  const ReferenceFrame f = QuarterFrame();
  ASSERT_EQ(TransformLayer(0, f, kTransformSelectedOnly), 0);
  ExpectPointNear(L.groups[0]->atom(0), {27.340, 24.430, 2.614});        // not selected
  ExpectPointNear(L.groups[1]->atom(0), {-34.430, 37.340 - 1, 12.614 + 5});
  ExpectPointNear(L.polarHydrogens[0].coords, {1, 2, 3});
  ExpectPointNear(L.polarHydrogens[1].coords, {-5, 4 - 1, 6 + 5});
  ExpectPointNear(L.axisPoints[3], {3, 1, 0});  // axes stay
  EXPECT_TRUE(L.labels.empty());                // labels dropped
  // The box is recomputed over the placed atoms of both groups.
  double lo = 1e9;
  for (const auto& g : L.groups)
    for (int a = 0; a < g->atomCount; ++a)
      if (!IsUnplaced(g->atom(a)[0])) lo = std::min(lo, g->atom(a)[0]);
  EXPECT_DOUBLE_EQ(L.boxCorners[1][0], lo);

  ASSERT_EQ(TransformLayer(0, f, kTransformSelectedOnly | kTransformInverse), 0);
  ExpectPointNear(L.groups[1]->atom(0), {37.340, 34.430, 12.614});
}

// A transformation of the selected groups that moves every group with a
// placed atom takes the layer out of its crystal cell: the move is kept as
// its cell move, in file coordinates (through the frame the layer has), so
// that its crystal frame maps the file coordinates to where the atoms are;
// the frame and axis points, which maps, surfaces and UnFit follow, stay. A
// frame that is not a rotation and a translation, a move of some groups and
// an operator that keeps the atoms in their crystal leave the cell as it is.
TEST_F(LayerTransform, EveryGroupSelectedMovesTheLayerOutOfItsCell) {
  ReferenceFrame stretch = QuarterFrame();
  for (int k = 0; k < 3; ++k) stretch.m[0][k] *= 2;
  struct Case {
    const char* what;
    bool selectFirst;       // group 1 is selected from the fixture
    bool unplacedGroup;     // a third group, unselected, with no placed atom
    const ReferenceFrame* frame;
    int flags;
    bool movesCell;
  } cases[] = {
      {"every group", true, false, nullptr, 0, true},
      {"every group with a placed atom", true, true, nullptr, 0, true},
      {"some groups", false, false, nullptr, 0, false},
      {"every group, by a stretch", true, false, &stretch, 0, false},
      {"every group, by an operator of the crystal", true, false, nullptr, kTransformInCrystal, false},
  };
  ReferenceFrame fit;  // the layer already moved by a fit
  SetIdentityFrame(fit);
  RotateFrameX(fit, 0.4);
  fit.m[4][1] = 7;
  const Point3 fileAtom(27.340, 24.430, 2.614);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FillLayer(0);
    ASSERT_EQ(MoveWholeLayer(0, fit), 0);
    double axes[7][3];
    std::memcpy(axes, L.axisPoints, sizeof axes);
    if (c.selectFirst) L.groups[0]->flags |= kGroupSelected;
    if (c.unplacedGroup) {
      GroupRecord& g = AppendGroup(L);
      ResizeGroupAtoms(g, L.atomInfos.back(), 2, 0);
      for (double& v : g.coords) v = kNoPosition;
    }
    const ReferenceFrame f = c.frame ? *c.frame : QuarterFrame();
    ASSERT_EQ(TransformLayer(0, f, kTransformSelectedOnly | c.flags), 0);
    for (int row = 0; row < 5; ++row) ExpectPointNear(L.frame.m[row], Point3(fit.m[row]));
    for (int p = 0; p < 7; ++p) ExpectPointNear(L.axisPoints[p], Point3(axes[p]));
    EXPECT_EQ(L.cellMoved, c.movesCell);
    if (!c.movesCell) continue;
    const Point3 moved = MapPointToFrame(MapPointToFrame(fileAtom, fit), f);
    ExpectPointNear(L.groups[0]->atom(0), moved);
    EXPECT_LT(Length(MapPointToFrame(fileAtom, CrystalFrameOfLayer(L)) - moved), 1e-9);
    // A second move adds to the first; its reverse takes it off again, and
    // the reverse of the first puts the layer back in its cell.
    ASSERT_EQ(TransformLayer(0, fit, kTransformSelectedOnly), 0);
    EXPECT_LT(Length(MapPointToFrame(fileAtom, CrystalFrameOfLayer(L)) - MapPointToFrame(moved, fit)), 1e-9);
    ASSERT_EQ(TransformLayer(0, fit, kTransformSelectedOnly | kTransformInverse), 0);
    ASSERT_EQ(TransformLayer(0, f, kTransformSelectedOnly | kTransformInverse), 0);
    EXPECT_FALSE(L.cellMoved);
    ExpectPointNear(L.groups[0]->atom(0), MapPointToFrame(fileAtom, fit));
  }
}

TEST_F(LayerTransform, NothingSelectedMovesNothing) {
  L.groups[1]->flags = 0;
  EXPECT_EQ(TransformLayer(0, QuarterFrame(), kTransformSelectedOnly), 1);
  ASSERT_EQ(AlertLog().size(), 1u);
  EXPECT_EQ(AlertLog()[0].text, "Nothing has been selected. Only Selected Groups are transformed");
  ExpectPointNear(L.groups[1]->atom(0), {37.340, 34.430, 12.614});
  EXPECT_EQ(L.labels.size(), 1u);
  ExpectPointNear(L.boxCorners[2], {102, 0, 1});
  EXPECT_EQ(TransformLayer(-1, QuarterFrame(), 0), 1);
  EXPECT_EQ(TransformLayer(kMaxLayers, QuarterFrame(), 0), 1);
}

TEST_F(LayerTransform, LayerRotationsTurnAboutTheOrigin) {
  struct Case {
    void (*rotate)(int, double);
    Point3 in, out;
  } cases[] = {
      {RotateLayerZ, {1, 0, 0}, {0, 1, 0}},
      {RotateLayerY, {0, 0, 1}, {1, 0, 0}},
      {RotateLayerX, {0, 1, 0}, {0, 0, -1}},  // x turns the other way
  };
  for (const auto& c : cases) {
    FillLayer(0);
    StorePoint(L.groups[0]->atom(0), c.in);
    StorePoint(L.polarHydrogens[0].coords, c.in);
    StorePoint(L.boxCorners[0], c.in);
    c.rotate(0, kPi / 2);
    ExpectPointNear(L.groups[0]->atom(0), c.out);
    ExpectPointNear(L.polarHydrogens[0].coords, c.out);
    ExpectPointNear(L.boxCorners[0], c.out);
    EXPECT_EQ(L.groups[0]->atom(5)[0], kNoPosition);
    ExpectPointNear(L.axisPoints[3], {3, 1, 0});  // axes and labels stay
    ExpectPointNear(L.labels[0].point1, {2, 0, 0});
    // Distances inside the layer survive.
    EXPECT_NEAR(Distance(L.groups[1]->atom(0), L.groups[1]->atom(1)),
                Distance({37.340, 34.430, 12.614}, {36.266, 35.413, 12.842}), 1e-9);
  }
}
