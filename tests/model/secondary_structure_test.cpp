// Secondary-structure assignment on ideal backbones: an alpha helix, a
// parallel and an antiparallel two-stranded sheet, short pieces that must
// stay coil, the manual assignment and groups without a full backbone.
#include "model/secondary_structure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "analysis_fixture.h"
#include "model/point.h"
#include "model/records.h"
#include "model/state.h"

namespace {

// One letter per group: H helix, E strand, T turn, - none.
std::string Letters(const LayerRecord& L) {
  std::string s;
  for (const auto& g : L.groups) {
    if (g->flags & kGroupHelix) s += 'H';
    else if (g->flags & kGroupStrand) s += 'E';
    else if (g->flags & kGroupTurn) s += 'T';
    else s += '-';
  }
  return s;
}

TEST(SecondaryStructure, IdealHelix) {
  LayerRecord& L = StartFixtureLayer();
  AddIdealChain(L, 14, -57, -47);
  AssignSecondaryStructure(0);
  // The chain ends lack a link on one side; extension by the i -> i+4
  // contacts and trimming of the run ends leave residues 1..12.
  EXPECT_EQ(Letters(L), "-HHHHHHHHHHHH-");
}

TEST(SecondaryStructure, ShortChainsNeverKeepAHelix) {
  for (int n : {3, 4, 5}) {
    SCOPED_TRACE(n);
    LayerRecord& L = StartFixtureLayer();
    AddIdealChain(L, n, -57, -47);
    AssignSecondaryStructure(0);
    EXPECT_EQ(Letters(L), std::string(static_cast<size_t>(n), '-'));
  }
}

TEST(SecondaryStructure, ExtendedChainAloneIsCoil) {
  LayerRecord& L = StartFixtureLayer();
  AddIdealChain(L, 10, -120, 130);
  AssignSecondaryStructure(0);
  EXPECT_EQ(Letters(L), "----------");
}

// Rigid copy of chain A (groups a0..a0+n-1) appended as chain B: turned by
// 180 degrees about the sheet normal when antiparallel, then moved across
// the sheet and along the strand until the facing backbone O...N pairs are
// 2.9 A apart. `spacers` far-away waters go between the chains.
struct Sheet {
  int a0, b0, n;
};

Sheet BuildSheet(LayerRecord& L, int n, bool antiparallel, int spacers) {
  Sheet s;
  s.n = n;
  s.a0 = AddIdealChain(L, n, -120, 130);
  for (int i = 0; i < spacers; ++i) AddFixtureWater(L, 100 + 5 * i, 100, 100);
  s.b0 = AddIdealChain(L, n, -120, 130, 'A', 180.0, 'B');
  auto at = [&](int g, int a) { return Point3(L.groups[g]->atom(a)); };
  const Point3 axisRaw = at(s.a0 + n - 1, 1) - at(s.a0, 1);
  const Point3 axis = axisRaw * (1 / Length(axisRaw));
  // Sheet direction: the C=O of a middle residue, made perpendicular to the axis.
  const int mid = s.a0 + n / 2;
  Point3 side = at(mid, 3) - at(mid, 2);
  side = side - axis * Dot(side, axis);
  side = side * (1 / Length(side));
  const Point3 normal = Cross(axis, side);
  Point3 centre;
  for (int i = 0; i < n; ++i) centre = centre + at(s.a0 + i, 1) * (1.0 / n);

  auto place = [&](double across, double along) {
    for (int i = 0; i < n; ++i) {
      const GroupRecord& A = *L.groups[s.a0 + i];
      GroupRecord& B = *L.groups[s.b0 + i];
      for (int a = 0; a < A.atomCount; ++a) {
        Point3 p = Point3(A.atom(a)) - centre;
        if (antiparallel) {  // half turn about the normal
          p = normal * Dot(p, normal) * 2.0 - p;
        }
        p = p + centre + side * across + axis * along;
        StorePoint(B.atom(a), p);
      }
    }
  };
  // The placement whose closest O(A)...N(B) pair is nearest to 2.9 A.
  double best = 1e9, bestAcross = 0, bestAlong = 0;
  for (double across = 3.5; across <= 6.0; across += 0.05) {
    for (double along = -3.5; along <= 3.5; along += 0.05) {
      place(across, along);
      double closest = 1e9;
      for (int i = 1; i + 1 < n; ++i)
        for (int j = 1; j + 1 < n; ++j) {
          closest = std::min(closest, Distance(at(s.a0 + i, 3), at(s.b0 + j, 0)));
          closest = std::min(closest, Distance(at(s.b0 + j, 3), at(s.a0 + i, 0)));
        }
      if (std::fabs(closest - 2.9) < best) {
        best = std::fabs(closest - 2.9);
        bestAcross = across;
        bestAlong = along;
      }
    }
  }
  place(bestAcross, bestAlong);
  return s;
}

int CountStrands(const LayerRecord& L, int first, int n) {
  int count = 0;
  for (int i = first; i < first + n; ++i) count += (L.groups[i]->flags & kGroupStrand) ? 1 : 0;
  return count;
}

TEST(SecondaryStructure, IdealTwoStrandedSheets) {
  for (bool antiparallel : {false, true}) {
    SCOPED_TRACE(antiparallel ? "antiparallel" : "parallel");
    LayerRecord& L = StartFixtureLayer();
    const Sheet s = BuildSheet(L, 9, antiparallel, 6);
    AssignSecondaryStructure(0);
    // Most residues of both strands are strand, none is helix.
    EXPECT_GE(CountStrands(L, s.a0, s.n), 5) << Letters(L);
    EXPECT_GE(CountStrands(L, s.b0, s.n), 5) << Letters(L);
    for (const auto& g : L.groups) EXPECT_FALSE(g->flags & kGroupHelix);
  }
}

TEST(SecondaryStructure, StrandsFewerThanSixApartGetNoBits) {
  // The same antiparallel pair, but with the strands' residues close in
  // group order, as in a tight hairpin.
  LayerRecord& L = StartFixtureLayer();
  BuildSheet(L, 3, true, 0);
  AssignSecondaryStructure(0);
  EXPECT_EQ(Letters(L), "------");
}

TEST(SecondaryStructure, GroupsWithoutAFullBackboneAreSafe) {
  // A helix followed by an OXT pseudo-group and preceded by an HHT one,
  // with one-atom groups (an ion, a modified-residue stub) lying on the
  // backbone atoms: none of them may be read past its atoms, and none gets
  // a bit.
  LayerRecord& L = StartFixtureLayer();
  AddFixtureGroup(L, 'X', "HHT", {{" HT ", "H_", -1, 0, 0}}, kGroupHHT);
  const int first = AddIdealChain(L, 12, -57, -47);
  const double* lastO = L.groups[first + 11]->atom(3);
  AddFixtureGroup(L, 'X', "OXT", {{" OXT", "O_", lastO[0] + 1, lastO[1], lastO[2]}}, kGroupOXT);
  L.groups[first + 11]->flags |= kGroupLinkedNext;  // even when linked
  L.groups[first + 12]->flags |= kGroupLinkedPrev;
  const double* n5 = L.groups[first + 5]->atom(0);
  AddFixtureGroup(L, 'X', "UNK", {{" C1 ", "C_", n5[0] + 3, n5[1], n5[2]}});
  AddFixtureGroup(L, kHetCode, "NA", {{"NA  ", "N_", n5[0], n5[1] + 3, n5[2]}});
  AssignSecondaryStructure(0);
  EXPECT_EQ(Letters(L), "--HHHHHHHHHH----");
  MarkTurn(0, first + 12);
  MarkTurn(0, first + 13);
}

TEST(SecondaryStructure, ManualAssignment) {
  LayerRecord& L = StartFixtureLayer();
  AddIdealChain(L, 4, -120, 130);
  AddFixtureWater(L, 50, 50, 50);
  for (auto& g : L.groups) g->flags |= kGroupSelected;
  L.groups[1]->flags &= ~kGroupSelected;
  SetSecondaryStructure(0, 0);
  EXPECT_EQ(Letters(L), "H-HH-");
  SetSecondaryStructure(0, 1);
  EXPECT_EQ(Letters(L), "E-EE-");
  L.groups[4]->flags |= kGroupStrand;  // a HET group keeps what it has
  SetSecondaryStructure(0, 2);
  EXPECT_EQ(Letters(L), "----E");
  // A hand-made strand does not survive the next assignment.
  SetSecondaryStructure(0, 1);
  AssignSecondaryStructure(0);
  EXPECT_EQ(Letters(L), "-----");
}

TEST(SecondaryStructure, MarkTurn) {
  // An ideal helix has its i -> i+3 contacts O(i-1)...N(i+2) within
  // 3.35 A, which is what marks a turn.
  LayerRecord& L = StartFixtureLayer();
  AddIdealChain(L, 8, -57, -47);
  MarkTurn(0, 0);  // needs i >= 1: nothing
  EXPECT_EQ(Letters(L), "--------");
  MarkTurn(0, 3);
  EXPECT_EQ(Letters(L).substr(2, 4), "TTTT");
  MarkTurn(0, 6);  // i + 2 beyond the layer
  EXPECT_EQ(Letters(L)[7], '-');
}

}  // namespace
