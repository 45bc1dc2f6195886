// Mutation on 1ubq: the rebuilt residue's records, the best rotamer by
// contact score, Accept and Discard (exact, also on a backbone that moved),
// glycine, ties, refused picks, the confirmation text and the status line.
#include <gtest/gtest.h>

#include <cstring>

#include "build/build_hooks.h"
#include "build/mutation.h"
#include "build/sidechain_fixing.h"
#include "build/rotamer_contacts.h"
#include "build/torsion_edit.h"
#include "build/torsions.h"
#include "model/alerts.h"
#include "model/dictionary.h"
#include "model/hbonds.h"
#include "model/layer_lifecycle.h"
#include "model/pdb_reader.h"
#include "model/rotamer_library.h"
#include "model/state.h"
#include "support_build.h"
#include "support_layers.h"
#include "support_loading.h"

namespace {

const GroupRecord& G(int group) { return *gLayer[0].groups[group]; }

void Mutate(int group, char code) {
  gMutationLayer = 0;
  gMutationGroup = group;
  gMutationActive = 0;
  gMutationOldCode = G(group).code;
  gRotamerScore = MutateGroup(code, -1);
}

// The score of every rotamer of the current range on the residue under
// mutation, measured over the whole layer.
std::vector<int> AllScores() {
  std::vector<uint32_t> everyone;
  for (int k = 0; k < gLayer[0].groupCount(); ++k) everyone.push_back(static_cast<uint32_t>(k));
  std::vector<int> scores;
  for (int r = 0; r < gRotamerCount; ++r) {
    gRotamerIndex = r;
    ApplyRotamer();
    scores.push_back(ScoreGroupContacts(0, gMutationGroup, everyone, false));
  }
  return scores;
}

TEST(Mutation, RebuildsTheResidueWithItsDictionaryRecordsAndBestRotamer) {
  struct Case {
    int number;
    char to;
  };
  const Case cases[] = {{48, 'W'}, {30, 'G'}, {10, 'F'}, {44, 'R'}, {23, 'P'}, {63, 'K'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.number) + " -> " + c.to);
    LoadUbiquitin();
    const int g = GroupOf(c.number);
    const int chosenScore = (Mutate(g, c.to), gRotamerScore);
    const AminoAcidEntry& e = AminoAcidTable[FindAminoAcidByCode(c.to)];
    EXPECT_TRUE(gMutationActive);
    EXPECT_EQ(G(g).code, c.to);
    EXPECT_STREQ(G(g).resName, e.name);
    EXPECT_EQ(G(g).atomCount, 4 + e.sideChainCount);
    EXPECT_EQ(G(g).hydrogenCount, e.hydrogenCount);
    ASSERT_EQ(gLayer[0].atomInfos[g].size(), static_cast<size_t>(4 + e.sideChainCount + e.hydrogenCount));
    for (int j = 0; j < e.sideChainCount + e.hydrogenCount; ++j) {
      const AtomInfo& info = gLayer[0].atomInfos[g][4 + j];
      EXPECT_EQ(std::toupper(info.name[1]), info.name[1]);
      EXPECT_EQ(std::strncmp(info.name + 2, e.atoms[j].name + 2, 2), 0);
      EXPECT_EQ(info.element, LookupElement(e.atoms[j].type[0], ' '));
    }
    EXPECT_EQ((G(g).flags & kGroupPolarSideChain) != 0, e.hbondSideChain != 0);
    for (int a = 4; a < G(g).atomCount; ++a) EXPECT_FALSE(IsUnplaced(G(g).atom(a)[0]));
    if (c.to == 'G') {
      EXPECT_EQ(chosenScore, 0);
      EXPECT_EQ(gRotamerCount, 1);
      continue;
    }
    // The chosen rotamer is the first one of lowest score over the whole layer.
    const int chosen = gRotamerIndex;
    const std::vector<int> scores = AllScores();
    int best = 0;
    for (int r = 1; r < static_cast<int>(scores.size()); ++r)
      if (scores[r] < scores[best]) best = r;
    EXPECT_EQ(chosen, best);
    EXPECT_EQ(chosenScore, scores[best]);
  }
}

