// The force-field terms: energies of hand-set geometries (a bond at its
// ideal length and at 1.1 times it, a torsion of multiplicity 3 at 60
// degrees, an improper at 180 against 0), every term's force against a
// finite difference of its energy, the restraint pulling back, unplaced
// atoms skipped, collinear atoms finite, and the 1-4 table.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "build/energy_terms.h"
#include "build/force_field_params.h"
#include "model/point.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"

namespace {

// Layer 0: two groups of four atoms (the second one's atoms at offset +1).
void MakeLayer(const std::vector<Point3>& first, const std::vector<Point3>& second = {}) {
  for (int i = 0; i < kMaxLayers; ++i) ResetLayerRecord(i);
  gLastLayer = 0;
  LayerRecord& L = gLayer[0];
  for (const auto* atoms : {&first, &second}) {
    if (atoms->empty()) continue;
    GroupRecord& g = AppendGroup(L);
    ResizeGroupAtoms(g, L.atomInfos.back(), static_cast<int>(atoms->size()), 0);
    for (size_t a = 0; a < atoms->size(); ++a) StorePoint(g.atom(static_cast<int>(a)), (*atoms)[a]);
  }
}

void ClearForces() {
  for (auto& infos : gLayer[0].atomInfos)
    for (AtomInfo& i : infos) i.force[0] = i.force[1] = i.force[2] = 0;
}

// Every force of the term against -10 x the central difference of its
// energy per Angstrom.
void ExpectForcesMatchEnergy(const std::function<double()>& energy) {
  ClearForces();
  energy();
  LayerRecord& L = gLayer[0];
  std::vector<double> analytic;
  for (int g = 0; g < L.groupCount(); ++g)
    for (int a = 0; a < L.groups[g]->atomCount; ++a)
      for (int k = 0; k < 3; ++k) analytic.push_back(L.atomInfos[g][a].force[k]);
  size_t n = 0;
  for (int g = 0; g < L.groupCount(); ++g)
    for (int a = 0; a < L.groups[g]->atomCount; ++a)
      for (int k = 0; k < 3; ++k, ++n) {
        double* x = &L.groups[g]->atom(a)[k];
        const double keep = *x, h = 1e-6;
        *x = keep + h;
        const double up = energy();
        *x = keep - h;
        const double down = energy();
        *x = keep;
        const double numeric = -10 * (up - down) / (2 * h);
        EXPECT_NEAR(analytic[n], numeric, 1e-5 * std::max(1.0, std::fabs(numeric)))
            << "group " << g << " atom " << a << " axis " << k;
      }
  ClearForces();
  energy();
}

const std::vector<Point3> kChain = {{0, 0, 0}, {1.53, 0, 0}, {2.0, 1.44, 0.1}, {3.5, 1.6, 0.9}};

TEST(EnergyTerms, BondsAtAndAwayFromTheirLength) {
  TopologyBond b;
  b.atom1 = 0;
  b.atom2 = 1;
  b.forceConstant = 1.5e6;  // Kb 1.5e7 x 0.1
  b.idealLength = 0.153;
  MakeLayer(kChain);
  EXPECT_NEAR(BondEnergy(0, 0, {b}), 0, 1e-9);
  EXPECT_NEAR(gLayer[0].atomInfos[0][0].force[0], 0, 1e-6);
  gLayer[0].groups[0]->atom(1)[0] = 1.53 * 1.1;
  const double b0 = 0.153;
  EXPECT_NEAR(BondEnergy(0, 0, {b}), 2.5 * b.forceConstant * std::pow(0.21 * b0 * b0, 2), 1e-6);
  ExpectForcesMatchEnergy([&] { return BondEnergy(0, 0, {b}); });
  // A bond to the next group by offset; a missing next group drops it.
  TopologyBond across = b;
  across.atom2 = 0;
  across.offset2 = 1;
  MakeLayer(kChain, {{5, 0, 0}, {6, 0, 0}, {7, 0, 0}, {8, 0, 0}});
  ExpectForcesMatchEnergy([&] { return BondEnergy(0, 0, {across}); });
  MakeLayer(kChain);
  EXPECT_EQ(BondEnergy(0, 0, {across}), 0);
}

TEST(EnergyTerms, AnglesImpropersTorsionsFollowTheirEnergies) {
  MakeLayer(kChain);
  TopologyAngle angle;
  angle.atom1 = 0;
  angle.central = 1;
  angle.atom3 = 2;
  angle.forceConstant = 5300;
  angle.cosIdeal = std::cos(111 * M_PI / 180);
  {
    SCOPED_TRACE("angle");
    ExpectForcesMatchEnergy([&] { return AngleEnergy(0, 0, {angle}); });
  }

  TopologyImproper improper;
  for (int k = 0; k < 4; ++k) improper.atoms[k] = k;
  improper.forceConstant = 1.02;
  improper.idealAngle = 35.26439 * M_PI / 180;
  {
    SCOPED_TRACE("improper");
    ExpectForcesMatchEnergy([&] { return ImproperEnergy(0, 0, {improper}); });
  }

  for (int m = 0; m <= 6; ++m) {
    SCOPED_TRACE(m);
    TopologyTorsion torsion;
    for (int k = 0; k < 4; ++k) torsion.atoms[k] = k;
    torsion.multiplicity = m;
    torsion.phaseCosine = m % 2 ? 1 : -1;
    torsion.forceConstant = 5.86;
    ExpectForcesMatchEnergy([&] { return TorsionEnergy(0, 0, {torsion}); });
  }
}

TEST(EnergyTerms, EdgeValues) {
  // A torsion of multiplicity 3, phase cosine 1, at 60 degrees: T = -1, E = 0.
  const double r = M_PI / 3;
  MakeLayer({{1, 0, 0}, {0, 0, 0}, {0, 0, 1.5}, {std::cos(r), std::sin(r), 1.5}});
  TopologyTorsion torsion;
  for (int k = 0; k < 4; ++k) torsion.atoms[k] = k;
  torsion.multiplicity = 3;
  torsion.phaseCosine = 1;
  torsion.forceConstant = 5.86;
  EXPECT_NEAR(TorsionEnergy(0, 0, {torsion}), 0, 1e-9);

  // An improper at 180 against 0: delta 180, not wrapped further.
  MakeLayer({{1, 0, 0}, {0, 0, 0}, {0, 0, 1.5}, {-1, 0, 1.5}});
  TopologyImproper improper;
  for (int k = 0; k < 4; ++k) improper.atoms[k] = k;
  improper.forceConstant = 1.0;
  EXPECT_NEAR(ImproperEnergy(0, 0, {improper}), 0.05 * 180 * 180, 1e-6);
  // At -170 against 170: the deviation is 20 degrees, not 340.
  const double a = -170 * M_PI / 180;
  MakeLayer({{1, 0, 0}, {0, 0, 0}, {0, 0, 1.5}, {std::cos(a), std::sin(a), 1.5}});
  improper.idealAngle = 170 * M_PI / 180;
  EXPECT_NEAR(ImproperEnergy(0, 0, {improper}), 0.05 * 20 * 20, 1e-6);

  // Collinear and unplaced atoms: finite, nothing added for the term.
  MakeLayer({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
  improper.idealAngle = 0;
  EXPECT_EQ(ImproperEnergy(0, 0, {improper}), 0);
  EXPECT_EQ(TorsionEnergy(0, 0, {torsion}), 0);
  TopologyAngle angle;
  angle.atom1 = 0;
  angle.central = 1;
  angle.atom3 = 2;
  angle.forceConstant = 5300;
  angle.cosIdeal = -0.3;
  EXPECT_TRUE(std::isfinite(AngleEnergy(0, 0, {angle})));
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(gLayer[0].atomInfos[0][1].force[k]));
  MakeLayer(kChain);
  gLayer[0].groups[0]->atom(2)[0] = kNoPosition;
  EXPECT_EQ(AngleEnergy(0, 0, {angle}), 0);
  EXPECT_EQ(gLayer[0].atomInfos[0][0].force[0], 0);
}

TEST(EnergyTerms, TheRestraintPullsBackAlongItsGradient) {
  MakeLayer(kChain);
  gRestraintSelected = 1000;
  gRestraintOthers = 10;
  for (AtomInfo& info : gLayer[0].atomInfos[0])
    for (int k = 0; k < 3; ++k) info.refCoords[k] = 0;
  for (int a = 0; a < 4; ++a)
    for (int k = 0; k < 3; ++k) gLayer[0].atomInfos[0][a].refCoords[k] = kChain[a].x * (k == 0) + kChain[a].y * (k == 1) + kChain[a].z * (k == 2);
  gLayer[0].groups[0]->atom(2)[1] += 0.5;
  gLayer[0].groups[0]->flags |= kGroupSelected;
  EXPECT_NEAR(RestraintEnergy(0, 0, false), 0.005 * 1000 * 0.25, 1e-9);
  EXPECT_LT(gLayer[0].atomInfos[0][2].force[1], 0) << "pulled back towards the reference";
  ExpectForcesMatchEnergy([] { return RestraintEnergy(0, 0, false); });
  // CA only: the moved atom 2 is not restrained.
  ClearForces();
  EXPECT_EQ(RestraintEnergy(0, 0, true), 0);
}

TEST(EnergyTerms, OneFourTable) {
  ReleaseAllParams();
  double c12, c6;
  OneFourParams(12, 13, c12, c6);
  EXPECT_DOUBLE_EQ(c6, 0.06873 * 0.08278);
  EXPECT_DOUBLE_EQ(c12, 0.002667 * 0.003473);
  OneFourParams(0, 12, c12, c6);  // no table: O contributes 0
  EXPECT_EQ(c6, 0);
}

}  // namespace

namespace {

// Two one-atom types: O-like (type 1) and CH2-like (type 2).
void TwoTypes() {
  ReleaseAllParams();
  ForceFieldParams& f = gForceFieldParams;
  f.nonBonded.resize(2);
  f.nonBonded[0].sqrtC6 = std::sqrt(0.002);
  for (double& v : f.nonBonded[0].sqrtC12) v = std::sqrt(3e-6);
  f.nonBonded[1].sqrtC6 = 0.08429;
  f.nonBonded[1].sqrtC12[0] = 0.005077;
  f.nonBonded[1].sqrtC12[1] = 0.006;
  f.nonBonded[1].sqrtC12[2] = 0.007;
  f.selection = {1, 1, 1, 3};
  f.nonBondedLoaded = f.selectionLoaded = true;
}

void Type(int group, int atom, int type, float charge) {
  gLayer[0].atomInfos[group][atom].ffType = type;
  gLayer[0].atomInfos[group][atom].charge = charge;
}

TEST(NonBonded, EdgeValuesAndForces) {
  TwoTypes();
  MakeLayer({{0, 0, 0}}, {{3, 0, 0}});
  for (auto& g : gLayer[0].groups) g->topology = 0;
  Type(0, 0, 1, 0.5f);
  Type(1, 0, 1, -0.5f);
  double coulomb = 0;
  const double r = 0.3;
  EXPECT_NEAR(NonBondedEnergy(0, 0, 0, 2, 0, coulomb, nullptr, nullptr), 3e-6 / std::pow(r, 12) - 0.002 / std::pow(r, 6),
              1e-9);
  EXPECT_EQ(coulomb, 0);
  gLayer[0].groups[1]->atom(0)[0] = 10;
  std::vector<float> lj(2), ec(2);
  NonBondedEnergy(0, 0, 0, 2, kTermElectrostatics, coulomb, &lj, &ec);
  EXPECT_NEAR(coulomb, -34.73385, 1e-5);
  EXPECT_NEAR(ec[0] + ec[1], -34.73385, 1e-4);
  EXPECT_FLOAT_EQ(ec[0], ec[1]);

  // Forces of a small cluster against the energy, selection variant III
  // between the CH2-like atoms, a 1-4 pair and a skipped pair.
  MakeLayer({{0, 0, 0}, {1.5, 0.3, 0}, {2.4, 1.4, 0.2}}, {{4.0, 0.5, 0.7}, {5.1, 1.0, 0.1}});
  for (auto& g : gLayer[0].groups) g->topology = 0;
  Type(0, 0, 1, -0.4f);
  Type(0, 1, 2, 0.1f);
  Type(0, 2, 2, 0.3f);
  Type(1, 0, 2, -0.2f);
  Type(1, 1, 1, 0.2f);
  gLayer[0].atomInfos[0][0].exclusions = {0, 1, kPairSkipped, 0, 2, kPairOneFour};
  auto total = [] {
    double c = 0, e = 0;
    for (int n = 0; n < 2; ++n) e += NonBondedEnergy(0, n, 0, 2, kTermElectrostatics, c, nullptr, nullptr) + c;
    return e;
  };
  ExpectForcesMatchEnergy(total);

  // A pair listed as skipped before 1-4 is skipped; a group without a
  // topology is nobody's partner.
  MakeLayer({{0, 0, 0}, {3, 0, 0}});
  gLayer[0].groups[0]->topology = 0;
  Type(0, 0, 1, 0.5f);
  Type(0, 1, 1, 0.5f);
  gLayer[0].atomInfos[0][0].exclusions = {0, 1, kPairSkipped, 0, 1, kPairOneFour};
  EXPECT_EQ(NonBondedEnergy(0, 0, 0, 1, kTermElectrostatics, coulomb, nullptr, nullptr), 0);
  EXPECT_EQ(coulomb, 0);
  EXPECT_EQ(NonBondedEnergyAll(0, 0, 1, kTermElectrostatics, coulomb, nullptr, nullptr), 0);
  EXPECT_EQ(coulomb, 0);
  MakeLayer({{0, 0, 0}}, {{3, 0, 0}});
  gLayer[0].groups[0]->topology = 0;
  EXPECT_EQ(NonBondedEnergy(0, 0, 0, 2, kTermElectrostatics, coulomb, nullptr, nullptr), 0);
  // Coincident and unplaced atoms stay finite.
  MakeLayer({{0, 0, 0}}, {{0, 0, 0}, {kNoPosition, 0, 0}});
  for (auto& g : gLayer[0].groups) g->topology = 0;
  Type(0, 0, 1, 0.5f);
  Type(1, 0, 1, 0.5f);
  Type(1, 1, 1, 0.5f);
  EXPECT_EQ(NonBondedEnergy(0, 0, 0, 2, kTermElectrostatics, coulomb, nullptr, nullptr), 0);
  EXPECT_EQ(coulomb, 0);
  EXPECT_EQ(NonBondedEnergyAll(0, 0, 2, kTermElectrostatics, coulomb, nullptr, nullptr), 0);
  EXPECT_EQ(coulomb, 0);
  ReleaseAllParams();
}

}  // namespace
