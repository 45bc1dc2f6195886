// Loop rebuilding on 1ubq: the phi/psi library reader, the search and its
// result file, applying and scoring candidate lines, damaged result files,
// and the clash list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <tuple>

#include "build/build_hooks.h"
#include "build/force_field.h"
#include "build/hydrogens.h"
#include "build/loop_results.h"
#include "build/loop_search.h"
#include "build/mutation.h"
#include "build/sidechain_fixing.h"
#include "model/alerts.h"
#include "model/file_handle.h"
#include "model/geometry.h"
#include "model/paths.h"
#include "model/progress_clock.h"
#include "model/settings.h"
#include "model/state.h"
#include "support_build.h"
#include "support_loading.h"

namespace fs = std::filesystem;

namespace {

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}
// Byte offset of line index n (0-based) of a text.
int64_t LineStart(const std::string& text, int n) {
  size_t at = 0;
  for (int k = 0; k < n; ++k) at = text.find('\n', at) + 1;
  return static_cast<int64_t>(at);
}

// Opens the result file and applies candidate line `index` (after the
// header); the return of ApplyLoopCandidate, or -1 when the header failed.
int ApplyLine(const std::string& path, int index, bool prepare = true) {
  FileHandle f = OpenFile(path, "rb+");
  if (!f) return -1;
  if (ReadLoopFileHeader(f.get(), 3) < 0) return -1;
  // The list window builds the loop's backbone afresh when it opens.
  if (prepare)
    for (int g = gLoopStart + 1; g < gLoopStart + gLoopLength; ++g) BuildResidueBackbone(gLoopSearchLayer, g);
  const std::string text = ReadWholeFile(path);
  const std::vector<std::string> lines = SplitLines(text);
  return ApplyLoopCandidate(f.get(), LineStart(text, 32 + index), lines.at(32 + index));
}

const char kIncompatible[] = "Sorry, this loop file is not compatible with the current version of talma";
const char kNoLoop[] = "Sorry, this loop file does not contain any loop";
const char kOtherSequence[] = "The current layer does not have the sequence corresponding to the rebuilt loop";
const char kAnchorsMoved[] =
    "The distance between anchor amino-acids is greater than expected. Can't use these loops!";
const char kDamagedLine[] = "Sorry, this line of the loop file is damaged; it was not applied.";

TEST(PhiPsiLibrary, LetterLinesReadAsFarAsTheyHold) {
  std::string twentySix = "A   30 ";
  for (int i = 0; i < 26; ++i) twentySix += " -60.0 -40.0";
  struct Row {
    const char* why;
    std::string line;
    bool read;
    int count;
    double firstPhi, lastPsi;
  } rows[] = {
      {"two pairs", "A    2  -60.0 -40.0 -70.0 140.0", true, 2, -60, 140},
      {"pairs that touch", "P    2 -160.0-140.0 175.0-175.0", true, 2, -160, -175},
      {"more than 25 keeps 25", twentySix, true, 25, -60, -40},
      {"a count beyond the line cuts", "A    3  -60.0 -40.0 -70.0 140.0", true, 2, -60, 140},
      {"an unreadable pair cuts", "A    2  -60.0 -40.0 abcdefghijkl", true, 1, -60, -40},
      {"a negative count is none", "A   -3  -60.0 -40.0", true, 0, 0, 0},
      {"no count", "A", false, 0, 0, 0},
  };
  for (const Row& r : rows) {
    PhiPsiPairs p;
    p.count = 9;
    EXPECT_EQ(ReadPhiPsiLetterLine(r.line, p), r.read) << r.why;
    ASSERT_EQ(p.count, r.count) << r.why;
    if (r.count == 0) continue;
    EXPECT_EQ(p.phi[0], r.firstPhi) << r.why;
    EXPECT_EQ(p.psi[r.count - 1], r.lastPsi) << r.why;
  }
}