TEST(Mutation, DiscardPutsTheResidueBackExactly) {
  for (char to : {'W', 'K', 'G', 'A'}) {
    SCOPED_TRACE(to);
    LoadUbiquitin();
    const int g = GroupOf(48);
    const auto before = HeavyAtoms(0, g);
    const std::vector<AtomInfo> infos = gLayer[0].atomInfos[g];
    const GroupRecord old = [&] {
      GroupRecord copy;
      std::memcpy(copy.resName, G(g).resName, sizeof copy.resName);
      copy.flags = G(g).flags;
      copy.hydrogenCount = G(g).hydrogenCount;
      return copy;
    }();
    Mutate(g, to);
    RevertMutation();
    EXPECT_FALSE(gMutationActive);
    EXPECT_EQ(G(g).code, 'K');
    EXPECT_STREQ(G(g).resName, old.resName);
    EXPECT_EQ(G(g).hydrogenCount, old.hydrogenCount);
    EXPECT_LT(MaxDeviation(before, HeavyAtoms(0, g)), 1e-9);
    ASSERT_EQ(gLayer[0].atomInfos[g].size(), infos.size());
    for (size_t i = 0; i < infos.size(); ++i) {
      EXPECT_STREQ(gLayer[0].atomInfos[g][i].name, infos[i].name);
      EXPECT_EQ(gLayer[0].atomInfos[g][i].bfactor, infos[i].bfactor);
    }
    EXPECT_EQ(G(g).flags & kGroupRebuilt, old.flags & kGroupRebuilt);
  }

  // A glycine mutated and put back is a glycine of four atoms.
  LoadUbiquitin();
  const int gly = GroupOf(10);
  Mutate(gly, 'F');
  EXPECT_EQ(G(gly).atomCount, 11);
  RevertMutation();
  EXPECT_EQ(G(gly).code, 'G');
  EXPECT_EQ(G(gly).atomCount, 4);
  EXPECT_EQ(G(gly).hydrogenCount, 1);
}

TEST(Mutation, DiscardAfterTheBackboneMovedKeepsTheSideChainOnIt) {
  LoadUbiquitin();
  const int g = GroupOf(48);
  const auto before = HeavyAtoms(0, g);
  Mutate(g, 'W');
  RotatePhiCTermPart(0, GroupOf(40), 0.4);  // swings residues 40.. with 48 among them
  RotatePsiCTermPart(0, GroupOf(47), -0.3);
  RevertMutation();
  const auto after = HeavyAtoms(0, g);
  // Same internal geometry: every side-chain atom at its old distance from
  // N, CA and C, so the side chain rode along with the backbone.
  for (int a = 4; a < static_cast<int>(after.size()); ++a)
    for (int b : {0, 1, 2}) EXPECT_NEAR(Distance(after[a], after[b]), Distance(before[a], before[b]), 1e-9);
  EXPECT_GT(Distance(after[5], before[5]), 0.5);
}

TEST(Mutation, TiesGoToTheFirstRotamerAndGlycineStepsOverOne) {
  // Alone in its layer, every rotamer of a lysine scores 0: rotamer 0 wins.
  ResetLoaderTestState(true);
  const std::string text = ReadWholeFile(SharedStructure("1ubq.pdb"));
  std::string residue;
  for (size_t at = 0; (at = text.find("\nATOM", at)) != std::string::npos; ++at) {
    const std::string line = text.substr(at + 1, text.find('\n', at + 1) - at - 1);
    if (line.substr(17, 3) == "LYS" && line.substr(22, 4) == "  48") residue += line + "\n";
  }
  FillLayerFromAtomLines(0, residue);
  gMutationLayer = 0;
  gMutationGroup = 0;
  gMutationActive = 0;
  MutateGroup(0, -1);
  EXPECT_EQ(gRotamerIndex, 0);
  EXPECT_GT(gRotamerCount, 32);

  LoadUbiquitin();
  const int g = GroupOf(30);
  Mutate(g, 'G');
  StepRotamer(1);
  StepRotamer(-1);
  EXPECT_EQ(gRotamerIndex, 0);
  EXPECT_EQ(G(g).atomCount, 4);
}

TEST(Mutation, StepsWrapAroundTheRangeAndTheStatusLineShowsTheRotamer) {
  LoadUbiquitin();
  const int g = GroupOf(48);
  Mutate(g, 'K');
  gRotamerIndex = 0;
  StepRotamer(-1);
  EXPECT_EQ(gRotamerIndex, gRotamerCount - 1);
  StepRotamer(1);
  EXPECT_EQ(gRotamerIndex, 0);
  ShowRotamerStatus();
  ASSERT_FALSE(gRotamerProbabilities.empty());
  EXPECT_EQ(gResultText.rfind("R: 1/" + std::to_string(gRotamerCount) + "  s: ", 0), 0u) << gResultText;
  EXPECT_NE(gResultText.find("  p: "), std::string::npos);
  EXPECT_EQ(gResultText.back(), (G(g).flags & kGroupHelix) ? 'h' : (G(g).flags & kGroupStrand) ? 's' : 'c');
}

