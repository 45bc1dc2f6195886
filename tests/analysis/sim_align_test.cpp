// SIM local alignment and the substitution-matrix file: the small cases a
// user meets (identical chains, one insertion, nothing similar), the
// alignments' own consistency (block scores, no shared pair) against an
// all-matrix Smith-Waterman-Gotoh on random sequences, the best score of
// real lactate dehydrogenase pairs against python3-biopython, and the
// matrix files the program ships.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/sim_align.h"
#include "analysis/substitution_matrix.h"
#include "model/alerts.h"
#include "model/paths.h"
#include "model/settings.h"
#include "support_analysis.h"

namespace {

class SimAlignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSubstitutionMatrix();
    gGapOpenPenalty = 6;
    gGapExtendPenalty = 4;
    FillSimScores(score_);
  }
  void TearDown() override { ResetSubstitutionMatrix(); }
  int32_t score_[23][23];
};

// The best local score by the full-matrix recurrence (Gotoh), gap k = q + k r.
int32_t SmithWaterman(const std::string& a, const std::string& b, const int32_t (&s)[23][23], int32_t q,
                      int32_t r) {
  const size_t n = b.size();
  const int32_t kLow = -1000000000;
  std::vector<int32_t> h(n + 1, 0), e(n + 1, kLow);
  int32_t best = 0;
  for (size_t i = 1; i <= a.size(); ++i) {
    int32_t diag = 0, f = kLow, left = 0;
    for (size_t j = 1; j <= n; ++j) {
      e[j] = std::max(e[j] - r, h[j] - q - r);
      f = std::max(f - r, left - q - r);
      const int32_t value =
          std::max({0, diag + s[MatrixIndex(a[i - 1])][MatrixIndex(b[j - 1])], e[j], f});
      diag = h[j];
      h[j] = left = value;
      best = std::max(best, value);
    }
  }
  return best;
}

std::string RandomProtein(std::mt19937& random, size_t length) {
  std::uniform_int_distribution<int> letter(0, 19);
  std::string s;
  for (size_t k = 0; k < length; ++k) s += kMatrixAlphabet[letter(random)];
  return s;
}

// A copy with about a quarter of the letters changed and a few insertions
// and deletions, so the pair has real local similarity.
std::string Mutate(std::mt19937& random, const std::string& s) {
  std::uniform_int_distribution<int> percent(0, 99), letter(0, 19);
  std::string out;
  for (char c : s) {
    const int p = percent(random);
    if (p < 3) continue;
    if (p < 6) out += kMatrixAlphabet[letter(random)];
    out += p < 30 ? kMatrixAlphabet[letter(random)] : c;
  }
  return out;
}

TEST_F(SimAlignTest, SmallCases) {
  const std::string twenty = "MKTAYIAKQRQISFVKSHFS";
  struct Row {
    const char* what;
    std::string first, second;
    bool runsOut;                            // no alignment at all: status 2
    std::vector<std::array<int, 4>> blocks;  // of the best alignment
  } rows[] = {
      {"identical chains: one block over all", twenty, twenty, false, {{1, 1, 20, 20}}},
      {"one residue inserted into the second", twenty, twenty.substr(0, 10) + "W" + twenty.substr(10), false,
       {{1, 1, 10, 10}, {11, 12, 20, 21}}},
      {"nothing scores above zero", "WWWW", "DDDD", true, {}},
  };
  for (const Row& row : rows) {
    AlignmentResults results;
    const int status = SimAlign(row.first, row.second, results);
    if (row.runsOut) {
      EXPECT_EQ(status, kSimRanOut) << row.what;
    }
    std::vector<std::array<int, 4>> blocks;
    for (const AlignmentBlock& b : results[0].blocks) blocks.push_back({b.start1, b.start2, b.end1, b.end2});
    EXPECT_EQ(blocks, row.blocks) << row.what;
    if (!blocks.empty()) {
      EXPECT_EQ(ScoreBlocks(results[0].blocks, row.first, row.second, score_, 60, 40), results[0].score) << row.what;
    }
  }
  AlignmentResults same;
  SimAlign(twenty, twenty, same);
  EXPECT_FLOAT_EQ(same[0].blocks[0].identity, 100.0f);
}