TEST(PhiPsiLibrary, BuiltInAndFiles) {
  SetDefaultPhiPsiLibrary();
  const PhiPsiPairs& P = gPhiPsiLibrary['P' - 'A'];
  const PhiPsiPairs& G = gPhiPsiLibrary['G' - 'A'];
  ASSERT_EQ(P.count, 7);
  EXPECT_EQ(P.phi[0], -60);
  EXPECT_EQ(P.psi[6], -65);
  ASSERT_EQ(G.count, 10);
  EXPECT_EQ(G.phi[6], 70);
  EXPECT_EQ(G.psi[9], -95);
  EXPECT_EQ(gPhiPsiLibrary['A' - 'A'].count, 7);
  for (char c : {'B', 'J', 'O', 'U', 'X', 'Z'}) EXPECT_EQ(gPhiPsiLibrary[c - 'A'].count, 0) << c;

  // Without "#INIT_LOOP" the text is not a library; CR line ends are lines.
  EXPECT_FALSE(ReadPhiPsiLibraryText("A    1  -60.0 -40.0\n"));
  EXPECT_EQ(gPhiPsiLibrary['A' - 'A'].count, 7);
  ASSERT_TRUE(ReadPhiPsiLibraryText("#INIT_LOOP x\rA    1  -60.0 -40.0\r\nB    0\n"));
  EXPECT_EQ(gPhiPsiLibrary['A' - 'A'].count, 1);
  EXPECT_EQ(gPhiPsiLibrary['C' - 'A'].count, 0);  // letters without a line have no pairs

  // The shipped files by loop length; a folder without them gives the
  // built-in library.
  gBaseDir = std::string(TALMA_SOURCE_DIR) + "/data";
  for (int length : {4, 7, 12}) {
    LoadPhiPsiLibrary(length);
    const char* name = length <= 5 ? "tinyloop.txt" : length <= 8 ? "smalloop.txt" : "initloop.txt";
    const std::vector<std::string> lines = SplitLines(ReadWholeFile(gBaseDir + "/_stuff_/" + name));
    ASSERT_EQ(lines.size(), 27u) << name;
    PhiPsiPairs a;
    ReadPhiPsiLetterLine(lines[1], a);
    EXPECT_EQ(gPhiPsiLibrary[0].count, a.count) << name;
  }
  gBaseDir = "/nonexistent";
  LoadPhiPsiLibrary(4);
  EXPECT_EQ(gPhiPsiLibrary['G' - 'A'].count, 10);
}

class LoopSearch : public LoopFolderTest {
 protected:
  LoopSearch() : LoopFolderTest("loop_search") {}
  void TearDown() override {
    SetAlertPresenter({});
    gProgressFirstReport = 2.0;
    gProgressInterval = 0.5;
    LoopFolderTest::TearDown();
  }
  // A library file of the test's own in place of the shipped ones.
  void UseLibrary(const std::string& lines) {
    for (const char* name : {"tinyloop.txt", "smalloop.txt", "initloop.txt"})
      WriteWholeFile(dir_ + "/_stuff_/" + name, "#INIT_LOOP test\n" + lines);
    gBaseDir = dir_;
  }
  // Searches between residues first and last of chain A; the result path.
  std::string Search(int first, int last) {
    const int a = GroupOf(first), b = GroupOf(last);
    EXPECT_EQ(BuildLoopsByPhiPsi(0, a, b - a), 0);
    return gPath;
  }
};

