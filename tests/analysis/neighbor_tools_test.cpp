// The neighbour scans against plain all-pairs loops on every shared
// structure, the radius limit itself, contacts of long groups, the actions,
// and the two selection pick tools.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "analysis/neighbor_tools.h"
#include "analysis/pick_state.h"
#include "analysis/support_analysis.h"
#include "model/analysis_fixture.h"
#include "model/geometry.h"
#include "model/settings.h"
#include "model/state.h"
#include "toolbox/events.h"
#include "toolbox/scripted.h"

namespace {

bool Placed(const double* p) { return std::fabs(p[0]) < 9e80 && std::fabs(p[1]) < 9e80 && std::fabs(p[2]) < 9e80; }

// True when some atom of a lies within r of some atom of b.
bool Near(const GroupRecord& a, const GroupRecord& b, double r) {
  for (int i = 0; i < a.atomCount; ++i)
    for (int j = 0; j < b.atomCount; ++j)
      if (Placed(a.atom(i)) && Placed(b.atom(j)) && DistanceSquared(Point3(a.atom(i)), Point3(b.atom(j))) <= r * r)
        return true;
  return false;
}

std::set<int> Selected(int layer) {
  std::set<int> s;
  for (int g = 0; g < gLayer[layer].groupCount(); ++g)
    if (gLayer[layer].groups[g]->flags & kGroupSelected) s.insert(g);
  return s;
}

std::vector<std::string> SharedStructures() {
  std::vector<std::string> names;
  const std::string dir = std::string(TALMA_SHARED_DIR) + "/data/structures";
  if (!std::filesystem::exists(dir)) return names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    if (n.find(".dssp") == std::string::npos) names.push_back(n);
  }
  return names;
}

TEST(NeighborScans, GridScansMarkExactlyWhatAllPairsFind) {
  const double r = 4.5;
  int files = 0;
  for (const std::string& name : SharedStructures()) {
    SCOPED_TRACE(name);
    ResetProgramState();
    if (LoadSharedStructure(name.c_str()) < 1) continue;
    ++files;
    gNeighborRadius = r;
    gNeighborAllLayers = 0;
    gNeighborAction = kNeighborSelectOnly;
    gCurrentLayer = 0;
    const LayerRecord& L = gLayer[0];
    const int n = L.groupCount();

    // Other chains.
    std::set<int> chains;
    for (int q = 0; q < n; ++q)
      for (int s = q + 1; s < n; ++s) {
        const GroupRecord &Q = *L.groups[q], &S = *L.groups[s];
        if (Q.code == kHetCode || S.code == kHetCode || Q.chain == S.chain || !Near(Q, S, r)) continue;
        chains.insert(q);
        chains.insert(s);
      }
    EXPECT_EQ(MarkGroupsNearOtherChains(false), chains.empty() ? 1 : 0);
    EXPECT_EQ(Selected(0), chains);

    // Neighbours of every seventh group, added to the selection.
    SelectWhere(gLayer[0], [](const GroupRecord&) { return false; });
    for (int g = 0; g < n; g += 7) gLayer[0].groups[g]->flags |= kGroupSelected;
    const std::set<int> start = Selected(0);
    std::set<int> near = start;
    for (int h = 0; h < n; ++h)
      for (int g : start)
        if (Near(*L.groups[g], *L.groups[h], r)) near.insert(h);
    gNeighborAction = kNeighborAddToSelection;
    MarkNeighborsOfSelection(false);
    EXPECT_EQ(Selected(0), near);
    for (int g = 0; g < n; ++g)  // the saved selection is the selection at the start
      EXPECT_EQ((L.groups[g]->flags & kGroupSavedSelection) != 0, start.count(g) == 1);

    // Another layer: the same file again, shifted by 3 A.
    if (LoadSharedStructure(name.c_str()) < 1) continue;
    for (auto& g : gLayer[1].groups)
      for (int a = 0; a < g->atomCount; ++a)
        if (Placed(g->atom(a))) g->atom(a)[0] += 3.0;
    std::set<int> near0, near1;
    int pairs = 0;
    for (int q = 0; q < n; ++q)
      for (int s = 0; s < gLayer[1].groupCount(); ++s)
        if (Near(*L.groups[q], *gLayer[1].groups[s], r)) {
          near0.insert(q);
          near1.insert(s);
          ++pairs;
        }
    gNeighborAction = kNeighborSelectOnly;
    EXPECT_EQ(MarkGroupsNearOtherLayers(false), pairs);
    EXPECT_EQ(Selected(0), near0);
    EXPECT_EQ(Selected(1), near1);
  }
  EXPECT_GE(files, 10);
}

// Two one-atom-per-point groups of different chains; returns the layer.
LayerRecord& TwoChainsFixture() {
  ResetProgramState();
  LayerRecord& L = StartFixtureLayer();
  gNeighborAllLayers = 0;
  gNeighborAction = kNeighborSelectOnly;
  return L;
}

