// The rotamer-library reader on the library the program ships, on small
// version-260 and version-350 files, and on damaged ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "model/alerts.h"
#include "model/dictionary.h"
#include "model/geometry.h"
#include "model/paths.h"
#include "model/rotamer_library.h"

namespace {

// Loads rotamer libraries through ReadRotamerLibrary and checks the globals it fills: the points,
// the ranges per letter and class, the probabilities, the counts and the version. The
// ShippedLibrary fixture reads the real library before a test and frees it after, and its tests
// compare that library with a text table of chi angles and with a real protein structure. The
// remaining tests build library text from Header, kReference and a few rotamers, write it with
// WriteFile and look at the return code and the globals. Since those globals are shared by all the
// tests, a test that loads a library has to free it or leave it replaced by a failed read.
const std::string kShippedLibrary = std::string(TALMA_SOURCE_DIR) + "/data/_stuff_/Rotolib.aa";
const std::string kChiTable = std::string(TALMA_SOURCE_DIR) + "/data/rotamer_chis.txt";

// This test program's own folder for the files it writes, removed when
// every test passed.
struct Sandbox {
  std::string path;
  Sandbox() {
    // mkdtemp overwrites the six X characters in place to make a unique name, so the string must
    // end in them and be writable, which is why path.data() is passed below.
    path = (std::filesystem::temp_directory_path() / "talma_rotamer_XXXXXX").string();
    if (!mkdtemp(path.data())) path = std::filesystem::temp_directory_path().string();
  }
  ~Sandbox() {
    std::error_code ignored;
    if (::testing::UnitTest::GetInstance()->Passed()) std::filesystem::remove_all(path, ignored);
  }
};

std::string TempPath(const std::string& name) {
  // The folder is made on the first call and shared by all later ones, so two files written under
  // one name would overwrite each other; the case names double as file names and must differ.
  static Sandbox box;
  return (std::filesystem::path(box.path) / name).string();
}

std::string WriteFile(const std::string& name, const std::string& text) {
  const std::string path = TempPath(name);
  // Binary mode keeps carriage returns and zero bytes exactly as the case wrote them. The stream
  // is a temporary, so it is flushed and closed at the end of this statement, before the reader
  // opens the file.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// The header line as the program's library writer lays it out: entry count
// in columns 1-6, version from column 29, header count from column 33.
std::string Header(int entries, int version, int headers = -1) {
  char buf[80];
  // A negative count leaves the field out altogether, as version-260 files do and as the
  // no_header_count case needs. A header that really holds -1 therefore has to be written by hand.
  if (headers < 0)
    std::snprintf(buf, sizeof buf, "%6d atoms. Rotolib talma %d\n", entries, version);
  else
    std::snprintf(buf, sizeof buf, "%6d atoms. Rotolib talma %d %6d rotamers\n", entries, version, headers);
  return buf;
}

const std::string kReference =
    "  1.469670,  0.000000,  0.000000\n"
    "  0.000000,  0.000000,  0.000000\n"
    " -0.514490,  0.000000, -1.440420\n";

// The lookup result is used as an index without a check, so the code must be one the amino acid
// table holds.
int SideChainCount(char code) { return AminoAcidTable[FindAminoAcidByCode(code)].sideChainCount; }

// ---------------------------------------------------------------------------
// The shipped library

struct TableRotamer {
  std::string residue;
  char cls;
  double percent;
  // The length varies with the residue, from one angle for SER to four for ARG and LYS, in the
  // order kChiAtoms lists them.
  std::vector<double> chis;
};

// Rows keep the order of the file, because the comparison numbers the rotamers of a residue and
// class by their order here. A file that cannot be opened gives an empty result, which the caller
// has to rule out.
std::vector<TableRotamer> ReadChiTable() {
  std::vector<TableRotamer> rows;
  std::ifstream in(kChiTable);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    TableRotamer r;
    f >> r.residue >> r.cls >> r.percent;
    // Extraction fails at the end of the line and ends the loop, so no count of angles is needed
    // in the table.
    for (double chi; f >> chi;) r.chis.push_back(chi);
    rows.push_back(r);
  }
  return rows;
}

// Turns the table's class letter into the second index of gRotamerRanges. Any letter other than c
// or h counts as strand.
int ClassIndex(char cls) { return cls == 'c' ? kRotamerCoil : cls == 'h' ? kRotamerHelix : kRotamerStrand; }

// Atoms defining each chi, by name; N and CA are the library's reference
// entries.
const std::map<std::string, std::vector<std::vector<const char*>>> kChiAtoms = {
    {"ARG", {{"N", "CA", "CB", "CG"}, {"CA", "CB", "CG", "CD"}, {"CB", "CG", "CD", "NE"}, {"CG", "CD", "NE", "CZ"}}},
    {"ASN", {{"N", "CA", "CB", "CG"}, {"CA", "CB", "CG", "OD1"}}},
    {"ASP", {{"N", "CA", "CB", "CG"}, {"CA", "CB", "CG", "OD1"}}},
    {"CYS", {{"N", "CA", "CB", "SG"}}},
    {"GLN", {{"N", "CA", "CB", "CG"}, {"CA", "CB", "CG", "CD"}, {"CB", "CG", "CD", "OE1"}}},
    {"GLU", {{"N", "CA", "CB", "CG"}, {"CA", "CB", "CG", "CD"}, {"CB", "CG", "CD", "OE1"}}},
    {"HIS", {{"N", "CA", "CB", "CG"}, {"CA", "CB", "CG", "ND1"}}},
    {"ILE", {{"N", "CA", "CB", "CG1"}, {"CA", "CB", "CG1", "CD1"}}},
    {"LEU", {{"N", "CA", "CB", "CG"}, {"CA", "CB", "CG", "CD1"}}},
    {"LYS", {{"N", "CA", "CB", "CG"}, {"CA", "CB", "CG", "CD"}, {"CB", "CG", "CD", "CE"}, {"CG", "CD", "CE", "NZ"}}},
    {"MET", {{"N", "CA", "CB", "CG"}, {"CA", "CB", "CG", "SD"}, {"CB", "CG", "SD", "CE"}}},
    {"PHE", {{"N", "CA", "CB", "CG"}, {"CA", "CB", "CG", "CD1"}}},
    {"PRO", {{"N", "CA", "CB", "CG"}, {"CA", "CB", "CG", "CD"}}},
    {"SER", {{"N", "CA", "CB", "OG"}}},
    {"THR", {{"N", "CA", "CB", "OG1"}}},
    {"TRP", {{"N", "CA", "CB", "CG"}, {"CA", "CB", "CG", "CD1"}}},
    {"TYR", {{"N", "CA", "CB", "CG"}, {"CA", "CB", "CG", "CD1"}}},
    {"VAL", {{"N", "CA", "CB", "CG1"}}},
};

// Position of a named atom of rotamer points p of amino acid aa.
Point3 AtomOf(int aa, const Point3* p, const std::string& name) {
  // N and CA are the same for all rotamers, since the rotamers share one frame, so they are stored
  // once at the head of the library and p holds side-chain atoms only.
  if (name == "N") return gRotamerLibrary[0];
  if (name == "CA") return gRotamerLibrary[1];
  char pdb[5];
  // The dictionary is searched by four-character PDB names: "CG" becomes " CG " and "OD1" becomes
  // " OD1". With the closing zero that fills the five bytes.
  std::snprintf(pdb, sizeof pdb, " %-3s", name.c_str());
  const int i = FindDictionaryAtom(aa, pdb);
  // ASSERT_GE would need a function returning void, so the failure is recorded with EXPECT_GE and
  // the next line returns a default point instead of indexing with a negative number.
  EXPECT_GE(i, 0) << name;
  return i < 0 ? Point3() : p[i];
}

// Takes the shorter way round the circle, giving 0 to 180. For 179 and -179 the plain difference
// is 358, and min(358, 2) gives 2.
double AngleDifference(double a, double b) {
  const double d = std::fmod(std::fabs(a - b), 360.0);
  return std::min(d, 360.0 - d);
}

class ShippedLibrary : public ::testing::Test {
 protected:
  // A fatal failure here makes googletest skip the test body, so the tests can index the globals
  // without checking that the load worked.
  void SetUp() override { ASSERT_EQ(ReadRotamerLibrary(kShippedLibrary), kRotamersRead); }
  void TearDown() override { FreeRotamerLibrary(); }
};

TEST_F(ShippedLibrary, HasEveryRotamerOfTheTableWithItsChiAnglesAndProbability) {
  EXPECT_EQ(gRotamerLibraryVersion, 350);
  const std::vector<TableRotamer> table = ReadChiTable();
  // Without this floor a missing or nearly empty table would let the loop below pass without
  // comparing anything.
  ASSERT_GT(table.size(), 500u);

  std::map<std::pair<std::string, char>, uint32_t> rank;  // rotamers seen per residue and class
  for (const TableRotamer& row : table) {
    const int aa = FindAminoAcid(row.residue);
    ASSERT_GE(aa, 0) << row.residue;
    const char code = AminoAcidTable[aa].code;
    const RotamerRange range = gRotamerRanges[code - 'A'][ClassIndex(row.cls)];
    // The n-th row of a residue and class must be the n-th rotamer of its range. The counter
    // starts at 0 through operator[], and its final value is the number of rows, compared with the
    // range's count at the end.
    const uint32_t r = rank[{row.residue, row.cls}]++;
    const Point3* p = RotamerPoints(range, r, AminoAcidTable[aa].sideChainCount);
    ASSERT_NE(p, nullptr) << row.residue << " " << row.cls << " " << r;

    const auto& chiAtoms = kChiAtoms.at(row.residue);
    ASSERT_EQ(chiAtoms.size(), row.chis.size()) << row.residue;
    for (size_t k = 0; k < chiAtoms.size(); ++k) {
      const auto& q = chiAtoms[k];
      const double chi =
          ComputeDihedral(AtomOf(aa, p, q[0]), AtomOf(aa, p, q[1]), AtomOf(aa, p, q[2]), AtomOf(aa, p, q[3]));
      EXPECT_LT(AngleDifference(chi, row.chis[k]), 0.05)
          << row.residue << " " << row.cls << " rotamer " << r << " chi" << k + 1;
    }
    // Probabilities are stored as whole hundredths of a percent, so 47.08 percent is 4708. The
    // tolerance is just over half of one such step, which leaves room for rounding but not for a
    // neighbouring value.
    EXPECT_NEAR(RotamerProbabilityOf(range, r) / 100.0, row.percent, 0.0051) << row.residue << " " << r;
    // The range has two starts: firstRotamer indexes the probabilities, one per rotamer, while
    // firstEntry indexes the points, several per rotamer.
    EXPECT_EQ(gRotamerProbabilities[range.firstRotamer + r].classChar, row.cls);
  }
  // Nothing but the table's rotamers (and alanine) is in the library.
  for (const auto& [key, count] : rank) {
    const char code = OneLetterCode(key.first);
    EXPECT_EQ(gRotamerRanges[code - 'A'][ClassIndex(key.second)].count, count) << key.first << key.second;
  }
}

TEST_F(ShippedLibrary, RangesLieInsideTheLibraryAndGlycineHasNone) {
  for (int aa = 0; aa < kAminoAcidCount; ++aa) {
    const AminoAcidEntry& e = AminoAcidTable[aa];
    for (int k = 0; k < kRotamerClassCount; ++k) {
      const RotamerRange range = gRotamerRanges[e.code - 'A'][k];
      // Glycine has to leave the loop here: its count is an unsigned 0, so count - 1 below would
      // wrap to a huge index.
      if (e.code == 'G') {
        EXPECT_EQ(range.count, 0u);
        continue;
      }
      EXPECT_GT(range.count, 0u) << e.name << " class " << k;
      EXPECT_NE(RotamerPoints(range, range.count - 1, e.sideChainCount), nullptr) << e.name;
      // One past the last rotamer must give null, although for most ranges the library holds
      // further points there that belong to the next class or letter.
      EXPECT_EQ(RotamerPoints(range, range.count, e.sideChainCount), nullptr) << e.name;
      // Classes of a letter follow each other: coil, helix, strand.
      if (k > 0) {
        const RotamerRange before = gRotamerRanges[e.code - 'A'][k - 1];
        // A rotamer takes sideChainCount entries. Two coil rotamers of valine with three atoms
        // each, starting at entry 3, put the helix class at 3 + 2 * 3 = 9, while its first rotamer
        // number advances by 2 only.
        EXPECT_EQ(range.firstEntry, before.firstEntry + before.count * e.sideChainCount) << e.name;
        EXPECT_EQ(range.firstRotamer, before.firstRotamer + before.count) << e.name;
      }
    }
  }
}

TEST_F(ShippedLibrary, AlanineHasOneRotamerPerClassAndTheEndLineRepeatsTheLastAtom) {
  for (int k = 0; k < kRotamerClassCount; ++k) {
    const RotamerRange range = gRotamerRanges['A' - 'A'][k];
    ASSERT_EQ(range.count, 1u);
    EXPECT_EQ(RotamerProbabilityOf(range, 0), 10000);
    const Point3* cb = RotamerPoints(range, 0, 1);
    ASSERT_NE(cb, nullptr);
    EXPECT_EQ(*cb, Point3(-0.51735, 1.20938, 0.76924));
  }
  // The END line takes an entry of its own, so the entry count includes it and the last two points
  // are equal.
  EXPECT_EQ(gRotamerEntriesRead, gRotamerLibrary.size());
  EXPECT_EQ(gRotamerLibrary.back(), gRotamerLibrary[gRotamerLibrary.size() - 2]);
}

// A side chain of a real structure whose chi angles are those of a library
// rotamer must lie on that rotamer once put into the library frame: this
// catches a wrong hand at CB or at a branch (VAL CG2, ILE CG2, THR CG2, LEU
// CD2), atoms out of order and wrong bond geometry, none of which the chi
// angles show (a wrong hand moves an atom by 2 A or more; 20 degrees of
// chi move the far atoms of a long side chain by up to about 0.7 A).
TEST_F(ShippedLibrary, RebuildsTheSideChainsOfUbiquitinFromTheirChiAngles) {
  struct Residue {
    std::string name;
    std::map<std::string, Point3> atoms;
  };
  std::map<int, Residue> residues;
  std::ifstream in(std::string(TALMA_SHARED_DIR) + "/data/structures/1ubq.pdb");
  ASSERT_TRUE(in);
  std::string line;
  while (std::getline(in, line)) {
    // Coordinates end at column 54, so shorter lines cannot be parsed. Column 17 holds the
    // alternate location; keeping only blank or A stops a second conformer from overwriting the
    // first under the same atom name.
    if (line.compare(0, 6, "ATOM  ") != 0 || line.size() < 54 || (line[16] != ' ' && line[16] != 'A')) continue;
    Residue& r = residues[std::stoi(line.substr(22, 4))];
    r.name = line.substr(17, 3);
    std::string atom = line.substr(12, 4);
    atom.erase(std::remove(atom.begin(), atom.end(), ' '), atom.end());
    r.atoms[atom] = Point3(std::stod(line.substr(30, 8)), std::stod(line.substr(38, 8)), std::stod(line.substr(46, 8)));
  }

  // Atoms equivalent by symmetry (carboxylate oxygens, ring sides): either
  // naming fits, and their chi repeats every half turn.
  const std::map<std::string, std::vector<std::pair<int, int>>> swaps = {
      {"ASP", {{2, 3}}}, {"GLU", {{3, 4}}}, {"PHE", {{2, 3}, {4, 5}}}, {"TYR", {{2, 3}, {4, 5}}}};
  int compared = 0;
  for (const auto& [number, r] : residues) {
    const int aa = FindAminoAcid(r.name);
    // Residues without chi angles, glycine and alanine, have no entry in kChiAtoms and nothing to
    // compare.
    if (aa < 0 || !kChiAtoms.count(r.name)) continue;
    const AminoAcidEntry& e = AminoAcidTable[aa];
    std::vector<Point3> side;
    // The atoms are collected in the dictionary's order, so side[i] and the rotamer's p[i] are the
    // same atom. At the first atom the structure lacks the loop stops, and the size check below
    // then drops the residue.
    for (int i = 0; i < e.sideChainCount; ++i) {
      std::string name;
      for (const char c : std::string(e.atoms[i].name))
        if (c != ' ') name.push_back(static_cast<char>(std::toupper(c)));
      if (!r.atoms.count(name)) break;
      side.push_back(r.atoms.at(name));
    }
    if (static_cast<int>(side.size()) != e.sideChainCount) continue;

    const auto& chiAtoms = kChiAtoms.at(r.name);
    // Dihedral angles do not change when a residue is moved or turned as a whole, so they can be
    // taken from the coordinates of the file, before the mapping.
    std::vector<double> chis;
    for (const auto& q : chiAtoms)
      chis.push_back(ComputeDihedral(r.atoms.at(q[0]), r.atoms.at(q[1]), r.atoms.at(q[2]), r.atoms.at(q[3])));

    double ax, ay, az;
    const Point3 ca = r.atoms.at("CA");
    // CA becomes the origin, and N and C fix the orientation. The library's second reference entry
    // is likewise the origin and its first, N, lies on the x axis, so mapped atoms and rotamer
    // points can be compared directly.
    ComputeFrameAngles(ca, r.atoms.at("N"), r.atoms.at("C"), ax, ay, az);
    for (Point3& p : side) p = MapToLocalFrame(p, ca, ax, ay, az);
    // Holds the same atoms under the other valid naming. Both pairs of a PHE or TYR ring are
    // exchanged together, since turning the ring over moves both sides at once.
    std::vector<Point3> swapped = side;
    if (swaps.count(r.name))
      for (auto [i, j] : swaps.at(r.name)) std::swap(swapped[i], swapped[j]);

    const RotamerRange range = gRotamerRanges[e.code - 'A'][kRotamerCoil];
    for (uint32_t k = 0; k < range.count; ++k) {
      const Point3* p = RotamerPoints(range, k, e.sideChainCount);
      double worstChi = 0;
      for (size_t c = 0; c < chiAtoms.size(); ++c) {
        const auto& q = chiAtoms[c];
        const double chi = ComputeDihedral(AtomOf(aa, p, q[0]), AtomOf(aa, p, q[1]), AtomOf(aa, p, q[2]),
                                           AtomOf(aa, p, q[3]));
        double d = AngleDifference(chi, chis[c]);
        // Only the last chi turns the symmetric group, so only there does a half turn count as no
        // difference: 175 degrees becomes min(175, 5) = 5.
        if (swaps.count(r.name) && c + 1 == chiAtoms.size()) d = std::min(d, 180.0 - d);
        worstChi = std::max(worstChi, d);
      }
      // A single chi more than 20 degrees off means another rotamer, whose atoms would rightly lie
      // elsewhere. A residue may match several rotamers or none.
      if (worstChi > 20.0) continue;
      double s1 = 0, s2 = 0;
      for (int i = 0; i < e.sideChainCount; ++i) {
        s1 += DistanceSquared(p[i], side[i]);
        s2 += DistanceSquared(p[i], swapped[i]);
      }
      // The naming that fits better is chosen for the whole side chain, not atom by atom, so a
      // mixture of the two cannot hide a misplaced atom.
      const double rms = std::sqrt(std::min(s1, s2) / e.sideChainCount);
      EXPECT_LT(rms, 0.8) << r.name << " " << number << " rotamer " << k;
      ++compared;
    }
  }
  // Guards against an empty success: if the parsing or the chi filter rejected nearly everything,
  // the distance check above would hardly run.
  EXPECT_GT(compared, 40);
}

TEST(RotamerLibraryStartup, ReadsTheInstalledLibraryOrAlertsWhenItIsMissing) {
  // Alerts of earlier tests would otherwise be counted in the checks below, which expect none
  // after the good load and exactly one after the failed one.
  ClearAlertLog();
  gBaseDir = std::string(TALMA_SOURCE_DIR) + "/data";
  EXPECT_EQ(LoadRotamerLibrary(), kRotamersRead);
  EXPECT_TRUE(AlertLog().empty());

  gBaseDir = TempPath("no_such_folder");
  EXPECT_EQ(LoadRotamerLibrary(), kRotamersCannotOpen);
  ASSERT_EQ(AlertLog().size(), 1u);
  EXPECT_EQ(AlertLog()[0].text, "Cannot Open Rotolib.aa");
  // The good library was loaded just before, so a version of 0 shows that a failed load does not
  // leave the old one in force.
  EXPECT_EQ(gRotamerLibraryVersion, 0);
  FreeRotamerLibrary();
}

// ---------------------------------------------------------------------------
// Small files

TEST(RotamerLibraryFiles, Version260GivesEveryClassTheWholeRangeAndNoProbabilities) {
  // Alanine with one rotamer, serine with two (CB, OG each), then END.
  const std::string text = Header(3 + 1 + 4 + 1, 260) + kReference +
                           "A\n -0.517350,  1.209380,  0.769240\n"
                           "S\n -0.5,  1.2,  0.7\n -1.9,  1.2,  0.8\n"
                           "S\n -0.5,  1.2,  0.7\n -0.1,  2.5,  0.3\n"
                           " END\n";
  ASSERT_EQ(ReadRotamerLibrary(WriteFile("v260", text)), kRotamersRead);
  EXPECT_EQ(gRotamerLibraryVersion, 260);
  EXPECT_TRUE(gRotamerProbabilities.empty());
  // Counts the header lines of single rotamers, one A and two S, not the number of different
  // residues.
  EXPECT_EQ(gRotamerHeaderCount, 3u);
  for (int k = 0; k < kRotamerClassCount; ++k) {
    const RotamerRange s = gRotamerRanges['S' - 'A'][k];
    EXPECT_EQ(s.firstRotamer, 0u);
    // Entries 0 to 2 are the reference atoms and 3 is alanine's CB, so serine starts at 4. Its two
    // rotamers of two atoms fill 4 to 7 and END takes 8, which makes the 9 entries declared.
    EXPECT_EQ(s.firstEntry, 4u);
    EXPECT_EQ(s.count, 2u);
    EXPECT_EQ(gRotamerRanges['A' - 'A'][k].firstEntry, 3u);
  }
  const RotamerRange helixSerine = LookupRotamerRange('S', 0x400);
  // Version 260 stores no probabilities, and -1 keeps that apart from a real probability of 0.
  EXPECT_EQ(RotamerProbabilityOf(helixSerine, 0), -1);
  const Point3* second = RotamerPoints(helixSerine, 1, SideChainCount('S'));
  ASSERT_NE(second, nullptr);
  // Index 1 within the second rotamer is its OG, at entry 4 + 1 * 2 + 1 = 7.
  EXPECT_EQ(second[1], Point3(-0.1, 2.5, 0.3));
  EXPECT_EQ(gRotamerLibrary.back(), Point3(-0.1, 2.5, 0.3));  // the END line
  FreeRotamerLibrary();
}

TEST(RotamerLibraryFiles, Version350StartsANewClassAtEveryChangeOfClassCharacter) {
  // Valine: two coil rotamers, one helix rotamer, no strand ones.
  // Threonine: coil then strand, so the strand rotamers become class 1.
  const std::string text = Header(3 + 5 * 3 + 1, 350, 6) + kReference +
                           "VVALc  60.00\n -0.5,  1.2,  0.8\n -0.4,  1.5,  2.2\n -1.9,  1.5,  0.3\n"
                           "VVALc  40.00\n -0.5,  1.2,  0.8\n -1.9,  1.5,  0.3\n -0.4,  1.5,  2.2\n"
                           "VVALh  47.08\n -0.5,  1.2,  0.8\n -0.4,  1.5,  2.2\n  0.5,  1.6,  0.1\n"
                           "TTHRc 100.00\n -0.5,  1.2,  0.8\n -0.4,  1.5,  2.2\n -1.9,  1.5,  0.3\n"
                           "TTHRs 100.00\n -0.5,  1.2,  0.8\n -1.9,  1.5,  0.3\n -0.4,  1.5,  2.2\n"
                           " END\n";
  ASSERT_EQ(ReadRotamerLibrary(WriteFile("v350", text)), kRotamersRead);
  ASSERT_EQ(gRotamerProbabilities.size(), 5u) << "one per header read; the declared 6 only caps them";

  // The expected numbers follow from three atoms per rotamer: valine's coil takes entries 3 to 8
  // and its helix 9 to 11, then threonine's two classes start at 12 and 15. Classes and letters
  // without rotamers must give a range of zeros.
  struct Row {
    char code;
    uint32_t flags;
    uint32_t firstRotamer, firstEntry, count;
  } rows[] = {
      {'V', 0, 0, 3, 2},          {'V', 0x400, 2, 9, 1},       {'V', 0x800, 0, 0, 0},
      {'V', 0xC00, 2, 9, 1},      // helix wins over strand
      {'T', 0, 3, 12, 1},         {'T', 0x400, 4, 15, 1},      // the strand rotamers, as class 1
      {'T', 0x800, 0, 0, 0},      {'G', 0, 0, 0, 0},           {'a', 0, 0, 0, 0},
  };
  for (const Row& row : rows) {
    const RotamerRange r = LookupRotamerRange(row.code, row.flags);
    EXPECT_EQ(r.firstRotamer, row.firstRotamer) << row.code << " " << row.flags;
    EXPECT_EQ(r.firstEntry, row.firstEntry) << row.code << " " << row.flags;
    EXPECT_EQ(r.count, row.count) << row.code << " " << row.flags;
  }
  EXPECT_EQ(RotamerProbabilityOf(LookupRotamerRange('V', 0x400), 0), 4708);
  // The fifth header keeps the letter the file gave it, even though its range is found under class
  // 1, so the character and the class index need not agree.
  EXPECT_EQ(gRotamerProbabilities[4].classChar, 's');
  EXPECT_EQ(RotamerPoints(LookupRotamerRange('V', 0x800), 0, 3), nullptr);
  FreeRotamerLibrary();
}

TEST(RotamerLibraryFiles, LineEndsOfEveryKindAndAnUnterminatedEndLine) {
  // The END line is left to the cases, which differ only in how lines end. The 6 entries are three
  // reference lines, two serine atoms and END, and the regular expressions convert the header line
  // as well.
  const std::string body = Header(3 + 2 + 1, 350, 2) + kReference + "SSERc 100.00\n -0.5,  1.2,  0.8\n -1.9,  1.5,  0.3\n";
  struct Case {
    const char* name;
    std::string text;
    uint32_t entries;
  } cases[] = {
      {"lf", body + " END\n", 6},
      {"crlf", std::regex_replace(body, std::regex("\n"), "\r\n") + " END\r\n", 6},
      {"cr", std::regex_replace(body, std::regex("\n"), "\r") + " END\r", 6},
      // A last line without a line end still counts.
      {"no_final_newline", body + " END", 6},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadRotamerLibrary(WriteFile(c.name, c.text)), kRotamersRead) << c.name;
    EXPECT_EQ(gRotamerEntriesRead, c.entries) << c.name;
    EXPECT_EQ(LookupRotamerRange('S', 0).count, 1u) << c.name;
  }
  FreeRotamerLibrary();
}

