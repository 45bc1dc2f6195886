// The toolbar's torsion controls on real residues: every hit area of the
// phi/psi arrows and the chi rows (rows the residue lacks and points off
// the controls do nothing), the repeat steps of a held button, the digit
// keys that choose another angle, the pointer-following mode, HET bonds,
// and the angles that cannot be turned (a chain end's phi, a side chain
// with an atom without a position), and Discard afterwards. The button is held and released
// through the toolbox's scripted mouse.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "build/torsion_edit.h"
#include "build/torsions.h"
#include "model/geometry.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "support_build.h"
#include "support_layers.h"
#include "support_loading.h"
#include "toolbox/events.h"
#include "toolbox/scripted.h"
#include "view/torsion_controls.h"

namespace {

double Wrap(double a) {
  while (a > 180) a -= 360;
  while (a <= -180) a += 360;
  return a;
}

void BeginEdit(int group, int atom) {
  PickTorsion();
  SetPick(0, 0, group, atom);
  PickTorsion();
  ASSERT_TRUE(gTorsionActive);
}

// Presses at (h, v) with the button held for `steps` steps; `each` runs
// after every step, while the button is still down.
int Press(int h, int v, int steps, const std::function<void()>& each = nullptr) {
  Point where;
  SetPt(&where, h, v);
  ScriptSetMouse(where, true);
  int queries = 0;
  ScriptSetMouseStep([&] {
    if (each) each();
    ++queries;
    ScriptSetMouse(where, queries < steps);
  });
  const int result = ClickTorsionControls(h, v);
  ScriptReleaseMouse();
  return result;
}

std::vector<double> LayerCoordinates() {
  std::vector<double> all;
  for (const auto& g : gLayer[0].groups) all.insert(all.end(), g->coords.begin(), g->coords.end());
  return all;
}

bool AllFinite(const std::vector<double>& values) {
  for (double x : values)
    if (std::isnan(x)) return false;
  return true;
}

class TorsionControls : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadUbiquitin();
    ScriptSetKeysDown({});
  }
  void TearDown() override {
    ScriptSetKeysDown({});
    if (gTorsionActive) DiscardTorsionEdit();
  }
};

