// Disulfide pairing distances and order, the rebuild flags, the cone test
// and the burial mark.
#include "model/disulfides.h"

#include <gtest/gtest.h>

#include <cmath>

#include "analysis_fixture.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"

namespace {

constexpr double kPi = 3.141592653589793;

// A cysteine whose SG (atom 5) is at the point, the rest of it behind.
int AddCysteine(LayerRecord& L, double x, double y, double z) {
  return AddFixtureGroup(L, 'C', "CYS",
                         {{" N  ", "N_", x - 3, y + 1, z + 3}, {" CA ", "CH", x - 2.5, y, z + 2.4},
                          {" C  ", "C_", x - 3.5, y - 1, z + 2.4}, {" O  ", "O_", x - 4.5, y - 1, z + 2.4},
                          {" CB ", "C2", x - 1.5, y, z + 1.2}, {" SG ", "SH", x, y, z}});
}

bool Paired(const LayerRecord& L, int a, int b) {
  return (L.groups[a]->flags & kGroupDisulfide) && (L.groups[b]->flags & kGroupDisulfide) &&
         L.groups[a]->disulfidePartner == b && L.groups[b]->disulfidePartner == a;
}

TEST(Disulfides, PairingDistances) {
  struct Case {
    const char* what;
    double d;
    bool paired;
  };
  const Case cases[] = {
      {"2.04 A: first pass", 2.04, true},
      {"2.2 A: the first-pass limit itself", 2.2, true},
      {"2.4 A: second pass", 2.4, true},
      {"2.6 A: the second-pass limit", 2.59, true},
      {"2.7 A: too far", 2.7, false},
      {"0.4 A: the same atom twice", 0.4, false},
      {"0.5 A: just far enough apart", 0.5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LayerRecord& L = StartFixtureLayer();
    AddCysteine(L, 0, 0, 0);
    AddFixtureWater(L, 20, 0, 0);
    AddCysteine(L, c.d, 0, 0);
    L.groups[2]->flags |= kGroupMetalCys;
    FindDisulfides(0);
    EXPECT_EQ(Paired(L, 0, 2), c.paired);
    if (c.paired) {
      EXPECT_FALSE(L.groups[2]->flags & kGroupMetalCys);
    } else {
      EXPECT_EQ(L.groups[0]->disulfidePartner, 0xFFFF);
      EXPECT_EQ(L.groups[2]->disulfidePartner, 0xFFFF);
    }
  }
}

TEST(Disulfides, FirstEligiblePartnerInGroupOrder) {
  // Three SG atoms 2.0 A apart pairwise: the first two pair, the third stays
  // alone. A closer fourth at 2.4 A from the third pairs only in pass two.
  LayerRecord& L = StartFixtureLayer();
  AddCysteine(L, 0, 0, 0);
  AddCysteine(L, 2.0, 0, 0);
  AddCysteine(L, 1.0, std::sqrt(3.0), 0);
  FindDisulfides(0);
  EXPECT_TRUE(Paired(L, 0, 1));
  EXPECT_FALSE(L.groups[2]->flags & kGroupDisulfide);

  // First pass before second: 3 pairs with 4 at 2.1 A although 2 would be
  // reachable at 2.4 A from 4 in the second pass.
  StartFixtureLayer();
  LayerRecord& M = gLayer[0];
  AddCysteine(M, 0, 0, 0);        // 0
  AddCysteine(M, 30, 0, 0);       // 1: alone
  AddCysteine(M, 2.4, 0, 0);      // 2: 2.4 from 0
  AddCysteine(M, 0, 2.1, 0);      // 3: 2.1 from 0
  FindDisulfides(0);
  EXPECT_TRUE(Paired(M, 0, 3));
  EXPECT_FALSE(M.groups[2]->flags & kGroupDisulfide);
}

TEST(Disulfides, RebuildFlagsOnlyWhenPartnersChange) {
  LayerRecord& L = StartFixtureLayer();
  AddCysteine(L, 0, 0, 0);
  AddCysteine(L, 2.05, 0, 0);
  FindDisulfides(0);
  L.flags &= ~(kLayerRebuildHydrogens | kLayerRebuildTopologies);
  FindDisulfides(0);
  EXPECT_FALSE(L.flags & (kLayerRebuildHydrogens | kLayerRebuildTopologies));
  L.groups[1]->atom(5)[0] = 5.0;
  FindDisulfides(0);
  EXPECT_TRUE(L.flags & kLayerRebuildHydrogens);
  EXPECT_TRUE(L.flags & kLayerRebuildTopologies);
}

TEST(Disulfides, CysteineWithoutSulfurAndManyCysteines) {
  // A cysteine cut short in the file (no SG) is never paired; a layer of
  // 400 cysteine pairs (more than the 198 a fixed list would hold) pairs
  // every one of them.
  LayerRecord& L = StartFixtureLayer();
  AddFixtureGroup(L, 'C', "CYS", {{" N  ", "N_", 0, 0, 0}, {" CA ", "CH", 1.46, 0, 0}});
  AddCysteine(L, 2.0, 0, 0);
  FindDisulfides(0);
  EXPECT_FALSE(L.groups[1]->flags & kGroupDisulfide);

  StartFixtureLayer();
  for (int i = 0; i < 400; ++i) {
    AddCysteine(gLayer[0], 10.0 * i, 0, 0);
    AddCysteine(gLayer[0], 10.0 * i, 2.05, 0);
  }
  FindDisulfides(0);
  for (int i = 0; i < 400; ++i) EXPECT_TRUE(Paired(gLayer[0], 2 * i, 2 * i + 1)) << i;
}

// A residue with CA at `ca` and CB 1.53 A along +x from it (N and C placed
// around it); with code 'G' there is no CB and N, CA, C fix the direction.
int AddConeResidue(LayerRecord& L, char code, double x, double y, double z) {
  if (code == 'G') {
    // N and C symmetric about -x, so the virtual CB points along +x.
    const double h = 0.5 * 111.0 * kPi / 180;
    return AddFixtureGroup(L, 'G', "GLY",
                           {{" N  ", "N_", x - 1.46 * std::cos(h), y + 1.46 * std::sin(h), z},
                            {" CA ", "CH", x, y, z},
                            {" C  ", "C_", x - 1.52 * std::cos(h), y - 1.52 * std::sin(h), z},
                            {" O  ", "O_", x - 2.5, y - 2.2, z}});
  }
  return AddFixtureGroup(L, code, "ALA",
                         {{" N  ", "N_", x - 0.5, y + 1.4, z}, {" CA ", "CH", x, y, z},
                          {" C  ", "C_", x - 0.5, y - 1.4, z}, {" O  ", "O_", x - 1.5, y - 1.8, z},
                          {" CB ", "C3", x + 1.53, y, z}});
}

// A residue whose CB lies 5 A from the origin at `degrees` off +x (its CA
// 1.53 A further out, so its own cone points away from the origin).
int AddNeighbourAt(LayerRecord& L, double degrees) {
  const double a = degrees * kPi / 180;
  const double cx = std::cos(a), cy = std::sin(a);
  return AddFixtureGroup(L, 'A', "ALA",
                         {{" N  ", "N_", 6.53 * cx + 0.5, 6.53 * cy + 1.4, 3}, {" CA ", "CH", 6.53 * cx, 6.53 * cy, 0},
                          {" C  ", "C_", 6.53 * cx + 0.5, 6.53 * cy - 1.4, 3}, {" O  ", "O_", 6.53 * cx, 6.53 * cy - 2, 3},
                          {" CB ", "C3", 5 * cx, 5 * cy, 0}});
}

TEST(Burial, ConeAngleAndCounts) {
  struct Case {
    const char* what;
    char code;
    double neighbours[2];  // angles off the residue's direction; 999 none
    bool buried;
  };
  const Case cases[] = {
      {"one CB at 40 degrees", 'A', {40, 999}, true},
      {"one CB at 60 degrees", 'A', {60, 999}, false},
      {"no neighbour: only its own CB", 'A', {999, 999}, false},
      {"glycine with one neighbour", 'G', {0, 999}, false},
      {"glycine with two neighbours", 'G', {0, -30}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LayerRecord& L = StartFixtureLayer();
    AddConeResidue(L, c.code, 0, 0, 0);
    for (double a : c.neighbours) {
      if (a != 999) AddNeighbourAt(L, a);
    }
    MarkBuriedResidues(0);
    EXPECT_EQ((L.groups[0]->flags & kGroupSpareSelection) != 0, c.buried);
    EXPECT_EQ((L.groups[0]->flags & kGroupSelected) != 0, c.buried);
  }
}

TEST(Burial, ConeNeighboursSelection) {
  LayerRecord& L = StartFixtureLayer();
  AddConeResidue(L, 'A', 0, 0, 0);
  AddNeighbourAt(L, 30);
  AddNeighbourAt(L, 90);
  AddFixtureWater(L, 4, 0, 0);
  L.groups[3]->flags |= kGroupSelected;
  SelectConeNeighbours(0, 3, 6.0, 200);  // a HET group: nothing changes
  EXPECT_TRUE(L.groups[3]->flags & kGroupSelected);
  SelectConeNeighbours(0, 0, 6.0, 200);
  EXPECT_TRUE(L.groups[0]->flags & kGroupSelected);   // its own CB
  EXPECT_TRUE(L.groups[1]->flags & kGroupSelected);
  EXPECT_FALSE(L.groups[2]->flags & kGroupSelected);
  EXPECT_FALSE(L.groups[3]->flags & kGroupSelected);  // not an amino acid
  // A wider angle argument (half-opening a quarter of it) takes the 90 degree one.
  SelectConeNeighbours(0, 0, 6.0, 400);
  EXPECT_TRUE(L.groups[2]->flags & kGroupSelected);
}

TEST(Burial, PseudoGroupsTakeNoPart) {
  // OXT and HHT pseudo-groups carry code 'X' and one atom: they are neither
  // cones nor cone members, and nothing reads their missing atoms.
  LayerRecord& L = StartFixtureLayer();
  AddConeResidue(L, 'A', 0, 0, 0);
  AddFixtureGroup(L, 'X', "OXT", {{" OXT", "O_", 3, 0, 0}}, kGroupOXT);
  AddFixtureGroup(L, 'X', "HHT", {{" HT ", "H_", 3, 0.5, 0}}, kGroupHHT);
  AddFixtureGroup(L, 'X', "UNK", {{" C1 ", "C_", 3, -0.5, 0}});
  MarkBuriedResidues(0);
  for (auto& g : L.groups) EXPECT_FALSE(g->flags & kGroupSpareSelection);
  SelectConeNeighbours(0, 1, 6.0, 200);
  EXPECT_FALSE(L.groups[0]->flags & kGroupSelected);
}

}  // namespace
