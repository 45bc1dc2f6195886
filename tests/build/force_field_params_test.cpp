// The GROMOS96 parameter files: headers, counts, conversions, duplicate
// codes, the torsion file's column 22, the selection's count, and damaged
// files (too few records, a missing number, an absurd count) refused with
// the file's alert.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "build/force_field_params.h"
#include "model/alerts.h"
#include "support/test_output.h"

namespace {

// Writes small parameter files to disk, reads them with ReadParamFile and checks what ends up in
// the global tables, reached directly or through the Find functions and SelectionVariant. The
// tables and the alert log are shared by the whole process, so the fixture empties both before a
// test and releases the tables again after it. A refused file is recognised by a false return, the
// newest alert text and, for bonds and torsions, a cleared loaded flag. The last test reads the
// data folder's real files with the same calls.
class ParamFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folder,
    // which TearDown deletes whole.
    folder_ = TestOutputDir() + "/ff_params_" + std::to_string(::getpid());
    std::filesystem::create_directories(folder_);
    ReleaseAllParams();
    ClearAlertLog();
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    ReleaseAllParams();
  }
  // The stream is a temporary that closes at the end of its statement, so the text is on disk
  // before the path is returned. Writing a name again replaces the earlier content.
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = folder_ + "/" + name;
    std::ofstream(path) << text;
    return path;
  }
  // Lays out one header line, one count line, four comment lines and then the records, which must
  // bring their own line ends.
  static std::string Frame(const std::string& header, const std::string& count, const std::string& records) {
    return header + "\n" + count + "\n#\n#\n#\n#\n" + records;
  }
  // An empty log gives an empty string, because back() on an empty container is undefined.
  std::string LastAlert() const { return AlertLog().empty() ? "" : AlertLog().back().text; }
  std::string folder_;
};

const char kBondHeader[] = "#GROMOS96 Bond Parameters for Talmira 3.5";

TEST_F(ParamFiles, BondsAnglesImpropersConvertTheirUnits) {
  // The text added after the header shows that a longer header line is still accepted.
  const std::string bonds = Write("bonds.prm", Frame(std::string(kBondHeader) + " (43A1)", "3",
                                                     "C     O     1.6600e+07  0.1230  5\n"
                                                     "N     H     1.8700e+07  0.1000  2\n"
                                                     "C     OA    9.9999e+07  0.1500  5\n"));
  ASSERT_TRUE(ReadParamFile(ParamFile::kBonds, bonds));
  ASSERT_EQ(gForceFieldParams.bonds.size(), 3u);
  const BondParam* first = FindBondParam(5);
  ASSERT_NE(first, nullptr);
  // The file's 1.66e7 is stored times 0.1. Had the third record, also code 5, won, this would be
  // 9.9999e6.
  EXPECT_DOUBLE_EQ(first->forceConstant, 1.66e6);  // the first record of a code wins
  EXPECT_DOUBLE_EQ(first->idealLength, 0.123);
  // Type names are padded with blanks to four characters, so comparisons need the blanks too.
  EXPECT_STREQ(first->type2, "O   ");
  EXPECT_EQ(FindBondParam(7), nullptr);

  const std::string angles = Write("angles.prm", Frame("#GROMOS96 Angles Parameters for Talmira 3.5", "1",
                                                       "H     N     CH1   390.00  120.00  3\n"));
  ASSERT_TRUE(ReadParamFile(ParamFile::kAngles, angles));
  const AngleParam* a = FindAngleParam(3);
  ASSERT_NE(a, nullptr);
  // The central atom is the second column of an angle record, not the first.
  EXPECT_STREQ(a->centralType, "N   ");
  EXPECT_STREQ(a->type1, "H   ");
  // 390 is stored times 10, and the angle itself only as its cosine: 120 degrees gives -0.5.
  EXPECT_DOUBLE_EQ(a->forceConstant, 3900);
  EXPECT_NEAR(a->cosIdeal, -0.5, 1e-15);

  const std::string impropers = Write("improper.prm", Frame("#GROMOS96 Improper Parameters for Talmira 3.5", "1",
                                                            "C    CH1  N    O    0.10202 35.26439 2\n"));
  ASSERT_TRUE(ReadParamFile(ParamFile::kImpropers, impropers));
  // 0.10202 times 10 is 1.0202; the ideal angle goes from degrees to radians, about 0.6155 here.
  EXPECT_NEAR(FindImproperParam(2)->forceConstant, 1.0202, 1e-12);
  EXPECT_NEAR(FindImproperParam(2)->idealAngle, 35.26439 * M_PI / 180, 1e-12);
}

