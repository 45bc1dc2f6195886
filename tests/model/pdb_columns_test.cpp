// Fixed-column reading of atom, CONECT and CRYST1 lines, including the
// damaged and unusual lines real files carry.
#include "model/pdb_columns.h"

#include <gtest/gtest.h>

#include <string>

TEST(PdbColumns, AtomLineFieldsAsStored) {
  struct Case {
    const char* line;
    const char* name;
    const char* resName;
    char chain;
    const char* resNum;
    char insertion;
    int serial;
    double x, y, z;
    int occupancy, bfactor;
    const char* element;
  };
  const Case cases[] = {
      // 1ubq: a plain line with an element column.
      {"ATOM      1  N   MET A   1      27.340  24.430   2.614  1.00  9.67           N",
       " N  ", "MET", 'A', "   1", ' ', 1, 27.340, 24.430, 2.614, 100, 967, "N"},
      // Column 23 kept: 1024 and a negative number with its sign.
      {"ATOM    201  CA  GLY B1024      -1.000   2.500  -3.125  0.50 12.345         C",
       " CA ", "GLY", 'B', "1024", ' ', 201, -1.0, 2.5, -3.125, 50, 1234, "C"},
      {"ATOM    202  CA  GLY B-100A     -1.000   2.500  -3.125  0.50 -1.00          C",
       " CA ", "GLY", 'B', "-100", 'A', 202, -1.0, 2.5, -3.125, 50, -100, "C"},
      // Two-letter element in columns 77-78, hybrid-36 serial (100000).
      {"HETATMA0000 FE   HEM A 154      10.000  20.000  30.000  1.00 20.00          FE",
       "FE  ", "HEM", 'A', " 154", ' ', 100000, 10, 20, 30, 100, 2000, "FE"},
      // No "." in columns 58 and 64: occupancy 100, B-factor 9999; no element.
      {"ATOM      5  CB  ALA A   2       1.000   2.000   3.000", " CB ", "ALA", 'A', "   2", ' ', 5,
       1, 2, 3, 100, 9999, ""},
      // Cut inside the coordinates: what is there is read, the rest is 0.
      {"ATOM      6  CB  ALA A   2       1.5", " CB ", "ALA", 'A', "   2", ' ', 6, 1.5, 0, 0, 100, 9999, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ParsedAtom a;
    ASSERT_TRUE(ParseAtomColumns(c.line, a));
    EXPECT_STREQ(a.name, c.name);
    EXPECT_STREQ(a.resName, c.resName);
    EXPECT_EQ(a.chain, c.chain);
    EXPECT_STREQ(a.resNum, c.resNum);
    EXPECT_EQ(a.insertion, c.insertion);
    EXPECT_EQ(a.serial, c.serial);
    EXPECT_DOUBLE_EQ(a.position[0], c.x);
    EXPECT_DOUBLE_EQ(a.position[1], c.y);
    EXPECT_DOUBLE_EQ(a.position[2], c.z);
    EXPECT_EQ(a.occupancy, c.occupancy);
    EXPECT_EQ(a.bfactor, c.bfactor);
    EXPECT_STREQ(a.element, c.element);
  }
}

TEST(PdbColumns, CoordinatesAreTheNearestDoubles) {
  // The same digits through strtod: no rounding drift from the fast reader.
  const char* fields[] = {"  -3.637", "  27.340", "-999.999", "9999.999", "   0.001", "  12.3456"};
  for (const char* f : fields) {
    // Reading starts at column 1 and may reach column 9, which the longest field fills. The
    // eight-character fields end before that, so the reader must stop at the end of the text.
    double v = 0;
    ASSERT_TRUE(ReadFixedReal(f, 1, 9, v)) << f;
    // EXPECT_EQ asks for the identical double, where EXPECT_DOUBLE_EQ would let a difference in
    // the last bits pass.
    EXPECT_EQ(v, std::strtod(f, nullptr)) << f;
  }
  double v = 7;
  EXPECT_FALSE(ReadFixedReal("    ", 1, 4, v));
  EXPECT_FALSE(ReadFixedReal("  ab", 1, 4, v));
  // 1e999 is well-formed but too large for a double, so it is refused and not read as infinity.
  EXPECT_FALSE(ReadFixedReal("1e999", 1, 5, v));
  EXPECT_FALSE(ReadFixedReal("12", 5, 3, v));  // beyond the line
}

TEST(PdbColumns, FullLinesReadEveryCoordinateFormLikeStrtod) {
  // Full-width lines take a faster path; unusual fields must still read as
  // strtod reads them.
  const char* fields[] = {"  -3.637", "-999.999", "9999.999", "   0.001", "  -0.000", " 123.4  ", "  12.3456", " 1.2e+02",
                          "      -7", "  +1.500", "   -.500", "12345678"};
  for (const char* f : fields) {
    // A coordinate column holds eight characters, so "  12.3456" is cut to "  12.345". The
    // expected value comes from the cut field too, not from the longer original.
    std::string field = std::string(f).substr(0, 8);
    // The prefix takes 30 columns, the three coordinates 24, the next two numbers 12 and the tail
    // 14, which makes a line of 80.
    std::string line = "ATOM      1  CA  ALA A   1    " + field + field + field + "  1.00 12.50           C  ";
    ParsedAtom a;
    ASSERT_TRUE(ParseAtomColumns(line, a));
    double expected = std::strtod(field.c_str(), nullptr);
    EXPECT_EQ(a.position[0], expected) << f;
    EXPECT_EQ(a.position[2], expected) << f;
    // The B-factor follows the coordinates, so 1250 shows that an odd coordinate field did not
    // shift the fields after it.
    EXPECT_EQ(a.bfactor, 1250);
  }
}

TEST(PdbColumns, CoordinatesThatAreNoNumbersPlaceNothing) {
  const struct {
    const char* field;
    bool read;
  } cases[] = {
      {"  27.340", true}, {"        ", true}, {"  abcdef", false}, {"     nan", false},
      {"    -inf", false}, {"   1e300", false}, {"-1234.56", true}, {"1.2e+07 ", true},
  };
  for (const auto& c : cases) {
    // The short form ends with the z field at column 54. Both forms must give the same verdict on
    // the y field.
    for (bool full : {true, false}) {
      std::string line = "ATOM      1  CA  ALA A   1      27.340" + std::string(c.field) + "   2.614";
      if (full) line += "  1.00  9.67           C";
      ParsedAtom a;
      ASSERT_TRUE(ParseAtomColumns(line, a));
      // The line itself is still accepted; positionRead alone tells whether the coordinates can be
      // used. A blank field counts as read and gives 0. "nan" and "-inf" are refused although
      // strtod takes them, and so is 1e300, which is finite but far beyond the accepted 1.2e+07.
      EXPECT_EQ(a.positionRead, c.read) << c.field << (full ? " (full line)" : " (short line)");
      if (c.read) {
        EXPECT_DOUBLE_EQ(a.position[1], std::strtod(c.field, nullptr)) << c.field;
      }
    }
  }
}

TEST(PdbColumns, NonAtomLinesAreRefused) {
  ParsedAtom a;
  for (const char* line : {"", "TER     100      ALA A  12", "ANISOU    1  N   MET A   1", "REMARK ATOM", "ATO"})
    EXPECT_FALSE(ParseAtomColumns(line, a)) << line;
  EXPECT_TRUE(ParseAtomColumns("ATOM", a));  // a bare record name: every field at its default
  EXPECT_STREQ(a.name, "    ");
  EXPECT_EQ(a.bfactor, 9999);
}

TEST(PdbColumns, ControlCharactersNeverReachNames) {
  std::string line = "ATOM      1  N";
  // The NUL is appended as a character because a string literal passed as text would end there. It
  // falls in column 15, inside the atom name, and must come out as a space. The \x01 added next
  // falls in column 23, the first of the residue number.
  line += '\0';
  line += "  MET A\x01  1";
  ParsedAtom a;
  ASSERT_TRUE(ParseAtomColumns(line, a));
  EXPECT_STREQ(a.name, " N  ");
  EXPECT_EQ(a.chain, 'A');
  EXPECT_EQ(a.insertion, ' ');
}

// Letters continue the count where the digits of a field run out: A0000 follows 99999, and the
// four-column A000 follows 9999. Upper case covers 26*36^4 = 43670016 values, so ZZZZZ is 43770015
// and a0000 is the next number. Mixed case is refused, and a refused field gives 0.
TEST(PdbColumns, Hybrid36) {
  struct Case {
    const char* field;
    int value;
    bool ok;
  } cases[] = {{"    1", 1, true},       {"99999", 99999, true}, {"A0000", 100000, true},
               {"A0001", 100001, true},  {"ZZZZZ", 100000 + 26 * 36 * 36 * 36 * 36 - 1, true},
               {"a0000", 100000 + 26 * 36 * 36 * 36 * 36, true},
               {"A000", 10000, true},     {"    A", 0, false},    {"   -5", -5, true},   {"     ", 0, false},
               {"1 2", 0, false},        {"Aa00", 0, false},   {"-", 0, false}};
  for (const Case& c : cases) {
    // The flag starts as the opposite of the expected answer, so a decoder that never wrote it
    // would fail.
    bool ok = !c.ok;
    EXPECT_EQ(DecodeHybrid36(c.field, &ok), c.value) << c.field;
    EXPECT_EQ(ok, c.ok) << c.field;
  }
}

TEST(PdbColumns, ConectAndCryst1) {
  // One record is reused for all the lines, so each parse has to reset the partner count: it goes
  // from 2 to 5 and then to 1.
  ParsedConect c;
  ASSERT_TRUE(ParseConectColumns("CONECT 1001 1002 1003                                    ", c));
  EXPECT_EQ(c.serial, 1001);
  ASSERT_EQ(c.partnerCount, 2);
  EXPECT_EQ(c.partners[1], 1003);
  ASSERT_TRUE(ParseConectColumns("CONECT    2    1    3    5    6    7", c));
  EXPECT_EQ(c.partnerCount, 5);
  ASSERT_TRUE(ParseConectColumns("CONECT    2    1    0    5", c));
  EXPECT_EQ(c.partnerCount, 1);  // the list ends at the first zero
  EXPECT_FALSE(ParseConectColumns("CONECT", c));
  EXPECT_FALSE(ParseConectColumns("CONECT  x", c));

  double cell[6];
  ASSERT_TRUE(ParseCryst1Columns("CRYST1   64.897   78.323   38.792  90.00  90.00  90.00 P 21 21 21", cell));
  EXPECT_DOUBLE_EQ(cell[0], 64.897);
  EXPECT_DOUBLE_EQ(cell[5], 90.0);
  // All six cell values are required; a line that ends after two lengths is refused.
  EXPECT_FALSE(ParseCryst1Columns("CRYST1   64.897   78.323", cell));
}

TEST(PdbColumns, RecordNameAndStoredScale) {
  // The record name is the text up to the first blank after leading spaces, so a five-digit serial
  // written against HETATM stays attached to it.
  EXPECT_EQ(RecordName("HETATM12345  O   HOH"), "HETATM12345");
  EXPECT_EQ(RecordName("  END"), "END");
  EXPECT_EQ(RecordName(""), "");
  for (const char* line : {"ATOM100000  N", "ATOM      1  N   MET A   1", "HETATM12345  O   HOH"})
    EXPECT_TRUE(IsAtomRecord(line)) << line;
  // HET, HETNAM and HETSYN share their first three letters with HETATM, so a test on "HET" alone
  // would take them for atoms.
  for (const char* line : {"HET    MSE  A 151       8", "HETNAM     MSE SELENOMETHIONINE", "HETSYN     22Q ANOTHER NAME",
                           "ANISOU    1  N"})
    EXPECT_FALSE(IsAtomRecord(line)) << line;
  EXPECT_EQ(ScaleByHundred(0.5), 50);
  // Digits beyond the hundredths are dropped, not rounded. Huge values stop at 99999900, which is
  // what 1e9 gives.
  EXPECT_EQ(ScaleByHundred(12.345), 1234);
  EXPECT_EQ(ScaleByHundred(-1.0), -100);  // written back as -1.00
  EXPECT_EQ(ScaleByHundred(-0.01), -1);
  EXPECT_EQ(ScaleByHundred(1e9), 99999900);
  EXPECT_EQ(ScaleByHundred(999.99), 99999);  // a B-factor above 327.67 keeps its value
}
