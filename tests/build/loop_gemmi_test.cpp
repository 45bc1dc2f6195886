// Rebuilt loops of 1ubq read back by gemmi: a fragment fetched from the
// loop database, saved by the program's writer, keeps the N, CA, C of its
// source structure (superposed within 0.01 A); a phi/psi candidate line
// leaves the library's phi/psi on the loop (0.05 degrees) with the closure
// fields of its line matching the peptide bond gemmi measures.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "build/build_hooks.h"
#include "build/loop_database.h"
#include "build/loop_results.h"
#include "build/loop_search.h"
#include "model/file_handle.h"
#include "model/paths.h"
#include "model/state.h"
#include "support/command_output.h"
#include "support/test_output.h"
#include "support_build.h"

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
int64_t LineStart(const std::string& text, int n) {
  size_t at = 0;
  for (int k = 0; k < n; ++k) at = text.find('\n', at) + 1;
  return static_cast<int64_t>(at);
}
std::string Script() { return "/usr/bin/python3 '" TALMA_SOURCE_DIR "/tests/build/gemmi_loop_check.py' "; }

// The backbone of groups [first, last] of layer 0 as lines "NUMBER RESNAME
// ATOM X Y Z" with six decimals: the torsions gemmi measures are then the
// layer's, not those of coordinates rounded to the PDB format's three
// decimals (which alone moves a torsion by up to 0.08 degrees).
bool WriteBackboneText(const std::string& path, int first, int last) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  for (int g = first; g <= last; ++g) {
    const GroupRecord& G = *gLayer[0].groups[g];
    const char* names[3] = {"N", "CA", "C"};
    for (int a = 0; a < 3; ++a)
      std::fprintf(f, "%d %.3s %s %.6f %.6f %.6f\n", std::atoi(G.resNumText), G.resName, names[a], G.atom(a)[0],
                   G.atom(a)[1], G.atom(a)[2]);
  }
  return std::fclose(f) == 0;
}

double AngleGap(double a, double b) {
  const double d = std::fmod(std::fabs(a - b), 360.0);
  return std::min(d, 360.0 - d);
}

class LoopGemmi : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("/usr/bin/python3 -c 'import gemmi' >/dev/null 2>&1") != 0) FAIL() << "python3-gemmi is not installed; ./test.sh installs it";
    dir_ = TestOutputDir() + "/loop_gemmi_" + std::to_string(::getpid());
    fs::create_directories(dir_);
    LoadUbiquitin();
    gBaseDir = std::string(TALMA_SOURCE_DIR) + "/data";
    gTempDir = dir_;
    gLoopResultCounter = 0;
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
    gTempDir.clear();
  }
  std::string dir_;
};

TEST_F(LoopGemmi, FetchedFragmentsKeepTheirSourceBackbone) {
  const int a = GroupOf(7), b = GroupOf(12);  // four loop residues, L8 to V11
  ASSERT_EQ(SearchLoopDb(0, a, b - a), 0);
  ASSERT_GT(gLoopsFound, 0);
  const std::string list = gPath;
  const std::vector<std::string> lines = Lines(Read(list));
  for (int c = 0; c < std::min(gLoopsFound, 3); ++c) {
    const std::string& line = lines[6 + c];
    SCOPED_TRACE(line);
    FileHandle f = OpenFile(list, "rb+");
    ASSERT_TRUE(f);
    ASSERT_GE(ReadLoopFileHeader(f.get(), 4), 0);
    const std::string text = Read(list);
    ASSERT_EQ(FetchLoopFromDb(f.get(), LineStart(text, 6 + c), line), 0);
    f.reset();
    const std::string saved = dir_ + "/fetched" + std::to_string(c) + ".pdb";
    ASSERT_TRUE(SaveLayerAsPdb(0, saved));
    const std::string name = line.substr(0, 4) + (line[5] == ' ' ? '_' : line[5]);
    const std::string out = CommandOutput(Script() + "source '" + saved + "' 8 11 " + name);
    double rmsd = 1, worst = 1;
    int position = -1;
    ASSERT_EQ(std::sscanf(out.c_str(), "fit %lf %lf %d", &rmsd, &worst, &position), 3) << out;
    std::printf("fetched %s: RMSD %.5f A, largest deviation %.5f A from its source\n", name.c_str(), rmsd, worst);
    EXPECT_LT(worst, 0.01);
  }
}