TEST_F(ParamFiles, TorsionNumbersStartInColumn22) {
  const std::string header = "#GROMOS96 Torsion Parameters for Talmira 3.5";
  // Types in 1-4, 7-10, 13-16, 19-22: a fourth type of three characters
  // leaves column 22 blank.
  ASSERT_TRUE(ReadParamFile(ParamFile::kTorsions,
                            Write("torsion.prm", Frame(header, "1", "X     C     N     X    33.50 -1.0 2 4\n"))));
  const TorsionParam* t = FindTorsionParam(4);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->multiplicity, 2);
  EXPECT_DOUBLE_EQ(t->phaseCosine, -1.0);
  // Unlike the other bonded terms, the torsion constant is stored unscaled.
  EXPECT_DOUBLE_EQ(t->forceConstant, 33.5);
  // Four characters in 19-22: the numbers cannot be read; the file is refused.
  EXPECT_FALSE(ReadParamFile(ParamFile::kTorsions,
                             Write("torsion2.prm", Frame(header, "1", "X     C     N     CH2X 33.50 -1.0 2 4\n"))));
  // The alert gives the fixed name for the kind of file, not the torsion2.prm that was passed.
  EXPECT_EQ(LastAlert(), "The file torsion.prm has a bad format");
  // The refused read also withdraws the loaded state left by the successful one above.
  EXPECT_FALSE(gForceFieldParams.torsionsLoaded);
}

