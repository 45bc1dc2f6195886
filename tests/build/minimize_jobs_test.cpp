// The minimisation job writers on a small fixture and on edge cases: the
// whole CHARMM, AMBER and GROMOS files of the fixture against golden texts
// (two chains, a disulfide bridge, a chain starting with Pro, a HET group
// with a HET topology of the test's own), the layer exactly as it was after
// every job and every refusal, numbers and limits beyond the classic
// 16-bit fields and fixed tables, and the HET topology reader.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "build/het_topology.h"
#include "build/minimize_jobs.h"
#include "model/alerts.h"
#include "model/dictionary.h"
#include "model/layer_writer.h"
#include "model/paths.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "support/test_output.h"
#include "support_layers.h"
#include "support_loading.h"

namespace {

namespace fs = std::filesystem;

// Chain A starts with Pro, holds Ile (CD1 is written CD for CHARMM and
// GROMOS), His and two Cys whose SG atoms are 2.03 A apart (a bridge);
// chain B holds Lys, an unbridged Cys and Gly, then a sulphate. Numbered
// 1-8 across both chains, as AMBER needs.
constexpr char kFixture[] = R"(ATOM      1  N   PRO A   1       0.000   0.000   0.000  1.00 10.25           N
ATOM      2  CA  PRO A   1       0.400   1.200  -0.400  1.00 10.50           C
ATOM      3  C   PRO A   1       0.800   2.400   0.600  1.00 10.75           C
ATOM      4  O   PRO A   1       1.200   0.000   0.200  1.00 11.00           O
ATOM      5  CB  PRO A   1       1.600   1.200   1.200  1.00 11.25           C
ATOM      6  CG  PRO A   1       2.000   2.400   0.800  1.00 11.50           C
ATOM      7  CD  PRO A   1       2.400   0.000   1.800  1.00 11.75           C
ATOM      8  N   CYS A   2       3.800   0.000   0.000  1.00 12.00           N
ATOM      9  CA  CYS A   2       4.200   1.200  -0.400  1.00 12.25           C
ATOM     10  C   CYS A   2       4.600   2.400   0.600  1.00 12.50           C
ATOM     11  O   CYS A   2       5.000   0.000   0.200  1.00 12.75           O
ATOM     12  CB  CYS A   2       5.400   1.200   1.200  1.00 13.00           C
ATOM     13  SG  CYS A   2       5.000   6.000   1.000  1.00 13.25           S
ATOM     14  N   ILE A   3       7.600   0.000   0.000  1.00 13.50           N
ATOM     15  CA  ILE A   3       8.000   1.200  -0.400  1.00 13.75           C
ATOM     16  C   ILE A   3       8.400   2.400   0.600  1.00 14.00           C
ATOM     17  O   ILE A   3       8.800   0.000   0.200  1.00 14.25           O
ATOM     18  CB  ILE A   3       9.200   1.200   1.200  1.00 14.50           C
ATOM     19  CG1 ILE A   3       9.600   2.400   0.800  1.00 14.75           C
ATOM     20  CG2 ILE A   3      10.000   0.000   1.800  1.00 15.00           C
ATOM     21  CD1 ILE A   3      10.400   1.200   1.400  1.00 15.25           C
ATOM     22  N   HIS A   4      11.400   0.000   0.000  1.00 15.50           N
ATOM     23  CA  HIS A   4      11.800   1.200  -0.400  1.00 15.75           C
ATOM     24  C   HIS A   4      12.200   2.400   0.600  1.00 16.00           C
ATOM     25  O   HIS A   4      12.600   0.000   0.200  1.00 16.25           O
ATOM     26  CB  HIS A   4      13.000   1.200   1.200  1.00 16.50           C
ATOM     27  CG  HIS A   4      13.400   2.400   0.800  1.00 16.75           C
ATOM     28  ND1 HIS A   4      13.800   0.000   1.800  1.00 17.00           N
ATOM     29  CD2 HIS A   4      14.200   1.200   1.400  1.00 17.25           C
ATOM     30  CE1 HIS A   4      14.600   2.400   2.400  1.00 17.50           C
ATOM     31  NE2 HIS A   4      15.000   0.000   2.000  1.00 17.75           N
ATOM     32  N   CYS A   5      15.200   0.000   0.000  1.00 18.00           N
ATOM     33  CA  CYS A   5      15.600   1.200  -0.400  1.00 18.25           C
ATOM     34  C   CYS A   5      16.000   2.400   0.600  1.00 18.50           C
ATOM     35  O   CYS A   5      16.400   0.000   0.200  1.00 18.75           O
ATOM     36  CB  CYS A   5      16.800   1.200   1.200  1.00 19.00           C
ATOM     37  SG  CYS A   5       5.000   6.000   3.030  1.00 19.25           S
ATOM     38  N   LYS B   6      19.000   0.000   0.000  1.00 19.50           N
ATOM     39  CA  LYS B   6      19.400   1.200  -0.400  1.00 19.75           C
ATOM     40  C   LYS B   6      19.800   2.400   0.600  1.00 20.00           C
ATOM     41  O   LYS B   6      20.200   0.000   0.200  1.00 20.25           O
ATOM     42  CB  LYS B   6      20.600   1.200   1.200  1.00 20.50           C
ATOM     43  CG  LYS B   6      21.000   2.400   0.800  1.00 20.75           C
ATOM     44  CD  LYS B   6      21.400   0.000   1.800  1.00 21.00           C
ATOM     45  CE  LYS B   6      21.800   1.200   1.400  1.00 21.25           C
ATOM     46  NZ  LYS B   6      22.200   2.400   2.400  1.00 21.50           N
ATOM     47  N   CYS B   7      22.800   0.000   0.000  1.00 21.75           N
ATOM     48  CA  CYS B   7      23.200   1.200  -0.400  1.00 22.00           C
ATOM     49  C   CYS B   7      23.600   2.400   0.600  1.00 22.25           C
ATOM     50  O   CYS B   7      24.000   0.000   0.200  1.00 22.50           O
ATOM     51  CB  CYS B   7      24.400   1.200   1.200  1.00 22.75           C
ATOM     52  SG  CYS B   7      24.800   2.400   0.800  1.00 23.00           S
ATOM     53  N   GLY B   8      26.600   0.000   0.000  1.00 23.25           N
ATOM     54  CA  GLY B   8      27.000   1.200  -0.400  1.00 23.50           C
ATOM     55  C   GLY B   8      27.400   2.400   0.600  1.00 23.75           C
ATOM     56  O   GLY B   8      27.800   0.000   0.200  1.00 24.00           O
HETATM   57  S   SO4 B 101      20.000  -5.000   2.000  1.00 30.50           S
HETATM   58  O1  SO4 B 101      21.200  -4.400   2.500  1.00 30.50           O
HETATM   59  O2  SO4 B 101      18.800  -4.400   1.500  1.00 30.50           O
HETATM   60  O3  SO4 B 101      20.400  -6.400   2.400  1.00 30.50           O
HETATM   61  O4  SO4 B 101      19.600  -5.200   0.500  1.00 30.50           O
)";