TEST_F(LoopSearch, WritesClosingCandidatesAndLeavesTheLayer) {
  const auto before = AllAtoms();
  const int a = GroupOf(7), b = GroupOf(11);  // T7 and K11 around the L8-T9-G10 turn
  const std::string path = Search(7, 11);
  ASSERT_EQ(path, dir_ + "/_loops_1");
  ASSERT_GT(gLoopsFound, 0);
  EXPECT_EQ(MaxDeviation(before, AllAtoms()), 0.0);  // the trials are undone

  const std::vector<std::string> lines = SplitLines(ReadWholeFile(path));
  ASSERT_EQ(lines.size(), 32u + gLoopsFound);
  char first[64];
  std::snprintf(first, sizeof first, "#LOOP %9d. talma 260", gLoopsFound);
  EXPECT_EQ(lines[0].substr(0, 26), first);  // a note may follow (LoopFileNote)
  EXPECT_EQ(lines[1], " 0  0  0  0 ");
  EXPECT_EQ(lines[2], " 0  0  0  0 ");
  EXPECT_EQ(lines[3], "LTG");
  EXPECT_EQ(lines[4], std::to_string(a + 1) + " 8");
  EXPECT_EQ(lines[5].substr(0, 6), [&] {
    char t[16];
    std::snprintf(t, sizeof t, "%6.3f", Distance(AtomPoint(a, 1), AtomPoint(b, 1)));
    return std::string(t);
  }());
  EXPECT_EQ(lines[6].substr(0, 7), "A    7 ");
  // The environment is selected; the loop itself is not.
  int selected = 0;
  for (int g = 0; g < gLayer[0].groupCount(); ++g)
    if (gLayer[0].groups[g]->flags & kGroupSelected) {
      ++selected;
      EXPECT_TRUE(g <= a || g > b) << g;
    }
  EXPECT_GT(selected, 3);

  // Each candidate closes within 1.335 +- 0.5 A and takes its library pairs.
  for (int c = 0; c < std::min(gLoopsFound, 6); ++c) {
    SCOPED_TRACE(lines[32 + c]);
    EXPECT_EQ(lines[32 + c].size(), 62u + 3 * 4);
    EXPECT_EQ(lines[32 + c][24], '!');
    ASSERT_EQ(ApplyLine(path, c), 0);
    for (int g = a; g < b; ++g)  // side chains and oxygens are rebuilt
      for (const Point3& p : HeavyAtoms(0, g)) EXPECT_LT(std::fabs(p.x), 1000) << g;
    EXPECT_NEAR(Distance(AtomPoint(b - 1, 2), AtomPoint(b, 0)), 1.335, 0.5);
    EXPECT_NEAR(Distance(AtomPoint(b - 1, 2), AtomPoint(b, 0)) - 1.335, std::atof(lines[32 + c].c_str()), 0.006);
    for (int i = 0; i < 4; ++i) {
      const int g = a + i;
      const int index = std::atoi(lines[32 + c].substr(62 + 3 * i, 2).c_str());
      const PhiPsiPairs& p = gPhiPsiLibrary[gLayer[0].groups[g]->code - 'A'];
      EXPECT_NEAR(ComputeDihedral(AtomPoint(g - 1, 2), AtomPoint(g, 0), AtomPoint(g, 1), AtomPoint(g, 2)), p.phi[index], 0.05);
      if (i < 3) {  // the last psi turns nothing: the second anchor stays
        EXPECT_NEAR(ComputeDihedral(AtomPoint(g, 0), AtomPoint(g, 1), AtomPoint(g, 2), AtomPoint(g + 1, 0)), p.psi[index], 0.05);
      }
    }
  }
  // The second anchor stays where it was.
  EXPECT_EQ(MaxDeviation(HeavyAtoms(0, b), [&] {
              std::vector<Point3> v;
              size_t k = 0;
              for (int g = 0; g < b; ++g) k += gLayer[0].groups[g]->atomCount;
              for (int i = 0; i < gLayer[0].groups[b]->atomCount; ++i) v.push_back(before[k + i]);
              return v;
            }()),
            0.0);
}