TEST_F(TorsionControls, EveryHitAreaTurnsItsAngleOrNothing) {
  const int lys = GroupOf(48);  // four chi angles
  struct Case {
    int h, v;
    int result;
    int state;     // gTorsionState afterwards
    int angle;     // the angle that changes (0 none)
    double change; // by three steps
  };
  const Case cases[] = {
      {405, 40, 0, kTorsionPhi, kTorsionStatePhi, -3},   // phi, left arrow
      {425, 36, 0, kTorsionPhi, kTorsionStatePhi, 3},    // phi, right arrow, top row
      {419, 46, 0, kTorsionPhi, kTorsionStatePhi, -3},   // last pixel of the left phi arrow
      {420, 47, 0, kTorsionPsi, kTorsionStatePsi, 3},    // psi, first pixel of the right arrow
      {402, 57, 0, kTorsionPsi, kTorsionStatePsi, -3},   // psi, bottom-left corner
      {471, 2, 0, 1, 1, -3},                             // chi 1
      {492, 11, 0, 1, 1, 3},
      {484, 12, 0, 2, 2, 3},                             // chi 2
      {483, 29, 0, 3, 3, -3},                            // chi 3
      {490, 41, 0, 4, 4, 3},                             // chi 4
      {490, 42, 1, 5, 0, 0},                             // row 5: Lys has no chi 5
      {476, 54, 1, 6, 0, 0},
      {402, 35, 1, 999, 0, 0},                           // above the phi arrows
      {429, 40, 1, 999, 0, 0},                           // right of them
      {470, 5, 1, 999, 0, 0},                            // left of the chi rows
      {493, 5, 1, 999, 0, 0},                            // right of them
      {300, 20, 1, 999, 0, 0},                           // the button row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "h " << c.h << " v " << c.v);
    LoadUbiquitin();
    BeginEdit(lys, 4);
    gTorsionState = 999;
    gLayer[0].unsavedChanges = 0;
    const std::vector<double> before = LayerCoordinates();
    double start[6];
    for (int a : {1, 2, 3, 4}) start[a] = CurrentTorsionValue(a);
    const double phi0 = CurrentTorsionValue(kTorsionStatePhi), psi0 = CurrentTorsionValue(kTorsionStatePsi);

    EXPECT_EQ(Press(c.h, c.v, 3), c.result);
    EXPECT_EQ(gTorsionState, c.state);
    if (c.angle == 0) {
      EXPECT_EQ(LayerCoordinates(), before);
      EXPECT_FALSE(gLayer[0].unsavedChanges);
      continue;
    }
    EXPECT_TRUE(gLayer[0].unsavedChanges) << "the layer is marked changed";
    EXPECT_NEAR(Wrap(CurrentTorsionValue(c.angle) - (c.angle == kTorsionStatePhi   ? phi0
                                                     : c.angle == kTorsionStatePsi ? psi0
                                                                                   : start[c.angle])),
                c.change, 1e-6);
    // The other angles of the residue stay.
    for (int a : {1, 2, 3, 4}) {
      if (a != c.angle) {
        EXPECT_NEAR(Wrap(CurrentTorsionValue(a) - start[a]), 0, 1e-6) << "chi " << a;
      }
    }
    if (c.angle != kTorsionStatePhi) {
      EXPECT_NEAR(Wrap(CurrentTorsionValue(kTorsionStatePhi) - phi0), 0, 1e-6);
    }
    if (c.angle != kTorsionStatePsi) {
      EXPECT_NEAR(Wrap(CurrentTorsionValue(kTorsionStatePsi) - psi0), 0, 1e-6);
    }
    EXPECT_EQ(gTorsionBackboneChanged != 0, c.angle >= kTorsionStatePhi);
    EXPECT_FALSE(gTorsionDrag.active) << "the press is over";
    EXPECT_EQ(gTorsionDrag.repeats, 0);
  }
}

TEST_F(TorsionControls, AHeldButtonStepsOneFiveThenTen) {
  const int lys = GroupOf(48);
  for (int angle : {1, kTorsionStatePhi}) {
    for (int mode : {1, 2}) {
      SCOPED_TRACE(testing::Message() << "angle " << angle << " mode " << mode);
      LoadUbiquitin();
      BeginEdit(lys, 4);
      std::vector<double> values = {CurrentTorsionValue(angle)};
      const int h = angle == 1 ? (mode == 1 ? 475 : 488) : (mode == 1 ? 410 : 422);
      const int v = angle == 1 ? 5 : 40;
      EXPECT_EQ(Press(h, v, 13, [&] { values.push_back(CurrentTorsionValue(angle)); }), 0);
      ASSERT_EQ(values.size(), 14u);
      const double sign = mode == 1 ? -1 : 1;
      const double expected[13] = {1, 1, 1, 1, 1, 1, 5, 5, 5, 5, 5, 10, 10};
      for (int s = 0; s < 13; ++s) EXPECT_NEAR(Wrap(values[s + 1] - values[s]), sign * expected[s], 1e-6) << s;
      for (const auto& g : gLayer[0].groups)
        for (double x : g->coords) ASSERT_FALSE(std::isnan(x));
    }
  }
  EXPECT_EQ(TorsionControlStep(2, 0), 1);
  EXPECT_EQ(TorsionControlStep(1, 10), -5);
  EXPECT_EQ(TorsionControlStep(1, 11), -10);
  EXPECT_EQ(TorsionControlStep(1, 500), -10);
}

