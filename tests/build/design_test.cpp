// Sequence design and side-chain annealing on 1ubq: the design's report and
// compressed PDB files beside it, its trial cap; the annealing's repeatable
// runs by seed, its files, and its refusals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "build/build_hooks.h"
#include "build/force_field.h"
#include "build/sequence_design.h"
#include "build/sidechain_annealing.h"
#include "model/alerts.h"
#include "model/dialog_services.h"
#include "model/paths.h"
#include "model/random_generator.h"
#include "model/selection.h"
#include "model/settings.h"
#include "model/state.h"
#include "support/test_output.h"
#include "support_build.h"
#include "support_loading.h"

namespace fs = std::filesystem;

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}
std::vector<std::string> Files(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}
std::vector<std::string> Alerts() {
  std::vector<std::string> texts;
  for (const auto& a : AlertLog()) texts.push_back(a.text);
  return texts;
}

class Design : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = TestOutputDir() + "/design_" + std::to_string(::getpid());
    fs::create_directories(dir_ + "/work");
    fs::create_directories(dir_ + "/reports");
    fs::create_directories(dir_ + "/temp");
    LoadUbiquitin();
    gBaseDir = std::string(TALMA_SOURCE_DIR) + "/data";
    gTempDir = dir_ + "/temp";
    FreeForceField();
    savedTerms_ = gEnergyTerms;
    savedRadius_ = gNeighborRadius;
    savedCone_ = gNeighborConeAngle;
    savedAnneal_ = gAnnealParams;
    savedDialog_ = gDialogs.RunAnnealDialog;
    savedDirectory_ = fs::current_path();
    fs::current_path(dir_ + "/work");
  }
  void TearDown() override {
    fs::current_path(savedDirectory_);
    gEnergyTerms = savedTerms_;
    gNeighborRadius = savedRadius_;
    gNeighborConeAngle = savedCone_;
    gAnnealParams = savedAnneal_;
    gDialogs.RunAnnealDialog = savedDialog_;
    FreeForceField();
    fs::remove_all(dir_);
    gTempDir.clear();
  }
  void SelectResidues(const std::vector<int>& numbers) {
    std::vector<int> groups;
    for (int n : numbers) groups.push_back(GroupOf(n));
    SelectOnly(0, groups);
  }
  std::string dir_;
  uint32_t savedTerms_ = 0;
  double savedRadius_ = 0, savedCone_ = 0;
  AnnealParams savedAnneal_;
  int (*savedDialog_)() = nullptr;
  fs::path savedDirectory_;
};

TEST_F(Design, WritesDesignsBesideTheReportAndStopsAtItsCap) {
  std::vector<int> all;
  for (int n = 1; n <= 76; ++n) all.push_back(n);
  SelectResidues(all);
  gLayer[0].name = "../ubq";  // a name that would leave the folder
  const std::string report = dir_ + "/reports/design.txt";
  gPath = report;
  testing::internal::CaptureStdout();
  const int result = DesignByMutation(0, 5, 99.0, 100.0, false, 20000);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(result, 0) << out;

  // Five designs: a header and a sequence line each, after the original.
  std::vector<std::string> lines = Lines(Read(report));
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0].rfind(">" + gLayer[0].name + " (original) *FF*", 0), 0u) << lines[0];
  for (int k = 1; k <= 5; ++k) {
    const std::string& header = lines[2 * k];
    char number[8];
    std::snprintf(number, sizeof number, "%03d", k);
    EXPECT_EQ(header.rfind(">" + gLayer[0].name + number + " *FF*", 0), 0u) << header;
    double initial = 0, between = 0;
    ASSERT_EQ(std::sscanf(header.c_str() + header.find("ident = "), "ident = %lf%%(%lf%%)", &initial, &between), 2)
        << header;
    EXPECT_LE(initial, 99.0) << header;
    EXPECT_EQ(lines[2 * k + 1].size(), lines[1].size());
  }
  EXPECT_NE(out.find(" WRITTEN. "), std::string::npos);
  EXPECT_NE(out.find("# aa that can be mutated: 76\n"), std::string::npos) << out;

  // The fifth design as a compressed PDB file beside the report, nothing in
  // the working folder and no uncompressed file left.
  const std::string gz = SafeFileName(gLayer[0].name) + "005.pdb.gz";
  EXPECT_EQ(Files(dir_ + "/reports"), (std::vector<std::string>{gz, "design.txt"}));
  EXPECT_EQ(gz, "_._ubq005.pdb.gz");
  EXPECT_TRUE(Files(dir_ + "/work").empty());
  EXPECT_EQ(Files(dir_), (std::vector<std::string>{"reports", "temp", "work"}));
  const std::string bytes = Read(dir_ + "/reports/" + gz);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x1f);
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0x8b);
  EXPECT_EQ(gEnergyTerms, 0x60u);

  // Limits nothing passes: the run stops at its cap, the report keeps the
  // earlier run and gets this run's original.
  gPath = report;
  testing::internal::CaptureStdout();
  EXPECT_EQ(DesignByMutation(0, 3, 0.0, 0.0, true, 300), 1);
  const std::string capped = testing::internal::GetCapturedStdout();
  EXPECT_NE(capped.find("Design stopped after 300 trials: 0 of 3 designs written.\n"), std::string::npos) << capped;
  lines = Lines(Read(report));
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[12].rfind(">" + gLayer[0].name + " (original)", 0), 0u);

  // Nothing selected; a report that cannot be made.
  SelectOnly(0, {});
  gPath = report;
  testing::internal::CaptureStdout();
  EXPECT_EQ(DesignByMutation(0, 3, 100.0, 100.0, true), 1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("can be mutated (select amino acids). Abort."),
            std::string::npos);
  gPath = dir_ + "/missing/design.txt";
  testing::internal::CaptureStdout();
  EXPECT_EQ(DesignByMutation(0, 3, 100.0, 100.0, false), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Could not open report file " + dir_ + "/missing/design.txt. Abort.\n");
}

