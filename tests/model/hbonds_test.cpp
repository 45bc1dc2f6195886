// H-bond table and searches: distance and angle thresholds, the pre-filters,
// the table's growth and shrinking, removal, the display commands and the
// pick-tool cores, on small hand-built groups.
#include "model/hbonds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis_fixture.h"
#include "model/alerts.h"
#include "model/progress_clock.h"
#include "model/settings.h"
#include "model/state.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kStrong = 100 + kColorStrongHBond;
constexpr int kWeak = 100 + kColorWeakHBond;

// A hydroxyl (C-O, type OH: donor and acceptor) facing a carbonyl (C=O,
// acceptor only): O1 at the origin, O2 at (d, 0, 0); the C-O1 bond makes
// angle1 with O1->O2 at O1, the O2=C bond angle2 with O2->O1 at O2.
void AddHydroxylAndCarbonyl(LayerRecord& L, double d, double angle1, double angle2) {
  const double a1 = angle1 * kPi / 180, a2 = angle2 * kPi / 180;
  AddFixtureGroup(L, kHetCode, "MOH",
                  {{" C1 ", "C_", 1.43 * std::cos(a1), 1.43 * std::sin(a1), 0}, {" O1 ", "OH", 0, 0, 0}},
                  kGroupPolarSideChain);
  AddFixtureGroup(L, kHetCode, "ACE",
                  {{" O2 ", "O ", d, 0, 0}, {" C2 ", "C_", d - 1.23 * std::cos(a2), 1.23 * std::sin(a2), 0}},
                  kGroupPolarSideChain);
}

