// The Select menu and its submenus through the menu dispatch, on ubiquitin,
// 1A8O (with a HET group and waters) and ubiquitin again: each item with no
// modifier (current layer, selection replaced), Shift (every layer) and
// Control (added to the selection), checked against the residues
// themselves; the items that call other parts against the same calls made
// directly.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "analysis/layer_alignment.h"
#include "analysis/neighbor_tools.h"
#include "analysis/pick_state.h"
#include "analysis/ramachandran.h"
#include "model/alerts.h"
#include "model/frames.h"
#include "model/paths.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "shell/command_menus.h"
#include "shell/load_front_end.h"
#include "shell/menus.h"
#include "support_shell.h"
#include "toolbox/events.h"

namespace {

using GroupTest = std::function<bool(const GroupRecord&)>;

std::vector<bool> Selected(int layer) {
  std::vector<bool> out;
  for (const auto& g : gLayer[layer].groups) out.push_back((g->flags & kGroupSelected) != 0);
  return out;
}

std::vector<bool> Matching(int layer, const GroupTest& test) {
  std::vector<bool> out;
  for (const auto& g : gLayer[layer].groups) out.push_back(test(*g));
  return out;
}

int Count(const std::vector<bool>& v) {
  int n = 0;
  for (bool b : v) n += b;
  return n;
}


class SelectMenusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeShellSandbox("select_menus");
    LoadMenusHeadless();
    gLoadIgnoreSolvent = 0;  // keep the waters
    for (const char* name : {"1ubq.pdb", "1A8O.pdb", "1ubq.pdb"}) {
      gPath = SharedStructure(name);
      ASSERT_EQ(OpenMoleculeFile(100, 0, 1), 1) << name;
    }
    InstallCommandMenus();
    gCurrentLayer = 1;
    gReferenceLayer = 0;
    for (int l = 0; l <= 2; ++l)
      for (auto& g : gLayer[l].groups) g->flags &= ~kGroupSelected;
    ClearAlertLog();
    gRedrawFlags = 0;
  }
  // Only the first group of every layer selected, as a prior selection.
  void SelectFirstGroups() {
    for (int l = 0; l <= 2; ++l) {
      for (auto& g : gLayer[l].groups) g->flags &= ~kGroupSelected;
      gLayer[l].groups[0]->flags |= kGroupSelected;
    }
  }
};

TEST_F(SelectMenusTest, ShiftLysinesOfEveryLayer) {
  ChooseMenuCommand(kGroupKindMenuId, 12, shiftKey);  // "Lys  (K)"
  for (int l = 0; l <= 2; ++l) {
    const auto lysines = Matching(l, [](const GroupRecord& g) { return g.code == 'K'; });
    EXPECT_GT(Count(lysines), 0) << l;
    EXPECT_EQ(Selected(l), lysines) << l;
  }
  EXPECT_EQ(gPendingCurrentLayer, 1);
  EXPECT_EQ(gRedrawFlags, 0x2Eu);
}

TEST_F(SelectMenusTest, GroupKindPropertyAndStructureItems) {
  const GroupTest isHet = [](const GroupRecord& g) { return g.code == kHetCode && !(g.flags & kGroupSolvent); };
  const GroupTest isSolvent = [](const GroupRecord& g) { return (g.flags & kGroupSolvent) != 0; };
  const GroupTest isHelix = [](const GroupRecord& g) { return (g.flags & kGroupHelix) != 0; };
  struct Case {
    int menu, item;
    GroupTest test;
    const char* what;
  } cases[] = {
      {kGroupKindMenuId, 1, [](const GroupRecord& g) { return g.code == 'A'; }, "Ala"},
      {kGroupKindMenuId, 20, [](const GroupRecord& g) { return g.code == 'V'; }, "Val"},
      {kGroupKindMenuId, 28, isHet, "HETATM without water"},
      {kGroupKindMenuId, 29, isSolvent, "solvent"},
      {kPropertyMenuId, 1, [](const GroupRecord& g) { return g.code == 'H' || g.code == 'K' || g.code == 'R'; }, "basic"},
      {kPropertyMenuId, 2, [](const GroupRecord& g) { return g.code == 'D' || g.code == 'E'; }, "acidic"},
      {kSSMenuId, 1, isHelix, "helices"},
  };
  for (const Case& c : cases) {
    // No modifier: the current layer only, the selection replaced.
    SelectFirstGroups();
    ChooseMenuCommand(c.menu, c.item);
    auto expected = Matching(1, c.test);
    EXPECT_EQ(Selected(1), expected) << c.what;
    EXPECT_TRUE(gLayer[0].groups[0]->flags & kGroupSelected) << c.what << ": other layers untouched";
    EXPECT_EQ(Count(Selected(0)), 1) << c.what;

    // Control: added to the selection.
    SelectFirstGroups();
    ChooseMenuCommand(c.menu, c.item, controlKey);
    expected[0] = true;
    EXPECT_EQ(Selected(1), expected) << c.what << " adding";

    // Shift: every layer.
    ChooseMenuCommand(c.menu, c.item, shiftKey);
    for (int l : {0, 2}) EXPECT_EQ(Selected(l), Matching(l, c.test)) << c.what << " layer " << l;
  }
  EXPECT_GT(Count(Matching(1, isSolvent)), 0) << "1A8O keeps waters";
}