TEST_F(TorsionControls, HeldDigitsChooseTheAngle) {
  const int lys = GroupOf(48);
  struct Case {
    std::vector<int> keys;
    int h, v;          // the control pressed
    int angle;         // the angle that turns (0 none)
  };
  const Case cases[] = {
      {{kChiKeyCodes[1]}, 488, 5, 2},                  // chi 1 row, key 2: chi 2
      {{kChiKeyCodes[3], kChiKeyCodes[2]}, 488, 5, 3}, // the lowest digit wins
      {{kPhiKeyCode}, 488, 5, kTorsionStatePhi},       // key 9: phi
      {{kPsiKeyCode}, 488, 5, kTorsionStatePsi},       // key 0: psi
      {{kChiKeyCodes[1]}, 422, 40, kTorsionStatePhi},  // the phi arrow keeps phi
      {{kChiKeyCodes[4]}, 488, 5, 0},                  // chi 5 of a lysine: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "control " << c.h << "," << c.v << " angle " << c.angle);
    LoadUbiquitin();
    BeginEdit(lys, 4);
    const std::vector<double> before = LayerCoordinates();
    const double start = c.angle ? CurrentTorsionValue(c.angle) : 0;
    const double chi1 = CurrentTorsionValue(1);
    ScriptSetKeysDown(c.keys);
    EXPECT_EQ(Press(c.h, c.v, 2), 0);
    ScriptSetKeysDown({});
    if (!c.angle) {
      EXPECT_EQ(LayerCoordinates(), before);
      continue;
    }
    EXPECT_NEAR(Wrap(CurrentTorsionValue(c.angle) - start), 2, 1e-6);
    if (c.angle != 1) {
      EXPECT_NEAR(Wrap(CurrentTorsionValue(1) - chi1), 0, 1e-6);
    }
  }
}

TEST_F(TorsionControls, ModeZeroFollowsThePointerWithADigitHeld) {
  const int lys = GroupOf(48);
  BeginEdit(lys, 4);
  const double chi1 = CurrentTorsionValue(1);
  Point where;
  SetPt(&where, 100, 100);
  ScriptSetKeysDown({kChiKeyCodes[0]});
  ScriptSetMouse(where, true);
  int queries = 0;
  ScriptSetMouseStep([&] {
    ++queries;
    where.h = static_cast<int16_t>(where.h + 8);  // 2 degrees a step
    ScriptSetMouse(where, queries < 5);
  });
  TrackTorsionChange(0);
  EXPECT_NEAR(Wrap(CurrentTorsionValue(1) - chi1), 8, 1e-6) << "four moves of 8 pixels";
  EXPECT_EQ(gTorsionState, 1);

  // Without a digit the pointer turns nothing and no angle stays chosen.
  ScriptSetKeysDown({});
  const std::vector<double> before = LayerCoordinates();
  queries = 0;
  ScriptSetMouse(where, true);
  TrackTorsionChange(0);
  ScriptReleaseMouse();
  EXPECT_EQ(LayerCoordinates(), before);
  EXPECT_EQ(gTorsionState, 999);
}