// Letters outside the alphabet score as X (0 against everything), never as
// some row of the table or outside it.
TEST_F(SimAlignTest, UnknownLettersScoreAsX) {
  for (char c : std::string("JOU?*jb")) {
    EXPECT_EQ(MatrixIndex(c), kMatrixX) << c;
    EXPECT_EQ(MatrixScore(c, 'W'), 0) << c;
  }
  AlignmentResults results;
  EXPECT_NE(SimAlign("CCCCJOUCCCC", "CCCCXXXCCCC", results), kSimNoMemory);
  ASSERT_EQ(results[0].blocks.size(), 1u);
  EXPECT_EQ(results[0].score, 8 * 80);
}

// On random related pairs: the best alignment scores what the full-matrix
// recurrence finds, every alignment's blocks add up to its score, scores
// do not rise, and no two alignments share a pair.
TEST_F(SimAlignTest, AlignmentsAgreeWithFullMatrixAndShareNoPair) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 30; ++trial) {
    const std::string a = RandomProtein(random, 20 + trial * 7);
    const std::string b = trial % 3 == 0 ? RandomProtein(random, 50) : Mutate(random, a);
    gGapOpenPenalty = trial % 4 == 3 ? 0 : 6;
    gGapExtendPenalty = trial % 5 == 4 ? 1 : 4;
    const int32_t q = 10 * gGapOpenPenalty, r = 10 * gGapExtendPenalty;
    AlignmentResults results;
    const int status = SimAlign(a, b, results);
    ASSERT_NE(status, kSimNoMemory);
    EXPECT_EQ(results[0].score, SmithWaterman(a, b, score_, q, r)) << "trial " << trial;
    std::set<std::pair<int, int>> pairs;
    for (size_t k = 0; k < results.size(); ++k) {
      const LocalAlignment& al = results[k];
      if (al.blocks.empty()) {
        EXPECT_EQ(status, kSimRanOut);
        continue;
      }
      EXPECT_EQ(ScoreBlocks(al.blocks, a, b, score_, q, r), al.score) << "trial " << trial << " alignment " << k;
      if (k > 0) {
        EXPECT_LE(al.score, results[k - 1].score);
      }
      int last1 = 0, last2 = 0;
      for (const AlignmentBlock& block : al.blocks) {
        EXPECT_GT(block.start1, last1);
        EXPECT_GT(block.start2, last2);
        EXPECT_EQ(block.end1 - block.start1, block.end2 - block.start2);
        last1 = block.end1;
        last2 = block.end2;
        for (int i = block.start1, j = block.start2; i <= block.end1; ++i, ++j)
          EXPECT_TRUE(pairs.insert({i, j}).second) << "pair " << i << "," << j << " aligned twice";
      }
    }
  }
}

// Real pairs of the theseus examples: the best SIM score equals biopython's
// local score under the same table and gap costs.
TEST_F(SimAlignTest, BestScoreMatchesBiopythonOnLactateDehydrogenases) {
  const std::string dir = TALMA_SHARED_DIR "/data/examples/ldh/";
  ASSERT_TRUE(HaveGemmi()) << "python3-gemmi is not installed; ./test.sh installs it";
  ASSERT_TRUE(std::ifstream(dir + "1ldm_A.pdb.gz")) << dir << "1ldm_A.pdb.gz missing";
  const std::string matrix = std::string(TALMA_SOURCE_DIR) + "/data/usrstuff/matrix/default.txt";
  for (const char* other : {"1i10_A", "1a5z_A", "1bmd_A"}) {
    std::istringstream out(
        RunScript("biopython_local.py", {matrix, dir + "1ldm_A.pdb.gz", dir + other + ".pdb.gz", "6", "4"}));
    std::string a, b;
    int32_t expected = 0;
    ASSERT_TRUE(out >> a >> b >> expected) << other;
    AlignmentResults results;
    ASSERT_NE(SimAlign(a, b, results), kSimNoMemory);
    EXPECT_EQ(results[0].score, expected) << other;
    EXPECT_EQ(ScoreBlocks(results[0].blocks, a, b, score_, 60, 40), expected) << other;
  }
}