// The sulphate as a GROMOS building block "SO4" (O3 deliberately mapped
// under another name, as building blocks rename atoms).
constexpr char kSulphateTopology[] =
    "#HET  SO4   sulphate\n S     S   \n O1    OS1 \n O2    OS2 \n O3    OS3 \n O4    OS4 \n";

std::string GoldenPath(const std::string& name) {
  return std::string(TALMA_SOURCE_DIR) + "/tests/build/golden/" + name;
}

// Compares with a golden text; TALMA_UPDATE_GOLDEN=1 rewrites it instead.
void ExpectGolden(const std::string& name, const std::string& text) {
  if (std::getenv("TALMA_UPDATE_GOLDEN")) {
    std::ofstream(GoldenPath(name), std::ios::binary) << text;
    return;
  }
  const std::string golden = ReadWholeFile(GoldenPath(name));
  ASSERT_FALSE(golden.empty()) << name;
  EXPECT_EQ(text, golden) << name;
}

// Everything of a layer a writer could have marked: codes, chains,
// numbers, insertion codes, names, flags and coordinates.
std::string Snapshot(int layer) {
  std::string s;
  for (const auto& g : gLayer[layer].groups) {
    s += g->code;
    s += g->chain;
    s.append(g->resNumText, sizeof g->resNumText);
    s += g->insertionCode;
    s.append(g->resName, sizeof g->resName);
    s.append(reinterpret_cast<const char*>(&g->flags), sizeof g->flags);
    s.append(reinterpret_cast<const char*>(g->coords.data()), g->coords.size() * sizeof(double));
  }
  return s;
}

int GroupIndex(int layer, char chain, int number) {
  const LayerRecord& L = gLayer[layer];
  for (int g = 0; g < L.groupCount(); ++g)
    if (L.groups[g]->chain == chain && std::atoi(L.groups[g]->resNumText) == number) return g;
  return -1;
}

void Select(int layer, const std::vector<std::pair<char, int>>& residues) {
  for (auto& g : gLayer[layer].groups) g->flags &= ~kGroupSelected;
  for (auto [chain, number] : residues) gLayer[layer].groups[GroupIndex(layer, chain, number)]->flags |= kGroupSelected;
}

void SelectAll(int layer) {
  for (auto& g : gLayer[layer].groups) g->flags |= kGroupSelected;
}

// Job settings of the fixture's golden texts.
void SetJobSettings() {
  for (MinimizeStep& s : gCharmmSteps) s = MinimizeStep();
  for (MinimizeStep& s : gAmberSteps) s = MinimizeStep();
  gCharmmSteps[0] = {0, 0, 50, 1};
  gCharmmSteps[1] = {2, 0, 200, 1};
  gCharmmSteps[3] = {1, 0, 100, 1};
  gCharmmSteps[4] = {1, 0, 999, 0};
  gCharmmConstraint = 5.0;
  gCharmmConstraintAtoms = 1;
  gAmberMaxCycles = 500;
  gAmberOption = 1;
  gAmberSteps[0] = {1, 0, 100, 1};
  gAmberSteps[2] = {2, 0, 300, 1};
  gGromosRestraint = 1;
  gGromosWeightSelected = 50;
  gGromosWeightOthers = 3;
  gDisulfideDistSq = 4.84;
}