// Each line is one branch of the search: its earlier positions fixed, the
// last one's pair the best closure. Every other pair of that last position
// is built here as the list builds a line (the backbone afresh, then the
// library torsions): when any of them closes with a near-trans peptide, the
// line's closure is near-trans too; of those, it is sound when any is, and
// lies nearest the ideal peptide (the three closure distances alone would
// favour the most squeezed junction). The shipped libraries, loops of 4 to
// 6 positions of 1ubq.
TEST_F(LoopSearch, ABranchKeepsANearTransClosureOverATwistedOne) {
  constexpr double kRadians = M_PI / 180.0;
  struct Row {
    int first, last;
  } rows[] = {{7, 11}, {7, 13}, {50, 54}, {45, 51}};
  int lines = 0, branchesWithBoth = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE("anchors " + std::to_string(r.first) + " and " + std::to_string(r.last));
    const std::string path = Search(r.first, r.last);
    const int a = gLoopStart, b = gLoopStart + gLoopLength, n = gLoopLength;
    const std::vector<std::string> text = SplitLines(ReadWholeFile(path));
    // Builds the pair indices; whether the distances close the loop, and
    // how.
    auto build = [&](const std::vector<int>& indices, LoopClosure& closure) {
      for (int g = a + 1; g < b; ++g) BuildResidueBackbone(0, g);
      for (int i = 0; i < n; ++i) {
        const int g = a + i;
        const PhiPsiPairs& p = gPhiPsiLibrary[gLayer[0].groups[g]->code - 'A'];
        const double phi = ComputeDihedral(AtomPoint(g - 1, 2), AtomPoint(g, 0), AtomPoint(g, 1), AtomPoint(g, 2));
        SetBackboneTorsion(0, g, b, 0, (phi - p.phi[indices[i]]) * kRadians);
        const double psi = ComputeDihedral(AtomPoint(g, 0), AtomPoint(g, 1), AtomPoint(g, 2), AtomPoint(g + 1, 0));
        SetBackboneTorsion(0, g, b, 1, (psi - p.psi[indices[i]]) * kRadians);
      }
      const double cn = DistanceSquared(AtomPoint(b - 1, 2), AtomPoint(b, 0));
      const double cca = DistanceSquared(AtomPoint(b - 1, 2), AtomPoint(b, 1));
      const double can = DistanceSquared(AtomPoint(b - 1, 1), AtomPoint(b, 0));
      closure = MeasureLoopClosure(AtomPoint(b - 1, 1), AtomPoint(b - 1, 2), AtomPoint(b, 0), AtomPoint(b, 1));
      return cn > 0.697225 && cn < 3.367225 && cca >= 4.0 && can >= 4.6225;
    };
    for (int c = 0; c < gLoopsFound && c < 60; ++c) {
      const std::string& line = text[32 + c];
      SCOPED_TRACE(line);
      std::vector<int> indices;
      for (int i = 0; i < n; ++i) indices.push_back(std::atoi(line.substr(62 + 3 * i, 2).c_str()));
      LoopClosure closure;
      ASSERT_TRUE(build(indices, closure)) << "the line closes";
      EXPECT_NEAR(closure.omega, std::atof(line.substr(52, 9).c_str()), 0.001) << "the line shows the omega it builds";
      const bool nearTrans = OmegaNearTrans(closure.omega);
      bool otherNearTrans = false, otherTwisted = false;
      const int count = gPhiPsiLibrary[gLayer[0].groups[b - 1]->code - 'A'].count;
      for (int k = 0; k < count; ++k) {
        std::vector<int> other = indices;
        other.back() = k;
        LoopClosure w;
        if (!build(other, w)) continue;
        otherNearTrans = otherNearTrans || OmegaNearTrans(w.omega);
        otherTwisted = otherTwisted || !OmegaNearTrans(w.omega);
        if (OmegaNearTrans(w.omega) == nearTrans) {
          EXPECT_TRUE(closure.Sound() || !w.Sound()) << "pair " << k << " closes soundly";
          if (closure.Sound() == w.Sound()) {
            EXPECT_LE(closure.Cost(), w.Cost() + 1e-9) << "pair " << k << " closes nearer the ideal peptide";
          }
        }
      }
      EXPECT_TRUE(nearTrans || !otherNearTrans) << "a near-trans closure of the branch was passed over";
      branchesWithBoth += otherNearTrans && otherTwisted;
      ++lines;
    }
  }
  std::printf("%d lines checked; %d branches close both near-trans and twisted\n", lines, branchesWithBoth);
  EXPECT_GT(branchesWithBoth, 0) << "the rows hold branches where the choice matters";
}

TEST_F(LoopSearch, RefusalsAndEmptyBranches) {
  // Too long: the numbered note, no file.
  EXPECT_EQ(BuildLoopsByPhiPsi(0, GroupOf(20), 20), 1);
  EXPECT_EQ(AlertTexts(), std::vector<std::string>{"Loop too big to be reconstructed this way. Max loop length:  (20)"});
  EXPECT_FALSE(fs::exists(dir_ + "/_loops_1"));

  // A letter without pairs ends every branch through it: no candidate, and
  // a file that says so.
  std::string library;
  for (char c = 'A'; c <= 'Z'; ++c) library += std::string(1, c) + (c == 'G' ? "    0\n" : "    1  -60.0 -40.0\n");
  UseLibrary(library);
  const auto before = AllAtoms();
  const std::string path = Search(7, 11);
  EXPECT_EQ(gLoopsFound, 0);
  EXPECT_EQ(SplitLines(ReadWholeFile(path))[0], "#LOOP         0. talma 260");
  EXPECT_EQ(MaxDeviation(before, AllAtoms()), 0.0);
}

TEST_F(LoopSearch, CancelRecordsWhereItStopped) {
  gProgressFirstReport = 0;
  gProgressInterval = 0;
  static int calls;
  calls = 0;
  AlertPresenter p;
  p.progress = [](int message, long, long) {
    EXPECT_EQ(message, 28);
    return ++calls >= 40 ? 1 : 0;
  };
  SetAlertPresenter(p);
  const std::string path = Search(30, 38);  // 8 positions: a long search
  const std::vector<std::string> lines = SplitLines(ReadWholeFile(path));
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(std::atoi(lines[0].c_str() + 5), gLoopsFound);
  EXPECT_EQ(lines.size(), 32u + gLoopsFound);
  EXPECT_NE(lines[1], " 0  0  0  0  0  0  0  0 ");
  // Each index is within its letter's pairs.
  std::istringstream in(lines[1]);
  int d = 0;
  for (int index; in >> index; ++d)
    EXPECT_LT(index, gPhiPsiLibrary[gLayer[0].groups[GroupOf(30) + d]->code - 'A'].count);
  EXPECT_EQ(d, 8);
}

