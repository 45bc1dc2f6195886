// Clash score and layer-wide clash search: weights by partner atom, the
// distance limits of each, disulfides, and which groups clash as G.
#include "model/clashes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "analysis_fixture.h"
#include "model/geometry.h"
#include "support_loading.h"
#include "model/hbonds.h"
#include "model/settings.h"
#include "model/state.h"

namespace {

constexpr int kClash = 100 + kColorClash;

// An alanine whose CB sits at the given point, backbone far behind it.
int AddAlanineWithCB(LayerRecord& L, double x, double y, double z) {
  return AddFixtureGroup(L, 'A', "ALA",
                         {{" N  ", "N_", x - 2.5, y - 1.0, z}, {" CA ", "CH", x - 1.5, y, z},
                          {" C  ", "C_", x - 2.5, y + 1.2, z}, {" O  ", "O_", x - 2.2, y + 2.4, z},
                          {" CB ", "C3", x, y, z}});
}

// A leucine-like partner whose atom `which` sits at the origin, all other
// atoms far from it.
int AddPartnerWithAtomAtOrigin(LayerRecord& L, int which) {
  std::vector<FixtureAtom> atoms = {{" N  ", "N_", 0, -3.0, 0}, {" CA ", "CH", -1.0, -3.5, 0},
                                    {" C  ", "C_", -2.0, -4.0, 0}, {" O  ", "O_", -3.0, -4.0, 0},
                                    {" CB ", "C2", 0, -5.5, 0}, {" CG ", "CH", 1.0, -6.5, 0}};
  atoms[which].x = 0;
  atoms[which].y = 0;
  atoms[which].z = 0;
  return AddFixtureGroup(L, 'L', "LEU", atoms);
}

TEST(ClashScore, WeightsByPartnerAtomAndDistance) {
  struct Case {
    const char* what;
    int partnerAtom;
    double distance;
    double minDist;
    int score;
  };
  const Case cases[] = {
      {"side chain 2.0 A from N", 0, 2.0, 2.195, 4},
      {"from CA", 1, 2.0, 2.195, 4},
      {"from C", 2, 2.0, 2.195, 4},
      {"from O", 3, 2.0, 2.195, 2},
      {"from a side-chain atom", 5, 2.0, 2.195, 1},
      {"2.3 A: beyond the default minimum", 0, 2.3, 2.195, 0},
      {"min raised to 3.0, 2.5 A counts", 3, 2.5, 3.0, 2},
      {"min raised to 3.0, 2.6 A still capped", 3, 2.6, 3.0, 0},
      {"duplicate atom (0.01 A) ignored", 0, 0.01, 2.195, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LayerRecord& L = StartFixtureLayer();
    gHBondMinDist = c.minDist;
    AddAlanineWithCB(L, c.distance, 0, 0);
    AddPartnerWithAtomAtOrigin(L, c.partnerAtom);
    int score = 0, added = 0;
    EXPECT_EQ(CountGroupClashes(0, 0, 0, L.groupCount(), true, &added, &score), 0);
    EXPECT_EQ(score, c.score);
    EXPECT_EQ(added, c.score > 0 ? 1 : 0);
    if (added) {
      const HBondRecord& r = L.hbonds[0];
      EXPECT_EQ(r.group1, 0u);
      EXPECT_EQ(r.atom1, 4u);
      EXPECT_EQ(r.group2, 1u);
      EXPECT_EQ(r.atom2, static_cast<uint32_t>(c.partnerAtom));
      EXPECT_EQ(r.color, kClash);
    }
    // Without a cursor the score is the same and nothing is stored.
    L.hbonds.clear();
    score = 0;
    CountGroupClashes(0, 0, 0, L.groupCount(), false, nullptr, &score);
    EXPECT_EQ(score, c.score);
    EXPECT_TRUE(L.hbonds.empty());
  }
}

TEST(ClashScore, LayerSearchLimitFollowsTheMinimumDistance) {
  // With the minimum raised to 3.0 the layer-wide search reports a 2.8 A
  // contact that the per-group score (capped at 2.6 A) ignores.
  LayerRecord& L = StartFixtureLayer();
  gHBondMinDist = 3.0;
  AddAlanineWithCB(L, 2.8, 0, 0);
  AddPartnerWithAtomAtOrigin(L, 5);
  int score = 0;
  CountGroupClashes(0, 0, 0, 2, false, nullptr, &score);
  EXPECT_EQ(score, 0);
  EXPECT_EQ(ComputeLayerClashes(0, true, true, false), 0);
  ASSERT_EQ(L.hbondCount(), 1);
  EXPECT_TRUE(L.groups[0]->flags & kGroupSelected);
  EXPECT_TRUE(L.groups[1]->flags & kGroupSelected);
  EXPECT_EQ(L.groups[0]->firstSerial, 1);
  EXPECT_EQ(L.groups[1]->firstSerial, 1);  // the partner atom is a side-chain atom
}

// Two cysteines with their SG atoms (atom 5) 2.04 A apart.
void AddCysteinePair(LayerRecord& L) {
  AddFixtureGroup(L, 'C', "CYS",
                  {{" N  ", "N_", -3, 0, 3}, {" CA ", "CH", -2.5, 0, 1.6}, {" C  ", "C_", -3.5, 0, 0.5},
                   {" O  ", "O_", -4.5, 0, 0.5}, {" CB ", "C2", -1.5, 0, 0.8}, {" SG ", "SH", 0, 0, 0}});
  AddFixtureGroup(L, 'C', "CYS",
                  {{" N  ", "N_", 5, 0, 3}, {" CA ", "CH", 4.5, 0, 1.6}, {" C  ", "C_", 5.5, 0, 0.5},
                   {" O  ", "O_", 6.5, 0, 0.5}, {" CB ", "C2", 3.5, 0, 0.8}, {" SG ", "SH", 2.04, 0, 0}});
}

TEST(ClashScore, DisulfideIsNoClash) {
  LayerRecord& L = StartFixtureLayer();
  AddCysteinePair(L);
  int score = 0;
  CountGroupClashes(0, 0, 0, 2, false, nullptr, &score);
  EXPECT_EQ(score, -9);
  EXPECT_EQ(ComputeLayerClashes(0, true, true, false), 0);
  EXPECT_EQ(L.hbondCount(), 0);
  EXPECT_FALSE(L.groups[0]->flags & kGroupSelected);
}

TEST(ClashScore, WhichGroupsClashAsTheMovingSide) {
  // A glycine (4 atoms) has no side chain: it scores 0 and never clashes as
  // G; a water (one atom) uses all its atoms in the score.
  LayerRecord& L = StartFixtureLayer();
  AddFixtureGroup(L, 'G', "GLY",
                  {{" N  ", "N_", 0, 0, 0}, {" CA ", "CH", 1.46, 0, 0}, {" C  ", "C_", 2, 1.4, 0},
                   {" O  ", "O_", 1.5, 2.5, 0}});
  AddFixtureWater(L, 1.5, 0, 1.8);  // 1.8 A from the glycine CA
  int score = 0;
  CountGroupClashes(0, 0, 0, 2, false, nullptr, &score);
  EXPECT_EQ(score, 0);
  CountGroupClashes(0, 1, 0, 2, false, nullptr, &score);
  EXPECT_EQ(score, 4);
  // The water (one atom) is skipped as G in the layer search and the
  // glycine has no side chain, so no record at all.
  EXPECT_EQ(ComputeLayerClashes(0, true, true, false), 0);
  EXPECT_EQ(L.hbondCount(), 0);
}

TEST(ClashScore, BackboneOnlyIgnoresHetPartnersAndSelectsOneSide) {
  LayerRecord& L = StartFixtureLayer();
  AddAlanineWithCB(L, 2.0, 0, 0);
  AddPartnerWithAtomAtOrigin(L, 0);   // CB 2.0 A from its N
  AddFixtureGroup(L, kHetCode, "LIG", {{" C1 ", "C_", 2.0, 1.9, 0}, {" C2 ", "C_", 2.0, 3.4, 0}});
  EXPECT_EQ(ComputeLayerClashes(0, true, true, true), 0);
  ASSERT_EQ(L.hbondCount(), 1);
  EXPECT_EQ(L.hbonds[0].group2, 1u);
  EXPECT_TRUE(L.groups[0]->flags & kGroupSelected);
  EXPECT_FALSE(L.groups[1]->flags & kGroupSelected);
  EXPECT_FALSE(L.groups[2]->flags & kGroupSelected);

  // Without backboneOnly the HET group is a partner too, and both sides are
  // selected.
  EXPECT_EQ(ComputeLayerClashes(0, true, true, false), 0);
  EXPECT_EQ(L.hbondCount(), 2);
  EXPECT_TRUE(L.groups[2]->flags & kGroupSelected);
}

TEST(ClashScore, TableFailureStillSelects) {
  LayerRecord& L = StartFixtureLayer();
  AddAlanineWithCB(L, 2.0, 0, 0);
  AddPartnerWithAtomAtOrigin(L, 0);
  gHBondTableLimit = 0;
  EXPECT_EQ(ComputeLayerClashes(0, true, true, false), 1);
  gHBondTableLimit = static_cast<size_t>(-1);
  EXPECT_EQ(L.hbondCount(), 0);
  EXPECT_TRUE(L.groups[0]->flags & kGroupSelected);
  EXPECT_TRUE(L.groups[1]->flags & kGroupSelected);
}

// A clash record the user removed (Build > Remove H-Bond) stays out of the
// table searched again after an edit, though its group's clashes are
// searched again for the other record; the user's own clash search finds
// it again, and it lasts through the next renewal.
TEST(ClashScore, ARecordRemovedByHandStaysOutUntilTheUsersSearch) {
  LayerRecord& L = StartFixtureLayer();
  AddAlanineWithCB(L, 2.0, 0, 0);
  AddPartnerWithAtomAtOrigin(L, 0);
  AddFixtureWater(L, 2.0, 2.0, 0);
  ASSERT_EQ(ComputeLayerClashes(0, true, true, false), 0);
  ASSERT_EQ(L.hbondCount(), 2);
  ASSERT_EQ(RemoveHBondBetweenPicks(HBondPick{0, 0, 4, {2.0, 0, 0}}, HBondPick{0, 1, 0, {0, 0, 0}}), 0);
  for (const bool search : {false, true}) {
    SCOPED_TRACE(search ? "after the user's search" : "before it");
    if (search) ComputeLayerClashes(0, true, true, false);
    CountModelEdit(0);
    RenewHBondTable(0);
    ASSERT_EQ(L.hbondCount(), search ? 2 : 1);
    EXPECT_EQ(L.hbonds.back().group2, 2u);
    EXPECT_EQ(L.hbonds.back().color, kClash);
  }
}

}  // namespace

namespace bonded_approach {

// The shortest distance a path of bonds allows between its ends: one bond
// as short as its elements allow; two at the smallest angle (105 degrees,
// 115 at a peptide's planar C and N); three folded cis. Equal bonds give
// closed forms: 2 l sin(52.5 degrees) for two, l (1 + 2 cos(75 degrees))
// for three. A peptide's O=C-N-CA and O=C-N allow no less than 2.22 and
// 2.00 A (a trans peptide holds O and the next CA 2.75 A apart, and O and
// the next N 2.25 A); at 105 degrees they would let 1.84 and 1.88 A pass.
TEST(BondedApproach, ShortestDistanceOfAPath) {
  const double cc = 1.24, sin52 = 0.793353340, cos75 = 0.258819045;
  const PathAtom c(kElementC), n(kElementN), o(kElementO), h(kElementH);
  const PathAtom peptideC(kElementC, true), peptideN(kElementN, true);
  struct Row {
    const char* what;
    std::vector<PathAtom> path;
    double expected;
  } rows[] = {
      {"a peptide C-N bond", {peptideC, peptideN}, 1.22},
      {"C-C-C", {c, c, c}, 2 * cc * sin52},
      {"C-C-C-C folded cis", {c, c, c, c}, cc * (1 + 2 * cos75)},
      {"O=C-N-CA across a peptide, folded cis", {o, peptideC, peptideN, c}, 2.2225},
      {"O=C-N of a peptide", {o, peptideC, peptideN}, 1.9992},
      {"the same atoms, not planar", {o, c, n, c}, 1.8346},
      {"CA-C-N-CA of a cis peptide", {c, peptideC, peptideN, c}, 2.2597},
      {"an amide H-N-C", {h, peptideN, peptideC}, 1.7339},
      {"an amine's H-N-C", {h, n, c}, 1.6367},
      {"an element whose bonds are not known", {kElementC, 26}, 0},
      {"one atom", {kElementC}, 0},
      {"four bonds", {kElementC, kElementC, kElementC, kElementC, kElementC}, 0},
  };
  for (const Row& r : rows) EXPECT_NEAR(ClosestBondedApproach(r.path), r.expected, 1e-4) << r.what;
}

// No pair of atoms at most three bonds apart lies closer in a sound
// structure than its bonds allow: the heavy atoms of one residue, of
// consecutive residues and of disulfides, and the hydrogens of a structure
// that has them against the heavy atoms of their residue and of the
// residues beside it.
TEST(BondedApproach, SoundStructuresKeepTheirBondedPairsApart) {
  struct Row {
    const char* what;
    std::string path;
  } rows[] = {
      {"1ubq", SharedStructure("1ubq.pdb")},
      {"1a0q: disulfides", std::string(TALMA_SHARED_DIR) + "/data/examples/1a0q.pdb"},
      {"2beg chain A: every hydrogen", std::string(TALMA_SHARED_DIR) + "/data/examples/2beg_chain_a.pdb"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ResetLoaderTestState();
    ASSERT_EQ(LoadTestText(ReadWholeFile(r.path), r.path.substr(r.path.rfind('/') + 1)), 1);
    const LayerRecord& L = gLayer[0];
    int heavyPairs = 0, hydrogenPairs = 0;
    auto check = [&](int g, int a, int k, int b, const Point3& from, bool hydrogen) {
      std::vector<PathAtom> path = BondPath(0, g, a, k, b, hydrogen ? 2 : 3);
      if (path.empty()) return;
      if (hydrogen) path.insert(path.begin(), kElementH);
      const double d = Distance(from, Point3(L.groups[k]->atom(b)));
      EXPECT_GE(d, ClosestBondedApproach(path)) << "group " << g << " atom " << a << ", group " << k << " atom " << b;
      ++(hydrogen ? hydrogenPairs : heavyPairs);
    };
    for (int g = 0; g < L.groupCount(); ++g) {
      const GroupRecord& G = *L.groups[g];
      std::vector<int> partners = {g, g + 1};
      if (G.flags & kGroupDisulfide) partners.push_back(G.disulfidePartner);
      for (int k : partners) {
        if (k < g || k >= L.groupCount()) continue;
        for (int a = 0; a < G.atomCount; ++a)
          for (int b = k == g ? a + 1 : 0; b < L.groups[k]->atomCount; ++b) check(g, a, k, b, Point3(G.atom(a)), false);
      }
    }
    for (const PolarHydrogen& h : L.polarHydrogens) {
      const int g = static_cast<int>(h.group);
      for (int k : {g - 1, g, g + 1}) {
        if (k < 0 || k >= L.groupCount()) continue;
        for (int b = 0; b < L.groups[k]->atomCount; ++b) check(g, static_cast<int>(h.atom), k, b, Point3(h.coords), true);
      }
    }
    std::printf("%s: %d heavy pairs and %d pairs with a hydrogen at most three bonds apart\n", r.what,
                heavyPairs, hydrogenPairs);
    EXPECT_GT(heavyPairs, 100);
    if (!L.polarHydrogens.empty()) {
      EXPECT_GT(hydrogenPairs, 50);
    }
  }
}

}  // namespace bonded_approach