TEST_F(SimAlignTest, MatrixFiles) {
  const std::string box = MakeSandbox("sim_matrix");
  const std::string header3 = "   A  R  N  D  C  Q  E  G  H  I  L  K  M  F  P  S  T  W  Y  V";
  const std::string header4 = "    A   R   N   D   C   Q   E   G   H   I   L   K   M   F   P   S   T   W   Y   V   B   Z   X";
  // Rows of 7s with the row's own score on the diagonal (7 + row index).
  auto rows = [](int numbers, int width, int skipRow = -1, int badValue = 0) {
    std::string text;
    for (int r = 0; r < 20; ++r) {
      if (r == skipRow) continue;
      text += kMatrixAlphabet[r];
      for (int c = 0; c < numbers; ++c) {
        char cell[16];
        const int v = (r == 3 && c == 4 && badValue) ? badValue : (c == r ? 7 + r : 7);
        std::snprintf(cell, sizeof cell, "%*d", width, v);
        text += cell;
      }
      text += "\n";
    }
    return text;
  };
  // A read row r holds 7s with 7 + r on the diagonal; the built-in table
  // has W-W 12, E-E 3, R-V -2, D-C -4 and D-Q 1.
  const std::string plain = rows(20, 3);
  std::string otherLetter = plain;
  otherLetter[otherLetter.find("\nE") + 1] = 'J';
  std::string lowerCase = plain;
  lowerCase[lowerCase.find("\nE") + 1] = 'e';
  struct Cell {
    int row, column, value;
  };
  struct Row {
    const char* what;
    std::string text;
    int status;
    std::vector<Cell> cells;
    const char* note = "";  // how the note begins after the file name; none: no note
  } cases[] = {
      {"3-character columns", "# comment\n" + header3 + "\n" + plain, 0, {{0, 0, 7}, {19, 19, 26}, {17, 0, 7}}},
      {"4-character columns with B, Z, X", header4 + "\n" + rows(23, 4), 0,
       {{0, 0, 7}, {19, 19, 26}, {17, 0, 7}, {20, 20, 4}}},
      {"blank line before the header", "\n" + header3 + "\n" + plain, 2, {{17, 17, 12}, {0, 0, 2}}},
      {"no header", plain, 2, {{17, 17, 12}}},
      {"a row short of numbers keeps all its values, said in the note; the rest reads",
       header3 + "\n" + plain.substr(0, plain.find("\nN") - 3) + plain.substr(plain.find("\nN")), 0,
       {{1, 1, 5}, {1, 18, -4}, {1, 19, -2}, {0, 1, 7}, {2, 2, 9}, {19, 19, 26}},
       "row R (19) holds fewer than the 20 numbers"},
      {"a row whose letter is not the row's is skipped", header3 + "\n" + otherLetter, 0,
       {{5, 5, 12}, {6, 6, 3}, {6, 0, 0}, {7, 7, 14}, {19, 19, 26}}, "row E was not read"},
      {"a lower-case row letter is read, the matrix stays symmetric", header3 + "\n" + lowerCase, 0,
       {{6, 6, 13}, {6, 0, 7}, {0, 6, 7}, {6, 19, 7}, {19, 6, 7}}},
      {"a score of 1000 ends its row, which keeps all its values", header3 + "\n" + rows(20, 5, -1, 1000), 0,
       {{3, 3, 3}, {3, 4, -4}, {3, 5, 1}, {4, 4, 11}}, "row D (4) holds fewer than the 20 numbers"},
      {"a row missing: it alone keeps its values, the rows after it are read by their letters",
       header3 + "\n" + rows(20, 3, 5), 0, {{4, 4, 11}, {5, 5, 4}, {5, 0, -1}, {6, 6, 13}, {17, 17, 24}, {19, 19, 26}},
       "row Q was not read"},
      {"rows in another order, one given twice: each goes to its letter, the first counts",
       header3 + "\n" + plain.substr(plain.find("\nN") + 1) + plain.substr(0, plain.find("\nN") + 1) + "W" +
           std::string(20 * 3, ' ').replace(2, 1, "1") + "\n",
       0, {{0, 0, 7}, {1, 1, 8}, {2, 2, 9}, {17, 17, 24}, {17, 0, 7}, {19, 19, 26}}},
      {"the file ends after two rows", header3 + "\n" + plain.substr(0, plain.find("\nN") + 1), 0,
       {{0, 0, 7}, {1, 1, 8}, {2, 2, 2}, {17, 17, 12}}, "rows N, D, C, Q, E, G, H, I, L, K, M, F, P, S, T, W, Y, V were not read"},
  };
  for (const Row& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSubstitutionMatrix();
    const std::string path = box + "/m.txt";
    std::ofstream(path) << c.text;
    ClearAlertLog();
    EXPECT_EQ(ReadSubstitutionMatrixFile(path), c.status);
    if (*c.note == 0) {
      EXPECT_TRUE(AlertLog().empty()) << AlertLog()[0].text;
    } else {
      ASSERT_EQ(AlertLog().size(), 1u);
      EXPECT_EQ(AlertLog()[0].text.rfind(std::string("Matrix file m.txt: ") + c.note, 0), 0u)
          << AlertLog()[0].text;
    }
    for (const Cell& cell : c.cells)
      EXPECT_EQ(gSubstitutionMatrix[cell.row][cell.column], cell.value) << cell.row << "," << cell.column;
  }
  EXPECT_EQ(ReadSubstitutionMatrixFile(box + "/missing.txt"), 1);
  RemoveSandbox(box);

  // The shipped files: default.txt is the built-in table, the others read.
  int16_t builtIn[23][23];
  ResetSubstitutionMatrix();
  std::memcpy(builtIn, gSubstitutionMatrix, sizeof builtIn);
  const std::string dir = std::string(TALMA_SOURCE_DIR) + "/data/usrstuff/matrix/";
  for (int k = 0; k < 23 * 23; ++k) gSubstitutionMatrix[k / 23][k % 23] = 0;
  ASSERT_EQ(ReadSubstitutionMatrixFile(dir + "default.txt"), 0);
  for (int x = 0; x < 20; ++x)
    for (int y = 0; y < 20; ++y) EXPECT_EQ(gSubstitutionMatrix[x][y], builtIn[x][y]) << x << "," << y;
  for (const char* name : {"blosum45.txt", "blosum62.txt", "blosum90.txt", "pam30.txt", "pam250.txt"})
    EXPECT_EQ(ReadSubstitutionMatrixFile(dir + name), 0) << name;
  ReadSubstitutionMatrixFile(dir + "blosum62.txt");
  EXPECT_EQ(MatrixScore('W', 'W'), 11);
  EXPECT_EQ(MatrixScore('A', 'R'), -1);
}