// A layer built group by group: residues of the 20 amino acids laid out
// along x with their template atoms, a Cys SG where the test puts it.
struct Residue {
  char chain;
  int number;
  char code;
  double sg[3] = {0, 0, 0};
  bool placeSg = false;
};

const std::vector<const char*>& AtomsOf(char code) {
  static const std::vector<const char*> gly = {" N  ", " CA ", " C  ", " O  "};
  static const std::vector<const char*> ala = {" N  ", " CA ", " C  ", " O  ", " CB "};
  static const std::vector<const char*> cys = {" N  ", " CA ", " C  ", " O  ", " CB ", " SG "};
  static const std::vector<const char*> pro = {" N  ", " CA ", " C  ", " O  ", " CB ", " CG ", " CD "};
  static const std::vector<const char*> lys = {" N  ", " CA ", " C  ", " O  ", " CB ", " CG ", " CD ", " CE ", " NZ "};
  switch (code) {
    case 'G': return gly;
    case 'C': return cys;
    case 'P': return pro;
    case 'K': return lys;
    default: return ala;
  }
}

void AddGroup(LayerRecord& L, char chain, int number, const char* resName, char code,
              const std::vector<const char*>& atoms, double x) {
  GroupRecord& g = AppendGroup(L);
  const std::string text = std::to_string(number);
  InitGroupHeader(g, kGroupShown, 1, chain, resName, text.c_str(), code, 0);
  ResizeGroupAtoms(g, L.atomInfos.back(), static_cast<int>(atoms.size()), 0);
  for (size_t a = 0; a < atoms.size(); ++a) {
    std::memcpy(L.atomInfos.back()[a].name, atoms[a], 4);
    L.atomInfos.back()[a].bfactor = 2000;
    g.atom(static_cast<int>(a))[0] = x + 0.3 * static_cast<double>(a);
    g.atom(static_cast<int>(a))[1] = 0.5 * static_cast<double>(a % 3);
    g.atom(static_cast<int>(a))[2] = 0;
  }
}

void MakeLayer(const std::vector<Residue>& residues) {
  ResetLoaderTestState();
  ResetLayerRecord(0);
  gLastLayer = 0;
  gCurrentLayer = 0;
  LayerRecord& L = gLayer[0];
  SetLayerName(L, "made.pdb");
  double x = 0;
  for (const Residue& r : residues) {
    AddGroup(L, r.chain, r.number, ThreeLetterName(r.code), r.code, AtomsOf(r.code), x);
    if (r.code == 'C') {
      double* sg = L.groups.back()->atom(5);
      if (r.placeSg) std::memcpy(sg, r.sg, sizeof r.sg);
      else {
        sg[1] = 40 + x;  // far from every other SG
      }
    }
    x += 3.8;
  }
  SelectAll(0);
}

class MinimizeJobs : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = TestOutputDir() + "/minimize_jobs_" + std::to_string(::getpid());
    fs::remove_all(folder_);
    fs::create_directories(folder_ + "/_stuff_/grmtopol");
    std::ofstream(folder_ + "/_stuff_/grmtopol/SO4.het") << kSulphateTopology;
    savedBase_ = gBaseDir;
    gBaseDir = folder_;
    LoadFixture();
  }
  void TearDown() override {
    gBaseDir = savedBase_;
    fs::remove_all(folder_);
  }
  void LoadFixture() {
    ResetLoaderTestState();
    ASSERT_EQ(FillLayerFromAtomLines(0, kFixture), 61);
    gCurrentLayer = 0;
    SetLayerName(gLayer[0], "fixture.pdb");
    // Moving: Ile and His of chain A, Lys and Cys of chain B.
    Select(0, {{'A', 3}, {'A', 4}, {'B', 6}, {'B', 7}});
    SetJobSettings();
    ClearAlertLog();
  }
  std::string folder_, savedBase_;
};

std::string Job(int program, std::vector<std::string>* alerts = nullptr) {
  ClearAlertLog();
  std::string text;
  const int result = MinimizeJobFileText(program, 0, text);
  if (alerts) *alerts = AlertTexts();
  return result == 0 ? text : "refused";
}

bool Has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

