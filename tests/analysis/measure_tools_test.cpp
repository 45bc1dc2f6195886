// The measuring tools stepped as the dispatcher steps them (picks put into
// gPicks directly): labels and their texts, the angle of collinear atoms,
// the dihedral tool's refusals and its "undefined", the label tool's text
// and ends, and centring the view.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "analysis/measure_tools.h"
#include "analysis/pick_state.h"
#include "analysis/support_analysis.h"
#include "model/alerts.h"
#include "model/analysis_fixture.h"
#include "model/geometry.h"
#include "model/settings.h"
#include "model/state.h"
#include "toolbox/scripted.h"

namespace {

PickRecord Pick(int layer, int group, int atom, const Point3& p) {
  PickRecord r;
  r.layer = layer;
  r.group = static_cast<uint32_t>(group);
  r.atom = static_cast<uint32_t>(atom);
  StorePoint(r.point, p);
  return r;
}

PickRecord PickAtom(int layer, int group, int atom) {
  return Pick(layer, group, atom, Point3(gLayer[layer].groups[group]->atom(atom)));
}

// Hands one pick to a running tool as the dispatcher does.
void Give(int (*tool)(), const PickRecord& p) {
  gPicks[gPickStep] = p;
  tool();
}

std::string LabelText(int layer, int k) { return gLayer[layer].labels[k].text; }

class MeasureTools : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    LayerRecord& L = StartFixtureLayer();
    AddIdealChain(L, 4, -60, -45);
    SetLayerName(L, "chain");
    gLastLayer = 1;
    AddIdealChain(gLayer[1], 2, -120, 120);
    gMeasureDecimals = 2;
    gPickStep = gPickTool = kNoPickTool;
  }
  void TearDown() override { EndPickTool(); }
};

TEST_F(MeasureTools, DistanceLabelsGoToTheFirstAtomsLayer) {
  PickDistance();
  EXPECT_EQ(gPickTool, kPickDistance);
  EXPECT_EQ(gPickStep, 0);
  Give(PickDistance, Pick(1, 0, 1, {0, 0, 0}));
  EXPECT_EQ(gPromptText, "Pick 2nd atom");
  Give(PickDistance, Pick(0, 2, 1, {3, 4, 0}));
  EXPECT_EQ(gPickStep, 0);
  EXPECT_EQ(gPromptText, "Pick 1st atom (or hit 'esc')");
  ASSERT_EQ(gLayer[1].labelCount(), 1);
  EXPECT_EQ(gLayer[0].labelCount(), 0);
  const DistanceLabel& l = gLayer[1].labels[0];
  EXPECT_FLOAT_EQ(l.distance, 5.0f);
  EXPECT_EQ(std::string(l.text), " 5.00 \xC3\x85");
  EXPECT_EQ(l.group1, 0u);
  EXPECT_EQ(l.group2, 2u);
  EXPECT_EQ(Point3(l.point2), Point3(3, 4, 0));
  EXPECT_EQ(gPickTool, kPickDistance);  // the tool repeats
}

