// Amino-acid and nucleotide geometry, run through the recording target on
// residues cut from real entries: 5cvz_final.pdb has every amino acid with
// a complete side chain, 1LCD.pdb (model 1) the four DNA nucleotides; uracil
// and the ribose O2* are made from them (below).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "model/dictionary.h"
#include "model/settings.h"
#include "model/state.h"
#include "view/amino_acid_geometry.h"
#include "view/color_index.h"
#include "view/gl_primitives.h"
#include "view/nucleotide_geometry.h"
#include "view/scene_primitives.h"
#include "view/scene_recorder.h"
#include "view/support_scene.h"

namespace {

using Bond = std::pair<int, int>;

// Maps atomic numbers to one letter so the spheres of a residue can be joined into a string and
// compared with ResidueCase::spheres in one assertion. An element outside the list becomes '?',
// which matches no letter in the table and so shows up as a mismatch.
char ElementLetter(int element) {
  switch (element) {
    case 6: return 'C';
    case 7: return 'N';
    case 8: return 'O';
    case 15: return 'P';
    case 16: return 'S';
    default: return '?';
  }
}

// Exact comparison, with no tolerance. It works because recorded end points are expected to be the
// atoms' own doubles passed through unchanged, or midpoints computed with the same arithmetic as
// in PartnerByMidpoint.
bool Same(const double* a, const double* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// Index of the atom lying exactly at p, or -1 when p is no atom position, which for a cylinder end
// means it should be a midpoint. If two atoms coincided, the lower index would win.
int AtomAt(const GroupRecord& g, const double* p) {
  for (int i = 0; i < g.atomCount; ++i) {
    if (Same(g.atom(i), p)) return i;
  }
  return -1;
}

// The atom j whose midpoint with atom i is m.
int PartnerByMidpoint(const GroupRecord& g, int i, const double* m) {
  for (int j = 0; j < g.atomCount; ++j) {
    // Evaluated as (a + b) * 0.5 so that it rounds the same from either side of the bond. Another
    // formula for the midpoint could differ in the last bit and fail the exact comparison.
    double mid[3];
    for (int k = 0; k < 3; ++k) mid[k] = (g.atom(i)[k] + g.atom(j)[k]) * 0.5;
    // Atom i is excluded because its midpoint with itself is its own position.
    if (j != i && Same(mid, m)) return j;
  }
  return -1;
}

// Bonds drawn for the group: whole cylinders, and pairs of halves that meet
// at the midpoint. Each half must carry the element of its outer atom, and
// every half must have its other half.
std::set<Bond> MergedBonds(const GroupRecord& g, const std::vector<AtomInfo>& infos,
                           const std::vector<RecordedPrimitive>& prims) {
  // Pairs in whole are stored lower index first, while those in halves are directed, outer atom
  // first. A bond 2-3 drawn as halves therefore gives {2,3} and {3,2}, and each looks for the
  // other below.
  std::set<Bond> whole;
  // A multiset, so that a half drawn twice is counted twice and fails the check for exactly one
  // counterpart; a set would hide the repeat.
  std::multiset<Bond> halves;
  for (const RecordedPrimitive& r : prims) {
    if (r.kind != RecordedPrimitive::kCylinder) continue;
    const int a = AtomAt(g, r.a);
    const int b = AtomAt(g, r.b);
    if (a >= 0 && b >= 0) {
      whole.insert({std::min(a, b), std::max(a, b)});
      continue;
    }
    // One end is on an atom here, or neither is. The end that is not on an atom must be the
    // midpoint, whichever way round the cylinder was drawn.
    const int outer = a >= 0 ? a : b;
    EXPECT_GE(outer, 0) << "cylinder touches no atom";
    // EXPECT_GE only records the failure and carries on, so this skip is needed to keep -1 from
    // being used as an index into infos.
    if (outer < 0) continue;
    const int other = PartnerByMidpoint(g, outer, a >= 0 ? r.b : r.a);
    EXPECT_GE(other, 0) << "half-bond not ending at a midpoint";
    if (other < 0) continue;
    EXPECT_EQ(r.element, infos[outer].element) << "half at atom " << outer;
    halves.insert({outer, other});
  }
  std::set<Bond> bonds = whole;
  for (const Bond& h : halves) {
    EXPECT_EQ(halves.count({h.second, h.first}), 1u) << "half-bond " << h.first << "-" << h.second << " alone";
    // Both halves of a bond reduce to the same ordered pair, so the set keeps one entry for them.
    // This is also the order BondsByDistance uses, which lets the two results be compared
    // directly.
    bonds.insert({std::min(h.first, h.second), std::max(h.first, h.second)});
  }
  return bonds;
}

// Single-bond radii in angstroms, used only to decide which atoms are close enough to be bonded.
// Elements not listed get a middling 0.7.
double CovalentRadius(int element) {
  switch (element) {
    case 6: return 0.76;
    case 7: return 0.71;
    case 8: return 0.66;
    case 15: return 1.07;
    case 16: return 1.05;
    default: return 0.7;
  }
}

// Derives the expected bonds from the coordinates alone, independently of the drawing code. Two
// atoms are bonded when they are closer than the sum of their radii plus 0.4 A: for C-C that is
// 0.76 + 0.76 + 0.4 = 1.92 A, which takes in a 1.54 A bond but not the roughly 2.5 A between atoms
// two bonds apart.
std::set<Bond> BondsByDistance(const GroupRecord& g, const std::vector<AtomInfo>& infos) {
  std::set<Bond> bonds;
  for (int i = 0; i < g.atomCount; ++i) {
    for (int j = i + 1; j < g.atomCount; ++j) {
      double d2 = 0;
      for (int k = 0; k < 3; ++k) d2 += std::pow(g.atom(i)[k] - g.atom(j)[k], 2);
      const double limit = CovalentRadius(infos[i].element) + CovalentRadius(infos[j].element) + 0.4;
      // Squared values are compared, so no root is needed. Since j starts at i + 1, pairs come out
      // lower index first and without repeats.
      if (d2 < limit * limit) bonds.insert({i, j});
    }
  }
  return bonds;
}

// Adds a ribose O2* on C2* (index 9) between C1* (10) and C3* (7), 1.41 A
// out along the tetrahedral direction, for the RNA cases.
void PlaceRiboseO2(ResidueFixture& f, int o2) {
  // Atoms 7, 9 and 10 must already hold their final positions, and o2 must be a valid index in
  // both the group and infos. The three ring atoms must not lie on one line, or the cross product
  // below would have zero length.
  GroupRecord& g = *f.group;
  const double* c2 = g.atom(9);
  double u1[3], u2[3], bis[3], perp[3];
  for (int k = 0; k < 3; ++k) {
    u1[k] = g.atom(10)[k] - c2[k];
    u2[k] = g.atom(7)[k] - c2[k];
  }
  auto normalise = [](double* v) {
    const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int k = 0; k < 3; ++k) v[k] /= n;
  };
  normalise(u1);
  normalise(u2);
  // The negated sum of the two unit bond vectors points away from both neighbours, in the plane of
  // the three atoms.
  for (int k = 0; k < 3; ++k) bis[k] = -(u1[k] + u2[k]);
  normalise(bis);
  // The cross product u1 x u2 is normal to that plane. Swapping the factors would put the oxygen
  // on the other face of the ring.
  perp[0] = u1[1] * u2[2] - u1[2] * u2[1];
  perp[1] = u1[2] * u2[0] - u1[0] * u2[2];
  perp[2] = u1[0] * u2[1] - u1[1] * u2[0];
  normalise(perp);
  // About half the tetrahedral angle. As bis and perp are perpendicular unit vectors, the offset
  // is 1.41 * cos = 0.81 A along bis and 1.41 * sin = 1.15 A along perp, which together give a
  // length of 1.41 A again.
  const double t = 54.75 * M_PI / 180;
  for (int k = 0; k < 3; ++k) g.atom(o2)[k] = c2[k] + 1.41 * (bis[k] * std::cos(t) + perp[k] * std::sin(t));
  f.infos[o2].element = kElementO;
}

// Uracil made from the thymine of 1LCD B3: the same atoms without the methyl
// carbon, and a ribose O2*.
ResidueFixture MakeUracil() {
  ResidueFixture t = ReadResidue(StructurePath("1LCD.pdb"), 'B', 3, 't');
  ResidueFixture u;
  // The copy keeps the thymine's other fields, such as its flags. The atoms are then resized and
  // refilled from t, which stays intact as the source.
  u.group = std::make_unique<GroupRecord>(*t.group);
  ResizeGroupAtoms(*u.group, u.infos, 20, 0);
  for (int i = 0; i < 20; ++i) {
    // Slots 0 to 17 keep their index, slot 18 takes atom 19, and slot 19 has no source (-1)
    // because it is the O2* added below.
    const int from = i < 18 ? i : (i == 18 ? 19 : -1);  // skip C5M (18); C6 is 19 in thymine
    if (from < 0) continue;
    std::copy_n(t.group->atom(from), 3, u.group->atom(i));
    u.infos[i] = t.infos[from];
  }
  u.group->code = 'u';
  // Must come after the copy loop, since the O2* position is worked out from the ring atoms copied
  // there.
  PlaceRiboseO2(u, 19);
  return u;
}

// Builds the residue for one table row. For 'u' the other arguments are ignored, so the file,
// chain and number in that row only tell where the thymine comes from.
ResidueFixture Fixture(char code, const char* file, char chain, int number, bool o2) {
  if (code == 'u') return MakeUracil();
  ResidueFixture f = ReadResidue(StructurePath(file), chain, number, code, o2);
  if (o2) PlaceRiboseO2(f, NucleotideO2Index(*f.group));
  return f;
}

// One row of expectations, checked against what Emit records. The sphere string has an entry for
// each sphere drawn, not for each atom: proline has a single N, yet its row lists one in the
// backbone part and one in the side chain part.
struct ResidueCase {
  char code;
  const char* file;
  char chain;
  int number;
  bool o2;
  const char* spheres;  // elements of the spheres, in order
  // A bond between two carbons is one cylinder and a bond between different elements is two
  // halves. The nucleotide backbone has 4 C-C bonds and 7 mixed ones, so 4 + 2 * 7 = 18, and
  // C2*-O2* adds two more for 20.
  int cylinders;
};

// Amino acids: the backbone (N, C, CA, O spheres; N-CA halves, CA-C, C-O
// halves: 5 cylinders) then the side chain. Nucleotides: the sugar-phosphate
// backbone (5 C, 5 O, P; 18 cylinders, 20 with O2*) then the base.
const ResidueCase kResidues[] = {
    {'A', "5cvz_final.pdb", 'A', 17, false, "NCCO" "C", 5 + 1},
    {'C', "5cvz_final.pdb", 'A', 27, false, "NCCO" "CS", 5 + 3},
    {'D', "5cvz_final.pdb", 'A', 25, false, "NCCO" "CCOO", 5 + 6},
    {'E', "5cvz_final.pdb", 'A', 33, false, "NCCO" "CCCOO", 5 + 7},
    {'F', "5cvz_final.pdb", 'A', 39, false, "NCCO" "CCCCCCC", 5 + 8},
    {'G', "5cvz_final.pdb", 'A', 49, false, "NCCO", 5},
    {'H', "5cvz_final.pdb", 'A', 86, false, "NCCO" "CCCCNN", 5 + 11},
    {'I', "5cvz_final.pdb", 'A', 62, false, "NCCO" "CCCC", 5 + 4},
    {'K', "5cvz_final.pdb", 'A', 48, false, "NCCO" "CCCCN", 5 + 6},
    {'L', "5cvz_final.pdb", 'A', 22, false, "NCCO" "CCCC", 5 + 4},
    {'M', "5cvz_final.pdb", 'A', 50, false, "NCCO" "CCCS", 5 + 6},
    {'N', "5cvz_final.pdb", 'A', 73, false, "NCCO" "CCON", 5 + 6},
    {'P', "5cvz_final.pdb", 'A', 45, false, "NCCO" "CCCN", 5 + 5},
    {'Q', "5cvz_final.pdb", 'A', 40, false, "NCCO" "CCCON", 5 + 7},
    {'R', "5cvz_final.pdb", 'A', 34, false, "NCCO" "CCCCNNN", 5 + 11},
    {'S', "5cvz_final.pdb", 'A', 21, false, "NCCO" "CO", 5 + 3},
    {'T', "5cvz_final.pdb", 'A', 20, false, "NCCO" "CCO", 5 + 4},
    {'V', "5cvz_final.pdb", 'A', 23, false, "NCCO" "CCC", 5 + 3},
    {'W', "5cvz_final.pdb", 'A', 111, false, "NCCO" "CCCCCCCCCN", 5 + 14},
    {'Y', "5cvz_final.pdb", 'A', 24, false, "NCCO" "CCCCCCCO", 5 + 10},
    {'a', "1LCD.pdb", 'B', 2, false, "CCCCCOOOOOP" "CCCCCCNNNNN", 18 + 22},
    {'a', "1LCD.pdb", 'B', 2, true, "CCCCCOOOOOOP" "CCCCCCNNNNN", 20 + 22},
    {'g', "1LCD.pdb", 'B', 5, false, "CCCCCOOOOOP" "CCCCCCNNNNNO", 18 + 24},
    {'c', "1LCD.pdb", 'B', 10, false, "CCCCCOOOOOP" "CCCCCNNNO", 18 + 16},
    {'t', "1LCD.pdb", 'B', 3, false, "CCCCCOOOOOP" "CCCCCCNNOO", 18 + 17},
    {'u', "1LCD.pdb", 'B', 3, true, "CCCCCOOOOOOP" "CCCCCNNOO", 20 + 16},
};

// The recorder takes effect on construction and is never passed to the emitters, so it has to
// exist before they are called. The primitives are returned by value because the recorder ends
// with this function.
std::vector<RecordedPrimitive> Emit(const GroupRecord& g, int target = kTargetPovRay) {
  SceneRecording rec(target);
  if (IsAminoAcidCode(g.code)) {
    EmitAminoAcidGeometry(g);
  } else {
    EmitNucleotideGeometry(g);
  }
  return rec.primitives;
}

TEST(ResidueGeometry, EveryResidueAndBaseEmitsItsTableAndExactlyItsCovalentBonds) {
  for (const ResidueCase& c : kResidues) {
    ResetSceneState();
    // Set after the reset, which would otherwise undo it. The table counts the backbone O sphere
    // and the two C-O halves, so they have to be switched on.
    gDrawBackboneO = 1;
    ResidueFixture f = Fixture(c.code, c.file, c.chain, c.number, c.o2);
    const std::string what = std::string(1, c.code) + (c.o2 ? " with O2*" : "");
    const auto prims = Emit(*f.group);
    std::string spheres;
    int cylinders = 0;
    for (const RecordedPrimitive& r : prims) {
      if (r.kind == RecordedPrimitive::kSphere) {
        spheres += ElementLetter(r.element);
        EXPECT_GE(AtomAt(*f.group, r.a), 0) << what << ": sphere off an atom";
      }
      if (r.kind == RecordedPrimitive::kCylinder) ++cylinders;
    }
    EXPECT_EQ(spheres, c.spheres) << what;
    // Catches a whole cylinder drawn twice, which MergedBonds would fold into one entry. For 'K'
    // the 11 cylinders hold three halved bonds (N-CA, C-O, CE-NZ), so they merge into 8 bonds.
    EXPECT_EQ(cylinders, c.cylinders) << what;
    EXPECT_EQ(MergedBonds(*f.group, f.infos, prims), BondsByDistance(*f.group, f.infos)) << what;
  }
}

TEST(ResidueGeometry, HalvesTakeTheirElementColourWhenColouredByElementAndTheGroupColourOtherwise) {
  ResetSceneState();
  ResidueFixture f = Fixture('K', "5cvz_final.pdb", 'A', 48, false);
  for (const RecordedPrimitive& r : Emit(*f.group)) {
    EXPECT_EQ(r.colorIndex, gColorIndices[ElementColorEntry(r.element)]);
  }
  const int32_t green = Color2Index(RGBColor{0, 65535, 0});
  // Both colours are set because the cylinders come from the backbone as well as the side chain.
  // Only cylinders are checked against the group colour below.
  f.group->backboneColor = f.group->sideChainColor = green;
  for (const RecordedPrimitive& r : Emit(*f.group)) {
    if (r.kind == RecordedPrimitive::kCylinder) {
      EXPECT_EQ(r.colorIndex, green);
    }
  }
}

TEST(ResidueGeometry, AtomsWithoutPositionVanishWithEverythingTouchingThem) {
  struct Case {
    char code;
    int number;
    int atom;
    int spheresLost, cylindersLost;
  };
  const Case cases[] = {
      {'K', 48, 8, 1, 2},  // NZ: its sphere and both halves of CE-NZ
      {'F', 39, 10, 1, 2}, // CZ: the ring bonds to CE1 and CE2
      {'A', 17, 1, 1, 4},  // CA: N-CA (both halves), CA-C, CA-CB
  };
  for (const Case& c : cases) {
    ResetSceneState();
    ResidueFixture f = Fixture(c.code, "5cvz_final.pdb", 'A', c.number, false);
    SceneRecording full(kTargetPovRay);
    EmitAminoAcidGeometry(*f.group);
    const int spheres = full.CountOf(RecordedPrimitive::kSphere);
    const int cylinders = full.CountOf(RecordedPrimitive::kCylinder);
    // The same recorder serves both passes, so the first one's primitives must be dropped before
    // the second is counted.
    full.primitives.clear();
    // A huge coordinate marks an atom as having no position. The expected losses are relative to
    // the first pass, so they hold whatever the display defaults draw for the rest of the residue.
    std::fill_n(f.group->atom(c.atom), 3, 9e99);
    EmitAminoAcidGeometry(*f.group);
    EXPECT_EQ(full.CountOf(RecordedPrimitive::kSphere), spheres - c.spheresLost) << c.code;
    EXPECT_EQ(full.CountOf(RecordedPrimitive::kCylinder), cylinders - c.cylindersLost) << c.code;
    for (const RecordedPrimitive& r : full.primitives) {
      // All three coordinates were set to 9e99, so looking at x is enough to find an end point
      // that still uses the missing atom.
      EXPECT_LT(std::fabs(r.a[0]), 1e80);
      EXPECT_LT(std::fabs(r.b[0]), 1e80);
    }
  }
}

// 1A8O: CYS 198 and CYS 218 form a disulfide (SSBOND, 2.04 A).
TEST(ResidueGeometry, DisulfideIsDrawnOnceByTheLaterCysteine) {
  for (int target : {kTargetOpenGL, kTargetPovRay}) {
    ResetSceneState();
    std::vector<ResidueFixture> groups;
    groups.push_back(ReadResidue(StructurePath("1A8O.pdb"), 'A', 198, 'C'));
    groups.push_back(ReadResidue(StructurePath("1A8O.pdb"), 'A', 218, 'C'));
    groups[0].group->flags |= kGroupDisulfide;
    // The partner is given as the index of the group within the layer, so the two groups must be
    // added in this order.
    groups[0].group->disulfidePartner = 1;
    groups[1].group->flags |= kGroupDisulfide;
    groups[1].group->disulfidePartner = 0;
    const int layer = AddLayer(std::move(groups));
    // The fixtures were moved into the layer, so atoms are read from gLayer from here on.
    const GroupRecord& first = *gLayer[layer].groups[0];
    const GroupRecord& second = *gLayer[layer].groups[1];
    BeginLayerDrawing(layer);
    SceneRecording rec(target);
    std::vector<int> drawnBy;
    for (int i = 0; i < 2; ++i) {
      BeginGroupDrawing(i);
      // Primitives recorded from this position onwards belong to group i, which is how a bond is
      // traced to the residue that drew it.
      const size_t before = rec.primitives.size();
      SetGlColorFromIndex(gLayer[layer].groups[i]->backboneColor);
      EmitGroupGeometry(layer, *gLayer[layer].groups[i], i);
      for (size_t k = before; k < rec.primitives.size(); ++k) {
        const RecordedPrimitive& r = rec.primitives[k];
        // Atom 5 of a cysteine is its sulfur. The bond joins two atoms of one element, so it is a
        // single cylinder between them, and either direction is accepted.
        if (r.kind == RecordedPrimitive::kCylinder &&
            ((Same(r.a, first.atom(5)) && Same(r.b, second.atom(5))) ||
             (Same(r.a, second.atom(5)) && Same(r.b, first.atom(5))))) {
          drawnBy.push_back(i);
          EXPECT_EQ(r.element, kElementS);
          EXPECT_EQ(r.colorIndex, gColorIndices[kColorSSBond]);
          if (target == kTargetOpenGL) {
            EXPECT_FLOAT_EQ(r.glColor[0], GlElementColor(kElementS)[0]);
          }
        }
      }
    }
    // Checks the count and the drawer at once: {0, 1} would mean the bond was drawn twice, {0}
    // that the earlier cysteine drew it, and an empty list that it was missed.
    EXPECT_EQ(drawnBy, std::vector<int>{1}) << "target " << target;
  }
}

// THR 20 and SER 21 of 5cvz are linked by a peptide bond.
TEST(ResidueGeometry, PeptideBondIsHalvedBetweenLinkedResidues) {
  struct Case {
    uint32_t secondExtraFlags;
    bool caTrace;
    int halvesBetween;  // cylinders reaching the midpoint between the two residues
  };
  const Case cases[] = {
      {0, false, 2},               // C half by THR, N half by SER
      {kGroupAfterHHT, false, 1},  // SER preceded by an HHT pseudo-group: only THR's C half
      {0, true, 2},                // CA-CA virtual bond, one half each
  };
  for (const Case& c : cases) {
    ResetSceneState();
    std::vector<ResidueFixture> groups;
    groups.push_back(ReadResidue(StructurePath("5cvz_final.pdb"), 'A', 20, 'T'));
    groups.push_back(ReadResidue(StructurePath("5cvz_final.pdb"), 'A', 21, 'S'));
    groups[0].group->flags |= kGroupLinkedNext;
    groups[1].group->flags |= kGroupLinkedPrev | c.secondExtraFlags;
    const int layer = AddLayer(std::move(groups));
    // The layer exists only after AddLayer, and the flag must be in place before drawing begins.
    if (c.caTrace) gLayer[layer].flags |= kLayerCaTrace;
    BeginLayerDrawing(layer);
    const GroupRecord& thr = *gLayer[layer].groups[0];
    const GroupRecord& ser = *gLayer[layer].groups[1];
    // Atom indices are 0 for N, 1 for CA and 2 for C. The link runs from C to the next N, or from
    // CA to CA in a trace.
    const int from = c.caTrace ? 1 : 2, to = c.caTrace ? 1 : 0;
    double mid[3];
    for (int k = 0; k < 3; ++k) mid[k] = (thr.atom(from)[k] + ser.atom(to)[k]) * 0.5;
    SceneRecording rec(kTargetPovRay);
    int halves = 0;
    for (int i = 0; i < 2; ++i) {
      BeginGroupDrawing(i);
      EmitGroupGeometry(layer, *gLayer[layer].groups[i], i);
    }
    for (const RecordedPrimitive& r : rec.primitives) {
      // Only halves of the link end at this midpoint, so the residues' own bonds are left out
      // without having to be listed.
      if (r.kind != RecordedPrimitive::kCylinder || !(Same(r.a, mid) || Same(r.b, mid))) continue;
      ++halves;
      // Element colouring: C half carbon, N half nitrogen; a CA trace is carbon throughout.
      const bool nitrogenEnd = !c.caTrace && (Same(r.a, ser.atom(0)) || Same(r.b, ser.atom(0)));
      EXPECT_EQ(r.element, nitrogenEnd ? kElementN : kElementC);
    }
    EXPECT_EQ(halves, c.halvesBetween);
  }
}

// A CA trace ending at an OXT pseudo-group (a group of one atom) draws no
// half-bond to it and never reads atoms the pseudo-group does not have.
TEST(ResidueGeometry, CaTraceStopsAtTerminalPseudoGroups) {
  ResetSceneState();
  std::vector<ResidueFixture> groups;
  groups.push_back(ReadResidue(StructurePath("5cvz_final.pdb"), 'A', 21, 'S'));
  ResidueFixture oxt;
  oxt.group = std::make_unique<GroupRecord>();
  // One atom only, so index 0 is the sole valid one. Reading a CA at index 1, as for an ordinary
  // residue, would go past the end.
  ResizeGroupAtoms(*oxt.group, oxt.infos, 1, 0);
  std::fill_n(oxt.group->atom(0), 3, 1.0);
  oxt.group->code = kModifiedCode;
  oxt.group->flags = kGroupShown | kGroupOXT | kGroupLinkedPrev;
  groups[0].group->flags |= kGroupLinkedNext;
  // With the side chain off, the CA sphere is the only thing the serine should draw.
  groups[0].group->flags &= ~kGroupSideChainShown;
  groups.push_back(std::move(oxt));
  const int layer = AddLayer(std::move(groups));
  gLayer[layer].flags |= kLayerCaTrace;
  BeginLayerDrawing(layer);
  BeginGroupDrawing(0);
  SceneRecording rec(kTargetPovRay);
  EmitGroupGeometry(layer, *gLayer[layer].groups[0], 0);
  EXPECT_EQ(rec.CountOf(RecordedPrimitive::kCylinder), 0);
  // ASSERT rather than EXPECT, because the next line reads primitives[0] and must not run on an
  // empty list.
  ASSERT_EQ(rec.CountOf(RecordedPrimitive::kSphere), 1);
  EXPECT_EQ(rec.primitives[0].isCA, 1);
  // The CA mark is global state and must be cleared after the sphere, or whatever is drawn next
  // would be marked as a CA too.
  EXPECT_EQ(gCurrentIsCA, 0);
}

TEST(ResidueGeometry, DisplayModesAndSlab) {
  struct Case {
    const char* what;
    uint32_t flags;
    uint8_t sideAlone;
    int32_t inMotion;
    uint8_t realTimeSideChains;
    double slabFar;  // the slab is on around the CA
    int spheres, cylinders, labels;
  };
  // The full lysine has 9 spheres and 11 cylinders, of which the backbone accounts for 4 and 5.
  // Hiding the side chain and dragging without real-time side chains both leave just that
  // backbone.
  const Case cases[] = {
      {"full residue with label", kGroupShown | kGroupSideChainShown | kGroupLabelShown, 0, 0, 1, 1e9, 9, 11, 1},
      {"side chain hidden", kGroupShown | kGroupLabelShown, 0, 0, 1, 1e9, 4, 5, 1},
      {"side chain without backbone", kGroupSideChainShown | kGroupLabelShown, 1, 0, 1, 1e9, 6, 6, 0},
      {"drag without real-time side chains", kGroupShown | kGroupSideChainShown, 0, 1, 0, 1e9, 4, 5, 0},
      {"CA beyond the slab", kGroupShown | kGroupSideChainShown | kGroupLabelShown, 0, 0, 1, -1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ResetSceneState();
    gDrawBackboneO = 1;
    gDrawSideAlone = c.sideAlone;
    gInMotion = c.inMotion;
    gRealTimeSideChains = c.realTimeSideChains;
    ResidueFixture f = Fixture('K', "5cvz_final.pdb", 'A', 48, false);
    // Replaces the flags instead of adding to them, so that nothing set by the reader affects the
    // case.
    f.group->flags = c.flags;
    gSlabOn = 1;
    // The near plane lies 100 in front of the CA, so only the far plane decides. With slabFar = -1
    // it falls 1 short of the CA, and the whole residue with its label must vanish; with 1e9 it is
    // out of reach.
    gSlabNear = ViewDepth(f.group->atom(1)) - 100;
    gSlabFar = ViewDepth(f.group->atom(1)) + c.slabFar;
    SceneRecording rec(kTargetOpenGL);
    EmitAminoAcidGeometry(*f.group);
    EXPECT_EQ(rec.CountOf(RecordedPrimitive::kSphere), c.spheres) << c.what;
    EXPECT_EQ(rec.CountOf(RecordedPrimitive::kCylinder), c.cylinders) << c.what;
    EXPECT_EQ(rec.CountOf(RecordedPrimitive::kLabel), c.labels) << c.what;
  }
}

TEST(ResidueGeometry, LabelNotations) {
  // Indexed by notation number. Even notations from 0 to 4 join name and number, odd ones put a
  // space between them, and 6 gives the number alone.
  const char* expected[] = {"LYS45", "LYS 45", "Lys45", "Lys 45", "K45", "K 45", "45"};
  GroupRecord g;
  std::snprintf(g.resName, sizeof g.resName, "LYS");
  std::snprintf(g.resNumText, sizeof g.resNumText, "45");
  g.code = 'K';
  for (int notation = 0; notation < 7; ++notation) {
    EXPECT_EQ(AminoLabelText(g, notation), expected[notation]);
  }
  // The label goes to the CA in the group's label colour, else gLabelColor.
  ResetSceneState();
  ResidueFixture f = Fixture('K', "5cvz_final.pdb", 'A', 48, false);
  f.group->flags |= kGroupLabelShown;
  // Zero stands for no colour of the group's own, so the label has to fall back to gLabelColor.
  f.group->labelColor = 0;
  gLabelNotation = 3;
  SceneRecording rec(kTargetOpenGL);
  EmitAminoAcidGeometry(*f.group);
  // Also guarantees that the search below finds a label, so the iterator can be dereferenced.
  ASSERT_EQ(rec.CountOf(RecordedPrimitive::kLabel), 1);
  const auto label = std::find_if(rec.primitives.begin(), rec.primitives.end(),
                                  [](const RecordedPrimitive& r) { return r.kind == RecordedPrimitive::kLabel; });
  EXPECT_EQ(label->text, "Lys 48");
  EXPECT_TRUE(Same(label->a, f.group->atom(1)));
  EXPECT_EQ(label->textColor, gLabelColor);
}

TEST(NucleotideGeometry, HiddenBaseStillDrawsTheWholeBackboneAndTheO3PLinkIsHalved) {
  ResetSceneState();
  std::vector<ResidueFixture> groups;
  groups.push_back(ReadResidue(StructurePath("1LCD.pdb"), 'B', 3, 't'));
  groups.push_back(ReadResidue(StructurePath("1LCD.pdb"), 'B', 4, 't'));
  groups[0].group->flags = kGroupShown | kGroupLinkedNext;  // base hidden
  groups[1].group->flags = kGroupShown | kGroupSideChainShown | kGroupLinkedPrev;
  const int layer = AddLayer(std::move(groups));
  BeginLayerDrawing(layer);
  SceneRecording rec(kTargetPovRay);
  BeginGroupDrawing(0);
  EmitGroupGeometry(layer, *gLayer[layer].groups[0], 0);
  // The 11 spheres are the 5 C, 5 O and P of the backbone. The extra cylinder below is the O3*
  // half of the link to the next nucleotide.
  EXPECT_EQ(rec.CountOf(RecordedPrimitive::kSphere), 11);
  EXPECT_EQ(rec.CountOf(RecordedPrimitive::kCylinder), 18 + 1);
  // Taken by value because the list is cleared before the two halves are compared. The test relies
  // on the link half being the first primitive a nucleotide emits.
  const RecordedPrimitive o3Half = rec.primitives[0];
  EXPECT_EQ(o3Half.element, kElementO);
  rec.primitives.clear();
  BeginGroupDrawing(1);
  EmitGroupGeometry(layer, *gLayer[layer].groups[1], 1);
  const RecordedPrimitive pHalf = rec.primitives[0];
  EXPECT_EQ(pHalf.element, kElementP);
  EXPECT_EQ(pHalf.colorIndex, gColorIndices[kColorP]);
  // The O3* half runs from its atom to the midpoint and the P half from the midpoint to its atom,
  // so the shared point is b of one and a of the other.
  EXPECT_TRUE(Same(o3Half.b, pHalf.a));  // they meet at the midpoint of O3* and P
}

}  // namespace