TEST_F(LoopSearch, AFirstAnchorAtGroupZeroKeepsItsPlace) {
  const Point3 n = AtomPoint(0, 0), ca = AtomPoint(0, 1);
  const std::string path = Search(1, 7);
  ASSERT_GT(gLoopsFound, 0);
  ASSERT_EQ(ApplyLine(path, 0), 0);
  EXPECT_EQ(Distance(AtomPoint(0, 0), n), 0.0);
  EXPECT_EQ(Distance(AtomPoint(0, 1), ca), 0.0);
}

// The energy written is the force field's of the loop as built; one beyond
// what the field holds (an atom of Ile 30 put 0.3 A from the loop's CA of
// Leu 8) or beyond any number (0.00002 A: the Lennard-Jones term overflows)
// is written as 999999872.00; without the parameter files the line shows 0.
TEST_F(LoopSearch, ScoringWritesOnlyTheScoreFields) {
  const std::string path = Search(7, 11);
  ASSERT_GT(gLoopsFound, 1);
  const std::string before = ReadWholeFile(path);
  const int64_t start = LineStart(before, 33);
  const int a = GroupOf(7), b = GroupOf(11);
  ASSERT_EQ(ApplyLine(path, 1), 0);
  const Point3 ca = AtomPoint(a + 1, 1);
  double* cb = gLayer[0].groups[GroupOf(30)]->atom(4);
  const Point3 cbWas(cb);
  struct Row {
    const char* why;
    double offset;  // of Ile 30's CB from the CA; 0: where it is
    bool forceField;
    const char* field;  // nullptr: the energy as computed
  } rows[] = {
      {"as computed", 0, true, nullptr},
      {"above the limit", 0.3, true, " 999999872.00"},
      {"no number", 2e-5, true, " 999999872.00"},
      {"no parameter files", 0, false, "         0.00"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    WriteWholeFile(path, before);
    const Point3 at = r.offset > 0 ? Point3(ca.x + r.offset, ca.y, ca.z) : cbWas;
    cb[0] = at.x, cb[1] = at.y, cb[2] = at.z;
    std::optional<NoForceField> none;
    if (!r.forceField) none.emplace();
    ClearAlertLog();
    ASSERT_EQ(ApplyLine(path, 1), 0);
    if (r.forceField) {
      EXPECT_EQ(AlertTexts(), std::vector<std::string>{});
    } else {
      EXPECT_EQ(AlertTexts(), std::vector<std::string>{"Cannot open file nonbonds.prm"});
    }
    std::string expected = r.field ? r.field : "";
    if (!r.field) {
      const double energy = ComputeEnergy(0, a, b - 1, 0x760);
      EXPECT_NE(energy, 0.0);
      EXPECT_LT(std::fabs(energy), 999999.0);
      char field[16];
      std::snprintf(field, sizeof field, "%13.2f", energy);
      expected = field;
    }
    const std::string after = ReadWholeFile(path);
    ASSERT_EQ(after.size(), before.size());
    for (size_t k = 0; k < after.size(); ++k)
      if (after[k] != before[k]) {
        EXPECT_GE(int64_t(k), start + 7);
        EXPECT_LT(int64_t(k), start + 52);
      }
    const std::string line = SplitLines(after)[33];
    EXPECT_EQ(line.substr(30, 13), expected);
    EXPECT_EQ(line.substr(24, 1), "!");
    EXPECT_EQ(line.substr(0, 7), SplitLines(before)[33].substr(0, 7));
    EXPECT_EQ(std::atoi(line.c_str() + 25), gLoopClashScore);
    // Applied again, a scored line is rebuilt but the file stays.
    ASSERT_EQ(ApplyLine(path, 1), 0);
    EXPECT_EQ(ReadWholeFile(path), after);
    EXPECT_FLOAT_EQ(gLoopEnergy, static_cast<float>(std::atof(expected.c_str())));
  }
  cb[0] = cbWas.x, cb[1] = cbWas.y, cb[2] = cbWas.z;
}

// A click on a candidate line builds the loop and fixes its side chains,
// which takes over the mutation's state: a pending mutation is settled
// first, and Discard brings the original residue back.
TEST_F(LoopSearch, AClickOnALineSettlesAPendingMutationFirst) {
  const std::string path = Search(7, 11);
  ASSERT_GT(gLoopsFound, 1);
  const int g = GroupOf(48);
  gMutationLayer = 0;
  gMutationGroup = g;
  gMutationActive = 0;
  gMutationOldCode = gLayer[0].groups[g]->code;
  MutateGroup('W', -1);
  ASSERT_TRUE(gMutationActive);
  ClearAlertLog();
  QueueQuestionAnswers({0});
  ASSERT_EQ(ApplyLine(path, 1), 0);
  EXPECT_FALSE(gMutationActive);
  EXPECT_EQ(gLayer[0].groups[g]->code, 'K');
  ASSERT_FALSE(AlertTexts().empty());
  EXPECT_EQ(AlertTexts().front(), "Mutation   LYS48 --> TRP48");
}

TEST_F(LoopSearch, DamagedFilesOnlyAlert) {
  const std::string path = Search(7, 11);
  ASSERT_GT(gLoopsFound, 0);
  const std::string good = ReadWholeFile(path);
  using Edit = void (*)(std::vector<std::string>&);
  struct Row {
    const char* why;
    Edit edit;
    const char* alert;
  } headerRows[] = {
      {"other version", [](auto& l) { l[0].replace(23, 3, "259"); }, kIncompatible},
      {"first line cut", [](auto& l) { l[0].resize(20); }, kIncompatible},
      {"no candidates", [](auto& l) { l[0].replace(6, 9, "        0"); }, kNoLoop},
      {"count not a number", [](auto& l) { l[0].replace(6, 9, "     abcd"); }, kNoLoop},
      {"another sequence", [](auto& l) { l[3] = "LTA"; }, kOtherSequence},
      {"first anchor before the layer", [](auto& l) { l[4] = "0 8"; }, kOtherSequence},
      {"loop beyond the layer", [](auto& l) { l[4] = "400 8"; }, kOtherSequence},
      {"loop running off the end", [](auto& l) { l[4] = "75 8"; }, kOtherSequence},
      {"no sequence", [](auto& l) { l[3] = ""; }, kIncompatible},
      {"too many positions", [](auto& l) { l[3] = std::string(20, 'A'); }, kIncompatible},
      {"anchors moved", [](auto& l) { l[5] = std::to_string(std::atof(l[5].c_str()) + 0.1); }, kAnchorsMoved},
      {"no distance", [](auto& l) { l[5] = "x"; }, kAnchorsMoved},
      {"library count above 25", [](auto& l) { l[6].replace(2, 4, "  30"); }, kIncompatible},
      {"library line cut", [](auto& l) { l[6].resize(20); }, kIncompatible},
      {"library missing", [](auto& l) { l.resize(10); }, kIncompatible},
      {"header cut", [](auto& l) { l.resize(3); }, kIncompatible},
  };
  const auto atoms = AllAtoms();
  for (const Row& r : headerRows) {
    std::vector<std::string> lines = SplitLines(good);
    r.edit(lines);
    const std::string text = Join(lines);
    WriteWholeFile(path, text);
    ClearAlertLog();
    FileHandle f = OpenFile(path, "rb+");
    EXPECT_EQ(ReadLoopFileHeader(f.get(), 3), -1) << r.why;
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{r.alert}) << r.why;
    f.reset();
    EXPECT_EQ(ReadWholeFile(path), text) << r.why;
  }
  Row lineRows[] = {
      {"index beyond its letter's pairs", [](auto& l) { l[32].replace(62, 2, "24"); }, kDamagedLine},
      {"index not a number", [](auto& l) { l[32].replace(65, 2, " x"); }, kDamagedLine},
      {"negative index", [](auto& l) { l[32].replace(62, 2, "-1"); }, kDamagedLine},
      {"line cut", [](auto& l) { l[32].resize(66); }, kDamagedLine},
      {"no mark", [](auto& l) { l[32][24] = ' '; }, kDamagedLine},
      {"scores not numbers", [](auto& l) { l[32].replace(30, 13, "        hello"); }, kDamagedLine},
  };
  for (const Row& r : lineRows) {
    std::vector<std::string> lines = SplitLines(good);
    r.edit(lines);
    const std::string text = Join(lines);
    WriteWholeFile(path, text);
    ClearAlertLog();
    EXPECT_EQ(ApplyLine(path, 0, false), 1) << r.why;
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{r.alert}) << r.why;
    EXPECT_EQ(ReadWholeFile(path), text) << r.why;
    EXPECT_EQ(MaxDeviation(atoms, AllAtoms()), 0.0) << r.why;
  }
}