TEST_F(MeasureTools, AnglesOfCollinearAtomsAndCoincidentPicks) {
  struct Case {
    const char* what;
    Point3 vertex, a, b;
    const char* text;
  } cases[] = {
      {"vertex between", {0, 0, 0}, {-1.5, 0, 0}, {2, 0, 0}, " 180.00 \xC2\xB0"},
      {"vertex at the end", {0, 0, 0}, {1, 1, 1}, {3, 3, 3}, " 0.00 \xC2\xB0"},
      {"right angle", {1, 1, 1}, {2, 1, 1}, {1, 1, 4}, " 90.00 \xC2\xB0"},
      // Arms whose cosine rounds past -1 in double precision.
      {"nearly straight", {0.1, 0.2, 0.3}, {0.1 - 1e-8, 0.2 - 2e-8, 0.3 - 3e-8}, {0.7, 1.4, 2.1}, " 180.00 \xC2\xB0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gLayer[0].labels.clear();
    EndPickTool();
    PickAngle();
    Give(PickAngle, Pick(0, 0, 0, c.vertex));
    Give(PickAngle, Pick(0, 0, 1, c.a));
    Give(PickAngle, Pick(0, 0, 2, c.b));
    ASSERT_EQ(gLayer[0].labelCount(), 1);
    EXPECT_EQ(LabelText(0, 0), c.text);
    // The label's ends lie 35 % along each arm.
    EXPECT_LT(Distance(Point3(gLayer[0].labels[0].point1), c.vertex + (c.a - c.vertex) * 0.35), 1e-12);
    EXPECT_LT(Distance(Point3(gLayer[0].labels[0].point2), c.vertex + (c.b - c.vertex) * 0.35), 1e-12);
  }
  // A second or third atom on the vertex beeps and the step stays.
  EndPickTool();
  PickAngle();
  Give(PickAngle, Pick(0, 0, 0, {1, 2, 3}));
  int beeps = ScriptBeepCount();
  Give(PickAngle, Pick(0, 1, 0, {1, 2, 3}));
  EXPECT_EQ(gPickStep, 1);
  EXPECT_EQ(ScriptBeepCount(), beeps + 1);
  Give(PickAngle, Pick(0, 1, 1, {2, 2, 3}));
  EXPECT_EQ(gPickStep, 2);
  Give(PickAngle, Pick(0, 1, 2, {1, 2, 3}));
  EXPECT_EQ(gPickStep, 2);
}

TEST_F(MeasureTools, DihedralRefusesCloseOrForeignPicksAndTellsCollinear) {
  LayerRecord& L = gLayer[0];
  // N, CA, C of residue 1 and N of residue 2: psi of residue 1.
  PickDihedral();
  EXPECT_EQ(gPickVariant, 1);
  Give(PickDihedral, PickAtom(0, 1, 0));
  Give(PickDihedral, PickAtom(0, 1, 1));
  EXPECT_EQ(gPickStep, 2);
  struct Refusal {
    const char* what;
    PickRecord pick;
  } refusals[] = {
      {"other layer", PickAtom(1, 0, 2)},
      {"on the first pick", Pick(0, 1, 0, Point3(L.groups[1]->atom(0)) + Point3(0.05, 0, 0))},
      {"on the second pick", Pick(0, 1, 1, Point3(L.groups[1]->atom(1)) + Point3(0, 0.05, 0))},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    const int beeps = ScriptBeepCount();
    Give(PickDihedral, r.pick);
    EXPECT_EQ(gPickStep, 2);
    EXPECT_EQ(ScriptBeepCount(), beeps + 1);
  }
  Give(PickDihedral, PickAtom(0, 1, 2));
  EXPECT_EQ(gPromptText, "Pick 4rd atom");
  Give(PickDihedral, PickAtom(0, 2, 0));
  EXPECT_EQ(gPickStep, 0);
  const double psi =
      ComputeDihedral(Point3(L.groups[1]->atom(0)), Point3(L.groups[1]->atom(1)), Point3(L.groups[1]->atom(2)),
                      Point3(L.groups[2]->atom(0)));
  EXPECT_NEAR(psi, -45, 1e-6);
  EXPECT_EQ(gResultText, "-45.00 \xC2\xB0");
  EXPECT_EQ(L.labelCount(), 0);

  // Four collinear points, a polar hydrogen among them (its picked point
  // is used, not an atom index).
  PolarHydrogen h;
  h.group = 0;
  StorePoint(h.coords, {9, 9, 9});
  L.polarHydrogens.push_back(h);
  Give(PickDihedral, Pick(0, 0, 0, {0, 0, 0}));
  Give(PickDihedral, Pick(0, 0, kPolarHydrogenAtom, {1, 0, 0}));
  Give(PickDihedral, Pick(0, 0, kPolarHydrogenAtom, {2, 0, 0}));
  L.groups[3]->atom(0)[0] = 3;  // the fourth pick is looked up in the layer
  L.groups[3]->atom(0)[1] = 0;
  L.groups[3]->atom(0)[2] = 0;
  Give(PickDihedral, PickAtom(0, 3, 0));
  EXPECT_EQ(gResultText, "undefined");
}

TEST_F(MeasureTools, LabelToolNamesTheAtomAndCutsTheLabel) {
  LayerRecord& L = gLayer[0];
  std::memcpy(L.groups[2]->resName, "LEU", 4);
  std::memcpy(L.groups[2]->resNumText, "103", 4);
  L.groups[2]->chain = 'B';
  PickLabelAtom();
  Give(PickLabelAtom, PickAtom(0, 2, 1));
  EXPECT_EQ(gResultText, "chain(B): LEU103  CA ");
  ASSERT_EQ(L.labelCount(), 1);
  EXPECT_EQ(LabelText(0, 0), " LEU103  CA ");
  EXPECT_EQ(Point3(L.labels[0].point1), Point3(L.labels[0].point2));
  EXPECT_EQ(L.labels[0].group2, 2u);  // both ends on the one pick
  EXPECT_EQ(gPickStep, 0);

  // A text of more than 15 bytes after the ':' is cut to 15, and never
  // inside a UTF-8 character.
  PickRecord p = PickAtom(0, 0, 0);
  AddUserLabel(p, p, "x: 1234567890abcdefgh", p.point, p.point);
  EXPECT_EQ(LabelText(0, 1), " 1234567890abcd");
  AddUserLabel(p, p, "x: 123456789012 \xC3\x85", p.point, p.point);
  EXPECT_EQ(LabelText(0, 2), " 123456789012 ");
  // Labels keep coming beyond the first block of 32.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(AddUserLabel(p, p, "n: x", p.point, p.point), 0);
  EXPECT_EQ(L.labelCount(), 43);
}

TEST_F(MeasureTools, CentringOnAnAtomOrAGroup) {
  LayerRecord& L = gLayer[0];
  for (auto& g : L.groups) g->flags |= kGroupSelected;
  gSlabDepth = 7;
  gToolbarCycleState = 0;
  gViewFrame.m[4][0] = 5;
  PickViewCenter();
  EXPECT_EQ(gPickTool, kPickViewCenter);
  // A polar hydrogen on the N of group 2.
  PolarHydrogen h;
  h.group = 2;
  h.atom = 0;
  StorePoint(h.coords, {1, 2, 3});
  L.polarHydrogens.push_back(h);
  Give(PickViewCenter, Pick(0, 2, kPolarHydrogenAtom, {1, 2, 3}));
  EXPECT_EQ(gPickTool, kNoPickTool);
  EXPECT_EQ(Point3(gViewFrame.m[3]), Point3(1, 2, 3));
  EXPECT_EQ(Point3(gViewFrame.m[4]), Point3(0, 0, 0));
  EXPECT_EQ(gUndoViewFrame.m[4][0], 5);
  EXPECT_EQ(gCenterGroup, 2);
  EXPECT_EQ(gCenterAtom, 0);  // the hydrogen's carrier, never -1
  EXPECT_EQ(gUndoKind, 7);
  EXPECT_EQ(gSlabNear, -7);
  EXPECT_EQ(gToolbarCycleState, 1);
  for (int g = 0; g < L.groupCount(); ++g) EXPECT_EQ((L.groups[g]->flags & kGroupSelected) != 0, g == 2);

  // Centring on a group whose asked atom has no position (a 5' nucleotide
  // without its phosphorus) centres on the group's first placed atom; a
  // group with no placed atom changes nothing.
  GroupRecord& unplaced = *L.groups[1];
  ASSERT_GT(unplaced.atomCount, 2);
  unplaced.atom(0)[1] = 1e100;
  unplaced.atom(1)[0] = 1e100;
  CenterViewOnGroup(1, 0, 1, true, true);
  EXPECT_EQ(Point3(gViewFrame.m[3]), Point3(unplaced.atom(2)));
  EXPECT_EQ(gCenterGroup, 1);
  EXPECT_EQ(gCenterAtom, 2);
  for (int a = 0; a < unplaced.atomCount; ++a) unplaced.atom(a)[2] = 1e100;
  const ReferenceFrame before = gViewFrame;
  CenterViewOnGroup(1, 0, 1, true, true);
  EXPECT_EQ(std::memcmp(&before, &gViewFrame, sizeof before), 0);
  CenterViewOnGroup(3, 0, 1, true, true);
  EXPECT_EQ(Point3(gViewFrame.m[3]), Point3(L.groups[3]->atom(1)));
  EXPECT_EQ(gUndoKind, 4);
  EXPECT_TRUE(L.groups[3]->flags & kGroupSelected);
  EXPECT_FALSE(L.groups[2]->flags & kGroupSelected);
  CenterViewOnGroup(99, 0, 1, true, true);  // no such group
  EXPECT_EQ(Point3(gViewFrame.m[3]), Point3(L.groups[3]->atom(1)));
}

}  // namespace