TEST_F(LoopGemmi, PhiPsiLineGivesTheLibraryTorsionsAndItsClosure) {
  const int a = GroupOf(7), b = GroupOf(11);
  ASSERT_EQ(BuildLoopsByPhiPsi(0, a, b - a), 0);
  ASSERT_GT(gLoopsFound, 0);
  const std::string list = gPath;
  const int header = LoopHeaderLineCount(3);
  for (int c = 0; c < std::min(gLoopsFound, 3); ++c) {
    FileHandle f = OpenFile(list, "rb+");
    ASSERT_TRUE(f);
    ASSERT_GE(ReadLoopFileHeader(f.get(), 3), 0);
    for (int g = gLoopStart + 1; g < gLoopStart + gLoopLength; ++g) BuildResidueBackbone(0, g);
    std::string text = Read(list);
    ASSERT_EQ(ApplyLoopCandidate(f.get(), LineStart(text, header + c), Lines(text)[header + c]), 0);
    f.reset();
    const std::string line = Lines(Read(list))[header + c];
    SCOPED_TRACE(line);
    const std::string saved = dir_ + "/phipsi" + std::to_string(c) + ".txt";
    ASSERT_TRUE(WriteBackboneText(saved, gLoopStart - 1, gLoopStart + gLoopLength));
    const std::string out = CommandOutput(Script() + "torsions '" + saved + "' 7 10");
    ASSERT_FALSE(out.empty());

    std::map<int, std::pair<double, double>> torsions;
    double cn = 0, angle1 = 0, angle2 = 0;
    for (const std::string& l : Lines(out)) {
      int n = 0;
      double phi = 0, psi = 0;
      if (std::sscanf(l.c_str(), "res %d %lf %lf", &n, &phi, &psi) == 3) torsions[n] = {phi, psi};
      std::sscanf(l.c_str(), "closure %lf %lf %lf", &cn, &angle1, &angle2);
    }
    ASSERT_EQ(torsions.size(), 4u);
    double worst = 0;
    for (int i = 0; i < gLoopLength; ++i) {
      const int g = gLoopStart + i;
      const PhiPsiPairs& pairs = gPhiPsiLibrary[gLayer[0].groups[g]->code - 'A'];
      const int index = std::atoi(line.c_str() + 62 + 3 * i);
      const auto [phi, psi] = torsions[7 + i];
      worst = std::max(worst, AngleGap(phi, pairs.phi[index]));
      // The last position's psi ends on the second anchor, which stays.
      if (i + 1 < gLoopLength) worst = std::max(worst, AngleGap(psi, pairs.psi[index]));
    }
    std::printf("phi/psi line %d: largest torsion gap %.4f degrees; C-N %.4f A, angles %.3f %.3f\n", c, worst, cn,
                angle1, angle2);
    EXPECT_LT(worst, 0.05);
    // "%6.2f %8.2f %8.2f!": C-N minus 1.335, CA-C-N minus 116.6, C-N-CA
    // minus 121.9, each to its two decimals.
    double fields[3] = {0, 0, 0};
    ASSERT_EQ(std::sscanf(line.c_str(), "%lf %lf %lf", &fields[0], &fields[1], &fields[2]), 3);
    EXPECT_NEAR(fields[0], cn - 1.335, 0.0051);
    EXPECT_NEAR(fields[1], angle1 - 116.6, 0.0051);
    EXPECT_NEAR(fields[2], angle2 - 121.9, 0.0051);
  }
}

