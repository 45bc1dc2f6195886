// Layer and group records: emptying a slot, the header of a new group, the
// explicit-bond lookup and keeping coordinates and AtomInfo arrays in step.
#include <gtest/gtest.h>

#include <cstring>

#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"

namespace {

// Every field is first given a value the reset would have to change, so a field that survives does
// so because ResetLayerRecord leaves it alone, not because it was already at its default.
TEST(LayerRecord, ResetEmptiesTablesButKeepsIdentity) {
  // L refers to the global slot itself, so the reset by index further down is visible through it.
  // The slot keeps its name, path and frame after this test ends.
  LayerRecord& L = gLayer[5];
  SetLayerName(L, "1ubq");
  L.path = "/data/1ubq.pdb";
  L.cryst1 = "CRYST1   50.840   42.770   28.950  90.00  90.00  90.00 P 21 21 21";
  L.alignLength = 76;
  L.frame.m[4][0] = 3.0;
  L.boxCorners[0][0] = 42.0;
  L.fileDirId = 7;
  AppendGroup(L);
  L.hbonds.resize(3);
  L.polarHydrogens.resize(2);
  L.labels.resize(1);
  L.savedViews.resize(1);
  L.surfaceVertices.resize(4);
  L.surfaceTriangles.resize(1);
  L.cavities.resize(2);
  // The count is stored apart from the vector's size (1 against 2 here), so the reset has to clear
  // both. The same goes for chains and chainCount.
  L.cavityCount = 1;
  L.energies = std::make_unique<EnergyBlock>();
  L.chains.resize(2);
  L.chainCount = 1;
  L.panelScroll = 9;
  L.alignRow = 2;
  L.spaceGroup = 19;
  L.flags = 0x3;

  ResetLayerRecord(5);
  // Unlike the counters, flags does not go to zero: the reset gives it a fixed non-zero start
  // value.
  EXPECT_EQ(L.flags, 0x658AFu);
  EXPECT_EQ(L.groupCount(), 0);
  EXPECT_TRUE(L.atomInfos.empty());
  EXPECT_EQ(L.hbondCount(), 0);
  EXPECT_EQ(L.polarHydrogenCount(), 0);
  EXPECT_EQ(L.labelCount(), 0);
  EXPECT_EQ(L.savedViewCount(), 0);
  EXPECT_EQ(L.surfaceVertexCount(), 0u);
  EXPECT_EQ(L.surfaceTriangleCount(), 0u);
  EXPECT_TRUE(L.cavities.empty());
  EXPECT_EQ(L.cavityCount, 0);
  EXPECT_EQ(L.energies, nullptr);
  EXPECT_TRUE(L.chains.empty());
  EXPECT_EQ(L.chainCount, 0);
  EXPECT_EQ(L.panelScroll, 0);
  EXPECT_EQ(L.alignRow, 0);
  // The space group number is cleared even though the cryst1 text is kept.
  EXPECT_EQ(L.spaceGroup, 0);
  // What identifies the slot's last file stays.
  EXPECT_EQ(L.name, "1ubq");
  EXPECT_EQ(L.path, "/data/1ubq.pdb");
  EXPECT_FALSE(L.cryst1.empty());
  EXPECT_EQ(L.alignLength, 76u);
  EXPECT_EQ(L.frame.m[4][0], 3.0);
  EXPECT_EQ(L.boxCorners[0][0], 42.0);
  EXPECT_EQ(L.fileDirId, 7);

  ResetLayerRecord(-1);  // out of range: nothing happens
  ResetLayerRecord(kMaxLayers);
}

TEST(LayerRecord, NameIsCutAt31Characters) {
  LayerRecord L;
  SetLayerName(L, std::string(40, 'a'));
  EXPECT_EQ(L.name.size(), 31u);
}

// Spaces are dropped wherever they stand, so "1 2" becomes "12". If nothing remains, as for "" or
// "   ", the text is three spaces rather than empty. Four-character numbers such as "-100" are
// kept whole.
TEST(GroupRecord, InitGroupHeaderPacksTheNumber) {
  const struct {
    const char* number;
    const char* packed;
  } cases[] = {
      {" 12", "12"}, {"1 2", "12"}, {"12 ", "12"}, {"  7", "7"}, {"  1", "1"}, {"100", "100"},
      {"   ", "   "}, {" -1", "-1"}, {"1000", "1000"}, {"-100", "-100"}, {"", "   "},
  };
  // InitGroupHeader reads the label colour from this global, while its last argument fills the
  // other four colours.
  gLabelColorIndex = 33;
  for (const auto& c : cases) {
    GroupRecord g;
    // The bond is there so that a bond count of 0 afterwards proves the header clears old bonds.
    g.bonds.push_back(GroupBond{});
    g.atomCount = 4;
    g.alignColumn = 5;
    InitGroupHeader(g, 0x7, 120, 'B', "ALA", c.number, 'A', 17);
    EXPECT_STREQ(g.resNumText, c.packed) << "'" << c.number << "'";
    EXPECT_STREQ(g.resName, "ALA");
    EXPECT_EQ(g.chain, 'B');
    EXPECT_EQ(g.flags, 0x7u);
    EXPECT_EQ(g.firstSerial, 120);
    EXPECT_EQ(g.code, 'A');
    EXPECT_EQ(g.labelColor, 33);
    EXPECT_EQ(g.backboneColor, 17);
    EXPECT_EQ(g.sideChainColor, 17);
    EXPECT_EQ(g.ribbonColor, 17);
    EXPECT_EQ(g.surfaceColor, 17);
    EXPECT_EQ(g.bondCount(), 0);
    EXPECT_EQ(g.topology, 9999);
    EXPECT_EQ(g.hydrogenCount, 0);
    // Left alone for the caller.
    EXPECT_EQ(g.atomCount, 4);
    EXPECT_EQ(g.alignColumn, 5u);
  }
}

TEST(GroupRecord, InitGroupHeaderTakesThreeCharactersOfTheName) {
  GroupRecord g;
  // Nine bytes are the eight letters plus the terminator. The old tail makes the terminator
  // matter: without a new one after "HOH" the field would read "HOHGNAME".
  std::memcpy(g.resName, "LONGNAME", 9);
  InitGroupHeader(g, 0, 0, ' ', "HOHX", "  1", kHetCode, 0);
  EXPECT_STREQ(g.resName, "HOH");
  EXPECT_EQ(g.code, kHetCode);
}

// The lookup compares the first two values of a bond in their stored order, so 3 to 5 is found and
// 5 to 3 is not.
TEST(GroupRecord, HasBondIsDirected) {
  GroupRecord g;
  g.bonds.push_back(GroupBond{3, 5, 0, 1, 0});
  g.bonds.push_back(GroupBond{1, 2, 4, 0, 0});
  EXPECT_EQ(HasBond(g, 3, 5), 1);
  EXPECT_EQ(HasBond(g, 5, 3), 0);
  EXPECT_EQ(HasBond(g, 1, 2), 1);  // the partner group is not compared
  // 3 starts one bond and 2 ends the other. Both ends must match within a single bond.
  EXPECT_EQ(HasBond(g, 3, 2), 0);
  EXPECT_EQ(HasBond(GroupRecord{}, 0, 0), 0);
}

// Coordinates lie flat, three doubles per atom, heavy atoms first and hydrogen slots behind them.
// Two heavy atoms and one hydrogen give (2 + 1) * 3 = 9 values and three AtomInfo records.
TEST(GroupRecord, ResizeKeepsHeavyAtomsAndHydrogenSlots) {
  GroupRecord g;
  std::vector<AtomInfo> infos;
  ResizeGroupAtoms(g, infos, 2, 1);
  ASSERT_EQ(g.coords.size(), 9u);
  ASSERT_EQ(infos.size(), 3u);
  for (double c : g.coords) EXPECT_EQ(c, kNoPosition);
  g.atom(0)[0] = 1.0;
  g.atom(1)[0] = 2.0;
  g.atom(2)[0] = 9.0;  // the hydrogen slot
  std::strcpy(infos[1].name, " CA ");
  std::strcpy(infos[2].name, " H  ");

  // One more heavy atom: the hydrogen slot moves behind it with its record.
  ResizeGroupAtoms(g, infos, 3, 1);
  ASSERT_EQ(g.coords.size(), 12u);
  EXPECT_EQ(g.atom(0)[0], 1.0);
  EXPECT_EQ(g.atom(1)[0], 2.0);
  // Index 2 held the hydrogen before the resize. It must be blanked in both arrays, or the new
  // heavy atom would inherit the hydrogen's position and name.
  EXPECT_EQ(g.atom(2)[0], kNoPosition);
  EXPECT_EQ(g.atom(3)[0], 9.0);
  EXPECT_STREQ(infos[1].name, " CA ");
  EXPECT_STREQ(infos[2].name, "");
  EXPECT_STREQ(infos[3].name, " H  ");
  EXPECT_EQ(g.atomCount, 3);
  EXPECT_EQ(g.hydrogenCount, 1);

  // Dropping the hydrogens and an atom.
  ResizeGroupAtoms(g, infos, 2, 0);
  EXPECT_EQ(g.coords.size(), 6u);
  EXPECT_EQ(infos.size(), 2u);
  EXPECT_EQ(g.atom(1)[0], 2.0);
}

TEST(LayerRecord, InsertAndEraseKeepGroupsAndAtomRecordsInStep) {
  LayerRecord L;
  for (int i = 0; i < 3; ++i) {
    GroupRecord& g = AppendGroup(L);
    // AppendGroup also adds an entry to atomInfos, so back() is the list belonging to g. The lists
    // get 1, 2 and 3 records, which lets each group be recognised after a shift.
    ResizeGroupAtoms(g, L.atomInfos.back(), i + 1, 0);
  }
  auto extra = std::make_unique<GroupRecord>();
  std::vector<AtomInfo> extraInfos(7);
  extra->atomCount = 7;
  // Insert and erase both return the resulting number of groups.
  EXPECT_EQ(InsertGroup(L, 1, std::move(extra), std::move(extraInfos)), 4);
  ASSERT_EQ(L.atomInfos.size(), 4u);
  EXPECT_EQ(L.groups[1]->atomCount, 7);
  EXPECT_EQ(L.atomInfos[1].size(), 7u);
  // The group with two records moved from index 1 to 2.
  EXPECT_EQ(L.atomInfos[2].size(), 2u);

  EXPECT_EQ(EraseGroup(L, 0), 3);
  EXPECT_EQ(L.atomInfos[0].size(), 7u);
  // With three groups left, 3 is the first invalid index.
  EXPECT_EQ(EraseGroup(L, 3), 3);  // out of range: nothing
  EXPECT_EQ(EraseGroup(L, -1), 3);
  // An index past the end appends.
  EXPECT_EQ(InsertGroup(L, 99, std::make_unique<GroupRecord>(), {}), 4);
  // Even an empty record list takes its own entry, otherwise later indices would no longer match
  // the groups.
  EXPECT_EQ(L.atomInfos.size(), 4u);
}

}  // namespace
