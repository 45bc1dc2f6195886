// Residue topology files on a small hand-made layer: atoms matched to the
// group by name (hydrogens written with a leading digit too), terms with
// neighbour atoms (the OXT group as '+', an absent previous group dropped),
// the failures of the error list, alternative charges, and the exclusion
// lists with aromatic marks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "build/force_field_params.h"
#include "build/topology_reader.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "support/test_output.h"

namespace {

std::string AtomLine(const char* name, const char* type, double charge, bool aromatic, int number,
                     const char* alternative = "") {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%-5s    %-4s      %-9.3f%c %-6d%s", name, type, charge, aromatic ? '*' : ' ',
                number, alternative);
  return buffer;
}
std::string Term(std::vector<const char*> fields, int code) {
  std::string line;
  for (const char* f : fields) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%-9s", f);
    line += buffer;
  }
  if (fields.size() == 2) line += "  ";
  return line + std::to_string(code);
}

// Group 0 "ALA" (N CA C O CB and the amide H written " H   "), group 1 an
// OXT pseudo-group.
void MakeLayer() {
  for (int i = 0; i < kMaxLayers; ++i) ResetLayerRecord(i);
  gLastLayer = 0;
  LayerRecord& L = gLayer[0];
  const char* names[] = {" N  ", " CA ", " C  ", " O  ", " CB ", " H  "};
  GroupRecord& a = AppendGroup(L);
  ResizeGroupAtoms(a, L.atomInfos.back(), 5, 1);
  for (int i = 0; i < 6; ++i) std::memcpy(L.atomInfos.back()[i].name, names[i], 5);
  GroupRecord& o = AppendGroup(L);
  o.flags = kGroupOXT;
  ResizeGroupAtoms(o, L.atomInfos.back(), 1, 0);
  std::memcpy(L.atomInfos.back()[0].name, " OXT", 5);
}

void Parameters() {
  ReleaseAllParams();
  ForceFieldParams& f = gForceFieldParams;
  f.bonds.resize(2);
  f.bonds[0].code = 2, f.bonds[0].idealLength = 0.1, f.bonds[0].forceConstant = 1.87e6;
  f.bonds[1].code = 27, f.bonds[1].idealLength = 0.153;
  f.angles.resize(1);
  f.angles[0].code = 13, f.angles[0].cosIdeal = -0.3;
  f.impropers.resize(1);
  f.impropers[0].code = 1;
  f.torsions.resize(1);
  f.torsions[0].code = 19, f.torsions[0].multiplicity = 3;
  f.bondsLoaded = f.anglesLoaded = f.impropersLoaded = f.torsionsLoaded = true;
}

class TopologyFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = TestOutputDir() + "/topology_" + std::to_string(::getpid());
    std::filesystem::create_directories(folder_);
    MakeLayer();
    Parameters();
    errors_.clear();
    gTopologyErrors = &errors_;
    gChargeSet = 0;
  }
  void TearDown() override {
    gTopologyErrors = nullptr;
    gChargeSet = 0;
    ReleaseAllParams();
    std::filesystem::remove_all(folder_);
  }
  std::string Write(const std::vector<std::string>& lines) {
    const std::string path = folder_ + "/ALA.tpl";
    std::ofstream out(path);
    for (int k = 0; k < 6; ++k) out << "# free line\n";
    for (const std::string& l : lines) out << l << "\n";
    return path;
  }
  std::vector<std::string> Alanine(const std::string& extraBond = "") {
    std::vector<std::string> lines = {
        "//NAME",
        AtomLine(" N", "N", -0.28, false, 5),
        AtomLine(" H", "H", 0.28, false, 18),
        AtomLine(" CA", "CH1", 0.0, false, 12),
        AtomLine(" CB", "CH3", 0.0, false, 14),
        AtomLine(" C", "C", 0.38, false, 11, "      0.27      0.55"),
        AtomLine(" O", "O", -0.38, false, 1),
        "//BOND",
        Term({" N", " H"}, 2),
        Term({" N", " CA"}, 27),
        Term({" CA", " C"}, 27),
        Term({" CA", " CB"}, 27),
        "! a comment",
        Term({" C", " O"}, 27),
        Term({" C", "+N"}, 27),
        Term({"-C", " N"}, 27),
    };
    if (!extraBond.empty()) lines.push_back(extraBond);
    for (const std::string& l : std::vector<std::string>{"//ANGLE", Term({" N", " CA", " C"}, 13), "//IMPROPER",
                                                         Term({" CA", " N", " C", " CB"}, 1), "//TORSION",
                                                         Term({" N", " CA", " C", "+N"}, 19)})
      lines.push_back(l);
    return lines;
  }
  std::vector<std::string> errors_;
  std::string folder_;
};

