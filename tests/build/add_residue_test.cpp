// Add Residue on 1ubq: the new residue's junction geometry at both ends, the
// OXT group moving along, residue numbers (before 1, before 10, after 999,
// a number that does not fit), refused picks, an injected failure, and a
// save and reload that keeps every residue.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "build/add_residue.h"
#include "build/build_hooks.h"
#include "build/mutation.h"
#include "build/torsions.h"
#include "model/alerts.h"
#include "model/geometry.h"
#include "model/records.h"
#include "model/services.h"
#include "model/state.h"
#include "support/test_output.h"
#include "support_build.h"
#include "support_layers.h"
#include "support_loading.h"
#include "toolbox/scripted.h"

namespace {

// The beeps given since gBeepsBefore was taken.
int gBeepsBefore = 0;
int Beeps() { return ScriptBeepCount() - gBeepsBefore; }

const GroupRecord& G(int group) { return *gLayer[0].groups[group]; }
Point3 A(int group, int atom) { return Point3(G(group).atom(atom)); }

// Adds a residue by the tool: start, pick the atom, the pop-up keeps Ala.
void AddByPick(int group, int atom) {
  PickAddResidue();
  ASSERT_EQ(gPickTool, 14);
  SetPick(0, 0, group, atom);
  PickAddResidue();
}

TEST(AddResidue, AfterTheCTerminusTheOxtGroupMovesAlong) {
  LoadUbiquitin();
  const int last = GroupOf(76);
  ASSERT_TRUE(G(last + 1).flags & kGroupOXT);
  const int before = gLayer[0].groupCount();
  AddByPick(last, 2);
  ASSERT_EQ(gLayer[0].groupCount(), before + 1);
  const int added = last + 1;
  EXPECT_STREQ(G(added).resNumText, "77");
  EXPECT_EQ(G(added).code, 'A');
  EXPECT_EQ(G(added).chain, 'A');
  EXPECT_NEAR(Distance(A(last, 2), A(added, 0)), 1.335, 1e-9);
  EXPECT_NEAR(std::fabs(ComputeDihedral(A(last, 1), A(last, 2), A(added, 0), A(added, 1))), 180, 1e-6);
  double phi, psi;
  MeasurePhiPsi(0, last, phi, psi);
  EXPECT_NEAR(psi, -40, 1e-6);
  MeasurePhiPsi(0, added, phi, psi);
  EXPECT_NEAR(phi, -65, 1e-6);
  EXPECT_TRUE(G(last).flags & kGroupLinkedNext);
  EXPECT_TRUE(G(added).flags & kGroupLinkedPrev);
  EXPECT_FALSE(G(last).flags & kGroupBeforeOXT);
  EXPECT_TRUE(G(added).flags & kGroupBeforeOXT);
  const GroupRecord& oxt = G(added + 1);
  ASSERT_TRUE(oxt.flags & kGroupOXT);
  ASSERT_FALSE(oxt.bonds.empty());
  EXPECT_EQ(oxt.bonds[0].partnerGroup, static_cast<uint32_t>(added));
  EXPECT_NEAR(Distance(A(added + 1, 0), A(added, 2)), 1.229, 1e-9);
  EXPECT_EQ(gPickStep, 999);
  EXPECT_TRUE(gLayer[0].unsavedChanges);
  EXPECT_TRUE(gLayer[0].flags & kLayerRebuildTopologies);
}

TEST(AddResidue, BeforeTheNTerminusAndTheNumbers) {
  struct Case {
    const char* first;   // number text of the first residue
    const char* added;   // the new one's
  };
  for (const Case& c : {Case{"1", "-1"}, {"10", "9"}, {"0", "-1"}, {"-5", "-6"}}) {
    SCOPED_TRACE(c.first);
    LoadUbiquitin();
    const int first = GroupOf(1);
    std::strcpy(gLayer[0].groups[first]->resNumText, c.first);
    AddByPick(first, 0);
    EXPECT_STREQ(G(first).resNumText, c.added);
    EXPECT_NEAR(Distance(A(first, 2), A(first + 1, 0)), 1.335, 1e-9);
    EXPECT_NEAR(std::fabs(MeasureOmega(0, first + 1)), 180, 1e-6);
    EXPECT_TRUE(G(first).flags & kGroupLinkedNext);
    EXPECT_TRUE(G(first + 1).flags & kGroupLinkedPrev);
  }

  struct After {
    const char* last;
    const char* added;  // nullptr: refused
  };
  for (const After& c : {After{"999", "1000"}, {"-1", "1"}, {"9999", nullptr}}) {
    SCOPED_TRACE(c.last);
    LoadUbiquitin();
    const int last = GroupOf(76);
    std::strcpy(gLayer[0].groups[last]->resNumText, c.last);
    const int count = gLayer[0].groupCount();
    AddByPick(last, 2);
    if (c.added) {
      EXPECT_STREQ(G(last + 1).resNumText, c.added);
    } else {
      EXPECT_EQ(gLayer[0].groupCount(), count);
      EXPECT_EQ(AlertLog().back().text, "The new residue's number does not fit in the residue number field.");
    }
  }
}

TEST(AddResidue, RefusedPicksAndFailuresLeaveTheLayerAsItWas) {
  LoadUbiquitin();
  const int count = gLayer[0].groupCount();
  struct Case {
    int group;
    int atom;
  };
  int oxt = -1;
  for (int i = 0; i < count; ++i)
    if (G(i).flags & kGroupOXT) oxt = i;
  // Mid-chain C and N, a CA, the OXT group.
  for (const Case& c : {Case{GroupOf(30), 2}, {GroupOf(30), 0}, {GroupOf(76), 1}, {oxt, 0}}) {
    gBeepsBefore = ScriptBeepCount();
    AddByPick(c.group, c.atom);
    EXPECT_EQ(Beeps(), 1);
    EXPECT_EQ(gResultText, "Please, pick a N or C atom of an amino-acid.");
    EXPECT_EQ(gPickTool, 14);  // still waiting
    EXPECT_EQ(gLayer[0].groupCount(), count);
    gServices.EndPickTool();
  }

  // The build fails: an alert, nothing inserted.
  gForceBuildGroupResult = kGroupOutOfMemory;
  AddByPick(GroupOf(76), 2);
  EXPECT_EQ(gLayer[0].groupCount(), count);
  EXPECT_EQ(AlertLog().back().text, "Not enough memory to add a residue.");
  EXPECT_EQ(gPickStep, 999);
  EXPECT_FALSE(gLayer[0].unsavedChanges);

  // A pending mutation is settled first, and its residue keeps its index.
  gMutationLayer = 0;
  gMutationGroup = GroupOf(48);
  MutateGroup('W', -1);
  QueueQuestionAnswers({1});
  AddByPick(GroupOf(1), 0);
  EXPECT_EQ(G(GroupOf(48)).code, 'W');
  EXPECT_TRUE(G(GroupOf(48)).flags & kGroupRebuilt);
}

// A break between 30 and 31 numbered on (as threading leaves a residue
// without a place): a residue added at either end of it would share its
// neighbour's number, and a file would read the two back as one.
TEST(AddResidue, RefusedWhereTheNewNumberIsItsNeighbours) {
  struct Case {
    int picked;  // residue number picked
    int atom;    // its C (after it) or N (before it)
    const char* alert;
  };
  for (const Case& c : {Case{30, 2, "The new residue would take the number 31 of the residue beside it in its chain: "
                                    "it cannot be added there."},
                        {31, 0, "The new residue would take the number 30 of the residue beside it in its chain: "
                                "it cannot be added there."}}) {
    SCOPED_TRACE(c.picked);
    LoadUbiquitin();
    gLayer[0].groups[GroupOf(30)]->flags &= ~kGroupLinkedNext;
    gLayer[0].groups[GroupOf(31)]->flags &= ~kGroupLinkedPrev;
    const int count = gLayer[0].groupCount();
    AddByPick(GroupOf(c.picked), c.atom);
    EXPECT_EQ(gLayer[0].groupCount(), count);
    ASSERT_FALSE(AlertLog().empty());
    EXPECT_EQ(AlertLog().back().text, c.alert);
    EXPECT_EQ(gPickStep, 999);
    EXPECT_FALSE(gLayer[0].unsavedChanges);
  }
}

TEST(AddResidue, SavedAndReloadedEveryResidueComesBack) {
  LoadUbiquitin();
  AddByPick(GroupOf(76), 2);
  AddByPick(GroupOf(1), 0);
  const int count = gLayer[0].groupCount();
  const std::string folder = TestOutputDir() + "/add_residue_" + std::to_string(::getpid());
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/built.pdb";
  ASSERT_TRUE(SaveLayerAsPdb(0, path));
  const std::string text = ReadWholeFile(path);
  std::filesystem::remove_all(folder);
  ResetLoaderTestState(true);
  LoadTestText(text, "built.pdb");
  ASSERT_EQ(gLastLayer, 0);
  EXPECT_EQ(gLayer[0].groupCount(), count);
  EXPECT_NE(GroupOf(-1), -1);
  EXPECT_NE(GroupOf(77), -1);
  EXPECT_NEAR(Distance(Point3(G(GroupOf(76)).atom(2)), Point3(G(GroupOf(77)).atom(0))), 1.335, 2e-3);
}

}  // namespace