TEST_F(LoopSearch, ClashListRecordsCloseContacts) {
  const int a = GroupOf(20), b = GroupOf(40), gly = GroupOf(47), other = GroupOf(60);
  const int clean = BuildClashList(0);
  // A CB put 3 A from another residue's CA, a glycine CA 2.5 A from one.
  double* cb = gLayer[0].groups[a]->atom(4);
  const Point3 target = AtomPoint(b, 1) + Point3(3.0, 0, 0);
  StorePoint(cb, target);
  StorePoint(gLayer[0].groups[gly]->atom(1), AtomPoint(other, 1) + Point3(0, 2.5, 0));
  ASSERT_GE(BuildClashList(0), clean + 2);
  bool cbFound = false, glyFound = false;
  for (const HBondRecord& h : gLayer[0].hbonds) {
    if (h.group2 == uint32_t(a) && h.group1 == uint32_t(b)) {
      cbFound = true;
      EXPECT_EQ(h.atom1, 1u);
      EXPECT_EQ(h.atom2, 4u);
      EXPECT_NEAR(h.distance, 3.0, 1e-9);
      EXPECT_EQ(h.viaHydrogen, 0);
    }
    if (h.group2 == uint32_t(gly) && h.group1 == uint32_t(other)) {
      glyFound = true;
      EXPECT_EQ(h.atom2, 1u);
    }
  }
  EXPECT_TRUE(cbFound);
  EXPECT_TRUE(glyFound);
  // Everything in one place: the table stops at 1024 records.
  for (auto& g : gLayer[0].groups)
    for (int i = 0; i < std::min(g->atomCount, 5); ++i) StorePoint(g->atom(i), Point3(1, 1, 1));
  EXPECT_EQ(BuildClashList(0), 1024);
  EXPECT_EQ(gLayer[0].hbondCount(), 1024);
}