TEST(HBondSearch, DistanceAndAngleThresholds) {
  struct Case {
    const char* what;
    double d, angle1, angle2;
    int color;  // 0: no record
  };
  const Case cases[] = {
      {"straight, 2.9 A: strong", 2.9, 180, 180, kStrong},
      {"3.30 A is still strong", 3.3, 150, 150, kStrong},
      {"3.33 A: weak (within the tolerance)", 3.33, 120, 120, kWeak},
      {"3.36 A: beyond the tolerance", 3.36, 180, 180, 0},
      {"2.19 A: closer than the minimum", 2.19, 180, 180, 0},
      {"2.2 A: just above the minimum", 2.2, 180, 180, kStrong},
      {"angle at the donor 89 degrees", 2.9, 89, 180, 0},
      {"angle at the acceptor 89 degrees", 2.9, 180, 89, 0},
      {"both angles 91 degrees", 2.9, 91, 91, kStrong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LayerRecord& L = StartFixtureLayer();
    AddHydroxylAndCarbonyl(L, c.d, c.angle1, c.angle2);
    const int found = ComputeLayerHBonds(0);
    if (c.color == 0) {
      EXPECT_EQ(found, 0);
      EXPECT_TRUE(L.hbonds.empty());
      continue;
    }
    ASSERT_EQ(found, 1);
    ASSERT_EQ(L.hbonds.size(), 1u);
    const HBondRecord& r = L.hbonds[0];
    EXPECT_EQ(r.group1, 0u);
    EXPECT_EQ(r.group2, 1u);
    EXPECT_EQ(r.atom1, 1u);  // O1
    EXPECT_EQ(r.atom2, 0u);  // O2
    EXPECT_EQ(r.color, c.color);
    EXPECT_EQ(r.visible, 1);
    EXPECT_EQ(r.viaHydrogen, 0);
    EXPECT_NEAR(r.distance, c.d, 1e-9);
  }
}

TEST(HBondSearch, StraightArrangementOnAnObliqueLine) {
  // C1-O1...O2-C2 on one line along a direction where the cosine of the
  // straight angle rounds to just below -1: the angles are 180 degrees and
  // the bond is found, instead of an angle of NaN failing the test.
  const double d[3] = {0.5153747723851889, -0.6026545420905194, -0.6092588504786624};
  LayerRecord& L = StartFixtureLayer();
  AddFixtureGroup(L, kHetCode, "MOH", {{" C1 ", "C_", -1.43 * d[0], -1.43 * d[1], -1.43 * d[2]}, {" O1 ", "OH", 0, 0, 0}},
                  kGroupPolarSideChain);
  AddFixtureGroup(L, kHetCode, "ACE", {{" O2 ", "O ", 2.9 * d[0], 2.9 * d[1], 2.9 * d[2]},
                                       {" C2 ", "C_", 4.13 * d[0], 4.13 * d[1], 4.13 * d[2]}},
                  kGroupPolarSideChain);
  ASSERT_EQ(ComputeLayerHBonds(0), 1);
  EXPECT_EQ(L.hbonds[0].color, kStrong);
}

TEST(HBondSearch, PairingNeedsADonorAndAnAcceptor) {
  // Two carbonyl oxygens (acceptors only) never bond; two waters (HET
  // oxygens donate and accept) do, without any angle test since a lone
  // water oxygen has no bonded neighbour.
  LayerRecord& L = StartFixtureLayer();
  AddFixtureGroup(L, kHetCode, "ACE", {{" O  ", "O ", 0, 0, 0}, {" C  ", "C_", -1.23, 0, 0}}, kGroupPolarSideChain);
  AddFixtureGroup(L, kHetCode, "ACE", {{" O  ", "O ", 2.9, 0, 0}, {" C  ", "C_", 2.9, 1.23, 0}}, kGroupPolarSideChain);
  EXPECT_EQ(ComputeLayerHBonds(0), 0);

  StartFixtureLayer();
  AddFixtureWater(gLayer[0], 0, 0, 0);
  AddFixtureWater(gLayer[0], 0, 2.8, 0);
  AddFixtureWater(gLayer[0], 0, 0, 9.0);
  EXPECT_EQ(ComputeLayerHBonds(0), 1);
  EXPECT_EQ(gLayer[0].hbonds[0].group1, 0u);
  EXPECT_EQ(gLayer[0].hbonds[0].group2, 1u);
}

// One backbone N-H...O=C contact between two alanines 3.0 A apart, with
// the first residue's side chain (CB) reaching far towards the partner.
void AddAlaninePair(LayerRecord& L, double shift) {
  AddFixtureGroup(L, 'A', "ALA",
                  {{" N  ", "N_", 0, 0, 0}, {" CA ", "CH", -1.2, 0.8, 0}, {" C  ", "C_", -2.4, 0, 0},
                   {" O  ", "O_", -2.4, -1.2, 0}, {" CB ", "C3", -1.2, 2.2, 0}});
  AddFixtureGroup(L, 'A', "ALA",
                  {{" N  ", "N_", shift + 6, 0, 0}, {" CA ", "CH", shift + 5, 1, 0}, {" C  ", "C_", shift + 4.2, 0, 0},
                   {" O  ", "O_", shift + 3.0, 0, 0}, {" CB ", "C3", shift + 5, 2.5, 0}});
}

TEST(HBondSearch, NonPolarResiduesOfferOnlyTheirBackbone) {
  LayerRecord& L = StartFixtureLayer();
  AddAlaninePair(L, 0);
  ASSERT_EQ(ComputeLayerHBonds(0), 1);
  EXPECT_EQ(L.hbonds[0].atom1, 0u);  // N of the first
  EXPECT_EQ(L.hbonds[0].atom2, 3u);  // O of the second

  // A hydroxyl placed as atom 4 of a residue without the polar flag is not
  // offered; with the flag it is.
  StartFixtureLayer();
  AddFixtureGroup(gLayer[0], 'S', "SER",
                  {{" N  ", "N_", 0, 0, 30}, {" CA ", "CH", 1.46, 0, 30}, {" C  ", "C_", 2, 1.4, 30},
                   {" O  ", "O_", 1.5, 2.5, 30}, {" OG ", "OH", 0, 0, 0}});
  AddFixtureWater(gLayer[0], 2.8, 0, 0);
  EXPECT_EQ(ComputeLayerHBonds(0), 0);
  gLayer[0].groups[0]->flags |= kGroupPolarSideChain;
  EXPECT_EQ(ComputeLayerHBonds(0), 1);
}

TEST(HBondSearch, AminoAcidPartnerFarFromItsNitrogenIsDropped) {
  // G's first donor/acceptor atom lies more than 20 A from K's N: K is
  // abandoned even though a later atom of G is within H-bond reach of K.
  LayerRecord& L = StartFixtureLayer();
  AddFixtureGroup(L, 'S', "SER",
                  {{" N  ", "N_", 0, 0, 0}, {" CA ", "CH", 1.46, 0, 0}, {" C  ", "C_", 2, 1.4, 0},
                   {" O  ", "O_", 1.5, 2.5, 0}, {" OG ", "OH", 30, 0, 0}},
                  kGroupPolarSideChain);
  AddFixtureGroup(L, 'S', "SER",
                  {{" N  ", "N_", 60, 0, 0}, {" CA ", "CH", 61.46, 0, 0}, {" C  ", "C_", 62, 1.4, 0},
                   {" O  ", "O_", 61.5, 2.5, 0}, {" OG ", "OH", 32.8, 0, 0}},
                  kGroupPolarSideChain);
  EXPECT_EQ(ComputeLayerHBonds(0), 0);
  // The same atoms in HET groups are never pre-filtered.
  L.groups[0]->code = kHetCode;
  EXPECT_EQ(ComputeLayerHBonds(0), 1);
}

TEST(HBondSearch, HydrogenSearchReplacesTheHeavyAtomSearch) {
  LayerRecord& L = StartFixtureLayer();
  AddAlaninePair(L, 0);
  // The N-H of the first residue points at the second residue's O (3.0 A
  // away): H 1.0 A from N along the line, 2.0 A from O.
  PolarHydrogen h;
  h.group = 0;
  h.atom = 0;
  h.coords[0] = 1.0;
  L.polarHydrogens.push_back(h);
  ASSERT_EQ(ComputeLayerHBonds(0), 1);
  const HBondRecord& r = L.hbonds[0];
  EXPECT_EQ(r.viaHydrogen, 1);
  EXPECT_EQ(r.atom1, 0u);  // the polar-hydrogen entry
  EXPECT_EQ(r.atom2, 3u);
  EXPECT_NEAR(r.distance, 2.0, 1e-9);
  EXPECT_EQ(r.color, kStrong);

  // Bent at the hydrogen below 120 degrees: no record.
  L.polarHydrogens[0].coords[1] = 0.95;
  L.polarHydrogens[0].coords[0] = 0.3;
  EXPECT_EQ(ComputeLayerHBonds(0), 0);

  // An entry whose group or carrier atom does not exist is skipped.
  L.polarHydrogens[0] = h;
  L.polarHydrogens[0].atom = 40;
  PolarHydrogen stray = h;
  stray.group = 99;
  L.polarHydrogens.push_back(stray);
  EXPECT_EQ(ComputeLayerHBonds(0), 0);
}

TEST(HBondTable, GrowsAndShrinksByEight) {
  StartFixtureLayer();
  HBondRecord r;
  for (int i = 0; i < 9; ++i) {
    r.group1 = static_cast<uint32_t>(i);
    r.group2 = static_cast<uint32_t>(100 + i);
    ASSERT_EQ(AppendHBond(0, r), 0);
  }
  EXPECT_EQ(HBondTableCapacity(0), 16u);
  for (int i = 0; i < 2; ++i) RemoveGroupHBonds(0, i);
  EXPECT_EQ(gLayer[0].hbondCount(), 7);
  EXPECT_EQ(HBondTableCapacity(0), 8u);
  for (int i = 2; i < 9; ++i) RemoveGroupHBonds(0, i);
  EXPECT_EQ(gLayer[0].hbondCount(), 0);
  EXPECT_EQ(HBondTableCapacity(0), 0u);
}

TEST(HBondTable, RemovalKeepsTheOrderOfTheOthers) {
  StartFixtureLayer();
  const uint32_t pairs[3][2] = {{0, 1}, {2, 5}, {3, 4}};
  for (const auto& p : pairs) {
    HBondRecord r;
    r.group1 = p[0];
    r.group2 = p[1];
    AppendHBond(0, r);
  }
  RemoveGroupHBonds(0, 5);
  ASSERT_EQ(gLayer[0].hbondCount(), 2);
  EXPECT_EQ(gLayer[0].hbonds[0].group1, 0u);
  EXPECT_EQ(gLayer[0].hbonds[1].group1, 3u);
}

TEST(HBondTable, FailingToGrowReleasesTheTableWithAnAlert) {
  LayerRecord& L = StartFixtureLayer();
  for (int i = 0; i < 10; ++i) AddFixtureWater(L, 2.8 * i, 0, 0);
  ClearAlertLog();
  gHBondTableLimit = 8;  // the 9th of the 9 bonds cannot be stored
  const int found = ComputeLayerHBonds(0);
  gHBondTableLimit = static_cast<size_t>(-1);
  EXPECT_EQ(found, 9);  // all were found, none is kept
  EXPECT_TRUE(L.hbonds.empty());
  ASSERT_GE(AlertLog().size(), 2u);
  EXPECT_EQ(AlertLog()[0].text, "Not enough memory to allocate the H-bond table");
  EXPECT_EQ(AlertLog()[1].text, "Out of memory: Too many Hbonds");
}

TEST(HBondTable, CountsAndGroupIndicesBeyondSixteenBits) {
  // 42^3 waters on a 2.8 A cubic lattice: every lattice edge is one H-bond,
  // 3 x 42 x 42 x 41 = 216972 records over 74088 groups; a 16-bit count or
  // group index would wrap.
  LayerRecord& L = StartFixtureLayer();
  const int n = 42;
  for (int x = 0; x < n; ++x)
    for (int y = 0; y < n; ++y)
      for (int z = 0; z < n; ++z) AddFixtureWater(L, 2.8 * x, 2.8 * y, 2.8 * z);
  EXPECT_EQ(ComputeLayerHBonds(0), 3 * n * n * (n - 1));
  EXPECT_EQ(L.hbondCount(), 3 * n * n * (n - 1));
  EXPECT_EQ(L.hbonds.back().group2, static_cast<uint32_t>(n * n * n - 1));
  EXPECT_EQ(HBondTableCapacity(0) % 8, 0u);
}

TEST(HBondSearch, CancelKeepsWhatWasFound) {
  LayerRecord& L = StartFixtureLayer();
  for (int i = 0; i < 10; ++i) AddFixtureWater(L, 2.8 * i, 0, 0);
  gProgressFirstReport = 0;
  gProgressInterval = 0;
  AlertPresenter cancelAtThree;
  cancelAtThree.progress = [](int message, long total, long done) {
    EXPECT_EQ(message, 20);
    EXPECT_EQ(total, 10);
    return done >= 3 ? 1 : 0;
  };
  SetAlertPresenter(cancelAtThree);
  const int found = ComputeLayerHBonds(0);
  SetAlertPresenter(AlertPresenter{});
  gProgressFirstReport = 2.0;
  gProgressInterval = 0.5;
  EXPECT_EQ(found, 0);
  EXPECT_EQ(L.hbondCount(), 4);  // the bonds of waters 0 to 3 with their next
}

TEST(HBondSearch, UpdateOfOneMovedGroup) {
  LayerRecord& L = StartFixtureLayer();
  AddFixtureWater(L, 0, 0, 0);
  AddFixtureWater(L, 2.8, 0, 0);
  AddFixtureWater(L, 20, 0, 0);
  ComputeLayerHBonds(0);
  ASSERT_EQ(L.hbondCount(), 1);
  // Move water 2 next to water 0 and refresh it: its old records go, the new
  // one is appended with water 2 as the first partner.
  L.groups[2]->atom(0)[0] = 0;
  L.groups[2]->atom(0)[1] = 2.7;
  int found = 5, score = 0;
  UpdateGroupHBondsAndClashes(0, 2, true, &found, &score);
  EXPECT_EQ(found, 6);  // added to, not cleared
  ASSERT_EQ(L.hbondCount(), 2);
  EXPECT_EQ(L.hbonds[1].group1, 2u);
  EXPECT_EQ(L.hbonds[1].group2, 0u);
}

TEST(HBondDisplay, VisibilityFollowsTheSelection) {
  LayerRecord& L = StartFixtureLayer();
  for (int i = 0; i < 4; ++i) AddFixtureWater(L, 2.8 * i, 0, 0);
  ComputeLayerHBonds(0);  // 0-1, 1-2, 2-3
  ASSERT_EQ(L.hbondCount(), 3);
  L.groups[0]->flags |= kGroupSelected;
  ShowHBondsOfSelection(0);
  EXPECT_EQ(L.hbonds[0].visible, 1);
  EXPECT_EQ(L.hbonds[1].visible, 0);
  EXPECT_EQ(L.hbonds[2].visible, 0);
  ShowGroupsWithVisibleHBonds(0);
  EXPECT_TRUE(L.groups[0]->flags & kGroupShown);
  EXPECT_TRUE(L.groups[1]->flags & kGroupShown);
  EXPECT_FALSE(L.groups[2]->flags & kGroupShown);
  EXPECT_FALSE(L.groups[3]->flags & kGroupShown);

  L.hbonds.clear();
  ShowGroupsWithVisibleHBonds(0);
  for (auto& g : L.groups) EXPECT_FALSE(g->flags & kGroupShown);
}

TEST(HBondPicks, AddAndRemoveByHand) {
  LayerRecord& L = StartFixtureLayer();
  AddAlaninePair(L, 0);
  PolarHydrogen h;
  h.group = 0;
  h.coords[0] = 1.0;
  L.polarHydrogens.push_back(h);
  HBondPick nitrogen{0, 0, 0, {0, 0, 0}};
  HBondPick oxygen{0, 1, 3, {3.0, 0, 0}};
  HBondPick hydrogen{0, 0, kPolarHydrogenAtom, {1.0, 0, 0}};
  HBondPick otherLayer{1, 1, 3, {3.0, 0, 0}};

  EXPECT_EQ(AddHBondBetweenPicks(nitrogen, otherLayer), 1);
  EXPECT_TRUE(L.hbonds.empty());

  // Heavy atoms: 3.0 A is strong for the heavy-atom limit 3.3.
  ASSERT_EQ(AddHBondBetweenPicks(nitrogen, oxygen), 0);
  EXPECT_EQ(L.hbonds[0].viaHydrogen, 0);
  EXPECT_EQ(L.hbonds[0].color, kStrong);
  // The hydrogen picked second still comes first; 2.0 A is strong for 2.76.
  ASSERT_EQ(AddHBondBetweenPicks(oxygen, hydrogen), 0);
  const HBondRecord& r = L.hbonds[1];
  EXPECT_EQ(r.viaHydrogen, 1);
  EXPECT_EQ(r.group1, 0u);
  EXPECT_EQ(r.atom1, 0u);
  EXPECT_EQ(r.group2, 1u);
  EXPECT_EQ(r.atom2, 3u);
  EXPECT_NEAR(r.distance, 2.0, 1e-12);

  // Removing with the atoms picked in the other order finds the record.
  EXPECT_EQ(RemoveHBondBetweenPicks(oxygen, nitrogen), 0);
  ASSERT_EQ(L.hbondCount(), 1);
  EXPECT_EQ(L.hbonds[0].viaHydrogen, 1);
  EXPECT_EQ(RemoveHBondBetweenPicks(hydrogen, oxygen), 0);
  EXPECT_EQ(L.hbondCount(), 0);
  EXPECT_EQ(RemoveHBondBetweenPicks(hydrogen, oxygen), 2);
}

TEST(HBondTable, RemoveGroupHydrogensKeepsTheOthers) {
  LayerRecord& L = StartFixtureLayer();
  L.flags &= ~kLayerRebuildHydrogens;
  for (uint32_t g : {0u, 1u, 0u, 2u}) {
    PolarHydrogen h;
    h.group = g;
    L.polarHydrogens.push_back(h);
  }
  RemoveGroupHydrogens(0, 0);
  ASSERT_EQ(L.polarHydrogenCount(), 2);
  EXPECT_EQ(L.polarHydrogens[0].group, 1u);
  EXPECT_EQ(L.polarHydrogens[1].group, 2u);
  EXPECT_TRUE(L.flags & kLayerRebuildHydrogens);
}

}  // namespace