TEST(NeighborScans, TheRadiusCountsAndLongGroupsAreScannedWhole) {
  LayerRecord& L = TwoChainsFixture();
  gNeighborRadius = 4;
  // An arginine-long group of chain A (25 A from end to end) and a group of
  // chain B near its far end only: the first atom pair is over r + 16 A
  // apart, the contact is at the far end.
  AddFixtureGroup(L, 'R', "ARG", {{" N  ", "N_", 0, 0, 0}, {" NH1", "N_", 25, 0, 0}}, 0, 'A');
  AddFixtureGroup(L, 'K', "LYS", {{" NZ ", "N_", 25, 0, 3.9}}, 0, 'B');
  // A group of chain C at exactly the radius from the first one's N.
  AddFixtureGroup(L, 'S', "SER", {{" OG ", "OH", 0, 0, -4}}, 0, 'C');
  // A HET group touching everything: never marked by the chain scan.
  AddFixtureGroup(L, kHetCode, "ZN ", {{"ZN  ", "ZN", 0, 0.5, 0}}, 0, 'D');
  EXPECT_EQ(MarkGroupsNearOtherChains(false), 0);
  EXPECT_EQ(Selected(0), (std::set<int>{0, 1, 2}));

  // Just beyond the radius: nothing.
  L.groups[2]->atom(0)[2] = -4.000001;
  L.groups[1]->atom(0)[2] = 4.1;
  EXPECT_EQ(MarkGroupsNearOtherChains(false), 1);
  EXPECT_TRUE(Selected(0).empty());
}

TEST(NeighborScans, PickedAtomActions) {
  LayerRecord& L = TwoChainsFixture();
  for (int i = 0; i < 4; ++i)
    AddFixtureGroup(L, 'A', "ALA", {{" CA ", "CH", 3.0 * i, 0, 0}}, kGroupShown, 'A');
  PickNeighborsOfAtom();
  ASSERT_EQ(gPickTool, kPickNeighbors);
  gPicks[0].layer = 0;
  gPicks[0].group = 0;
  gPicks[0].atom = 0;
  gPicks[0].point[0] = gPicks[0].point[1] = gPicks[0].point[2] = 0;
  gNeighborRadius = 6;
  gNeighborAction = kNeighborShowOnly;
  // The radius dialog runs on the pick; without a display it cannot be
  // made and counts as Cancel: the tool ends and nothing moves. The actions
  // after OK are checked under Xvfb (neighbor_tools_guitest.cpp).
  PickNeighborsOfAtom();
  EXPECT_EQ(gPickTool, kNoPickTool);
  for (int g = 0; g < 4; ++g) EXPECT_EQ(L.groups[g]->flags & (kGroupShown | kGroupSideChainShown), kGroupShown);
}

TEST(SelectionPicks, PickOnScreenAndSameColour) {
  ResetProgramState();
  LayerRecord& L = StartFixtureLayer();
  AddIdealChain(L, 5, -60, -45);
  gLastLayer = 1;
  AddIdealChain(gLayer[1], 3, -60, -45);
  for (int l = 0; l < 2; ++l)
    for (auto& g : gLayer[l].groups) g->flags |= kGroupSelected;
  gCurrentLayer = 0;

  // Tool 19 without Control: the current layer's selection is cleared, a
  // pick in the other layer beeps.
  gPickModifiers = 0;
  PickSelectGroups(false);
  EXPECT_TRUE(Selected(0).empty());
  EXPECT_EQ(Selected(1).size(), 3u);
  gPicks[0] = PickRecord{1, {0, 0, 0}, 1, 1};
  const int beeps = ScriptBeepCount();
  PickSelectGroups(false);
  EXPECT_EQ(ScriptBeepCount(), beeps + 1);
  gPicks[0] = PickRecord{0, {0, 0, 0}, 3, 1};
  PickSelectGroups(false);
  EXPECT_EQ(Selected(0), std::set<int>{3});
  EXPECT_EQ(gResultText, "nb Selected: 1");
  EXPECT_EQ(gPickTool, kPickSelect);
  EXPECT_EQ(gPickStep, 0);
  // With Control a pick in another layer counts.
  gPickModifiers = controlKey;
  SelectWhere(gLayer[1], [](const GroupRecord&) { return false; });
  gPicks[0] = PickRecord{1, {0, 0, 0}, 2, 1};
  PickSelectGroups(false);
  EXPECT_EQ(Selected(1), std::set<int>{2});
  EXPECT_EQ(gResultText, "nb Selected: 1");
  EndPickTool();

  // Tool 18: the side-chain colours 7, 7, 9, 7, 5; picking group 2 (the
  // only 9) selects it alone, picking group 0 all the 7s.
  const int colours[] = {7, 7, 9, 7, 5};
  for (int g = 0; g < 5; ++g) L.groups[g]->sideChainColor = colours[g];
  gColorTarget = 0;
  gPickModifiers = 0;
  PickSameColorGroups(false, false);
  EXPECT_TRUE(Selected(0).empty());
  gPicks[0] = PickRecord{0, {0, 0, 0}, 2, 0};
  PickSameColorGroups(false, false);
  EXPECT_EQ(Selected(0), std::set<int>{2});
  EXPECT_EQ(gPickTool, kNoPickTool);
  PickSameColorGroups(true, false);  // keep the selection
  gPicks[0] = PickRecord{0, {0, 0, 0}, 0, 0};
  PickSameColorGroups(true, false);
  EXPECT_EQ(Selected(0), (std::set<int>{0, 1, 2, 3}));
}

}  // namespace