// A matrix named in the settings is read from the user's matrix folder
// when a file of that name is there (where the alignment settings copy a
// chosen file), else from the installation's, which may be read-only.
TEST_F(SimAlignTest, MatrixFilesAreLookedForInTheUsersFolderFirst) {
  const std::string box = MakeSandbox("sim_matrix_user");
  const std::string savedBase = gBaseDir, savedUser = gUserDir;
  gBaseDir = std::string(TALMA_SOURCE_DIR) + "/data";  // the shipped blosum62.txt and pam250.txt
  std::filesystem::create_directories(box + "/matrix");
  // The user's matrices: all 7s, W-W 24.
  std::string own = "   A  R  N  D  C  Q  E  G  H  I  L  K  M  F  P  S  T  W  Y  V\n";
  for (int r = 0; r < 20; ++r) {
    own += kMatrixAlphabet[r];
    for (int c = 0; c < 20; ++c) {
      char cell[8];
      std::snprintf(cell, sizeof cell, "%3d", c == r ? 7 + r : 7);
      own += cell;
    }
    own += "\n";
  }
  std::ofstream(box + "/matrix/blosum62.txt") << own;
  std::ofstream(box + "/matrix/mine.txt") << own;
  struct Row {
    const char* what;
    std::string userDir, name;
    int status, wScore;  // W-W afterwards; the built-in table has 12
  } rows[] = {
      {"the user's copy before the installation's file", box, "blosum62.txt", 0, 24},
      {"only the installation has it", box, "pam250.txt", 0, 17},
      {"only the user has it", box, "mine.txt", 0, 24},
      {"a folder given with the name is not used", box, "/etc/mine.txt", 0, 24},
      {"nobody has it", box, "none.txt", 1, 12},
      {"no user folder", "", "blosum62.txt", 0, 11},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    gUserDir = r.userDir;
    ResetSubstitutionMatrix();
    EXPECT_EQ(ReadSubstitutionMatrix(r.name), r.status);
    EXPECT_EQ(MatrixScore('W', 'W'), r.wScore);
  }
  gBaseDir = savedBase;
  gUserDir = savedUser;
  ResetSubstitutionMatrix();
  RemoveSandbox(box);
}

}  // namespace
