// The Torsion tool and nomenclature: an edit begun by a pick, the status
// line by held digit, Discard after phi, psi and chi changed, Accept fixing
// swapped names, HET bonds (chains turn, rings are refused), the phi/psi
// read-out and the nomenclature table.
#include <gtest/gtest.h>

#include <cmath>

#include "build/build_hooks.h"
#include "build/mutation.h"
#include "build/torsion_edit.h"
#include "build/torsions.h"
#include "model/alerts.h"
#include "model/geometry.h"
#include "model/number_format.h"
#include "model/records.h"
#include "model/services.h"
#include "model/settings.h"
#include "model/state.h"
#include "support_build.h"
#include "support_layers.h"
#include "support_loading.h"
#include "toolbox/events.h"
#include "toolbox/scripted.h"

namespace {

// The beeps given since gBeepsBefore was taken.
int gBeepsBefore = 0;
// ScriptBeepCount keeps a running total, so a test stores it in gBeepsBefore just before the
// action it checks.
int Beeps() { return ScriptBeepCount() - gBeepsBefore; }

// Expected texts are built with AppendReal, so the tests compare values without fixing the number
// of digits here.
std::string R(double value) {
  std::string text;
  AppendReal(text, value);
  return text;
}

// Brings an angle into (-180, 180], so differences across the seam stay small: 179 minus -179 is
// 358, which becomes -2. Exactly -180 becomes 180.
double Wrap(double a) {
  while (a > 180) a -= 360;
  while (a <= -180) a += 360;
  return a;
}

// Works from the coordinates in layer 0 by atom index, in degrees, independently of the running
// edit and of CurrentTorsionValue.
double Dihedral(int group, int a, int b, int c, int d) {
  const GroupRecord& g = *gLayer[0].groups[group];
  return ComputeDihedral(Point3(g.atom(a)), Point3(g.atom(b)), Point3(g.atom(c)), Point3(g.atom(d)));
}

// The first PickTorsion arms the tool and the second consumes the pick placed by SetPick. A failed
// ASSERT leaves only this helper, so the calling test goes on.
void BeginEditByPick(int group, int atom) {
  PickTorsion();
  ASSERT_EQ(gPickTool, 8);
  EXPECT_EQ(gPromptText, "Pick one atom (or hit 'esc')");
  SetPick(0, 0, group, atom);
  PickTorsion();
}

TEST(TorsionEdit, StatusLineFollowsTheHeldDigit) {
  LoadUbiquitin();
  const int ile = GroupOf(30);
  BeginEditByPick(ile, 5);
  ASSERT_TRUE(gTorsionActive);
  EXPECT_EQ(gTorsionCount, 2);
  EXPECT_EQ(gPickStep, 999);
  struct Case {
    std::vector<int> keys;
    int state;
  };
  // Keys 0x12, 0x13 and 0x14 choose angles 1, 2 and 3. With two held the lower angle wins, and
  // with none the state is 999. Ile has two angles, yet 0x14 still sets state 3; only the text
  // stays empty.
  for (const Case& c : {Case{{0x13}, 2}, {{0x12, 0x13}, 1}, {{}, 999}, {{0x14}, 3}}) {
    ScriptSetKeysDown(c.keys);
    ShowTorsionStatus();
    EXPECT_EQ(gTorsionState, c.state);
    if (c.state <= 2) {
      std::string expected = "torsion: ";
      expected += R(CurrentTorsionValue(c.state));
      EXPECT_EQ(gResultText, expected + " \xC2\xB0") << "UTF-8 degree sign";
    } else {
      EXPECT_EQ(gResultText, "");
    }
  }
  ScriptSetKeysDown({});
  // During an edit PickTorsion asks whether to keep it, so the answer must be queued before the
  // call: 1 accepts, 0 discards.
  QueueQuestionAnswers({1});
  PickTorsion();
  EXPECT_FALSE(gTorsionActive);
  EXPECT_EQ(AlertLog().back().text, "Torsion of  --> ILE30");

  // Alanine offers no chi: nothing whatever key is held.
  const int ala = GroupOf(28);
  BeginEditByPick(ala, 1);
  EXPECT_EQ(gTorsionCount, 0);
  ScriptSetKeysDown({0x12});
  ShowTorsionStatus();
  EXPECT_EQ(gResultText, "");
  ScriptSetKeysDown({});
  DiscardTorsionEdit();
}

TEST(TorsionEdit, DiscardRestoresPhiPsiAndChi) {
  for (uint8_t cTerminal : {1, 0}) {
    LoadUbiquitin();
    gMoveCTerminal = cTerminal;
    const int lys = GroupOf(48);
    // The far residue lies on the side that moves: 70 follows Lys48 when the C-terminal part
    // turns, 20 precedes it when the N-terminal part does. Comparing it later shows that Discard
    // also restores atoms outside the edited residue.
    const auto own = HeavyAtoms(0, lys), far = HeavyAtoms(0, GroupOf(cTerminal ? 70 : 20));
    BeginEditByPick(lys, 4);
    // Angles are in radians here: 0.7 is about 40 degrees.
    TurnChosenTorsion(1, 0.7);
    TurnChosenTorsion(3, -0.4);
    if (cTerminal) {
      RotatePhiCTermPart(0, lys, 0.3);
      RotatePsiCTermPart(0, lys, -0.2);
    } else {
      RotatePhiNTermPart(0, lys, 0.3);
      RotatePsiNTermPart(0, lys, -0.2);
    }
    // The backbone was turned by direct calls and not through the controls, so the test sets this
    // flag itself.
    gTorsionBackboneChanged = 1;
    QueueQuestionAnswers({0});
    PickTorsion();
    EXPECT_FALSE(gTorsionActive);
    EXPECT_LT(MaxDeviation(std::vector<Point3>(own.begin(), own.begin() + 3),
                           [&] { auto now = HeavyAtoms(0, lys); return std::vector<Point3>(now.begin(), now.begin() + 3); }()),
              1e-9);
    const auto back = HeavyAtoms(0, lys);
    for (int a = 4; a < static_cast<int>(own.size()); ++a) EXPECT_LT(Distance(own[a], back[a]), 1e-6) << a;
    EXPECT_LT(MaxDeviation(far, HeavyAtoms(0, GroupOf(cTerminal ? 70 : 20))), 1e-6);
  }
}

TEST(TorsionEdit, AcceptFixesSwappedNamesAndMarksTheResidue) {
  struct Case {
    int number;
    int chi;
    int first, second;  // the pair whose positions exchange
  };
  for (const Case& c : {Case{21, 2, 6, 7}, Case{4, 2, 6, 7}}) {  // Asp, Phe
    SCOPED_TRACE(c.number);
    LoadUbiquitin();
    const int g = GroupOf(c.number);
    BeginEditByPick(g, 5);
    // A positive argument lowers the angle, hence current minus target: from 70 the argument is
    // -50 degrees and the angle ends at 120. At 120 the partner atom sits near -60, so the two
    // names have to be exchanged.
    TurnChosenTorsion(c.chi, (CurrentTorsionValue(c.chi) - 120) * M_PI / 180);
    ASSERT_NEAR(Wrap(CurrentTorsionValue(c.chi) - 120), 0, 1e-6);
    const auto turned = HeavyAtoms(0, g);
    AcceptTorsionEdit();
    const auto accepted = HeavyAtoms(0, g);
    // Exact equality holds because Accept exchanges the stored positions of the pair and computes
    // no new ones.
    EXPECT_EQ(Distance(accepted[c.first], turned[c.second]), 0.0);
    EXPECT_EQ(Distance(accepted[c.second], turned[c.first]), 0.0);
    EXPECT_LE(std::fabs(Dihedral(g, 1, 4, 5, 6)), 90.0);
    EXPECT_TRUE(gLayer[0].groups[g]->flags & kGroupRebuilt);
    // Side-chain atom 5 gets the marker in place of its B-factor, while backbone atom 1 keeps a
    // real value.
    EXPECT_EQ(gLayer[0].atomInfos[g][5].bfactor, kNoBFactor);
    EXPECT_NE(gLayer[0].atomInfos[g][1].bfactor, kNoBFactor);
  }
}

TEST(TorsionEdit, NomenclatureTable) {
  struct Case {
    int number;
    std::vector<std::pair<int, int>> pairs;
    bool polar;
  };
  const Case cases[] = {
      {21, {{6, 7}}, true},           // Asp OD1/OD2
      {16, {{7, 8}}, true},           // Glu OE1/OE2
      {42, {{9, 10}}, true},          // Arg NH1/NH2
      {4, {{6, 7}, {8, 9}}, false},   // Phe ring
      {59, {{6, 7}, {8, 9}}, false},  // Tyr ring
      {5, {{5, 6}}, false},           // Val CG1/CG2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    LoadUbiquitin();
    const int g = GroupOf(c.number);
    int count = 0;
    // The count is added to through a reference, so it is set back to zero before each run that is
    // checked.
    FixSideChainNomenclature(0, g, count);  // the file's names made standard
    const auto standard = HeavyAtoms(0, g);
    count = 0;
    EXPECT_FALSE(FixSideChainNomenclature(0, g, count));
    EXPECT_EQ(count, 0);
    GroupRecord& G = *gLayer[0].groups[g];
    // Both pairs of a ring are exchanged together, which keeps each CD bonded to the CE on its own
    // side.
    for (auto [a, b] : c.pairs)
      for (int k = 0; k < 3; ++k) std::swap(G.atom(a)[k], G.atom(b)[k]);
    // The result tells whether a polar group was corrected, not whether anything was: Phe, Tyr and
    // Val return false although the count rises. A ring with two exchanged pairs still counts as
    // one problem.
    EXPECT_EQ(FixSideChainNomenclature(0, g, count), c.polar);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(MaxDeviation(standard, HeavyAtoms(0, g)), 0.0);
  }
  // The whole layer: the count and the alert of the menu command.
  LoadUbiquitin();
  gLayer[0].name = "1ubq";
  int count = 0;
  // Clears what the file itself has wrong, so that the swap in Asp52 is the single problem the
  // command reports.
  FixAtomsNomenclature(0, count);
  GroupRecord& asp = *gLayer[0].groups[GroupOf(52)];
  for (int k = 0; k < 3; ++k) std::swap(asp.atom(6)[k], asp.atom(7)[k]);
  ClearAlertLog();
  DoFixNomenclatureCommand(false);
  EXPECT_EQ(AlertLog().back().text, "1ubq Nb of problems fixed:   (1)");
  DoFixNomenclatureCommand(false);
  EXPECT_EQ(AlertLog().back().text, "1ubq: nomenclature was OK");
}

// A twisted carboxylate: OE1 and OE2 of a Glu both about 90 degrees from
// CB (OE1 at +90.4). The first run may name them once; a second run on its
// own result changes nothing.
TEST(TorsionEdit, NomenclatureOfATwistedCarboxylateSettles) {
  for (double wanted : {90.4, -90.4, 89.6}) {
    SCOPED_TRACE(wanted);
    LoadUbiquitin();
    const int g = GroupOf(16);
    const GroupRecord& G = *gLayer[0].groups[g];
    // Reads the coordinates afresh at each call, so the same lambda serves before and after the
    // rotation and the renaming.
    auto chi3 = [&](int atom) {
      return ComputeDihedral(Point3(G.atom(4)), Point3(G.atom(5)), Point3(G.atom(6)), Point3(G.atom(atom)));
    };
    // Same sign rule as above: from 0 to a wanted 90.4 the argument is -90.4 degrees.
    RotateAtomsBeyondBond(0, g, 5, 6, (chi3(7) - wanted) * M_PI / 180.0);
    ASSERT_NEAR(chi3(7), wanted, 1e-6);
    ASSERT_NEAR(std::fabs(chi3(8)), 90.0, 3.0);
    int count = 0;
    FixSideChainNomenclature(0, g, count);
    const auto settled = HeavyAtoms(0, g);
    count = 0;
    EXPECT_FALSE(FixSideChainNomenclature(0, g, count));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(MaxDeviation(settled, HeavyAtoms(0, g)), 0.0);
    // The oxygen with the smaller absolute angle must end as atom 7. With 90.4 the other one lies
    // near -89.6, so the names change once and then stay.
    EXPECT_LE(std::fabs(chi3(7)), std::fabs(chi3(8)));
  }
}

TEST(TorsionEdit, HetBondsTurnTheirBranchAndRefuseRings) {
  ResetLoaderTestState(true);
  gPickTool = gPickStep = 999;
  LoadTestText(ReadWholeFile(SharedStructure("HEM.pdb")), "HEM.pdb");
  ASSERT_EQ(gLastLayer, 0);
  int het = -1;
  for (int i = 0; i < gLayer[0].groupCount(); ++i)
    if (gLayer[0].groups[i]->code == kHetCode && !gLayer[0].groups[i]->bonds.empty()) het = i;
  ASSERT_GE(het, 0);
  const int c2a = FindAtom(0, het, " C2A"), caa = FindAtom(0, het, " CAA"), cba = FindAtom(0, het, " CBA"),
            c1a = FindAtom(0, het, " C1A"), cga = FindAtom(0, het, " CGA");
  // One check on the smallest index covers all five lookups.
  ASSERT_GE(std::min({c2a, caa, cba, c1a, cga}), 0);

  // A ring bond: refused with a beep and a text.
  gBeepsBefore = ScriptBeepCount();
  PickTorsion();
  SetPick(0, 0, het, c1a);
  PickTorsion();
  EXPECT_EQ(gPickStep, 1);
  EXPECT_EQ(gPromptText, "Pick 2nd atom");
  SetPick(1, 0, het, c2a);
  // Taken before the refused pick, so the final comparison with it also shows that the refusal
  // moved nothing.
  const auto before = HeavyAtoms(0, het);
  PickTorsion();
  EXPECT_FALSE(gTorsionActive);
  EXPECT_EQ(Beeps(), 1);
  EXPECT_EQ(gResultText, "Cannot turn a bond inside a ring");

  // The propionate's CAA-CBA bond turns CBA's side only.
  PickTorsion();
  SetPick(0, 0, het, caa);
  PickTorsion();
  SetPick(1, 0, het, cba);
  PickTorsion();
  ASSERT_TRUE(gTorsionActive);
  EXPECT_TRUE(gTorsionHetBond);
  // The work buffer is indexed by atom and marks those that will turn; CAA, on the axis, and
  // everything behind it stay unmarked.
  EXPECT_TRUE(gTorsionWorkBuffer[cga]);
  EXPECT_FALSE(gTorsionWorkBuffer[c2a]);
  EXPECT_FALSE(gTorsionWorkBuffer[caa]);
  TurnChosenTorsion(1, 0.8);
  const auto turned = HeavyAtoms(0, het);
  EXPECT_EQ(Distance(turned[c2a], before[c2a]), 0.0);
  EXPECT_GT(Distance(turned[cga], before[cga]), 0.3);
  QueueQuestionAnswers({0});
  PickTorsion();
  // Unlike the residue edit, which is allowed a small rounding error, a discarded HET edit must
  // match exactly.
  EXPECT_EQ(MaxDeviation(before, HeavyAtoms(0, het)), 0.0);
}

TEST(TorsionEdit, RefusalsAndTheReadOut) {
  LoadUbiquitin();
  // A water has no bonds.
  int water = -1;
  for (int i = 0; i < gLayer[0].groupCount(); ++i)
    if (std::string(gLayer[0].groups[i]->resName) == "HOH") water = i;
  ASSERT_GE(water, 0);
  gBeepsBefore = ScriptBeepCount();
  PickTorsion();
  SetPick(0, 0, water, 0);
  PickTorsion();
  EXPECT_EQ(Beeps(), 1);
  EXPECT_EQ(gResultText, "HET group has no connections");
  EXPECT_EQ(gPickStep, 999);

  // A residue under mutation.
  gMutationLayer = 0;
  // MutateGroup takes no layer or group, so both globals are set first.
  gMutationGroup = GroupOf(48);
  MutateGroup('W', -1);
  PickTorsion();
  SetPick(0, 0, GroupOf(48), 4);
  PickTorsion();
  EXPECT_EQ(AlertLog().back().text, "You can't change the torsion of a group currently under mutation");
  EXPECT_FALSE(gTorsionActive);
  // The mutation and the armed tool are both ended here, or they would carry over into the
  // read-out checks.
  RevertMutation();
  gServices.EndPickTool();

  // The read-out keeps running after each pick.
  PickShowPhiPsi();
  ASSERT_EQ(gPickTool, 2);
  const int g = GroupOf(30);
  SetPick(0, 0, g, 1);
  PickShowPhiPsi();
  double phi, psi;
  MeasurePhiPsi(0, g, phi, psi);
  std::string expected = "w = " + R(MeasureOmega(0, g)) + " \xC2\xB0  phi = " + R(phi) +
                         " \xC2\xB0  psi = " + R(psi) + " \xC2\xB0";
  EXPECT_EQ(gResultText, expected);
  // Step 0 means the tool is still waiting, so the next pick needs no new arming call.
  EXPECT_EQ(gPickStep, 0);
  SetPick(0, 0, GroupOf(1), 1);
  PickShowPhiPsi();
  // The first residue has no phi: it reads "undefined", not the marker
  // number (which printed as "1000.00").
  EXPECT_NE(gResultText.find("phi = undefined  psi = "), std::string::npos) << gResultText;
  EXPECT_EQ(gResultText.find(R(kUndefinedAngle)), std::string::npos) << gResultText;
}

}  // namespace