TEST(RotamerLibraryFiles, DamagedOrForeignFilesGetTheirCodeAndLeaveNoLibrary) {
  // One rotamer with two atom lines, so each use adds 2 to the entry count and 1 to the header
  // count that a case declares.
  const std::string ser = "SSERc  50.00\n -0.5,  1.2,  0.8\n -1.9,  1.5,  0.3\n";
  const std::string good = Header(3 + 2 + 1, 350, 2) + kReference + ser + " END\n";
  // A good library is loaded first so that the first bad file has something to clear; otherwise
  // the checks for an empty library would hold without the reader doing anything.
  ASSERT_EQ(ReadRotamerLibrary(WriteFile("good", good)), kRotamersRead);

  // Cases about content keep their counts consistent, so that the intended fault is the one met:
  // fourth_class declares 3 + 8 + 1 entries for four serine rotamers. more_lines_than_count does
  // the reverse, declaring 5 for text that holds 6. A reference line is 33 characters with its
  // line end, so substr(0, 66) keeps two of them and substr(33) drops the first.
  struct Case {
    const char* name;
    std::string text;
    int expected;
  } cases[] = {
      {"version_300", Header(6, 300, 2) + kReference + ser + " END\n", kRotamersWrongVersion},
      {"no_version", "     6 atoms\n" + kReference + ser + " END\n", kRotamersWrongVersion},
      {"empty", "", kRotamersDamaged},
      {"count_not_a_number", "  six  atoms. Rotolib talma 350      2 rotamers\n" + kReference + ser + " END\n",
       kRotamersDamaged},
      {"count_below_reference", Header(2, 350, 2) + kReference + ser + " END\n", kRotamersDamaged},
      {"no_header_count", Header(6, 350) + kReference + ser + " END\n", kRotamersDamaged},
      {"negative_header_count", "     6 atoms. Rotolib talma 350     -1 rotamers\n" + kReference + ser + " END\n",
       kRotamersDamaged},
      {"missing_reference_line", Header(6, 350, 2) + kReference.substr(0, 66), kRotamersDamaged},
      {"unreadable_reference", Header(6, 350, 2) + "  N,  0,  0\n" + kReference.substr(33) + ser + " END\n",
       kRotamersDamaged},
      {"more_lines_than_count", Header(5, 350, 2) + kReference + ser + " END\n", kRotamersDamaged},
      {"fewer_lines_than_count", Header(9, 350, 2) + kReference + ser + " END\n", kRotamersDamaged},
      // The largest counts the header can hold, on a file of a few lines.
      {"counts_beyond_the_file", Header(999999, 350, 1000000) + kReference + ser + " END\n", kRotamersDamaged},
      {"first_class_helix", Header(6, 350, 2) + kReference + "SSERh  50.00\n -0.5,  1.2,  0.8\n -1.9,  1.5,  0.3\n END\n",
       kRotamersDamaged},
      {"fourth_class", Header(3 + 8 + 1, 350, 5) + kReference + ser + "SSERh  50.00\n -0.5,  1.2,  0.8\n -1.9,  1.5,  0.3\n" +
                           "SSERs  50.00\n -0.5,  1.2,  0.8\n -1.9,  1.5,  0.3\n" + ser + " END\n",
       kRotamersDamaged},
      {"letter_comes_back", Header(3 + 5 + 1, 350, 4) + kReference + ser + "AALAc 100.00\n -0.5,  1.2,  0.8\n" + ser +
                                " END\n",
       kRotamersDamaged},
      {"lower_case_letter", Header(6, 350, 2) + kReference + "sSERc  50.00\n -0.5,  1.2,  0.8\n -1.9,  1.5,  0.3\n END\n",
       kRotamersDamaged},
      {"coordinate_of_minus_ten", Header(6, 350, 2) + kReference + "SSERc  50.00\n -0.5,  1.2,  0.8\n" +
                                      "-10.000000,  1.5,  0.3\n END\n",
       kRotamersDamaged},
      {"more_headers_than_declared", Header(3 + 4 + 1, 350, 1) + kReference + ser + ser + " END\n", kRotamersDamaged},
      {"probability_missing", Header(6, 350, 2) + kReference + "SSERc\n -0.5,  1.2,  0.8\n -1.9,  1.5,  0.3\n END\n",
       kRotamersDamaged},
      {"probability_above_100", Header(6, 350, 2) + kReference + "SSERc 400.00\n -0.5,  1.2,  0.8\n -1.9,  1.5,  0.3\n END\n",
       kRotamersDamaged},
      {"rotamer_one_atom_short", Header(3 + 3 + 1, 350, 3) + kReference + "SSERc  50.00\n -0.5,  1.2,  0.8\n" + ser +
                                     " END\n",
       kRotamersDamaged},
      {"truncated_mid_rotamer", Header(6, 350, 2) + kReference + "SSERc  50.00\n -0.5,  1.2,  0.8\n", kRotamersDamaged},
      {"two_values", Header(6, 350, 2) + kReference + "SSERc  50.00\n -0.5,  1.2\n -1.9,  1.5,  0.3\n END\n",
       kRotamersDamaged},
      {"not_finite", Header(6, 350, 2) + kReference + "SSERc  50.00\n nan,  1.2,  0.8\n -1.9,  1.5,  0.3\n END\n",
       kRotamersDamaged},
      {"empty_line", Header(6, 350, 2) + kReference + ser + "\n END\n", kRotamersDamaged},
      {"endless_line", Header(6, 350, 2) + kReference + ser + " " + std::string(5000, '1') + "\n", kRotamersDamaged},
      {"gzip_data", std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10), kRotamersWrongVersion},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadRotamerLibrary(WriteFile(c.name, c.text)), c.expected) << c.name;
    EXPECT_TRUE(gRotamerLibrary.empty()) << c.name;
    // The lookup uses serine because the good library and most of the damaged ones hold it, so a
    // range filled before the fault was met would show up here.
    EXPECT_EQ(LookupRotamerRange('S', 0).count, 0u) << c.name;
    EXPECT_EQ(gRotamerLibraryVersion, 0) << c.name;
  }
  // A file that cannot be opened has a code of its own, distinct from one that opens but is
  // damaged.
  EXPECT_EQ(ReadRotamerLibrary(TempPath("no_such_file")), kRotamersCannotOpen);
}

}  // namespace