TEST_F(ParamFiles, DamagedFilesAreRefusedWithTheirAlert) {
  struct Case {
    const char* why;
    std::string text;
    const char* alert;
  };
  // A valid record, so that in the cases using it only the header or the count is at fault.
  const std::string good = "C     O     1.6600e+07  0.1230  5\n";
  const Case cases[] = {
      {"header of other case", Frame("#GROMOS96 bond Parameters for Talmira 3.5", "1", good),
       "The file bonds.prm has a bad format"},
      {"too few records", Frame(kBondHeader, "2", good), "The file bonds.prm has a bad format"},
      {"absurd count", Frame(kBondHeader, "2000000000", good), "The file bonds.prm has a bad format"},
      {"negative count", Frame(kBondHeader, "-1", good), "The file bonds.prm has a bad format"},
      {"count not a number", Frame(kBondHeader, "many", good), "The file bonds.prm has a bad format"},
      {"missing number", Frame(kBondHeader, "1", "C     O     1.6600e+07  0.1230\n"),
       "The file bonds.prm has a bad format"},
      {"code not whole", Frame(kBondHeader, "1", "C     O     1.6600e+07  0.1230  5.5\n"),
       "The file bonds.prm has a bad format"},
      {"only a header", std::string(kBondHeader) + "\n", "The file bonds.prm has a bad format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_FALSE(ReadParamFile(ParamFile::kBonds, Write("bonds.prm", c.text)));
    EXPECT_EQ(LastAlert(), c.alert);
    EXPECT_FALSE(gForceFieldParams.bondsLoaded);
    // In the "too few records" case one good record precedes the failure, and even that must not
    // stay in the table.
    EXPECT_TRUE(gForceFieldParams.bonds.empty());
  }
  // A file that cannot be opened gets a different alert, again with the fixed name rather than the
  // path.
  EXPECT_FALSE(ReadParamFile(ParamFile::kBonds, folder_ + "/missing.prm"));
  EXPECT_EQ(LastAlert(), "Cannot open file bonds.prm");
}

TEST_F(ParamFiles, TheSelectionMatchesTheNonBondedTable) {
  const std::string nonBonded =
      Write("nonbonds.prm", Frame("#GROMOS96 NonBonded Parameters for Talmira 3.5", "2",
                                  "O         0.04756   0.0008611 0.001 0.0012 0\n"
                                  "CH2       0.08429   0.005077  0.005077 0.005077 0\n"));
  ASSERT_TRUE(ReadParamFile(ParamFile::kNonBonded, nonBonded));
  EXPECT_DOUBLE_EQ(gForceFieldParams.nonBonded[1].sqrtC12[2], 0.005077);
  const std::string header = "#GROMOS96 NonBonded Parameters Selection for Talmira 3.5";
  // The count is the number of types, not of rows: 2 types need 2 x 2 = 4 rows, one for each
  // ordered pair.
  const std::string rows = "O     O         2\nO     CH2       1\nCH2   O         1\nCH2   CH2       1\n";
  ASSERT_TRUE(ReadParamFile(ParamFile::kSelection, Write("nbondsel.prm", Frame(header, "2", rows))));
  EXPECT_EQ(SelectionVariant(0, 0), 2);
  EXPECT_EQ(SelectionVariant(1, 0), 1);
  // Index 5 lies outside the two types, and the answer is then variant 1.
  EXPECT_EQ(SelectionVariant(5, 0), 1);

  // Twelve rows are more than the 9 that three types need, so the refusal comes from 3 differing
  // from the 2 types loaded above.
  EXPECT_FALSE(ReadParamFile(ParamFile::kSelection, Write("nbondsel.prm", Frame(header, "3", rows + rows + rows))));
  EXPECT_EQ(LastAlert(), "The file nbondsel.prm does not contain the same number of params as nonbonds.prm");
  // Here the count agrees, but variant 4 in the first row is refused.
  EXPECT_FALSE(ReadParamFile(ParamFile::kSelection,
                             Write("nbondsel.prm", Frame(header, "2", "O     O         4\n" + rows))));
  EXPECT_EQ(LastAlert(), "The file nbondsel.prm has a bad format");
}

TEST_F(ParamFiles, TheShippedFilesRead) {
  const std::string folder = std::string(TALMA_SOURCE_DIR) + "/data/_stuff_/grmparam/";
  ASSERT_TRUE(ReadParamFile(ParamFile::kBonds, folder + "bonds.prm"));
  ASSERT_TRUE(ReadParamFile(ParamFile::kAngles, folder + "angles.prm"));
  ASSERT_TRUE(ReadParamFile(ParamFile::kImpropers, folder + "improper.prm"));
  ASSERT_TRUE(ReadParamFile(ParamFile::kTorsions, folder + "torsion.prm"));
  ASSERT_TRUE(ReadParamFile(ParamFile::kNonBonded, folder + "nonbonds.prm"));
  // Must follow the non-bonded file, whose number of types the selection's count is compared with.
  ASSERT_TRUE(ReadParamFile(ParamFile::kSelection, folder + "nbondsel.prm"));
  EXPECT_TRUE(AlertLog().empty());
  // GROMOS type numbers 1-18: O, OM, OA, OW, N, ..., HC, H.
  ASSERT_GE(gForceFieldParams.nonBonded.size(), 18u);
  // The index is the GROMOS type number less one, so entry 12 is type 13.
  EXPECT_STREQ(gForceFieldParams.nonBonded[0].type, "O   ");
  EXPECT_STREQ(gForceFieldParams.nonBonded[12].type, "CH2 ");
  EXPECT_STREQ(gForceFieldParams.nonBonded[17].type, "H   ");
  // Bond code 2 (N-H): b0 0.1 nm, Kb 1.87e7 kJ mol-1 nm-4, stored x 0.1.
  ASSERT_NE(FindBondParam(2), nullptr);
  EXPECT_DOUBLE_EQ(FindBondParam(2)->idealLength, 0.1);
  EXPECT_NEAR(FindBondParam(2)->forceConstant, 1.87e6, 1);
  // Improper code 1: 167.42309 kJ mol-1 rad-2 is 0.051 per deg2, x 10.
  EXPECT_NEAR(FindImproperParam(1)->forceConstant, 167.42309 * std::pow(M_PI / 180, 2) * 10, 1e-6);
  // The phase is kept as the cosine written in the file, and -1 is exact in binary, so no
  // tolerance is needed.
  EXPECT_EQ(FindTorsionParam(1)->phaseCosine, -1.0);
}

}  // namespace