TEST_F(TopologyFiles, AtomsAndTermsFollowTheGroup) {
  Topology t;
  t.name = "ALA";
  ASSERT_EQ(ReadTopologyFile(Write(Alanine()), 0, 0, t), 0) << (errors_.empty() ? "" : errors_[0]);
  EXPECT_EQ(t.atomCount, 6);
  // By group index: N 0, CA 1, C 2, O 3, CB 4, H 5.
  EXPECT_FLOAT_EQ(t.charges[5], 0.28f);
  EXPECT_EQ(t.ffTypes[1], 12);
  EXPECT_EQ(t.ffTypes[4], 14);
  // "C +N" goes to the OXT group's atom 0; "-C N" has no previous group.
  ASSERT_EQ(t.bonds.size(), 6u);
  EXPECT_EQ(t.bonds[5].atom1, 2);
  EXPECT_EQ(t.bonds[5].atom2, 0);
  EXPECT_EQ(t.bonds[5].offset2, 1);
  EXPECT_DOUBLE_EQ(t.bonds[0].idealLength, 0.1);
  ASSERT_EQ(t.torsions.size(), 1u);
  EXPECT_EQ(t.torsions[0].multiplicity, 3);
  ASSERT_EQ(t.angles.size(), 1u);
  EXPECT_EQ(t.angles[0].central, 1);
  EXPECT_TRUE(errors_.empty());
  // Atom 1 (CA): first neighbours N, C, CB after it; second neighbours
  // after it; then the third neighbours (O over C, H over N).
  const std::vector<int16_t>& ca = t.exclusionLists[1];
  const auto stop = std::find(ca.begin(), ca.end(), 999);
  EXPECT_TRUE(std::find(ca.begin(), stop, 2) != stop);
  EXPECT_TRUE(std::find(ca.begin(), stop, 3) != stop);  // O: second neighbour
  EXPECT_TRUE(std::find(ca.begin(), stop, 5) != stop);  // H: second neighbour
  EXPECT_EQ(ca.back(), 999);
}

TEST_F(TopologyFiles, FailuresGoToTheErrorList) {
  struct Case {
    const char* why;
    std::vector<std::string> lines;
    std::string error;  // what the line starts with
  };
  std::vector<std::string> extraAtom = Alanine();
  extraAtom.insert(extraAtom.begin() + 1, AtomLine(" CG", "CH2", 0, false, 13));
  std::vector<std::string> noBond = Alanine();
  noBond[7] = "//BONDS";
  noBond[7] = "//BEND";
  const Case cases[] = {
      {"an atom the group lacks", extraAtom, "Atom Name ' CG ' found in "},
      {"a term naming no atom", Alanine(Term({" CA", " XX"}, 27)), "Unknown atom name in file "},
      {"a code without parameters", Alanine(Term({" CA", " O"}, 99)), "Missing Bond Parameter for  CA  <->  O   in file 'bonds.prm'"},
      {"no BOND section", noBond, "Bad file format for topology: "},
      {"no NAME line", {"NAME"}, "Bad file format for topology: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    errors_.clear();
    Topology t;
    EXPECT_EQ(ReadTopologyFile(Write(c.lines), 0, 0, t), 1);
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0].rfind(c.error, 0), 0u) << errors_[0];
    EXPECT_TRUE(t.bonds.empty());
  }
  errors_.clear();
  Topology t;
  EXPECT_EQ(ReadTopologyFile(folder_ + "/none.tpl", 0, 0, t), 1);
  EXPECT_EQ(errors_[0], "Unknown Topology: Cannot open file " + folder_ + "/none.tpl");
}

TEST_F(TopologyFiles, AlternativeChargesAndLeadingDigitNames) {
  gChargeSet = 2;
  Topology t;
  ASSERT_EQ(ReadTopologyFile(Write(Alanine()), 0, 0, t), 0);
  EXPECT_FLOAT_EQ(t.charges[2], 0.55f);   // C has a set-2 charge
  EXPECT_FLOAT_EQ(t.charges[0], -0.28f);  // N has none: the main charge and a warning
  ASSERT_FALSE(errors_.empty());
  EXPECT_EQ(errors_[0].rfind("No charge found for  N N   Using Default value: ", 0), 0u) << errors_[0];

  // "1HH1" in the group is " HH11" in the file.
  gChargeSet = 0;
  std::memcpy(gLayer[0].atomInfos[0][5].name, "1HH1", 5);
  std::vector<std::string> lines = Alanine();
  lines[2] = AtomLine(" HH11", "H", 0.28, false, 18);
  lines[8] = Term({" N", " HH11"}, 2);
  errors_.clear();
  ASSERT_EQ(ReadTopologyFile(Write(lines), 0, 0, t), 0) << (errors_.empty() ? "" : errors_[0]);
  EXPECT_EQ(t.ffTypes[5], 18);
}

TEST_F(TopologyFiles, AromaticThirdNeighboursAreSkipped) {
  // A six-ring 0-5 with a tail 6 on atom 0; ring atoms marked aromatic.
  Topology t;
  t.ffTypes = {-16, -16, -16, -16, -16, -16, 13};
  for (auto [a, b] : std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {0, 6}}) {
    TopologyBond bond;
    bond.atom1 = a;
    bond.atom2 = b;
    t.bonds.push_back(bond);
  }
  BuildExclusions(t);
  auto skipped = [&](int i, int j) {
    const auto& l = t.exclusionLists[i];
    return std::find(l.begin(), std::find(l.begin(), l.end(), 999), j) != std::find(l.begin(), l.end(), 999);
  };
  EXPECT_TRUE(skipped(0, 3));   // para, both aromatic: skipped
  EXPECT_FALSE(skipped(2, 6));  // the tail is not aromatic: a 1-4 pair
  const auto& two = t.exclusionLists[2];
  const auto firstStop = std::find(two.begin(), two.end(), 999);
  EXPECT_TRUE(std::find(firstStop + 1, two.end(), 6) != two.end());
  for (int16_t type : t.ffTypes) EXPECT_GT(type, 0);
}

}  // namespace