// A command that takes over the mutation's state asks Accept or Discard
// first, as the Mutate tool does; Discard brings the original residue back.
TEST(Mutation, CommandsThatFixSideChainsSettleAPendingMutationFirst) {
  struct Row {
    const char* what;
    void (*command)();
  } rows[] = {
      {"Quick fix of another residue", [] { FixSideChainsQuick(0, GroupOf(20), GroupOf(20) + 1, false); }},
      {"Exhaustive fixing of the selection",
       [] {
         SelectOnly(0, {GroupOf(20)});
         FixSideChainsExhaustive(0);
       }},
  };
  for (const Row& r : rows) {
    for (int answer : {1, 0}) {
      SCOPED_TRACE(std::string(r.what) + (answer ? ", Accept" : ", Discard"));
      LoadUbiquitin();
      const int g = GroupOf(48);
      Mutate(g, 'W');
      ASSERT_TRUE(gMutationActive);
      ClearAlertLog();
      QueueQuestionAnswers({answer});
      r.command();
      EXPECT_FALSE(gMutationActive);
      ASSERT_FALSE(AlertLog().empty());
      EXPECT_EQ(AlertLog().front().text, "Mutation   LYS48 --> TRP48");
      EXPECT_EQ(G(g).code, answer ? 'W' : 'K');
    }
  }
}

TEST(Mutation, AcceptMarksTheResidueRebuilt) {
  LoadUbiquitin();
  const int g = GroupOf(48);
  Mutate(g, 'W');
  QueueQuestionAnswers({1});
  PickMutateGroup(1, -1);
  EXPECT_FALSE(gMutationActive);
  ASSERT_FALSE(AlertLog().empty());
  EXPECT_EQ(AlertLog().back().text, "Mutation   LYS48 --> TRP48");
  EXPECT_TRUE(G(g).flags & kGroupRebuilt);
  EXPECT_TRUE(gHasRebuiltGroups);
  // The new side chain is there in full, with the mean B-factor of its
  // backbone (a zero occupancy reads as an absent atom elsewhere).
  int backbone = 0;
  for (int a = 0; a < 4; ++a) backbone += gLayer[0].atomInfos[g][a].bfactor;
  for (int a = 4; a < G(g).atomCount; ++a) {
    EXPECT_EQ(gLayer[0].atomInfos[g][a].bfactor, backbone / 4);
    EXPECT_EQ(gLayer[0].atomInfos[g][a].occupancy, 100);
  }
  EXPECT_NE(gLayer[0].atomInfos[g][1].bfactor, kNoBFactor);

  // No answers to give: Discard by a No.
  Mutate(GroupOf(63), 'A');
  QueueQuestionAnswers({0});
  PickMutateGroup(1, -1);
  EXPECT_EQ(G(GroupOf(63)).code, 'K');
}