class Annealing : public Design {
 protected:
  void SetUp() override {
    Design::SetUp();
    gDialogs.RunAnnealDialog = [] { return 0; };
  }
  // Anneals residues of a fresh 1ubq with the seed; the two logs.
  std::vector<std::string> Run(double seed) {
    LoadUbiquitin();
    gBaseDir = std::string(TALMA_SOURCE_DIR) + "/data";
    gTempDir = dir_ + "/temp";
    FreeForceField();
    SelectResidues({6, 8, 11, 27, 42, 48, 70});
    gAnnealParams = AnnealParams{15, 300, 1000, 20, 1000, 300, 10, 300, 300, seed, 2};
    EXPECT_EQ(AnnealSideChains(0), 0);
    return {Read(gTempDir + "/ANNEAL0.log"), Read(gTempDir + "/ANNEAL1.log")};
  }
};

TEST_F(Annealing, SameSettingsGiveTheSameLogs) {
  const std::vector<std::string> first = Run(2.5);
  ASSERT_EQ(Lines(first[0]).size(), 45u);
  ASSERT_EQ(Lines(first[1]).size(), 45u);
  EXPECT_NE(first[0], first[1]);  // the second experiment goes on drawing
  // A log line: temperature, accepted score, best energy.
  double t = 0, s = 0, e = 0;
  EXPECT_EQ(std::sscanf(Lines(first[0])[0].c_str(), "%lf\t%lf\t%lf", &t, &s, &e), 3);
  EXPECT_EQ(t, 300.0);
  EXPECT_EQ(Lines(first[0])[15].substr(0, 8), "1000.000");
  EXPECT_TRUE(fs::exists(gTempDir + "/ANNEAL0.pdb"));
  EXPECT_TRUE(fs::exists(gTempDir + "/ANNEAL1.pdb"));
  EXPECT_EQ(CountSelectedGroups(0), 7);  // the selection comes back
  EXPECT_EQ(gEnergyTerms, 0x60u);

  EXPECT_EQ(Run(2.5), first);
  EXPECT_EQ(Run(3.0), first);  // 2.5 skips three draws
  EXPECT_NE(Run(2.0), first);
}

TEST_F(Annealing, RefusalsRunNothing) {
  static int dialogs = 0;
  struct Row {
    const char* why;
    std::vector<int> residues;
    int dialogAnswer;
    std::vector<std::string> alerts;
    int dialogsShown;
  } rows[] = {
      {"nothing selected", {}, 0,
       {"No side chain to anneal: select the residues whose side chains should move."}, 0},
      {"glycines only", {10, 35}, 0,
       {"No side chain to anneal: select the residues whose side chains should move."}, 0},
      {"cancel", {8}, 1, {}, 1},
  };
  for (const Row& r : rows) {
    LoadUbiquitin();
    gTempDir = dir_ + "/temp";
    SelectResidues(r.residues);
    dialogs = 0;
    static int answer = 0;
    answer = r.dialogAnswer;
    gDialogs.RunAnnealDialog = [] {
      ++dialogs;
      return answer;
    };
    EXPECT_EQ(AnnealSideChains(0), 1) << r.why;
    EXPECT_EQ(Alerts(), r.alerts) << r.why;
    EXPECT_EQ(dialogs, r.dialogsShown) << r.why;
    EXPECT_TRUE(Files(gTempDir).empty()) << r.why;
  }

  // No experiment wanted: the side chains the allowed-rotamer test tried
  // come back as they were.
  LoadUbiquitin();
  gTempDir = dir_ + "/temp";
  SelectResidues({8, 48});
  const std::vector<Point3> leucine = HeavyAtoms(0, GroupOf(8)), lysine = HeavyAtoms(0, GroupOf(48));
  gAnnealParams.experiments = 0;
  gDialogs.RunAnnealDialog = [] { return 0; };
  EXPECT_EQ(AnnealSideChains(0), 0);
  EXPECT_EQ(MaxDeviation(leucine, HeavyAtoms(0, GroupOf(8))), 0.0);
  EXPECT_EQ(MaxDeviation(lysine, HeavyAtoms(0, GroupOf(48))), 0.0);
  EXPECT_TRUE(Files(gTempDir).empty());
}

