// MOL/SD parsing: counts by their columns, full-width coordinates, checked
// bond numbers, every molecule of an SD file, cut and V3000 records.
#include "model/mol_parser.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Two atoms and one double bond; `counts` replaces the counts line.
std::string Molecule(const std::string& name, const std::string& counts = "  2  1  0  0  0  0  0  0  0  0999 V2000",
                     const std::string& bond = "  1  2  2  0  0  0  0") {
  return name + "\n  test\n\n" + counts + "\n" +
         "   -3.6244   -0.5394   -0.6837 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
         "-1234.5678 1234.5678    0.0001 Cl  0  0  0  0  0  0  0  0  0  0  0  0\n" +
         bond + "\nM  END\n";
}

// A 98-byte file found by fuzzing: its counts line reads "1E9" in the atom
// column, which a reader of reals takes for a billion atoms.
std::string HostileCounts() {
  static const unsigned char kBytes[] = {
      0x46, 0x43, 0x51, 0x00, 0x00, 0x0a, 0x20, 0x20, 0x4d, 0x30, 0x36, 0x20, 0x2e, 0xff, 0x60, 0x60, 0x00,
      0x24, 0xd7, 0xff, 0x35, 0x0a, 0x33, 0x36, 0x45, 0x0a, 0x31, 0x45, 0x39, 0x31, 0x33, 0x20, 0x33, 0x34,
      0x20, 0x20, 0x43, 0x20, 0x20, 0x30, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
      0x56, 0x56, 0x56, 0x56, 0x56, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
      0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
      0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x20, 0x28, 0x20, 0x20};
  return std::string(reinterpret_cast<const char*>(kBytes), sizeof kBytes);
}

}  // namespace

TEST(MolParser, SingleMoleculeWithoutRecordEnd) {
  MolParseResult r = ParseMolText(Molecule("benzene"));
  ASSERT_EQ(r.molecules.size(), 1u);
  const MolMolecule& m = r.molecules[0];
  EXPECT_EQ(m.nameLine, "benzene");
  ASSERT_EQ(m.atoms.size(), 2u);
  EXPECT_STREQ(m.atoms[1].symbol, "Cl");
  // All ten columns of a coordinate are kept.
  EXPECT_DOUBLE_EQ(m.atoms[1].position[0], -1234.5678);
  EXPECT_DOUBLE_EQ(m.atoms[1].position[1], 1234.5678);
  ASSERT_EQ(m.bonds.size(), 1u);
  EXPECT_EQ(m.bonds[0].first, 0);
  EXPECT_EQ(m.bonds[0].second, 1);
  EXPECT_EQ(m.bonds[0].order, 2);
  EXPECT_EQ(r.incomplete + r.badBonds + r.unsupported, 0);
}

TEST(MolParser, SdFileKeepsEveryMoleculeDespiteThe999) {
  std::string sd;
  for (const char* name : {"first", "HOH water", "third"}) sd += Molecule(name) + ">  <SCORE>\n12\n\n$$$$\n";
  MolParseResult r = ParseMolText(sd + "\n\n");
  ASSERT_EQ(r.molecules.size(), 3u);
  EXPECT_EQ(r.molecules[1].nameLine, "HOH water");
  EXPECT_EQ(r.molecules[2].nameLine, "third");
  EXPECT_EQ(r.incomplete, 0);
}

TEST(MolParser, BadInputIsCountedNotRead) {
  struct Case {
    std::string text;
    size_t molecules;
    int badBonds, incomplete, unsupported;
  };
  const Case cases[] = {
      // Bond to atom 3 of a two-atom molecule, and a bond of an atom to itself.
      {Molecule("a", "  2  2  0", "  1  3  1\n  2  2  1"), 1, 2, 0, 0},
      // The file ends inside the atom block.
      {"cut\n\n\n  5  0  0  0\n    1.0000    2.0000    3.0000 C\n", 0, 0, 1, 0},
      // "$$$$" inside the bond block ends that record; the next one is read.
      {Molecule("short", "  2  3  0") + "$$$$\n" + Molecule("next"), 1, 0, 1, 0},
      // A V3000 record and an unreadable counts line are skipped whole.
      {"v3\n\n\n  0  0  0     0  0            999 V3000\nM  V30 BEGIN CTAB\n$$$$\n" + Molecule("ok"), 1, 0, 0, 1},
      {"junk\n\n\nabcdef\n$$$$\n", 0, 0, 0, 1},
      // Header cut short.
      {"name\nline2\n", 0, 0, 1, 0},
      {"", 0, 0, 0, 0},
      {std::string("\x1f\x8b\0\xff", 4), 0, 0, 1, 0},
      // A count field is digits only: "1E9" is no count of a billion atoms.
      {HostileCounts(), 0, 0, 0, 1},
      {"e\n\n\n1E1  0\n" + std::string(10, '\n'), 0, 0, 0, 1},
      {"f\n\n\n2.0  0\n\n\n", 0, 0, 0, 1},
      // Counts the file cannot hold: 999 atoms and 999 bonds on two lines.
      {"g\n\n\n999999  0\n    1.0000    2.0000    3.0000 C\n    1.0000    2.0000    3.0000 C\n", 0, 0, 1, 0},
      // Counts of blanks and digits around them still read.
      {Molecule("h", " 2   1"), 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    MolParseResult r = ParseMolText(c.text);
    EXPECT_EQ(r.molecules.size(), c.molecules);
    EXPECT_EQ(r.badBonds, c.badBonds);
    EXPECT_EQ(r.incomplete, c.incomplete);
    EXPECT_EQ(r.unsupported, c.unsupported);
  }
}

TEST(MolParser, CountsOfThreeDigitsStayApart) {
  // 100 atoms and 102 bonds fill their columns: "100102".
  std::string text = "big\n\n\n100102  0  0  0  0  0  0  0  0999 V2000\n";
  for (int i = 0; i < 100; ++i) text += "    1.0000    2.0000    3.0000 C   0  0\n";
  for (int i = 0; i < 102; ++i) text += "  1  2  1  0\n";
  MolParseResult r = ParseMolText(text);
  ASSERT_EQ(r.molecules.size(), 1u);
  EXPECT_EQ(r.molecules[0].atoms.size(), 100u);
  EXPECT_EQ(r.molecules[0].bonds.size(), 102u);
}

TEST(MolParser, BondTypesBeyondFourAreUnspecified) {
  MolParseResult r = ParseMolText(Molecule("q", "  2  4  0", "  1  2  4\n  1  2  8\n  1  2  5\n  1  2"));
  ASSERT_EQ(r.molecules.size(), 1u);
  ASSERT_EQ(r.molecules[0].bonds.size(), 4u);
  EXPECT_EQ(r.molecules[0].bonds[0].order, 4);
  EXPECT_EQ(r.molecules[0].bonds[1].order, 0);
  EXPECT_EQ(r.molecules[0].bonds[2].order, 0);
  EXPECT_EQ(r.molecules[0].bonds[3].order, 0);
}