// The closing omega a line of either kind shows is the omega gemmi measures
// on the loop the line builds, and the lines of twisted closures (more than
// 30 degrees from trans) come after the others. The peptide at the first
// anchor is trans (phi/psi kind: built so) or the one of the fragment's
// source structure (database kind).
TEST_F(LoopGemmi, EveryLineShowsTheClosingOmegaItBuilds) {
  struct Row {
    const char* why;
    bool database;
    int first, last;  // anchors, residues of chain A
  } rows[] = {
      {"phi/psi, the L8-T9-G10 turn", false, 7, 11},
      {"phi/psi, the E51-D52-G53 turn", false, 50, 54},
      {"database, L8 to V11", true, 7, 12},
      {"database, the E51-D52-G53 turn", true, 50, 54},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    LoadUbiquitin();
    const int a = GroupOf(r.first), b = GroupOf(r.last);
    ASSERT_EQ(r.database ? SearchLoopDb(0, a, b - a) : BuildLoopsByPhiPsi(0, a, b - a), 0);
    ASSERT_GT(gLoopsFound, 0);
    const std::string list = gPath;
    const int header = r.database ? 6 : LoopHeaderLineCount(3);
    const std::vector<std::string> lines = Lines(Read(list));
    ASSERT_EQ(static_cast<int>(lines.size()), header + gLoopsFound);
    // The omega column: the fourth number after the "!".
    auto omegaOf = [](const std::string& line) {
      const char* p = line.c_str() + line.find('!') + 1;
      double value = 0;
      for (int k = 0; k < 4; ++k) {
        char* end = nullptr;
        value = std::strtod(p, &end);
        p = end;
      }
      return value;
    };
    int twisted = 0;
    bool twistedSeen = false;
    for (int c = 0; c < gLoopsFound; ++c) {
      const double omega = omegaOf(lines[header + c]);
      ASSERT_LE(std::fabs(omega), 180.0) << lines[header + c];
      const bool isTwisted = 180.0 - std::fabs(omega) > 30.0;
      EXPECT_FALSE(twistedSeen && !isTwisted) << "a near-trans line after a twisted one: " << lines[header + c];
      twistedSeen = twistedSeen || isTwisted;
      twisted += isTwisted;
    }
    std::printf("%s: %d lines, %d of them twisted\n", r.why, gLoopsFound, twisted);

    // The first lines and the last ones (the most twisted kind there is).
    std::vector<int> picks;
    for (int c = 0; c < gLoopsFound; ++c)
      if (c < 3 || c >= gLoopsFound - 2) picks.push_back(c);
    for (int c : picks) {
      const std::string line = lines[header + c];
      SCOPED_TRACE(line);
      {
        FileHandle f = OpenFile(list, "rb+");
        ASSERT_TRUE(f);
        ASSERT_GE(ReadLoopFileHeader(f.get(), r.database ? 4 : 3), 0);
        if (!r.database)  // the list window builds the backbone afresh when it opens
          for (int g = gLoopStart + 1; g < gLoopStart + gLoopLength; ++g) BuildResidueBackbone(0, g);
        const std::string text = Read(list);
        ASSERT_EQ(r.database ? FetchLoopFromDb(f.get(), LineStart(text, header + c), line)
                             : ApplyLoopCandidate(f.get(), LineStart(text, header + c), line),
                  0);
      }
      const std::string saved = dir_ + "/omega" + std::to_string(c) + ".txt";
      ASSERT_TRUE(WriteBackboneText(saved, a, b));
      const std::string out = CommandOutput(Script() + "torsions '" + saved + "' " + std::to_string(r.first + 1) + " " +
                                         std::to_string(r.last - 1));
      double firstOmega = 0, closingOmega = 0;
      bool read = false;
      for (const std::string& l : Lines(out))
        read = read || std::sscanf(l.c_str(), "omegas %lf %lf", &firstOmega, &closingOmega) == 2;
      ASSERT_TRUE(read) << out;
      std::printf("%s line %d: shows %.3f, gemmi measures %.4f at the second anchor and %.4f at the first\n", r.why,
                  c, omegaOf(line), closingOmega, firstOmega);
      EXPECT_LT(AngleGap(closingOmega, omegaOf(line)), 0.01);
      if (!r.database) {
        EXPECT_LT(AngleGap(firstOmega, 180.0), 0.01);
        continue;
      }
      if (c >= 2 && c < gLoopsFound - 1) continue;  // the source search is slow: two lines
      const std::string pdb = dir_ + "/omega" + std::to_string(c) + ".pdb";
      ASSERT_TRUE(SaveLayerAsPdb(0, pdb));
      const std::string name = line.substr(0, 4) + (line[5] == ' ' ? '_' : line[5]);
      const std::string fit = CommandOutput(Script() + "source '" + pdb + "' " + std::to_string(r.first + 1) + " " +
                                         std::to_string(r.last - 1) + " " + name);
      double rmsd = 1, worst = 1, sourceOmega = 0;
      int position = -1;
      ASSERT_EQ(std::sscanf(fit.c_str(), "fit %lf %lf %d %lf", &rmsd, &worst, &position, &sourceOmega), 4) << fit;
      // Coordinates rounded to three decimals move a torsion by up to 0.1 degrees.
      EXPECT_LT(AngleGap(firstOmega, sourceOmega), 0.2);
    }
  }
}

}  // namespace