TEST_F(SelectMenusTest, NoneAllInverseAndSideChainsLackingHBonds) {
  ChooseMenuCommand(kSelectMenuId, 2, shiftKey);
  for (int l = 0; l <= 2; ++l) EXPECT_EQ(Count(Selected(l)), gLayer[l].groupCount());
  ChooseMenuCommand(kSelectMenuId, 1);
  EXPECT_EQ(Count(Selected(1)), 0);
  EXPECT_EQ(Count(Selected(2)), gLayer[2].groupCount());
  gLayer[1].groups[3]->flags |= kGroupSelected;
  ChooseMenuCommand(kSelectMenuId, 3);
  EXPECT_EQ(Count(Selected(1)), gLayer[1].groupCount() - 1);
  EXPECT_FALSE(gLayer[1].groups[3]->flags & kGroupSelected);

  ChooseMenuCommand(kSelectMenuId, 25);
  const auto picked = Selected(1);
  EXPECT_GT(Count(picked), 0);
  for (int g = 0; g < gLayer[1].groupCount(); ++g) {
    if (!picked[g]) continue;
    EXPECT_TRUE(gLayer[1].groups[g]->flags & kGroupPolarSideChain) << g;
    EXPECT_FALSE(gLayer[1].groups[g]->flags & kGroupDisulfide) << g;
  }
  EXPECT_EQ(gRedrawFlags & 0x2F, 0x2Fu);
}

TEST_F(SelectMenusTest, VisibleGroupsWithTheSlab) {
  for (auto& g : gLayer[1].groups) g->flags |= kGroupShown;
  gLayer[1].groups[0]->flags &= ~(kGroupShown | kGroupRibbon);
  gSlabOn = 0;
  ChooseMenuCommand(kSelectMenuId, 11);
  EXPECT_EQ(Count(Selected(1)), gLayer[1].groupCount() - 1);
  EXPECT_FALSE(gLayer[1].groups[0]->flags & kGroupSelected);

  // With the slab on, only groups whose test atom lies at a depth within it.
  SetIdentityFrame(gViewFrame);
  gSlabOn = 1;
  gSlabNear = -1e9;
  gSlabFar = 1e9;
  GroupRecord& het = *gLayer[1].groups.back();
  ASSERT_TRUE(het.code == kHetCode || het.flags & kGroupSolvent);
  // An amino acid whose CA is unplaced is never inside.
  GroupRecord& aa = *gLayer[1].groups[5];
  aa.atom(1)[2] = kNoPosition;
  CountModelEdit(1);  // an edit made here by hand counts as a command's would
  ChooseMenuCommand(kSelectMenuId, 11);
  EXPECT_FALSE(aa.flags & kGroupSelected);
  EXPECT_TRUE(gLayer[1].groups[6]->flags & kGroupSelected);
  // A slab around one residue's CA depth selects that residue by its CA.
  GroupRecord& other = *gLayer[1].groups[6];
  gSlabNear = gSlabFar = other.atom(1)[2];
  ChooseMenuCommand(kSelectMenuId, 11);
  EXPECT_TRUE(other.flags & kGroupSelected);
  gSlabOn = 0;
}

