// Selection operations over a small fixture of one group per kind: each
// operation's rule, the add argument, layer ranges, and the operations that
// park the selection in other bits.
#include "model/selection.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "analysis_fixture.h"
#include "model/hbonds.h"
#include "model/records.h"
#include "model/spatial_grid.h"
#include "model/state.h"

namespace {

// Groups of layer 0, in order: D E H K R N Q S T Y A G, a HET ligand, a
// water. Each group is a single atom 10 A from the previous one, chain A for
// the first six, B after.
const char kCodes[] = "DEHKRNQSTYAG";

LayerRecord& StartSelectionFixture() {
  LayerRecord& L = StartFixtureLayer();
  for (int i = 0; kCodes[i]; ++i) {
    AddFixtureGroup(L, kCodes[i], "UNK", {{" CA ", "CH", 10.0 * i, 0, 0}}, 0, i < 6 ? 'A' : 'B');
  }
  AddFixtureGroup(L, kHetCode, "LIG", {{" C1 ", "C_", 120, 0, 0}}, 0, 'B');
  AddFixtureWater(L, 130, 0, 0);
  return L;
}

// '1' for each selected group of the layer.
std::string Selected(int layer = 0) {
  std::string s;
  for (const auto& g : gLayer[layer].groups) s += (g->flags & kGroupSelected) ? '1' : '0';
  return s;
}

void SetSelected(const std::string& bits, int layer = 0) {
  for (size_t i = 0; i < bits.size(); ++i) {
    uint32_t& f = gLayer[layer].groups[i]->flags;
    f = bits[i] == '1' ? (f | kGroupSelected) : (f & ~kGroupSelected);
  }
}

TEST(Selection, RangeOperationsByCodeAndFlag) {
  struct Case {
    const char* what;
    std::function<void()> run;
    std::string before, after;
  };
  //                  D E H K R N Q S T Y A G lig wat
  const std::string none = "00000000000000";
  const std::string some = "10000000001100";
  const Case cases[] = {
      {"acidic", [] { SelectAcidicGroups(0, 0, false); }, some, "11000000000000"},
      {"acidic, add", [] { SelectAcidicGroups(0, 0, true); }, some, "11000000001100"},
      {"basic", [] { SelectBasicGroups(0, 0, false); }, none, "00111000000000"},
      {"polar", [] { SelectPolarGroups(0, 0, false); }, none, "00000111110000"},
      {"hydrophobic", [] { SelectHydrophobicGroups(0, 0, false); }, none, "00000000001100"},
      {"HET code with water", [] { SelectByResidueCode(0, 0, kHetCode, false); }, none, "00000000000011"},
      {"HET without water",
       [] {
         SelectByResidueCode(0, 0, kHetCode, false);
         DeselectSolventGroups(0, 0);
       },
       none, "00000000000010"},
      {"code K", [] { SelectByResidueCode(0, 0, 'K', false); }, none, "00010000000000"},
      {"solvent, add", [] { SelectSolventGroups(0, 0, true); }, some, "10000000001101"},
      {"all", [] { SelectAll(0, 0); }, some, "11111111111111"},
      {"clear", [] { ClearSelection(0, 0); }, some, none},
      {"invert", [] { InvertSelection(0, 0); }, some, "01111111110011"},
      {"invert twice", [] { InvertSelection(0, 0); InvertSelection(0, 0); }, some, some},
      {"layers out of range do nothing", [] { SelectAll(3, 7); }, some, some},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartSelectionFixture();
    SetSelected(c.before);
    c.run();
    EXPECT_EQ(Selected(), c.after);
  }
}

TEST(Selection, FlagBitOperations) {
  LayerRecord& L = StartSelectionFixture();
  L.groups[1]->flags |= kGroupRebuilt;
  L.groups[2]->flags |= kGroupDisulfide;
  L.groups[3]->flags |= kGroupHelix;
  L.groups[4]->flags |= kGroupStrand;
  SelectReconstructedGroups(0, 0, false);
  EXPECT_EQ(Selected(), "01000000000000");
  SelectDisulfideGroups(0, 0, true);
  EXPECT_EQ(Selected(), "01100000000000");
  SelectByGroupFlags(0, 0, kGroupHelix | kGroupStrand, false, false);
  EXPECT_EQ(Selected(), "00011000000000");

  SetSelected("11000000000001");
  SaveSelection(0);
  ClearSelection(0, 0);
  RestoreSelection(0);
  EXPECT_EQ(Selected(), "11000000000001");

  IntersectGroupFlags(0, kGroupSpareSelection, kGroupSelected, kGroupRebuilt);
  EXPECT_TRUE(L.groups[1]->flags & kGroupSpareSelection);
  EXPECT_FALSE(L.groups[0]->flags & kGroupSpareSelection);
  SetGroupFlagsWhere(0, kGroupSolvent, kGroupLabelShown);
  EXPECT_TRUE(L.groups[13]->flags & kGroupLabelShown);
  EXPECT_FALSE(L.groups[12]->flags & kGroupLabelShown);
  MaskGroupFlagsWhere(0, kGroupSolvent, ~kGroupLabelShown);
  EXPECT_FALSE(L.groups[13]->flags & kGroupLabelShown);
  CopyGroupFlag(0, kGroupHelix, kGroupSelected);
  EXPECT_EQ(Selected(), "00010000000000");
  MaskGroupFlags(0, 0, ~kGroupSelected);
  EXPECT_EQ(Selected(), "00000000000000");
  EXPECT_TRUE(L.groups[3]->flags & kGroupHelix);
}

TEST(Selection, SingleLayerOperations) {
  StartSelectionFixture();
  SelectGroupRange(0, 2, 4);
  EXPECT_EQ(Selected(), "00111000000000");
  EXPECT_EQ(CountSelectedGroups(0), 3);
  SelectResidueNumberRange(0, 10, 12, true);  // numbers are index + 1
  EXPECT_EQ(Selected(), "00111000011100");
  EXPECT_EQ(SelectChain(0, 'A'), 6);
  EXPECT_EQ(Selected(), "11111100000000");
  EXPECT_EQ(SelectChain(0, 'Z'), 0);
  EXPECT_EQ(Selected(), "00000000000000");

  // Two layers, only the second has a selection.
  StartSelectionFixture();
  gLastLayer = 1;
  AddFixtureWater(gLayer[1], 0, 0, 0);
  EXPECT_EQ(CountLayersWithSelection(), 0);
  SelectAll(1, 1);
  EXPECT_EQ(CountLayersWithSelection(), 1);
  SelectAll(0, 1);
  EXPECT_EQ(CountLayersWithSelection(), 2);
}

TEST(Selection, ExtendByDistanceDoesNotChain) {
  // Groups 10 A apart: extending by 10 A from group 5 takes 4 and 6 but not
  // 3 or 7, which are only near the newly selected ones.
  StartSelectionFixture();
  SetSelected("00000100000000");
  ExtendSelectionByDistance(0, 10.0);
  EXPECT_EQ(Selected(), "00001110000000");
  EXPECT_TRUE(gLayer[0].groups[5]->flags & kGroupSpareSelection);
  EXPECT_FALSE(gLayer[0].groups[4]->flags & kGroupSpareSelection);
}

TEST(Selection, ExtendByDistanceLeavesAtomsWithoutPositionOut) {
  // Groups 1, 5 and 9 each get a second atom without a position: the
  // extension from group 5 still takes only 4 and 6, with either search.
  const bool savedBrute = gBruteForceSearches;
  for (bool brute : {false, true}) {
    SCOPED_TRACE(brute ? "pair by pair" : "on the grid");
    gBruteForceSearches = brute;
    LayerRecord& L = StartSelectionFixture();
    for (int g : {1, 5, 9}) {
      GroupRecord& G = *L.groups[g];
      G.coords.insert(G.coords.end(), {kNoPosition, kNoPosition, kNoPosition});
      ++G.atomCount;
      L.atomInfos[g].push_back(L.atomInfos[g][0]);
    }
    SetSelected("00000100000000");
    ExtendSelectionByDistance(0, 10.0);
    EXPECT_EQ(Selected(), "00001110000000");
  }
  gBruteForceSearches = savedBrute;
}

TEST(Selection, SideChainsLackingHBond) {
  // Groups 0..3 have polar side chains; 4 is an alanine without the flag.
  // Records: 0's side-chain atom 5 as second partner, 1's backbone N only,
  // 2 through a polar hydrogen carried by its side-chain atom 4, 3 through a
  // hydrogen on its backbone N.
  LayerRecord& L = StartSelectionFixture();
  for (int i = 0; i < 4; ++i) L.groups[i]->flags |= kGroupPolarSideChain;
  PolarHydrogen sideChainH;
  sideChainH.group = 2;
  sideChainH.atom = 4;
  PolarHydrogen backboneH;
  backboneH.group = 3;
  backboneH.atom = 0;
  L.polarHydrogens = {sideChainH, backboneH};
  auto record = [](uint32_t g1, uint32_t a1, uint32_t g2, uint32_t a2, uint8_t viaH) {
    HBondRecord r;
    r.group1 = g1;
    r.atom1 = a1;
    r.group2 = g2;
    r.atom2 = a2;
    r.viaHydrogen = viaH;
    return r;
  };
  L.hbonds = {record(10, 0, 0, 5, 0), record(1, 0, 10, 3, 0), record(2, 0, 10, 3, 1),
              record(3, 1, 10, 3, 1)};
  SelectSideChainsLackingHBond(0, 0, false);
  // The water carries the flag as HET groups do, and has no record either.
  EXPECT_EQ(Selected(), "01010000000001");
}

TEST(Selection, NonTransResidues) {
  // Omega before residues 1..4: trans, cis, 172 and -176 degrees; the cutoff
  // 175 takes the cis one and the 172 one, never the first residue.
  LayerRecord& L = StartFixtureLayer();
  AddIdealChainWithOmegas(L, -60, 140, {180, 0, 172, -176});
  SelectNonTransResidues(0, 0, false);
  EXPECT_EQ(Selected(), "00110");
  // After a chain break the residue has no omega.
  L.groups[2]->flags &= ~kGroupLinkedPrev;
  L.groups[1]->flags &= ~kGroupLinkedNext;
  SelectNonTransResidues(0, 0, false);
  EXPECT_EQ(Selected(), "00010");
}

}  // namespace