TEST_F(MinimizeJobs, FixtureGivesTheGoldenTextsAndLeavesTheLayerAsItWas) {
  const std::string before = Snapshot(0);
  for (auto [program, name] : {std::pair{kJobCharmm, "minimize_charmm.txt"}, std::pair{kJobAmber, "minimize_amber.txt"},
                               std::pair{kJobGromos, "minimize_gromos.txt"}}) {
    std::vector<std::string> alerts;
    const std::string text = Job(program, &alerts);
    EXPECT_TRUE(alerts.empty()) << name << ": " << (alerts.empty() ? "" : alerts[0]);
    ExpectGolden(name, text);
    EXPECT_EQ(Snapshot(0), before) << name;
  }
  // The points the golden texts rest on.
  const std::string charmm = Job(kJobCharmm), amber = Job(kJobAmber), gromos = Job(kJobGromos);
  EXPECT_TRUE(Has(charmm, "PATCH DISU XA 2 XA 5 SETUP\n"));
  EXPECT_TRUE(Has(charmm, "ATOM      1  S   SO4 B   1      20.000  -5.000   2.000  1.00 30.50      XBPL\n"));
  EXPECT_TRUE(Has(charmm, "     ATOM XA 3 * -\n.OR. ATOM XA 4 * -\n.OR. ATOM XB 6 * -\n.OR. ATOM XB 7 * -\n) END\n"));
  EXPECT_TRUE(Has(amber, "PRO 2CYX 2ILE 2HID 2CYX 2\n"));
  EXPECT_TRUE(Has(amber, "    2    5SG  SG      0\n"));
  EXPECT_TRUE(Has(amber, "Group0\nFIND\n* * S *\n* * B *\n* * 3 *\n* * E *\nN N M *\nC C M *\nSEARCH\nRES 3 4\nEND\n"));
  EXPECT_TRUE(Has(gromos, "PRO  CYS1 ILE  HISA CYS2 \n"));  // chain A starts with Pro: no head atoms
  EXPECT_TRUE(Has(gromos, "LYSH CYSH GLY  \n"));
  EXPECT_TRUE(Has(gromos, "    3 ILE   CD        19"));
  EXPECT_TRUE(Has(gromos, "    1 SO4    OS3       4"));
  EXPECT_TRUE(Has(gromos, "#NRSS \n#\n1\n#\n#sequence numbers of cys1 and cys2 residues involved\n"
                          "#NMSS[1..NRSS,1..2]\n    2    5\n"));
  EXPECT_TRUE(Has(gromos, "TALMAf  1  1 17 17  1 17 17  1  1\n"));
  // Locked residues count on over the chains: A 1-2 and 5, B's Gly (8),
  // the sulphate (9).
  gGromosRestraint = 0;
  EXPECT_TRUE(Has(Job(kJobGromos), "(Those not selected in TALMA).\n1-2\n5-5\n8-8\n9-9\n"));
  EXPECT_EQ(Snapshot(0), before);
}

