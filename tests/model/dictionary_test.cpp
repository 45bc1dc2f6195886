// The residue dictionary, the nucleotide templates and the element table:
// code lookups both ways, the atom-name matching rules and element lookup.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "model/dictionary.h"

namespace {

TEST(Dictionary, ThreeAndOneLetterCodesBothWays) {
  const struct {
    const char* name;
    char code;
    int sideChain, hydrogens;
  } cases[] = {
      {"ALA", 'A', 1, 1}, {"ARG", 'R', 7, 6}, {"ASN", 'N', 4, 3}, {"ASP", 'D', 4, 1},
      {"CYS", 'C', 2, 2}, {"GLN", 'Q', 5, 3}, {"GLU", 'E', 5, 1}, {"GLY", 'G', 0, 1},
      {"HIS", 'H', 6, 2}, {"ILE", 'I', 4, 1}, {"LEU", 'L', 4, 1}, {"LYS", 'K', 5, 4},
      {"MET", 'M', 4, 1}, {"PHE", 'F', 7, 6}, {"PRO", 'P', 3, 0}, {"SER", 'S', 2, 2},
      {"THR", 'T', 3, 2}, {"TRP", 'W', 10, 7}, {"TYR", 'Y', 8, 6}, {"VAL", 'V', 3, 1},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The table is in this alphabetical order; the position is the index.
    EXPECT_EQ(FindAminoAcid(c.name), index);
    EXPECT_EQ(FindAminoAcidByCode(c.code), index);
    EXPECT_EQ(OneLetterCode(c.name), c.code);
    EXPECT_STREQ(ThreeLetterName(c.code), c.name);
    EXPECT_EQ(AminoAcidTable[index].sideChainCount, c.sideChain);
    EXPECT_EQ(AminoAcidTable[index].hydrogenCount, c.hydrogens);
    // Every hydrogen has the type "H " and the first one is the backbone H
    // (proline keeps none).
    for (int h = 0; h < c.hydrogens; ++h)
      EXPECT_STREQ(AminoAcidTable[index].atoms[c.sideChain + h].type, "H_");
    if (c.hydrogens > 0) {
      EXPECT_STREQ(AminoAcidTable[index].atoms[c.sideChain].name, " H  ");
    }
    ++index;
  }
  // Names are compared on three characters; unknown names and codes give none.
  EXPECT_EQ(OneLetterCode("TRPX"), 'W');
  EXPECT_EQ(OneLetterCode("HOH"), 0);
  EXPECT_EQ(OneLetterCode("AL"), 0);
  EXPECT_EQ(ThreeLetterName('B'), nullptr);
  EXPECT_EQ(ThreeLetterName('a'), nullptr);
}

TEST(Dictionary, AtomNameMatching) {
  const int asn = FindAminoAcid("ASN"), ile = FindAminoAcid("ILE"), his = FindAminoAcid("HIS");
  const int thr = FindAminoAcid("THR"), lys = FindAminoAcid("LYS");
  const struct {
    int aa;
    const char* fileName;
    int expected;  // index in the side chain + hydrogens list, -1 none
  } cases[] = {
      // Amide atoms match on three characters, whatever the last one says.
      {asn, " OD1", 2}, {asn, " ND2", 3}, {asn, " OD2", 2}, {asn, " ND1", 3}, {asn, " OD ", 2},
      // Isoleucine's delta carbon is CD1 or CD; histidine ring atoms swap.
      {ile, " CD1", 3}, {ile, " CD ", 3}, {ile, " CG1", 1}, {ile, " CG2", 2},
      {his, " ND1", 2}, {his, " CE1", 4}, {his, " NE2", 5},
      {thr, " OG1", 1}, {thr, " CG2", 2},
      // Four-character names need all four; names ending in a blank need three.
      {lys, " HZ1", 6}, {lys, " HZ4", -1}, {lys, " NZ ", 4}, {lys, " NZ", 4}, {lys, " NZX", 4},
      {lys, " CA ", -1}, {lys, "CB  ", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindDictionaryAtom(c.aa, c.fileName), c.expected)
        << AminoAcidTable[c.aa].name << " '" << c.fileName << "'";
  }
  EXPECT_EQ(FindDictionaryAtom(-1, " CB "), -1);
  EXPECT_EQ(FindDictionaryAtom(kAminoAcidCount, " CB "), -1);
}

TEST(Dictionary, BackboneAndNucleotideTemplates) {
  EXPECT_STREQ(BackboneAtomType(FindAminoAcid("GLY"), 1), "C2");
  EXPECT_STREQ(BackboneAtomType(FindAminoAcid("ALA"), 1), "CH");
  EXPECT_STREQ(BackboneAtomType(FindAminoAcid("ALA"), 3), "O_");
  const struct {
    char code;
    int withO2, withoutO2;
  } cases[] = {{'a', 22, 21}, {'g', 23, 22}, {'c', 20, 19}, {'t', 20, 20}, {'u', 20, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    int i = FindNucleotideByCode(c.code);
    ASSERT_GE(i, 0);
    const NucleotideEntry& n = NucleotideTable[i];
    int base = 11 + n.baseCount;
    EXPECT_EQ(n.o2 == kO2None ? base : base + 1, c.withO2);
    EXPECT_EQ(n.o2 == kO2Always ? base + 1 : base, c.withoutO2);
  }
  EXPECT_EQ(FindNucleotideByCode('A'), -1);
}

TEST(ElementTable, LookupBySymbol) {
  const struct {
    char first, second;
    int index;
  } cases[] = {
      {'C', ' ', 6},  {'C', '_', 6},  {'C', 'A', 20}, {'C', 'a', 20}, {'C', 'l', 17},
      {'C', 'L', 17}, {'F', 'E', 26}, {'H', ' ', 1},  {'N', ' ', 7},  {'O', ' ', 8},
      {'P', ' ', 15}, {'S', ' ', 16}, {'L', 'r', 103},
      {'X', ' ', 0},  {'c', ' ', 0},  {'x', 'x', 0},  {'Q', ' ', 0},  {'C', 'X', 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LookupElement(c.first, c.second), c.index) << c.first << c.second;
}

TEST(ElementTable, SymbolsAndRadii) {
  EXPECT_STREQ(ElementTable[0].symbol, "xx");
  EXPECT_EQ(ElementTable[0].radius, 0.0f);
  std::set<std::string> symbols;
  for (int i = 1; i < kElementCount; ++i) {
    const char* s = ElementTable[i].symbol;
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(s[0]))) << i;
    EXPECT_TRUE(s[1] == 0 || std::islower(static_cast<unsigned char>(s[1]))) << i;
    EXPECT_TRUE(symbols.insert(s).second) << "duplicate " << s;
    // Every symbol finds its own index back.
    EXPECT_EQ(LookupElement(s[0], s[1] ? s[1] : ' '), i) << s;
  }
  const struct {
    int index;
    float radius;
  } radii[] = {{6, 1.7f}, {7, 1.5f}, {8, 1.4f}, {15, 1.9f}, {16, 1.85f}, {1, 1.1f}, {26, 1.1f}};
  for (const auto& r : radii) EXPECT_FLOAT_EQ(ElementTable[r.index].radius, r.radius) << r.index;
}

}  // namespace