// What a command left: the selection of every layer and the pick tool.
struct Outcome {
  std::vector<std::vector<bool>> selected;
  int tool = 0, variant = 0, allLayers = 0;
  bool operator==(const Outcome&) const = default;
};
Outcome Now() {
  Outcome o;
  for (int l = 0; l <= gLastLayer; ++l) o.selected.push_back(Selected(l));
  o.tool = gPickTool;
  o.variant = gPickVariant;
  o.allLayers = gPickAllLayers;
  return o;
}
void SetSelection(const std::vector<std::vector<bool>>& selected) {
  for (size_t l = 0; l < selected.size(); ++l)
    for (size_t g = 0; g < selected[l].size(); ++g) {
      uint32_t& flags = gLayer[l].groups[g]->flags;
      flags = selected[l][g] ? (flags | kGroupSelected) : (flags & ~kGroupSelected);
    }
}

TEST_F(SelectMenusTest, ItemsOfOtherPartsTakeTheirRangeAndAdding) {
  // Each item leaves what the service it calls leaves when called with the
  // layers and modes the item stands for.
  SelectFirstGroups();
  struct Row {
    int16_t menu, item;
    uint16_t modifiers;
    std::function<void()> direct;
  };
  const Row rows[] = {
      {kSelectMenuId, 5, optionKey, [] { PickSelectGroups(true); }},
      {kSelectMenuId, 13, shiftKey | controlKey, [] { PickSameColorGroups(true, true); }},
      {kSelectMenuId, 14, 0, [] { SelectResiduesMatchingReference(0, 1, 14); }},
      {kSelectMenuId, 15, shiftKey, [] {
         for (int l = 0; l <= 2; ++l) SelectResiduesMatchingReference(0, l, 15);
       }},
      {kSSMenuId, 6, 0, [] { CheckRamaZones(1, 1, 2, 1); }},
      {kSSMenuId, 7, shiftKey, [] { CheckRamaZones(0, 2, 1, 1); }},
      {kSSMenuId, 6, shiftKey, [] { CheckRamaZones(0, 2, 2, 1); }},  // every layer: still the core regions
      {kSelectMenuId, 19, 0, [] { MarkGroupsNearOtherLayers(true); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.menu) + " > " + std::to_string(r.item));
    const Outcome before = Now();
    ChooseMenuCommand(r.menu, r.item, r.modifiers);
    const Outcome byMenu = Now();
    EndPickTool();
    SetSelection(before.selected);
    gEventModifiers = r.modifiers;
    r.direct();
    gEventModifiers = 0;
    EXPECT_EQ(byMenu, Now());
    EndPickTool();
  }
  // A non-zero result of the neighbours of other layers also redraws the view.
  SetSelection(Now().selected);
  gRedrawFlags = 0;
  const Outcome before = Now();
  const int result = MarkGroupsNearOtherLayers(true);
  SetSelection(before.selected);
  ChooseMenuCommand(kSelectMenuId, 19);
  EXPECT_EQ(gRedrawFlags & kRedrawDisplay, result != 0 ? kRedrawDisplay : 0u);

  // On the reference layer, without Shift: the alert and nothing else.
  gCurrentLayer = 0;
  const Outcome kept = Now();
  ChooseMenuCommand(kSelectMenuId, 14);
  EXPECT_EQ(Now(), kept);
  EXPECT_EQ(AlertLog().back().text,
            "Current layer is the reference layer . Nothing will be done. Make an other layer active by clicking "
            "on its name in the Align window.");
}

// "aa with Phi/Psi out of Core Regions" with Shift selects in every layer
// what the core test selects in that layer alone, and not what the allowed
// test selects (ubiquitin and 1A8O both have residues in the allowed but not
// the core regions).
TEST_F(SelectMenusTest, OutOfCoreRegionsWithShiftTestsTheCoreInEveryLayer) {
  ChooseMenuCommand(kSSMenuId, 6, shiftKey);
  std::vector<std::vector<bool>> shifted;
  for (int l = 0; l <= 2; ++l) shifted.push_back(Selected(l));
  for (int l = 0; l <= 2; ++l) {
    SCOPED_TRACE(l);
    CheckRamaZones(l, l, kRamaCore, 1);
    EXPECT_EQ(shifted[l], Selected(l));
    CheckRamaZones(l, l, kRamaAllowed, 1);
    EXPECT_LT(Count(Selected(l)), Count(shifted[l])) << "the allowed regions select fewer residues";
  }
}

// The prompted thresholds (Select > Accessible, RMS cutoff, non-TRANS)
// are tried with the real prompt under Xvfb: menu_dialogs_guitest.cpp.

}  // namespace