TEST_F(MinimizeJobs, PartEdgeCases) {
  // Each row builds a layer and settings, writes one job and looks for
  // pieces of text that must (or must not) be there.
  struct Case {
    const char* what;
    std::function<void()> setUp;
    int program;
    std::vector<std::string> present, absent;
    std::string alert;  // a refusal's alert, empty when the job is written
  };
  auto numbered = [](std::vector<std::pair<int, int>> spans, char chain = 'A') {
    std::vector<Residue> r;
    for (auto [first, last] : spans)
      for (int n = first; n <= last; ++n) r.push_back({chain, n, 'G'});
    return r;
  };
  auto twoChains = [] {
    std::vector<Residue> r;
    for (int n = 1; n <= 100; ++n) r.push_back({'A', n, n == 20 ? 'C' : 'G'});
    for (int n = 101; n <= 180; ++n) r.push_back({'B', n, n == 130 ? 'C' : 'G'});
    r[19].placeSg = r[129].placeSg = true;
    r[19].sg[0] = r[129].sg[0] = 100;
    r[129].sg[2] = 2.03;
    return r;
  };
  auto pairAt = [](double d) {
    std::vector<Residue> r = {{'A', 1, 'C'}, {'A', 2, 'G'}, {'A', 3, 'C'}};
    r[0].placeSg = r[2].placeSg = true;
    r[2].sg[2] = d;
    return r;
  };
  const std::string numberingAlert =
      "Job not created: residues numbering problem. The minimisation would likely give unexpected results (if any). "
      "Please read the tutorial";
  const std::vector<Case> cases = {
      {"1-50 then 60-120: AMBER refuses", [&] { MakeLayer(numbered({{1, 50}, {60, 120}})); }, kJobAmber, {}, {},
       numberingAlert},
      {"1-50 then 60-120: CHARMM writes it", [&] { MakeLayer(numbered({{1, 50}, {60, 120}})); }, kJobCharmm,
       {"READ SEQUENCE CARD\n111  GLY"}, {}, ""},
      {"1-50 then 60-120: GROMOS writes it", [&] { MakeLayer(numbered({{1, 50}, {60, 120}})); }, kJobGromos,
       {"  111       0       0       0\n"}, {}, ""},
      {"A20-B130 bridge: once, in strand 2, as 20 30 of strand 1", [&] { MakeLayer(twoChains()); }, kJobAmber,
       {"   20   30SG  SG      1\n \nQUIT\n", "P   1    0    1    3    1\n", "*EOF\nAB\n"}, {}, ""},
      {"all selected: AMBER ibelly 0, no moving groups", [&] { MakeLayer(numbered({{1, 5}})); }, kJobAmber,
       {"ibelly=0 \n &end\n"}, {"Group0", "RES "}, ""},
      {"all selected, constraint 0 on CA: CHARMM fixes CA only",
       [&] {
         MakeLayer(numbered({{1, 5}}));
         gCharmmConstraint = 0;
       },
       kJobCharmm, {"CONS FIX SELE TYPE CA END\n"}, {".not."}, ""},
      {"SG 0.4 A apart: no bridge", [&] { MakeLayer(pairAt(0.4)); }, kJobCharmm, {}, {"PATCH"}, ""},
      {"SG 2.0 A apart: a bridge", [&] { MakeLayer(pairAt(2.0)); }, kJobCharmm, {"PATCH DISU XA 1 XA 3 SETUP\n"}, {},
       ""},
      {"chain of Pro first: no head atoms",
       [&] { MakeLayer({{'A', 1, 'P'}, {'A', 2, 'G'}}); }, kJobGromos,
       {"#NACH[1]\n0\n", "#NEAT[1]\n0\n", "#NBT[1]\n0\n", "#NBAT[1]\n0\n", "#NDAT[1]\n0\n"}, {"  H3 "}, ""},
      {"weight 50: 2.000000000, 3: 33.333332062",
       [&] {
         MakeLayer({{'A', 1, 'G'}, {'A', 2, 'G'}});
         gLayer[0].groups[1]->flags &= ~kGroupSelected;
         gGromosWeightSelected = 50;
         gGromosWeightOthers = 3;
       },
       kJobGromos, {"    1 GLY   N          1    2.000000000\n", "    2 GLY   O          8   33.333332062\n"}, {}, ""},
      {"weight 0 or 1: 99.99 in single precision, the terminal oxygen too",
       [&] {
         MakeLayer({{'A', 1, 'G'}});
         gGromosWeightSelected = 1;
       },
       kJobGromos, {"    1 GLY   N          1   99.989997864\n", "    1 GLY   OE         5   99.989997864\n"}, {}, ""},
      {"21 groups: a line of 20 flags and one of 1",
       [&] { MakeLayer(numbered({{1, 21}})); }, kJobGromos,
       {"TALMAf 17 17 17 17 17 17 17 17 17 17 17 17 17 17 17 17 17 17 17 17\nTALMAf 17\n#="}, {}, ""},
  };
  for (const Case& c : cases) {
    SetJobSettings();
    c.setUp();
    const std::string before = Snapshot(0);
    std::vector<std::string> alerts;
    const std::string text = Job(c.program, &alerts);
    if (!c.alert.empty()) {
      EXPECT_EQ(text, "refused") << c.what;
      EXPECT_EQ(alerts, std::vector<std::string>{c.alert}) << c.what;
    } else {
      EXPECT_NE(text, "refused") << c.what << ": " << (alerts.empty() ? "" : alerts[0]);
    }
    for (const std::string& p : c.present) EXPECT_TRUE(Has(text, p)) << c.what << "\nwants: " << p << "\n" << text.substr(0, 4000);
    for (const std::string& p : c.absent) EXPECT_FALSE(Has(text, p)) << c.what << "\nmust not have: " << p;
    EXPECT_EQ(Snapshot(0), before) << c.what;
  }
}

// A chain numbered 5, 6, 8 with an insertion code is written numbered 1, 2,
// 3 in the job ("renumbered from 5" in its head) and keeps its own numbers
// and insertion codes; so does every refusal path.
TEST_F(MinimizeJobs, LayerKeepsNumbersInsertionCodesAndCodes) {
  MakeLayer({{'A', 5, 'C'}, {'A', 6, 'G'}, {'A', 8, 'C'}});
  double* sg0 = gLayer[0].groups[0]->atom(5);
  double* sg2 = gLayer[0].groups[2]->atom(5);
  sg2[0] = sg0[0], sg2[1] = sg0[1], sg2[2] = sg0[2] + 2.03;
  gLayer[0].groups[1]->insertionCode = 'A';
  const std::string before = Snapshot(0);
  const std::string gromos = Job(kJobGromos);
  EXPECT_TRUE(Has(gromos, "***      5 ***-----Chain Should be renumbered from 5 after minimisation\n"));
  EXPECT_TRUE(Has(gromos, "    3 CYS   SG        14"));
  EXPECT_TRUE(Has(gromos, "    1    3\n"));
  EXPECT_EQ(Snapshot(0), before);
  EXPECT_STREQ(gLayer[0].groups[2]->resNumText, "8");
  EXPECT_EQ(gLayer[0].groups[1]->insertionCode, 'A');
  EXPECT_EQ(gLayer[0].groups[0]->code, 'C');
  // A refusal after the bridges were found changes nothing either.
  gLayer[0].groups[1]->atom(2)[0] = kNoPosition;
  const std::string unplaced = Snapshot(0);
  std::vector<std::string> alerts;
  EXPECT_EQ(Job(kJobGromos, &alerts), "refused");
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0], "Job not created: atom C of GLY 6 (chain A) has no position.");
  EXPECT_EQ(Snapshot(0), unplaced);
}