// The contacts of a range found before its residues move, the contacts
// among the residues outside it kept from then: after the moves the table
// is the one a fresh search gives, record for record and in its order.
TEST_F(LoopSearch, ClashListOfAMovedRangeIsTheFreshOne) {
  const int start = GroupOf(18), end = GroupOf(23), b = GroupOf(40), other = GroupOf(60);
  const BackboneContacts contacts(0, start, end);
  // A CB of the range near a CA outside, a CA of the range near a CB
  // outside and near a CB of the range, a glycine-like CA (no CB) of the
  // range near a CA outside.
  StorePoint(gLayer[0].groups[GroupOf(20)]->atom(4), AtomPoint(b, 1) + Point3(3.0, 0, 0));
  StorePoint(gLayer[0].groups[GroupOf(21)]->atom(1), AtomPoint(other, 4) + Point3(0, 0, 3.1));
  StorePoint(gLayer[0].groups[GroupOf(19)]->atom(4), AtomPoint(GroupOf(21), 1) + Point3(0, 3.2, 0));
  StorePoint(gLayer[0].groups[GroupOf(22)]->atom(4), Point3(kNoPosition, kNoPosition, kNoPosition));
  StorePoint(gLayer[0].groups[GroupOf(22)]->atom(1), AtomPoint(GroupOf(47), 1) + Point3(2.5, 0, 0));
  const int fresh = BuildClashList(0);
  const std::vector<HBondRecord> expected = gLayer[0].hbonds;
  gLayer[0].hbonds.clear();
  ASSERT_EQ(contacts.Fill(), fresh);
  ASSERT_EQ(gLayer[0].hbonds.size(), expected.size());
  int withRange = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    const HBondRecord& got = gLayer[0].hbonds[i];
    const HBondRecord& want = expected[i];
    EXPECT_EQ(std::tie(got.group1, got.group2, got.atom1, got.atom2), std::tie(want.group1, want.group2, want.atom1, want.atom2)) << i;
    EXPECT_EQ(got.distance, want.distance) << i;
    for (uint32_t g : {want.group1, want.group2}) withRange += g >= uint32_t(start) && g < uint32_t(end);
  }
  EXPECT_GE(withRange, 4);
}

