// Backbone rotations and Set Omega/Phi/Psi on 1ubq: the six rotations lower
// their angle by the angle given and move only their side of the chain,
// breaks and non-amino-acid groups stop them, Set Phi/Psi reaches exact
// values and skips angles a chain end leaves undefined.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>
#include <functional>

#include "build/torsions.h"
#include "model/dialog_services.h"
#include "model/geometry.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "support_build.h"

namespace {

double Wrap(double a) {
  while (a > 180) a -= 360;
  while (a <= -180) a += 360;
  return a;
}

double Phi(int g) {
  double phi, psi;
  MeasurePhiPsi(0, g, phi, psi);
  return phi;
}
double Psi(int g) {
  double phi, psi;
  MeasurePhiPsi(0, g, phi, psi);
  return psi;
}

int LastWater() {
  int water = -1;
  for (int i = 0; i < gLayer[0].groupCount(); ++i)
    if (std::string(gLayer[0].groups[i]->resName) == "HOH") water = i;
  return water;
}

struct RotationCase {
  const char* name;
  void (*rotate)(int, int, double);
  double (*measure)(int);
  bool cTerminal;  // the C-terminal part moves (else the N-terminal part)
};

TEST(Torsions, EachRotationLowersItsAngleAndMovesOneSide) {
  const RotationCase cases[] = {
      {"phi C", RotatePhiCTermPart, Phi, true},
      {"psi C", RotatePsiCTermPart, Psi, true},
      {"omega C", RotateOmegaCTermPart, [](int g) { return MeasureOmega(0, g); }, true},
      {"phi N", RotatePhiNTermPart, Phi, false},
      {"psi N", RotatePsiNTermPart, Psi, false},
      {"omega N", RotateOmegaNTermPart, [](int g) { return MeasureOmega(0, g); }, false},
  };
  for (const RotationCase& c : cases) {
    for (double degrees : {25.0, -40.0}) {
      SCOPED_TRACE(std::string(c.name) + " by " + std::to_string(degrees));
      LoadUbiquitin();
      const int i = GroupOf(30), first = GroupOf(1), last = GroupOf(76);
      const double before = c.measure(i);
      const auto firstAtoms = HeavyAtoms(0, first), lastAtoms = HeavyAtoms(0, last);
      const int water = LastWater();
      const auto waters = HeavyAtoms(0, water);
      c.rotate(0, i, degrees * M_PI / 180);
      EXPECT_NEAR(Wrap(c.measure(i) - (before - degrees)), 0.0, 1e-6);
      // The other end of the chain and the waters stay.
      EXPECT_EQ(MaxDeviation(c.cTerminal ? firstAtoms : lastAtoms, HeavyAtoms(0, c.cTerminal ? first : last)), 0.0);
      EXPECT_GT(MaxDeviation(c.cTerminal ? lastAtoms : firstAtoms, HeavyAtoms(0, c.cTerminal ? last : first)), 0.5);
      EXPECT_EQ(MaxDeviation(waters, HeavyAtoms(0, water)), 0.0);
    }
  }
}

// What else goes with a phi turn of residue 30 of ubiquitin: hydrogens of
// the table (its amide H stays on the N side, its HA goes with CA), a HET
// group bonded only to a moving residue (a sugar on its CB) and not one
// bonded to both sides (a bridge that holds them together).
TEST(Torsions, HydrogensAndBondedHetGroupsGoWithTheirSide) {
  for (const bool cTerminal : {true, false}) {
    SCOPED_TRACE(cTerminal ? "C-terminal part" : "N-terminal part");
    LoadUbiquitin();
    LayerRecord& L = gLayer[0];
    const int i = GroupOf(30), moved = GroupOf(cTerminal ? 40 : 20), fixed = GroupOf(cTerminal ? 20 : 40);
    auto at = [&](int g, int a) { return Point3(L.groups[g]->atom(a)); };
    // An amide H on N and an HA on CA of the pivot.
    auto addHydrogen = [&](int g, int carrier, const Point3& p) {
      PolarHydrogen h;
      h.group = static_cast<uint32_t>(g);
      h.atom = static_cast<uint32_t>(carrier);
      std::memcpy(h.name, carrier == 0 ? " H  " : " HA ", 5);
      h.coords[0] = p.x, h.coords[1] = p.y, h.coords[2] = p.z;
      L.polarHydrogens.push_back(h);
    };
    const Point3 n = at(i, 0), ca = at(i, 1), c = at(i, 2), cPrev = at(i - 1, 2);
    const Point3 outward = (n - cPrev) * (1 / Distance(n, cPrev)) + (n - ca) * (1 / Distance(n, ca));
    addHydrogen(i, 0, n + outward * (1.0 / Length(outward)));
    addHydrogen(i, 1, ca + (ca - c) * (1.0 / Distance(ca, c)));
    // Two HET groups: one on the moving residue's CB, one bridging to a
    // residue of the fixed side.
    auto addHet = [&](const char* name, const Point3& p, std::initializer_list<int> partners) {
      GroupRecord& g = AppendGroup(L);
      std::vector<AtomInfo>& infos = L.atomInfos.back();
      std::memcpy(g.resName, name, 4);
      g.code = kHetCode;
      ResizeGroupAtoms(g, infos, 1, 0);
      StorePoint(g.atom(0), p);
      for (int partner : partners) {
        GroupBond b;
        b.partnerGroup = static_cast<uint32_t>(partner);
        b.partnerAtom = 4;
        g.bonds.push_back(b);
      }
      return L.groupCount() - 1;
    };
    const int sugar = addHet("NAG", at(moved, 4) + Point3(1.4, 0, 0), {moved});
    const int bridge = addHet("BRG", (at(moved, 4) + at(fixed, 4)) * 0.5, {moved, fixed});
    const Point3 amide(L.polarHydrogens[0].coords), alpha(L.polarHydrogens[1].coords);
    const Point3 sugarAt = at(sugar, 0), bridgeAt = at(bridge, 0);
    const double sugarToCb = Distance(sugarAt, at(moved, 4));
    const double amideToPrevC = Distance(amide, cPrev), alphaToC = Distance(alpha, c);
    (cTerminal ? RotatePhiCTermPart : RotatePhiNTermPart)(0, i, 40 * M_PI / 180);
    const Point3 amideNow(L.polarHydrogens[0].coords), alphaNow(L.polarHydrogens[1].coords);
    if (cTerminal) {
      EXPECT_EQ(Distance(amideNow, amide), 0.0) << "the N-H stays with the N side";
      EXPECT_NEAR(Distance(alphaNow, at(i, 2)), alphaToC, 1e-9) << "HA turns with CA's substituents";
      EXPECT_GT(Distance(alphaNow, alpha), 0.1);
    } else {
      EXPECT_NEAR(Distance(amideNow, at(i - 1, 2)), amideToPrevC, 1e-9) << "the N-H turns with the N side";
      EXPECT_GT(Distance(amideNow, amide), 0.1);
      EXPECT_EQ(Distance(alphaNow, alpha), 0.0);
    }
    EXPECT_NEAR(Distance(at(sugar, 0), at(moved, 4)), sugarToCb, 1e-9) << "the sugar stays on its CB";
    EXPECT_GT(Distance(at(sugar, 0), sugarAt), 0.5);
    EXPECT_EQ(Distance(at(bridge, 0), bridgeAt), 0.0) << "a bridge to the fixed side stays";
  }
}

TEST(Torsions, BreaksGroupZeroAndMissingAtomsStopRotations) {
  LoadUbiquitin();
  LayerRecord& L = gLayer[0];
  const int i = GroupOf(30), k = GroupOf(40), last = GroupOf(76);
  // A chain break after residue 40: it still moves, 41 on do not.
  L.groups[k]->flags &= ~kGroupLinkedNext;
  L.groups[k + 1]->flags &= ~kGroupLinkedPrev;
  const auto atK = HeavyAtoms(0, k), afterK = HeavyAtoms(0, k + 1), atLast = HeavyAtoms(0, last);
  RotatePhiCTermPart(0, i, 0.3);
  EXPECT_GT(MaxDeviation(atK, HeavyAtoms(0, k)), 0.1);
  EXPECT_EQ(MaxDeviation(afterK, HeavyAtoms(0, k + 1)), 0.0);
  EXPECT_EQ(MaxDeviation(atLast, HeavyAtoms(0, last)), 0.0);

  // Group 0 has no previous residue: omega and the N-terminal phi do nothing.
  LoadUbiquitin();
  const auto all = HeavyAtoms(0, 1);
  const auto g0 = HeavyAtoms(0, 0);
  RotateOmegaCTermPart(0, 0, 0.5);
  RotateOmegaNTermPart(0, 0, 0.5);
  RotatePhiNTermPart(0, 0, 0.5);
  EXPECT_EQ(MaxDeviation(all, HeavyAtoms(0, 1)), 0.0);
  EXPECT_EQ(MaxDeviation(g0, HeavyAtoms(0, 0)), 0.0);

  // The last group flagged linked onward is not linked: psi has nothing to move.
  L.groups[last]->flags |= kGroupLinkedNext;
  const auto before = HeavyAtoms(0, last);
  RotatePsiCTermPart(0, L.groupCount() - 1, 0.5);
  EXPECT_EQ(MaxDeviation(before, HeavyAtoms(0, last)), 0.0);

  // An unplaced axis atom moves nothing and makes no NaN.
  LoadUbiquitin();
  const auto later = HeavyAtoms(0, GroupOf(50));
  gLayer[0].groups[i]->atom(1)[0] = kNoPosition;
  RotatePhiCTermPart(0, i, 0.5);
  RotatePsiCTermPart(0, i, 0.5);
  EXPECT_EQ(MaxDeviation(later, HeavyAtoms(0, GroupOf(50))), 0.0);
  EXPECT_EQ(Phi(i), kUndefinedAngle);
}

TEST(Torsions, SetPhiPsiOmegaReachesExactValues) {
  for (uint8_t cTerminal : {1, 0}) {
    SCOPED_TRACE(cTerminal ? "C-terminal part moves" : "N-terminal part moves");
    LoadUbiquitin();
    gMoveCTerminal = cTerminal;
    std::vector<int> stretch;
    for (int n = 10; n <= 21; ++n) stretch.push_back(GroupOf(n));
    SelectOnly(0, stretch);
    SetPhiPsiOmega(0, -65, -40, 180);
    for (int g : stretch) {
      EXPECT_NEAR(Wrap(Phi(g) + 65), 0, 1e-6);
      EXPECT_NEAR(Wrap(Psi(g) + 40), 0, 1e-6);
      EXPECT_NEAR(Wrap(MeasureOmega(0, g) - 180), 0, 1e-6);
    }
    // The carbonyl O sits where its placement puts it: C=O 1.229 A.
    const GroupRecord& g = *gLayer[0].groups[stretch[3]];
    EXPECT_NEAR(Distance(Point3(g.atom(2)), Point3(g.atom(3))), 1.229, 1e-9);
    EXPECT_TRUE(gLayer[0].unsavedChanges);
  }
}

TEST(Torsions, SetPhiPsiOmegaSkipsWhatItCannotSet) {
  // Omega alone, N-terminal part moving: residue 30 itself stays, O included.
  LoadUbiquitin();
  gMoveCTerminal = 0;
  const int i = GroupOf(30);
  SelectOnly(0, {i});
  const auto own = HeavyAtoms(0, i);
  SetPhiPsiOmega(0, 999.99, 999.99, 170);
  EXPECT_NEAR(MeasureOmega(0, i), 170, 1e-6);
  EXPECT_EQ(MaxDeviation(own, HeavyAtoms(0, i)), 0.0);

  // The first residue has no phi: the rest of the chain is not swung about it.
  LoadUbiquitin();
  const int first = GroupOf(1);
  SelectOnly(0, {first});
  const auto start = HeavyAtoms(0, first);
  SetPhiPsiOmega(0, -65, -40, 180);
  EXPECT_NEAR(Psi(first), -40, 1e-6);
  for (int a : {0, 1, 2, 4}) EXPECT_EQ(Distance(start[a], Point3(gLayer[0].groups[first]->atom(a))), 0.0);

  // Selected waters and other non-amino-acid groups are left alone.
  LoadUbiquitin();
  const int water = LastWater();
  SelectOnly(0, {water});
  const auto w = HeavyAtoms(0, water), chain = HeavyAtoms(0, GroupOf(40));
  SetPhiPsiOmega(0, -65, -40, 180);
  EXPECT_EQ(MaxDeviation(w, HeavyAtoms(0, water)), 0.0);
  EXPECT_EQ(MaxDeviation(chain, HeavyAtoms(0, GroupOf(40))), 0.0);
}

TEST(Torsions, OtherAsksForTheAnglesAndCancelChangesNothing) {
  LoadUbiquitin();
  const DialogServices saved = gDialogs;
  const int i = GroupOf(30);
  SelectOnly(0, {i});
  double phi0, psi0;
  MeasurePhiPsi(0, i, phi0, psi0);
  const auto before = HeavyAtoms(0, GroupOf(40));
  gDialogs.AskPhiPsiOmega = [](double&, double&, double&) { return 1; };
  DoSetPhiPsiCommand(3);
  EXPECT_EQ(MaxDeviation(before, HeavyAtoms(0, GroupOf(40))), 0.0);
  // Phi and omega left empty keep theirs; psi becomes -50.
  gDialogs.AskPhiPsiOmega = [](double& phi, double& psi, double& omega) {
    phi = omega = 999.99;
    psi = -50;
    return 0;
  };
  DoSetPhiPsiCommand(3);
  gDialogs = saved;
  EXPECT_NEAR(Phi(i), phi0, 1e-6);
  EXPECT_NEAR(Psi(i), -50, 1e-6);
  EXPECT_TRUE(gRedrawFlags & kRedrawDisplay);
}

TEST(Torsions, SideChainRotationsTurnOnlyTheAtomsBeyondTheBond) {
  LoadUbiquitin();
  const int ile = GroupOf(30);  // N CA C O CB CG1 CG2 CD1
  ASSERT_EQ(gLayer[0].groups[ile]->code, 'I');
  int chi2[4];
  ASSERT_TRUE(ChiAtoms('I', 2, chi2));
  EXPECT_EQ(chi2[3], 7);
  const auto before = HeavyAtoms(0, ile);
  auto chi = [&](int n) {
    int a[4];
    ChiAtoms('I', n, a);
    const GroupRecord& g = *gLayer[0].groups[ile];
    return ComputeDihedral(Point3(g.atom(a[0])), Point3(g.atom(a[1])), Point3(g.atom(a[2])), Point3(g.atom(a[3])));
  };
  const double old = chi(2);
  RotateAtomsBeyondBond(0, ile, 4, 5, 30 * M_PI / 180);
  const auto after = HeavyAtoms(0, ile);
  for (int a = 0; a < 7; ++a) EXPECT_EQ(Distance(before[a], after[a]), 0.0) << "atom " << a;
  EXPECT_GT(Distance(before[7], after[7]), 0.5);
  EXPECT_NEAR(Wrap(chi(2) - (old - 30)), 0, 1e-6);

  struct ChiCase {
    char code;
    int count;
  };
  for (const ChiCase& c : {ChiCase{'A', 0}, {'G', 0}, {'P', 0}, {'S', 1}, {'V', 1}, {'F', 2}, {'E', 3}, {'K', 4},
                           {'R', 5}, {'X', 0}})
    EXPECT_EQ(ChiCount(c.code), c.count) << c.code;
}

}  // namespace