// One chain of 7300 Lys holds 65700 atoms: the serials count on past 65535
// in both blocks, and the terminal oxygen takes the next.
TEST_F(MinimizeJobs, SerialsCountPast65535) {
  std::vector<Residue> chain;
  for (int n = 1; n <= 7300; ++n) chain.push_back({'A', n, 'K'});
  MakeLayer(chain);
  const std::string text = Job(kJobGromos);
  EXPECT_TRUE(Has(text, " 7282 LYS   N      65530"));
  EXPECT_TRUE(Has(text, " 7283 LYS   N      65539"));
  EXPECT_TRUE(Has(text, " 7300 LYS   OE     65701"));
  EXPECT_FALSE(Has(text, " 7283 LYS   N          3"));  // a 16-bit serial would wrap to 3
}

// More Cys, strands, chain entries and bridges than fixed tables of 200,
// 49 and 50 held: 105 chains alternating A and B, each of two bridged Cys.
TEST_F(MinimizeJobs, ManyCysStrandsAndBridgesAllWritten) {
  std::vector<Residue> r;
  for (int c = 0; c < 105; ++c)
    for (int k = 0; k < 2; ++k) {
      Residue cys{c % 2 ? 'B' : 'A', 2 * c + k + 1, 'C'};
      cys.placeSg = true;
      cys.sg[0] = 10.0 * c;
      cys.sg[2] = 2.03 * k;
      r.push_back(cys);
    }
  MakeLayer(r);
  auto count = [](const std::string& text, const std::string& piece) {
    int n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
  };
  const std::string charmm = Job(kJobCharmm), amber = Job(kJobAmber), gromos = Job(kJobGromos);
  EXPECT_EQ(count(charmm, "PATCH DISU"), 105);
  EXPECT_TRUE(Has(charmm, "PATCH DISU XA 209 XA 210 SETUP\n"));
  EXPECT_EQ(count(amber, "SG  SG      0\n"), 105);
  EXPECT_EQ(count(amber, "\nP   1    0    1    3    1\n"), 105);
  EXPECT_TRUE(Has(gromos, "number of GROMOS chains that follow in this file:\n105\n"));
  EXPECT_EQ(count(gromos, "#NMSS[1..NRSS,1..2]\n    1    2\n"), 105);
}

// A Cys without a placed SG (or without an SG at all) bridges nothing;
// the atom is not a coordinate the CHARMM and AMBER jobs need.
TEST_F(MinimizeJobs, CysWithoutPlacedSgMakesNoBridge) {
  std::vector<Residue> r = {{'A', 1, 'C'}, {'A', 2, 'C'}};
  r[0].placeSg = r[1].placeSg = true;
  r[1].sg[2] = 2.03;
  MakeLayer(r);
  EXPECT_TRUE(Has(Job(kJobCharmm), "PATCH DISU"));
  for (int k = 0; k < 3; ++k) gLayer[0].groups[1]->atom(5)[k] = kNoPosition;
  EXPECT_FALSE(Has(Job(kJobCharmm), "PATCH DISU"));
  EXPECT_FALSE(Has(Job(kJobAmber), "CYX"));
  ResizeGroupAtoms(*gLayer[0].groups[1], gLayer[0].atomInfos[1], 5, 0);
  EXPECT_FALSE(Has(Job(kJobCharmm), "PATCH DISU"));
}

TEST_F(MinimizeJobs, BadInputAlertsAndWritesNothing) {
  struct Case {
    const char* what;
    std::function<void()> setUp;
    int program;
    std::string alert;
  };
  const std::vector<Case> cases = {
      {"nothing selected, CHARMM", [] { Select(0, {}); }, kJobCharmm, "No amino-acids selected for minimisation"},
      {"nothing selected, AMBER", [] { Select(0, {}); }, kJobAmber, "No amino-acids selected for minimisation"},
      {"nothing selected, GROMOS", [] { Select(0, {}); }, kJobGromos, "No amino-acids selected for minimisation"},
      {"only the HET group selected, CHARMM", [] { Select(0, {{'B', 101}}); }, kJobCharmm,
       "No amino-acids selected for minimisation"},
      {"AMBER numbering 1-5 then 7-9",
       [] {
         for (int n = 6; n <= 8; ++n) {
           GroupRecord& g = *gLayer[0].groups[static_cast<size_t>(GroupIndex(0, 'B', n))];
           std::snprintf(g.resNumText, sizeof g.resNumText, "%d", n + 1);
         }
       },
       kJobAmber,
       "Job not created: residues numbering problem. The minimisation would likely give unexpected results (if "
       "any). Please read the tutorial"},
  };
  const std::string path = folder_ + "/old.pdb";
  for (const Case& c : cases) {
    LoadFixture();
    c.setUp();
    std::ofstream(path) << "old job\n";
    const std::string before = Snapshot(0);
    ClearAlertLog();
    EXPECT_EQ(WriteMinimizeJob(c.program, 0, path), 1) << c.what;
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{c.alert}) << c.what;
    EXPECT_EQ(ReadWholeFile(path), "old job\n") << c.what;
    EXPECT_EQ(Snapshot(0), before) << c.what;
  }
  // A folder that refuses new files: the alert, the old job untouched.
  LoadFixture();
  fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
  if (::access((folder_ + "/probe").c_str(), F_OK) != 0 && ::geteuid() != 0) {
    ClearAlertLog();
    EXPECT_EQ(WriteMinimizeJob(kJobGromos, 0, path), 1);
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{"Cannot create file"});
    EXPECT_EQ(ReadWholeFile(path), "old job\n");
  }
  fs::permissions(folder_, fs::perms::owner_all);
}