// The clash count of a rebuilt range (LoopContacts) on 1ubq's T7-T12 with
// the hydrogens Build > Add Hydrogens gives it, one atom the rebuild moves
// put a set distance from another: pairs of one residue and pairs at most
// three bonds apart clash when closer than their bonds allow (a bond angle
// of 105 degrees at the least, 115 at the peptide's planar C and N:
// O=C-N-CA 2.22 A, O=C-N 2.00 A), any other
// pair closer than the clash distance; a hydrogen clashes closer than
// 1.5 A to any heavy atom, a polar one and an acceptor too.
TEST_F(LoopSearch, ClashCountTakesPairsCloserThanTheirBondsAllow) {
  BuildHydrogenTable(0);
  const int start = GroupOf(7), end = GroupOf(12);
  ASSERT_GT(end, start);
  const LoopContacts contacts(0, start, end);
  // An atom by residue number and index; a hydrogen of the table (hydrogen
  // set) by its carrier. The other one's residue and atom.
  struct Row {
    const char* what;
    int number, atom;
    bool hydrogen;
    int otherNumber, otherAtom;
    double distance;
    bool clash;
  } rows[] = {
      {"K11 O 1.75 A from T12 CA (O=C-N-CA)", 11, 3, false, 12, 1, 1.75, true},
      {"K11 O 2.15 A from T12 CA: the peptide's plane keeps them 2.75 A apart", 11, 3, false, 12, 1, 2.15, true},
      {"K11 O 2.30 A from T12 CA: the bonds allow it", 11, 3, false, 12, 1, 2.30, false},
      {"K11 O 1.86 A from T12 N (O=C-N)", 11, 3, false, 12, 0, 1.86, true},
      {"K11 O 2.10 A from T12 N: the bonds allow it", 11, 3, false, 12, 0, 2.10, false},
      {"K11 NZ 2.0 A from its own O", 11, 8, false, 11, 3, 2.0, true},
      {"K11 CG 1.7 A from its own N, three bonds apart", 11, 5, false, 11, 0, 1.7, true},
      {"K11 CG 2.0 A from its own N: the bonds allow it", 11, 5, false, 11, 0, 2.0, false},
      {"T9 amide H 1.3 A from V17 O", 9, 0, true, 17, 3, 1.3, true},
      {"T9 amide H 1.6 A from V17 O: an H-bond's", 9, 0, true, 17, 3, 1.6, false},
      {"T9 HG1 1.3 A from V17 O", 9, 5, true, 17, 3, 1.3, true},
      {"T9 amide H 1.45 A from V17 CB", 9, 0, true, 17, 4, 1.45, true},
  };
  LayerRecord& L = gLayer[0];
  const std::vector<std::unique_ptr<GroupRecord>>& groups = L.groups;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const int g = GroupOf(r.number), other = GroupOf(r.otherNumber);
    ASSERT_TRUE(g > start && g < end && other >= 0);
    double* moved = nullptr;
    int entry = -1;
    if (r.hydrogen) {
      for (size_t k = 0; k < L.polarHydrogens.size() && entry < 0; ++k)
        if (L.polarHydrogens[k].group == static_cast<uint32_t>(g) && L.polarHydrogens[k].atom == static_cast<uint32_t>(r.atom))
          entry = static_cast<int>(k);
      ASSERT_GE(entry, 0) << "no such hydrogen";
      moved = L.polarHydrogens[static_cast<size_t>(entry)].coords;
    } else {
      moved = groups[g]->atom(r.atom);
    }
    const Point3 was(moved), target(groups[other]->atom(r.otherAtom));
    const Point3 away = was - target;
    StorePoint(moved, target + away * (r.distance / Length(away)));
    std::vector<HBondRecord> records;
    contacts.Count(&records);
    StorePoint(moved, was);
    bool found = false;
    for (const HBondRecord& h : records) {
      const bool first = r.hydrogen ? h.viaHydrogen && h.atom1 == static_cast<uint32_t>(entry) && h.group1 == uint32_t(g)
                                    : !h.viaHydrogen && h.group1 == uint32_t(g) && h.atom1 == uint32_t(r.atom);
      found = found || (first && h.group2 == uint32_t(other) && h.atom2 == uint32_t(r.otherAtom));
      found = found || (!r.hydrogen && h.group1 == uint32_t(other) && h.atom1 == uint32_t(r.otherAtom) &&
                        h.group2 == uint32_t(g) && h.atom2 == uint32_t(r.atom));
    }
    EXPECT_EQ(found, r.clash);
  }
}

}  // namespace