TEST_F(TorsionControls, UndefinedAnglesMoveNothing) {
  // Met1 has no phi: neither arrow moves anything, with either part moving.
  for (uint8_t cTerminal : {0, 1}) {
    LoadUbiquitin();
    gMoveCTerminal = cTerminal;
    BeginEdit(GroupOf(1), 1);
    ASSERT_EQ(CurrentTorsionValue(kTorsionStatePhi), kUndefinedAngle);
    gLayer[0].unsavedChanges = 0;
    const std::vector<double> before = LayerCoordinates();
    EXPECT_EQ(Press(425, 40, 3), 0);
    EXPECT_EQ(LayerCoordinates(), before);
    EXPECT_FALSE(gLayer[0].unsavedChanges);
    EXPECT_FALSE(gTorsionBackboneChanged);
    // Its psi turns.
    EXPECT_EQ(Press(425, 50, 1), 0);
    EXPECT_NE(LayerCoordinates(), before);
    EXPECT_TRUE(AllFinite(LayerCoordinates()));
    DiscardTorsionEdit();
  }

  // Lys48 with CD (atom 6) without a position: chi 2 (CA-CB-CG-CD) and chi
  // 3 are undefined; chi 1 still turns and CD stays without a position.
  LoadUbiquitin();
  const int lys = GroupOf(48);
  GroupRecord& g = *gLayer[0].groups[lys];
  for (int k = 0; k < 3; ++k) g.atom(6)[k] = kNoPosition;
  BeginEdit(lys, 4);
  const std::vector<double> before = LayerCoordinates();
  EXPECT_EQ(Press(488, 15, 3), 0);  // chi 2
  EXPECT_EQ(Press(475, 25, 3), 0);  // chi 3
  EXPECT_EQ(LayerCoordinates(), before);
  EXPECT_EQ(Press(488, 5, 3), 0);   // chi 1
  EXPECT_NE(LayerCoordinates(), before);
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(IsUnplaced(g.atom(6)[k]));
  for (int a = 0; a < g.atomCount; ++a) {
    if (a == 6) continue;
    for (int k = 0; k < 3; ++k) EXPECT_FALSE(std::isnan(g.atom(a)[k]));
  }
  // Discard puts the placed atoms back and leaves CD without a position.
  DiscardTorsionEdit();
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(IsUnplaced(g.atom(6)[k]));
  const std::vector<double> after = LayerCoordinates();
  for (size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(after[i], before[i], 1e-9) << i;
}

TEST_F(TorsionControls, DiscardAfterTheControlsRestoresTheResidue) {
  const int lys = GroupOf(48);
  const std::vector<double> before = LayerCoordinates();
  BeginEdit(lys, 4);
  EXPECT_EQ(Press(422, 40, 4), 0);  // phi
  EXPECT_EQ(Press(410, 50, 3), 0);  // psi
  EXPECT_EQ(Press(488, 25, 5), 0);  // chi 3
  EXPECT_NE(LayerCoordinates(), before);
  DiscardTorsionEdit();
  const std::vector<double> after = LayerCoordinates();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(after[i], before[i], 1e-6) << i;
}

TEST_F(TorsionControls, AHetBondTurnsByItsRowAndNotByPhi) {
  ResetLoaderTestState(true);
  gPickTool = gPickStep = 999;
  LoadTestText(ReadWholeFile(SharedStructure("HEM.pdb")), "HEM.pdb");
  int het = -1;
  for (int i = 0; i < gLayer[0].groupCount(); ++i)
    if (gLayer[0].groups[i]->code == kHetCode && !gLayer[0].groups[i]->bonds.empty()) het = i;
  ASSERT_GE(het, 0);
  PickTorsion();
  SetPick(0, 0, het, FindAtom(0, het, " CAA"));
  PickTorsion();
  SetPick(1, 0, het, FindAtom(0, het, " CBA"));
  PickTorsion();
  ASSERT_TRUE(gTorsionActive);
  ASSERT_EQ(gTorsionCount, 1);
  const std::vector<double> before = LayerCoordinates();
  EXPECT_EQ(Press(425, 40, 2), 0);  // phi of a HET-bond edit: nothing
  EXPECT_EQ(LayerCoordinates(), before);
  EXPECT_EQ(Press(484, 12, 1), 1);  // no second row
  const double start = CurrentTorsionValue(1);
  EXPECT_EQ(Press(488, 5, 3), 0);
  EXPECT_NEAR(Wrap(CurrentTorsionValue(1) - start), 3, 1e-6);
}

TEST_F(TorsionControls, NoEditNoControls) {
  gTorsionActive = 0;
  const std::vector<double> before = LayerCoordinates();
  EXPECT_EQ(Press(488, 5, 2), 1);
  EXPECT_EQ(Press(422, 40, 2), 1);
  EXPECT_EQ(LayerCoordinates(), before);
  EXPECT_FALSE(StepTorsion(1, 5));
}

}  // namespace