// A write that fails half-way (here the file-size limit, which holds for
// every user): the alert, the old job as it was, no temporary file left.
TEST_F(MinimizeJobs, FailedWriteLeavesTheOldJob) {
  const std::string path = folder_ + "/job.pdb";
  std::ofstream(path) << "old job\n";
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  ClearAlertLog();
  const int result = WriteGromosJob(0, path);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(AlertTexts(), std::vector<std::string>{"The job file could not be written completely (is the disk full?); "
                                                   "nothing was left behind: " + path});
  EXPECT_EQ(ReadWholeFile(path), "old job\n");
  int files = 0;
  for (const auto& entry : fs::directory_iterator(folder_)) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1);
}

// A job replaces an old file of its name whole (no old text before it) and
// leaves no temporary file beside it.
TEST_F(MinimizeJobs, JobReplacesOldFileWhole) {
  const std::string path = folder_ + "/job.pdb";
  std::ofstream(path) << "an old job that must not stay at the start\n";
  ASSERT_EQ(WriteCharmmJob(0, path), 0);
  EXPECT_EQ(ReadWholeFile(path), Job(kJobCharmm));
  int files = 0;
  for (const auto& entry : fs::directory_iterator(folder_)) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1);
}

TEST(MinimizeJobNames, GetMdatAndJobNames) {
  ClearAlertLog();
  const std::vector<std::pair<std::string, int>> mdat = {{"ALA ", 7},  {"CYSH", 9},  {"CYS1", 8}, {"HISA", 13},
                                                         {"LYSH", 14}, {"TRP ", 22}, {"PRO ", 8}, {"GLY ", 6}};
  for (auto [name, n] : mdat) EXPECT_EQ(GetMDAT(name), n) << name;
  EXPECT_TRUE(AlertLog().empty());
  EXPECT_EQ(GetMDAT("HEME"), 0);
  EXPECT_EQ(AlertTexts(), std::vector<std::string>{"unknown residue in GetMDAT"});
  const std::vector<std::pair<std::string, bool>> names = {
      {"ubq.pdb", true}, {"a b;$(x).pdb", true}, {"", false}, {".hidden.pdb", false},
      {"..", false},     {"../up.pdb", false},   {"sub/x.pdb", false}, {"tab\t.pdb", false}};
  for (auto [name, ok] : names) EXPECT_EQ(IsJobName(name), ok) << name;
}

TEST(HetTopologies, ParseTable) {
  struct Case {
    std::string text;
    bool ok;
    std::string block;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"#HET  HEME  haem\n FE    FE   \n CHA   CHA \n", true, "HEME", {" FE    FE   ", " CHA   CHA  "}},
      {"#HET  SO4\n S     S\n\n   \n", true, "SO4 ", {" S     S    "}},   // short lines padded, blank ones skipped
      {"#\n", true, "    ", {}},                                        // no name: blanks
      {"#HET  ABCD\r\n C1    C1   extra text\r\n", true, "ABCD", {" C1    C1   "}},  // CR LF, 12 columns kept
      {"HET  HEME\n FE    FE\n", false, "", {}},                          // no '#'
      {"", false, "", {}},
  };
  for (const Case& c : cases) {
    HetTopology t;
    EXPECT_EQ(ParseHetTopology(c.text, t), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(t.blockName, c.block) << c.text;
    EXPECT_EQ(t.lines, c.lines) << c.text;
  }
  HetTopology t;
  ASSERT_TRUE(ParseHetTopology("#HET  SO4\n O2    OS2 \n S     S   \n X9    X   \n", t));
  std::string gromos;
  EXPECT_EQ(FindHetAtom(t, 0, {" S  ", " O1 ", " O2 "}, gromos), 2);
  EXPECT_EQ(gromos, " OS2 ");
  EXPECT_EQ(FindHetAtom(t, 1, {" S  ", " O1 ", " O2 "}, gromos), 0);
  EXPECT_EQ(FindHetAtom(t, 2, {" S  ", " O1 ", " O2 "}, gromos), -1);
  EXPECT_EQ(FindHetAtom(t, 3, {" S  "}, gromos), -1);
  EXPECT_EQ(HetTopologyFileName(" HEM"), "HEM.het");
  EXPECT_EQ(HetTopologyFileName("SO4"), "SO4.het");
}