// A mutation marks its layer changed exactly when what a save of it writes
// changed: a residue rebuilt as it stands (a glycine as a glycine, a side
// chain on the rotamer it has) takes no mark, pending or after rotamer
// steps round to it (the first step marks), and a layer marked before
// keeps its mark as it was.
TEST(Mutation, MarksItsLayerOnlyWhenWhatASaveWritesChanged) {
  static char chosen = 0;
  struct Row {
    const char* what;
    int number;
    char to;
    bool onItsRotamer;  // the side chain put on its best rotamer and saved first
    bool markedBefore;
    bool wholeRound;  // rotamer steps round the range
  };
  const Row rows[] = {
      {"a glycine as a glycine", 10, 'G', false, false, false},
      {"a glycine as a glycine on a marked layer", 10, 'G', false, true, false},
      {"a side chain on the rotamer it has", 48, 'W', true, false, false},
      {"a whole round of rotamer steps", 48, 'W', true, false, true},
      {"a whole round on a marked layer", 48, 'W', true, true, true},
  };
  const auto popUp = gBuildHooks.ChosenMutationCode;
  gBuildHooks.ChosenMutationCode = [] { return chosen; };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    LoadUbiquitin();
    const int g = GroupOf(r.number);
    LayerRecord& L = gLayer[0];
    if (r.onItsRotamer) {
      MutateAndAccept(0, g, r.to);
      ASSERT_EQ(G(g).code, r.to);
      L.unsavedChanges = 0;
    }
    if (r.markedBefore) MarkLayerChanged(0);
    const uint64_t marks = L.changeMarks;
    chosen = r.to;
    PickMutateGroup(1, -1);
    SetPick(0, 0, g, 1);
    PickMutateGroup(1, -1);
    ASSERT_TRUE(gMutationActive);
    for (int k = 0; r.wholeRound && k < gRotamerCount; ++k) {
      StepRotamer(1);
      if (k > 0) continue;
      EXPECT_TRUE(L.unsavedChanges);
      EXPECT_NE(L.changeMarks, marks);
    }
    EXPECT_EQ(L.unsavedChanges != 0, r.markedBefore);
    EXPECT_EQ(L.changeMarks, marks);
    RevertMutation();
  }
  gBuildHooks.ChosenMutationCode = popUp;
}

TEST(Mutation, TheToolRefusesWhatIsNotAnAminoAcid) {
  LoadUbiquitin();
  LayerRecord& L = gLayer[0];
  int oxt = -1, water = -1;
  for (int i = 0; i < L.groupCount(); ++i) {
    if (L.groups[i]->flags & kGroupOXT) oxt = i;
    if (std::string(L.groups[i]->resName) == "HOH") water = i;
  }
  ASSERT_GE(water, 0);
  struct Case {
    int group;
    const char* alert;
  };
  std::vector<Case> cases = {{water, "Sorry, only amino-acids can be mutated."}};
  if (oxt >= 0) cases.push_back({oxt, "Sorry, only amino-acids can be mutated."});
  for (const Case& c : cases) {
    ClearAlertLog();
    PickMutateGroup(1, -1);
    ASSERT_EQ(gPickTool, 7);
    EXPECT_EQ(gPromptText, "Pick one group (or hit 'esc')");
    SetPick(0, 0, c.group, 0);
    const auto before = HeavyAtoms(0, c.group);
    PickMutateGroup(1, -1);
    ASSERT_FALSE(AlertLog().empty());
    EXPECT_EQ(AlertLog().back().text, c.alert);
    EXPECT_EQ(gPickStep, 999);
    EXPECT_FALSE(gMutationActive);
    EXPECT_EQ(MaxDeviation(before, HeavyAtoms(0, c.group)), 0.0);
  }

  // A residue under torsion edit.
  gTorsionActive = 1;
  gTorsionLayer = 0;
  gTorsionGroup = GroupOf(48);
  PickMutateGroup(1, -1);
  SetPick(0, 0, GroupOf(48), 0);
  PickMutateGroup(1, -1);
  EXPECT_EQ(AlertLog().back().text, "You can't mutate a group while modifying it's torsion angles");
  gTorsionActive = 0;

  // A modified residue the library has no rotamers for stays as it is.
  const int g = GroupOf(48);
  L.groups[g]->code = 'X';
  const auto before = HeavyAtoms(0, g);
  gMutationLayer = 0;
  gMutationGroup = g;
  EXPECT_EQ(MutateGroup(0, -1), 0);
  EXPECT_FALSE(gMutationActive);
  EXPECT_EQ(MaxDeviation(before, HeavyAtoms(0, g)), 0.0);
}

TEST(Mutation, ThePickedResidueIsMutatedAndClosingItsLayerEndsIt) {
  LoadUbiquitin();
  const int g = GroupOf(48);
  gBuildHooks.ChosenMutationCode = [] { return 'W'; };
  PickMutateGroup(1, -1);
  SetPick(0, 0, g, 1);
  PickMutateGroup(1, -1);  // the pop-up "closes" at once with Trp
  EXPECT_TRUE(gMutationActive);
  EXPECT_EQ(G(g).code, 'W');
  EXPECT_EQ(gPickStep, 999);
  EXPECT_TRUE(gLayer[0].flags & kLayerRebuildTopologies);
  EXPECT_TRUE(gLayer[0].unsavedChanges);
  EXPECT_EQ(gDrawingBusy & 0x10, 0u);
  CloseLayer(0);
  EXPECT_FALSE(gMutationActive);
}

}  // namespace