// An atom of Ile 30 put 0.00002 A from the CA of Leu 8: every energy of
// Leu 8 overflows the force field's Lennard-Jones term, so no sum is a
// finite number.
TEST_F(Annealing, EnergiesThatAreNoNumberAreLoggedAsHuge) {
  const double* ca = gLayer[0].groups[GroupOf(8)]->atom(1);
  double* cb = gLayer[0].groups[GroupOf(30)]->atom(4);
  cb[0] = ca[0] + 2e-5;
  cb[1] = ca[1];
  cb[2] = ca[2];
  SelectResidues({8, 48});
  gAnnealParams = AnnealParams{5, 300, 300, 5, 300, 300, 5, 300, 300, 0.0, 1};
  ASSERT_EQ(AnnealSideChains(0), 0);
  const std::vector<std::string> lines = Lines(Read(gTempDir + "/ANNEAL0.log"));
  ASSERT_EQ(lines.size(), 15u);
  // Before the first best the energy is the start value; from then on the
  // sum that is not a number.
  int huge = 0;
  for (const std::string& line : lines) {
    const std::string energy = line.substr(line.rfind('\t') + 1);
    EXPECT_TRUE(energy == "10000000000000000.000" || energy == "999999872.000") << line;
    huge += energy == "999999872.000";
  }
  EXPECT_GT(huge, 0);
}

// The best assignments' energies come from the force field when it has its
// parameter files (kJ/mol, not whole numbers); without them the contact
// score (twice the clashes less the H-bonds: whole numbers) ranks them; the
// run is not stopped and tells of the missing file once, not at every
// energy.
TEST_F(Annealing, TheForceFieldRanksWhenItCanElseTheContacts) {
  for (const bool forceField : {true, false}) {
    SCOPED_TRACE(forceField ? "force field" : "no parameter files");
    LoadUbiquitin();
    gTempDir = dir_ + "/temp";
    FreeForceField();
    std::optional<NoForceField> none;
    if (!forceField) none.emplace();
    ClearAlertLog();
    SelectResidues({6, 8, 11, 27, 42, 48, 70});
    gAnnealParams = AnnealParams{15, 300, 1000, 20, 1000, 300, 10, 300, 300, 0.0, 1};
    ASSERT_EQ(AnnealSideChains(0), 0);
    if (!forceField) {
      EXPECT_EQ(Alerts(), std::vector<std::string>{"Cannot open file nonbonds.prm"});
    }
    int energies = 0, whole = 0;
    for (const std::string& line : Lines(Read(gTempDir + "/ANNEAL0.log"))) {
      const double e = std::atof(line.c_str() + line.rfind('\t') + 1);
      if (e == 1e16) continue;
      ++energies;
      whole += e == std::round(e);
    }
    ASSERT_GT(energies, 0);
    if (forceField) {
      EXPECT_LT(whole, energies);
    } else {
      EXPECT_EQ(whole, energies);
    }
  }
}

TEST_F(Annealing, AtMost500SideChains) {
  // Eight copies of 1ubq's chain side by side: over 500 side chains.
  std::string text;
  std::istringstream in(Read(SharedStructure("1ubq.pdb")));
  for (int copy = 0; copy < 8; ++copy) {
    in.clear();
    in.seekg(0);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("ATOM  ", 0) != 0) continue;
      line[21] = static_cast<char>('A' + copy);
      char x[9];
      std::snprintf(x, sizeof x, "%8.3f", std::atof(line.substr(30, 8).c_str()) + 50.0 * copy);
      line.replace(30, 8, x);
      text += line + "\n";
    }
  }
  text += "END\n";
  LoadUbiquitin();
  ResetLoaderTestState(true);
  LoadTestText(text, "eight.pdb");
  ASSERT_EQ(gLastLayer, 0);
  gCurrentLayer = 0;
  ClearAlertLog();
  for (auto& g : gLayer[0].groups) g->flags |= kGroupSelected;
  static int dialogs = 0;
  dialogs = 0;
  gDialogs.RunAnnealDialog = [] { return ++dialogs, 0; };
  EXPECT_EQ(AnnealSideChains(0), 1);
  EXPECT_EQ(Alerts(), (std::vector<std::string>{"Too many simultaneously selected sidechains. Max =   (500)"}));
  EXPECT_EQ(dialogs, 0);
}

TEST_F(Annealing, SkippingDrawsMatchesDrawing) {
  for (uint64_t skip : {0ull, 1ull, 3ull, 1000ull}) {
    ResetRandomGenerator();
    for (uint64_t k = 0; k < skip; ++k) NextUniform();
    const double drawn = NextUniform();
    ResetRandomGenerator();
    SkipRandomDraws(skip);
    EXPECT_EQ(NextUniform(), drawn) << skip;
  }
}

}  // namespace