TEST_F(MinimizeJobs, HetGroupsWithoutTopologyOrAtomsAreSaid) {
  // A HET atom line naming no atom of the group: the alert with the line's
  // index, the group's atoms before it written, the job written.
  std::ofstream(folder_ + "/_stuff_/grmtopol/SO4.het") << "#HET  SO4\n S     S   \n O9    OS9 \n O1    OS1 \n";
  std::vector<std::string> alerts;
  const std::string text = Job(kJobGromos, &alerts);
  EXPECT_EQ(alerts, std::vector<std::string>{"Atom Not Found: Gromos index =   (1)"});
  EXPECT_TRUE(Has(text, "    1 SO4    S         1"));
  EXPECT_FALSE(Has(text, "OS1"));
  // Not a HET topology: the alert, the group written without atoms.
  std::ofstream(folder_ + "/_stuff_/grmtopol/SO4.het") << "SO4 without its mark\n";
  EXPECT_NE(Job(kJobGromos, &alerts), "refused");
  EXPECT_EQ(alerts, std::vector<std::string>{"Wrong File Format for residue SO4"});
  // No topology at all: the group is left out, with the warning.
  fs::remove(folder_ + "/_stuff_/grmtopol/SO4.het");
  const std::string without = Job(kJobGromos, &alerts);
  EXPECT_EQ(alerts, std::vector<std::string>{"Warning: some groups will be ignored (Nucleotides or HETATMs)"});
  EXPECT_TRUE(Has(without, "number of GROMOS chains that follow in this file:\n2\n"));
}

// Outside readers of the jobs of 1ubq (informative): gemmi reads the PDB
// part of the CHARMM and AMBER jobs; chain A's POSITION block of the
// GROMOS job, as a GROMOS96 file, converts with gmx editconf and its atoms
// lie where the AMBER job's PDB part puts them.
TEST(MinimizeJobsOutside, GemmiReadsThePdbPartAndGmxTheGromosBlock) {
  if (std::system("/usr/bin/python3 -c 'import gemmi' >/dev/null 2>&1") != 0) FAIL() << "python3-gemmi is not installed; ./test.sh installs it";
  if (std::system("command -v gmx >/dev/null 2>&1") != 0) FAIL() << "gmx (gromacs) is not installed; ./test.sh installs it";
  ResetLoaderTestState(true);
  gLoadIgnoreSolvent = 1;  // the program's default: the crystal waters stay out
  ASSERT_EQ(LoadTestText(ReadWholeFile(SharedStructure("1ubq.pdb")), "1ubq.pdb"), 1);
  gCurrentLayer = 0;
  SetJobSettings();
  int amino = 0, atoms = 0, oxt = 0;
  for (auto& g : gLayer[0].groups) {
    if (g->flags & kGroupOXT) oxt += g->atomCount;
    const int n = std::atoi(g->resNumText);
    if (n >= 20 && n <= 30) g->flags |= kGroupSelected;
    else g->flags &= ~kGroupSelected;
    if (g->code >= 'A' && g->code <= 'Y' && !(g->flags & (kGroupHHT | kGroupOXT)) && g->atomCount >= 4) {
      ++amino;
      atoms += g->atomCount;
    }
  }
  const std::string folder = TestOutputDir() + "/minimize_outside_" + std::to_string(::getpid());
  fs::remove_all(folder);
  fs::create_directories(folder);
  ASSERT_EQ(WriteCharmmJob(0, folder + "/charmm.pdb"), 0);
  ASSERT_EQ(WriteAmberJob(0, folder + "/amber.pdb"), 0);
  ASSERT_EQ(WriteGromosJob(0, folder + "/gromos.pdb"), 0);
  const std::string command = "/usr/bin/python3 " + std::string(TALMA_SOURCE_DIR) +
                              "/tests/build/minimize_jobs_check.py " + folder + "/charmm.pdb " + folder +
                              "/amber.pdb " + folder + "/gromos.pdb " + folder + " 2>&1";
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
  }
  std::map<std::string, std::string> v;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
    if (const size_t eq = line.find('='); eq != std::string::npos) v[line.substr(0, eq)] = line.substr(eq + 1);
  std::printf("%s", output.c_str());
  EXPECT_EQ(v["charmm_residues"], std::to_string(amino)) << output;
  EXPECT_EQ(v["charmm_atoms"], std::to_string(atoms + oxt));  // the writer's OXT too
  EXPECT_EQ(v["amber_residues"], std::to_string(amino));
  EXPECT_EQ(v["amber_atoms"], std::to_string(atoms + oxt));
  EXPECT_EQ(v["gmx_status"], "0");
  EXPECT_EQ(v["gmx_atoms"], std::to_string(atoms + 1));  // with the terminal oxygen
  // Every atom but Ile's CD (CD1 in the AMBER text) and the terminal oxygen.
  EXPECT_GE(std::atoi(v["gmx_matched"].c_str()), atoms - 10);
  EXPECT_LE(std::atof(v["gmx_max_deviation"].c_str()), 0.011);
  fs::remove_all(folder);
}

}  // namespace