namespace {

// The atoms the user builds are there: occupancy 1.00, and the B-factor of
// the residues they join, never the loader's mark for invented atoms.
TEST(AddResidue, NewAtomsTakeTheirNeighboursBFactor) {
  for (const bool after : {true, false}) {
    SCOPED_TRACE(after ? "after the C terminus" : "before the N terminus");
    LoadUbiquitin();
    const int added = after ? GroupOf(76) + 1 : GroupOf(1);
    AddByPick(after ? GroupOf(76) : GroupOf(1), after ? 2 : 0);
    // The mean of the backbone B-factors of the residue it is bonded to.
    const int neighbour = after ? added - 1 : added + 1;
    int sum = 0;
    for (int a = 0; a < 4; ++a) sum += gLayer[0].atomInfos[neighbour][a].bfactor;
    int placed = 0;
    for (int a = 0; a < G(added).atomCount; ++a) {
      if (IsUnplaced(G(added).atom(a)[0])) continue;
      ++placed;
      const AtomInfo& info = gLayer[0].atomInfos[added][a];
      EXPECT_EQ(info.occupancy, 100) << info.name;
      EXPECT_EQ(info.bfactor, sum / 4) << info.name;
    }
    EXPECT_EQ(placed, 5) << "N, CA, C, O and CB of the alanine";
  }
}

}  // namespace
