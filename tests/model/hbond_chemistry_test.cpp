// The chemistry the analyses must get right on real structures: covalent
// links between residues are no clashes, nucleotides have no omega, side
// chains and bases donate and accept as they do in proteins and nucleic
// acids, and a modified residue's accessibility is relative to its parent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "model/accessibility.h"
#include "model/clashes.h"
#include "model/dictionary.h"
#include "model/group_kinds.h"
#include "model/hbonds.h"
#include "model/pdb_reader.h"
#include "model/records.h"
#include "model/selection.h"
#include "model/settings.h"
#include "model/state.h"
#include "support_layers.h"
#include "support_loading.h"

namespace {

// Loading writes to globals such as gLayer and gModelsToLoad, so each test starts from a reset
// state and resets again at its end. SetUp runs once per test, so a test that loads several
// structures must call the reset itself between them.
class Chemistry : public ::testing::Test {
 protected:
  void SetUp() override { ResetLoaderTestState(true); }
  void TearDown() override { ResetLoaderTestState(); }
  bool Load(const char* file) {
    gModelsToLoad = 1;
    return LoadStructureFile(SharedStructure(file), nullptr) >= 1;
  }
};

// Names keep the padding of their four PDB columns, as in " NZ ", and callers compare them in that
// form. An atom index past the end gives "?", which matches none of the wanted names; layer and
// group must be valid, since they are used unchecked.
std::string Name(int layer, int group, int atom) {
  const std::vector<AtomInfo>& infos = gLayer[layer].atomInfos[group];
  return atom < static_cast<int>(infos.size()) ? infos[atom].name : "?";
}

// The order of the arguments does not matter: 7 and 6 become a = 6, b = 7, and then group 6 must
// be flagged as linked to its next and group 7 to its previous. Neighbouring indices alone are not
// enough, as a chain break lacks the flags, and a group is not linked to itself.
bool Linked(const LayerRecord& L, uint32_t a, uint32_t b) {
  if (a > b) std::swap(a, b);
  return b == a + 1 && (L.groups[a]->flags & kGroupLinkedNext) && (L.groups[b]->flags & kGroupLinkedPrev);
}

// 1LCD's DNA: no clash record between linked nucleotides, no nucleotide
// selected for clashing with a neighbour, none as a non-trans peptide.
TEST_F(Chemistry, LinkedNucleotidesNeitherClashNorHaveAnOmega) {
  ASSERT_TRUE(Load("1LCD.pdb"));
  const LayerRecord& L = gLayer[0];
  int nucleotides = 0;
  for (const auto& g : L.groups) nucleotides += IsNucleotideGroup(*g);
  // Without enough nucleotides the loops below would pass with nothing checked.
  ASSERT_GT(nucleotides, 20);
  ComputeLayerClashes(0, true, true, false);
  // Clashes are read from the same hbonds list that holds hydrogen bonds after ComputeLayerHBonds.
  for (const HBondRecord& r : L.hbonds) {
    if (IsNucleotideGroup(*L.groups[r.group1]) && IsNucleotideGroup(*L.groups[r.group2])) {
      EXPECT_FALSE(Linked(L, r.group1, r.group2))
          << "clash " << r.group1 << Name(0, r.group1, r.atom1) << " - " << r.group2 << Name(0, r.group2, r.atom2);
    }
  }
  for (int i = 0; i < L.groupCount(); ++i)
    if (IsNucleotideGroup(*L.groups[i]) && (L.groups[i]->flags & kGroupSelected)) {
      // Stays false when every record of the nucleotide is with a linked neighbour, which means
      // the selection came from the backbone link. A record within the nucleotide itself counts as
      // real, since Linked is false for equal indices.
      bool real = false;  // a clash of its own with something it is not linked to
      for (const HBondRecord& r : L.hbonds)
        real = real || ((r.group1 == static_cast<uint32_t>(i) || r.group2 == static_cast<uint32_t>(i)) &&
                        !Linked(L, r.group1, r.group2));
      EXPECT_TRUE(real) << "nucleotide " << i << " selected for clashing";
    }
  // The checks below read the same selection flag as the clash loop, so this call must also clear
  // it on any nucleotide selected there.
  SelectNonTransResidues(0, 0, false);
  for (const auto& g : L.groups) {
    if (IsNucleotideGroup(*g)) {
      EXPECT_FALSE(g->flags & kGroupSelected) << g->resNumText;
    }
  }
}

// The donor and acceptor roles of the polar atoms of side chains and bases,
// as loaded from real structures.
TEST_F(Chemistry, SideChainsAndBasesDonateAndAcceptAsUsual) {
  // Lower-case codes are nucleotides and upper-case ones amino acids, so 'a' is not alanine and
  // 'c' is not cysteine.
  constexpr uint32_t D = kAtomDonor, A = kAtomAcceptor;
  const struct {
    char code;
    const char* atom;
    uint32_t bits;
  } roles[] = {
      {'K', " NZ ", D},     {'R', " NE ", D},     {'R', " NH1", D},     {'R', " NH2", D},
      {'W', " NE1", D},     {'N', " ND2", D},     {'Q', " NE2", D},     {'D', " OD1", A},
      {'D', " OD2", A},     {'E', " OE1", A},     {'E', " OE2", A},     {'S', " OG ", D | A},
      {'T', " OG1", D | A}, {'Y', " OH ", D | A}, {'H', " ND1", D | A}, {'H', " NE2", D | A},
      {'K', " N  ", D},     {'K', " O  ", A},
      {'g', " N1 ", D},     {'g', " N2 ", D},     {'g', " O6 ", A},     {'g', " N7 ", A},
      {'a', " N6 ", D},     {'a', " N1 ", A},     {'a', " N7 ", A},     {'c', " N4 ", D},
      {'c', " O2 ", A},     {'c', " N3 ", A},     {'t', " N3 ", D},     {'t', " O4 ", A},
      {'t', " O2 ", A},
  };
  std::vector<int> seen(std::size(roles), 0);
  for (const char* file : {"1ubq.pdb", "1LCD.pdb", "1orc.pdb", "5cvz_final.pdb"}) {
    // A reset per file keeps the current structure in layer 0, where the checks look.
    ResetLoaderTestState(true);
    ASSERT_TRUE(Load(file)) << file;
    const LayerRecord& L = gLayer[0];
    for (int g = 0; g < L.groupCount(); ++g)
      for (size_t r = 0; r < std::size(roles); ++r) {
        if (L.groups[g]->code != roles[r].code) continue;
        for (int a = 0; a < L.groups[g]->atomCount; ++a)
          if (!std::strncmp(L.atomInfos[g][a].name, roles[r].atom, 4)) {
            // The mask drops unrelated bits, but both roles must match exactly: a Lys NZ marked as
            // donor and acceptor fails, and so does a Ser OG marked as donor only.
            EXPECT_EQ(L.atomInfos[g][a].hbondBits & (D | A), roles[r].bits)
                << file << " " << roles[r].code << roles[r].atom;
            ++seen[r];
          }
      }
  }
  // A role whose atom never turned up would otherwise pass unnoticed. The count runs over all four
  // files, so no single file needs every atom.
  for (size_t r = 0; r < std::size(roles); ++r) EXPECT_GT(seen[r], 0) << roles[r].code << roles[r].atom;
}

// Pairs the search finds once the roles are right: a Lys NZ donating to a
// main-chain oxygen in ubiquitin, Watson-Crick G N1 - C N3 in 1LCD.
TEST_F(Chemistry, SideChainAndBasePairHBondsAreFound) {
  // An acceptor code of 0 stands for any residue, so the Lys NZ may bond to the " O  " of
  // whichever group.
  const struct {
    const char* file;
    char donorCode;
    const char* donor;
    char acceptorCode;
    const char* acceptor;
  } pairs[] = {
      {"1ubq.pdb", 'K', " NZ ", 0, " O  "},
      {"1LCD.pdb", 'g', " N1 ", 'c', " N3 "},
      {"1LCD.pdb", 'a', " N6 ", 't', " O4 "},
  };
  for (const auto& p : pairs) {
    ResetLoaderTestState(true);
    ASSERT_TRUE(Load(p.file)) << p.file;
    const LayerRecord& L = gLayer[0];
    // This has to be a copy, because the list itself is emptied next; it is put back after the
    // count.
    const std::vector<PolarHydrogen> hydrogens = L.polarHydrogens;
    gLayer[0].polarHydrogens.clear();  // the heavy-atom search
    ComputeLayerHBonds(0);
    int found = 0;
    for (const HBondRecord& r : L.hbonds) {
      const std::string n1 = Name(0, r.group1, r.atom1), n2 = Name(0, r.group2, r.atom2);
      const char c1 = L.groups[r.group1]->code, c2 = L.groups[r.group2]->code;
      auto is = [](char code, const std::string& name, char wantCode, const char* wantName) {
        return (wantCode == 0 || code == wantCode) && name == wantName;
      };
      // A record may hold the donor at either end, so both orders are tried; the "or" counts a
      // record once at most.
      if ((is(c1, n1, p.donorCode, p.donor) && is(c2, n2, p.acceptorCode, p.acceptor)) ||
          (is(c2, n2, p.donorCode, p.donor) && is(c1, n1, p.acceptorCode, p.acceptor)))
        ++found;
    }
    std::printf("%s: %zu H-bonds, %d %c%s - %s\n", p.file, L.hbonds.size(), found, p.donorCode, p.donor, p.acceptor);
    EXPECT_GT(found, 0) << p.file << " " << p.donor << " - " << p.acceptor;
    gLayer[0].polarHydrogens = hydrogens;
  }
}

// A selenomethionine is measured against methionine: with the same atoms
// where MET has them, its relative accessibility is close to MET's.
TEST_F(Chemistry, ModifiedResidueAccessibilityIsRelativeToItsParent) {
  // Builds PDB text of two residues, MET or MSE as number 1 and ALA as number 2. Coordinates are
  // the same in both variants; only the record type, residue name and the SD or SE atom differ.
  auto tripeptide = [](bool selenium) {
    std::string text;
    const char* met[] = {
        " N  |27.340  24.430   2.614| N", " CA |26.266  25.413   2.842| C", " C  |26.913  26.639   3.531| C",
        " O  |27.886  26.463   4.263| O", " CB |25.112  24.880   3.649| C", " CG |25.353  24.860   5.134| C",
        " SD |23.930  23.959   5.904| S", " CE |24.447  23.984   7.620| C"};
    int serial = 1;
    auto line = [&](const char* record, const char* res, int number, const std::string& atom) {
      char buffer[100];
      // Cuts the fixed layout: name in characters 0-3, coordinates in 5-26, element from 28. For
      // the first atom this gives " N  ", "27.340  24.430   2.614" and " N".
      std::string name = atom.substr(0, 4), xyz = atom.substr(5, 22), element = atom.substr(28);
      // PDB is read by column, so the name must be four characters wide and the residue name
      // three, or the coordinates shift.
      std::snprintf(buffer, sizeof buffer, "%-6s%5d %s %s A%4d    %8.3f%8.3f%8.3f  1.00 10.00          %2s\n", record,
                    serial++, name.c_str(), res, number, std::atof(xyz.substr(0, 6).c_str()),
                    std::atof(xyz.substr(8, 6).c_str()), std::atof(xyz.substr(16).c_str()), element.c_str());
      text += buffer;
    };
    for (const char* a : met) {
      std::string atom = a;
      // The name starts one column further left than " SD " because the element symbol has two
      // letters.
      if (selenium && atom.substr(0, 4) == " SD ") atom = "SE  |23.930  23.959   5.904|SE";
      line(selenium ? "HETATM" : "ATOM", selenium ? "MSE" : "MET", 1, atom);
    }
    for (const char* a : {" N  |26.335  27.770   3.258| N", " CA |26.850  29.021   3.898| C",
                          " C  |26.100  29.253   5.202| C", " O  |24.865  29.024   5.330| O",
                          " CB |26.733  30.148   2.905| C"})
      line("ATOM", "ALA", 2, a);
    return text + "END\n";
  };
  double value[2];
  for (int selenium = 0; selenium < 2; ++selenium) {
    ResetLoaderTestState(true);
    ASSERT_EQ(LoadTestText(tripeptide(selenium), "mse"), 1);
    // Makes sure MSE was loaded as a modified residue; if it were turned into 'M', the test would
    // compare methionine with itself.
    ASSERT_EQ(gLayer[0].groups[0]->code, selenium ? kModifiedCode : 'M');
    std::vector<double> values;
    ComputeGroupAccessibilities(0, values);
    ASSERT_FALSE(values.empty());
    value[selenium] = values[0];
  }
  std::printf("relative accessibility: MET %.3f, MSE %.3f\n", value[0], value[1]);
  // The atoms sit at identical points, yet the values need only be close: 0.50 against 0.60
  // passes, 0.50 against 0.70 does not.
  EXPECT_NEAR(value[1], value[0], 0.15);
}

}  // namespace
