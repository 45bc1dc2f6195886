// The loop database on 1ubq: the scan against the shipped database and
// against small databases written here, fetching and scoring a line, and
// the refusals of damaged databases and lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "build/build_hooks.h"
#include "build/force_field.h"
#include "build/loop_database.h"
#include "build/loop_results.h"
#include "build/loop_search.h"
#include "build/sidechain_fixing.h"
#include "model/alerts.h"
#include "model/file_handle.h"
#include "model/paths.h"
#include "model/state.h"
#include "support_build.h"
#include "support_loading.h"

namespace {

// Writes the highest byte first, so 40 becomes 00 00 00 28. The cast to unsigned keeps the shifts
// well defined for negative values; the -1 that closes a record comes out as four FF bytes.
void PutInt(std::string& out, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int shift : {24, 16, 8, 0}) out += static_cast<char>((u >> shift) & 0xFF);
}
// Copies the bit pattern instead of converting the value, so 1.8f keeps its exact bits and takes
// the same byte order as the integers.
void PutFloat(std::string& out, float f) {
  int32_t v;
  std::memcpy(&v, &f, 4);
  PutInt(out, v);
}

// A database of chains cut from layer 0: groups [first, first + n) each.
struct Cut {
  // Must be five characters long: Database adds three NULs to fill a field of eight bytes, and
  // another length would shift everything after it in the record.
  std::string name;
  int first, n;
};
// Builds the file in memory from the loaded layer, so a structure must be loaded first and each
// cut must lie inside it. The version and the longest chain can be given falsely to make a damaged
// header; a negative longest means the true maximum of the cuts.
std::string Database(const std::vector<Cut>& cuts, int version = kLoopDbVersion, int longest = -1) {
  std::string out;
  int most = 0;
  for (const Cut& c : cuts) most = std::max(most, c.n);
  PutInt(out, 0);
  PutInt(out, version);
  PutInt(out, static_cast<int32_t>(cuts.size()));
  PutInt(out, longest >= 0 ? longest : most);
  for (const Cut& c : cuts) {
    out += c.name + std::string(3, '\0');
    PutInt(out, c.n);
    PutFloat(out, 1.8f);
    for (int k = 0; k < c.n; ++k) out += gLayer[0].groups[c.first + k]->code;
    // Pads the residue codes to a multiple of eight: 20 codes get 4 NULs, 40 get none. The outer %
    // 8 stops a full block being added when the count already fits.
    out += std::string((8 - c.n % 8) % 8, '\0');
    // Twelve floats, or 48 bytes, for each residue. Narrowing the coordinates to float loses some
    // precision, so fetched shapes are compared with a tolerance.
    for (int k = 0; k < c.n; ++k)
      for (int a : {0, 1, 2, 3})
        for (int x = 0; x < 3; ++x) PutFloat(out, static_cast<float>(gLayer[0].groups[c.first + k]->atom(a)[x]));
    PutInt(out, -1);
  }
  return out;
}

// Applies candidate line `index` of a database list through its header.
int FetchLine(const std::string& path, int index) {
  // Opened for update because a fetch writes its scores back into the same list.
  FileHandle f = OpenFile(path, "rb+");
  // The -1 differs from the 0 and 1 the tests expect of a fetch, so a list that can't be opened or
  // read is not taken for a refused line.
  if (!f || ReadLoopFileHeader(f.get(), 4) < 0) return -1;
  const std::string text = ReadWholeFile(path);
  size_t at = 0;
  // Skips the six header lines and the candidates before this one to get the byte offset of the
  // line. The index must exist in the list: past the end find returns npos, and npos + 1 wraps to
  // offset 0.
  for (int k = 0; k < 6 + index; ++k) at = text.find('\n', at) + 1;
  return FetchLoopFromDb(f.get(), static_cast<int64_t>(at), text.substr(at, text.find('\n', at) - at));
}

class LoopDatabase : public LoopFolderTest {
 protected:
  LoopDatabase() : LoopFolderTest("loop_database") {}
  // Redirects the global base directory to the test's own folder, so it must run before the search
  // that is to read these bytes.
  void UseDatabase(const std::string& bytes) {
    WriteWholeFile(dir_ + "/_stuff_/_loopDB_", bytes);
    gBaseDir = dir_;
  }
};

TEST_F(LoopDatabase, ScanAndFetchOnTheShippedDatabase) {
  const int a = GroupOf(7), b = GroupOf(11);
  const auto before = AllAtoms();
  ASSERT_EQ(SearchLoopDb(0, a, b - a), 0);
  ASSERT_GT(gLoopsFound, 0);
  EXPECT_EQ(MaxDeviation(before, AllAtoms()), 0.0);  // the scan leaves the layer as it was
  const std::string path = gPath;
  const std::vector<std::string> lines = SplitLines(ReadWholeFile(path));
  ASSERT_EQ(lines.size(), 6u + gLoopsFound);
  char first[64];
  std::snprintf(first, sizeof first, "#Loop %9d. talma 260", gLoopsFound);
  EXPECT_EQ(lines[0].substr(0, 26), first);  // a note may follow (LoopFileNote)
  EXPECT_EQ(lines[1], "#");
  EXPECT_EQ(lines[3], "LTG");
  for (size_t k = 6; k < lines.size(); ++k) {
    const std::string& l = lines[k];
    // The widths add up to 77 columns. The later checks rely on them: the mark is at 21, the clash
    // score at 22 to 26, the energy at 27 to 39, the record's offset at 58 to 68 and the rotation
    // in the last eight.
    ASSERT_EQ(l.size(), 12u + 3 + 6 + 1 + 5 + 13 + 9 + 9 + 11 + 8) << l;
    EXPECT_EQ(l[21], '!') << l;
    const double rotation = std::atof(l.c_str() + l.size() - 8);
    // A rotation is stored as an angle but must be a whole number of steps, below 15. Rounding
    // before the comparison absorbs the error of the printed decimals.
    const double steps = rotation / kLoopDbRotationStep;
    EXPECT_NEAR(steps, std::round(steps), 1e-4) << l;
    EXPECT_LT(std::round(steps), 15) << l;
  }

  // Fetched lines close onto the second anchor and keep the fragment's
  // shape; their scores go after the "!" and nowhere else: the energy is the
  // force field's of the loop as built (groups a to b - 2 with their
  // neighbours), 0 without the parameter files. The list's header then
  // shows the fragment and the Ramachandran counts of the loop as built.
  static std::string asked;
  // The stub records its arguments and returns four different counts, so swapped fields would
  // show. The string is static so that a lambda without captures can reach it, and so that it
  // outlives the test body if the hook stays set.
  gBuildHooks.CountLoopRamaOutliers = [](int layer, int start, int length, const std::string& fragment) {
    asked = std::to_string(layer) + " " + std::to_string(start) + " " + std::to_string(length) + " " + fragment;
    return LoopRamaCounts{4, 3, 2, 1};
  };
  for (int c = 0; c < std::min(gLoopsFound, 4); ++c) {
    SCOPED_TRACE(lines[6 + c]);
    const std::string fileBefore = ReadWholeFile(path);
    // Cleared before each fetch, or a value left by the previous line could satisfy the checks
    // below.
    gLoopFragmentSequence.clear();
    asked.clear();
    ASSERT_EQ(FetchLine(path, c), 0);
    const std::string fragment = lines[6 + c].substr(12, 3);
    EXPECT_EQ(asked, "0 " + std::to_string(a) + " " + std::to_string(b - a) + " " + fragment);
    const LoopScores shown = CurrentLoopScores();
    EXPECT_EQ(shown.sequence, fragment);
    EXPECT_EQ(std::vector<int>({shown.ramaBadCount, shown.ramaBadGlyCount, shown.ramaWeakProCount,
                                shown.ramaBadProCount}),
              std::vector<int>({4, 3, 2, 1}));
    // The closing peptide bond, from C of the last loop group to N of the second anchor. The
    // tolerance is wide because a database fragment seldom fits the gap exactly.
    EXPECT_NEAR(Distance(AtomPoint(b - 1, 2), AtomPoint(b, 0)), 1.335, 0.5);
    const std::string line = SplitLines(ReadWholeFile(path))[6 + c];
    // Columns 0 to 21, up to and including the mark, and those from 49 on must survive the fetch;
    // only the score columns between them may change.
    EXPECT_EQ(line.substr(0, 22), lines[6 + c].substr(0, 22));
    EXPECT_EQ(line.substr(49), lines[6 + c].substr(49));
    const double energy = ComputeEnergy(0, a, b - 1, 0x760);
    // Guards against an empty comparison: without the parameter files both energies would be 0 and
    // would agree.
    EXPECT_NE(energy, 0.0);
    char field[16];
    std::snprintf(field, sizeof field, "%13.2f", energy);
    EXPECT_EQ(line.substr(27, 13), field);
    EXPECT_FLOAT_EQ(gLoopEnergy, static_cast<float>(energy));
    EXPECT_EQ(std::atoi(line.c_str() + 22), gLoopClashScore);
    // Scores are overwritten in place. A change of length would shift the lines below and make
    // their offsets wrong.
    EXPECT_EQ(ReadWholeFile(path).size(), fileBefore.size());
    for (int g = a; g < b; ++g)
      for (const Point3& p : HeavyAtoms(0, g)) EXPECT_LT(std::fabs(p.x), 1000) << g;
  }
  {
    NoForceField none;
    ASSERT_GT(gLoopsFound, 4);
    const std::string fileBefore = ReadWholeFile(path);
    ASSERT_EQ(FetchLine(path, 4), 0);
    const std::string line = SplitLines(ReadWholeFile(path))[6 + 4];
    EXPECT_EQ(line.substr(27, 13), "         0.00");
    EXPECT_EQ(gLoopEnergy, 0.0f);
    EXPECT_EQ(ReadWholeFile(path).size(), fileBefore.size());
  }
}

TEST_F(LoopDatabase, StemsRotationsAndTheFragmentsShape) {
  // A database holding 1ubq's own first 40 residues: every stem lies in
  // 1..n-L-2 and the fetched fragment is a rigid copy of its source.
  UseDatabase(Database({{"1UBQA", 0, 40}}));
  const int a = GroupOf(7), b = GroupOf(11), L = b - a;
  ASSERT_EQ(SearchLoopDb(0, a, L), 0);
  ASSERT_GT(gLoopsFound, 0);
  const std::vector<std::string> lines = SplitLines(ReadWholeFile(gPath));
  const auto source = AllAtoms();
  std::vector<std::vector<Point3>> original;
  // Taken before the first fetch, which moves the loop's atoms. The chain was cut from group 0, so
  // an index into its record is also an index here.
  for (int g = 0; g < 40; ++g) original.push_back(HeavyAtoms(0, g));
  int index = 0;
  for (size_t k = 6; k < lines.size(); ++k, ++index) {
    const int stem = std::atoi(lines[k].c_str() + 6);
    EXPECT_GE(stem, 1);
    // With L = 4 the last stem allowed is 34, in a record of 40 residues.
    EXPECT_LE(stem, 40 - L - 2);
    // Goes on instead of stopping, so the stem range is checked on every line while only the first
    // three are fetched.
    if (index >= 3) continue;
    ASSERT_EQ(FetchLine(gPath, index), 0);
    // N, CA and C of the fragment keep their distances to each other.
    for (int i = 1; i < L; ++i)
      for (int j = i + 1; j < L; ++j)
        for (int at : {0, 1, 2})
          EXPECT_NEAR(Distance(AtomPoint(a + i, at), AtomPoint(a + j, at)),
                      Distance(original[stem + i][at], original[stem + j][at]), 1e-3);
  }
}

TEST_F(LoopDatabase, DamagedDatabasesAndLinesOnlyAlert) {
  const int a = GroupOf(7), b = GroupOf(11);
  // Two chains, so that cutting 100 bytes off the end damages the second record's coordinates and
  // leaves the first whole.
  const std::string good = Database({{"1UBQA", 0, 40}, {"1UBQB", 30, 40}});
  struct Row {
    const char* why;
    std::string bytes;
    const char* alert;
  } rows[] = {
      {"version 25", Database({{"1UBQA", 0, 40}}, 25), "Bad version of loop DB:   (25)"},
      {"record longer than the longest chain", Database({{"1UBQA", 0, 40}}, kLoopDbVersion, 20),
       "The loop DB seems to be damaged."},
      {"truncated", good.substr(0, good.size() - 100), "The loop DB seems to be damaged."},
      {"header only", good.substr(0, 10), "The loop DB seems to be damaged."},
  };
  for (const Row& r : rows) {
    UseDatabase(r.bytes);
    ClearAlertLog();
    const auto before = AllAtoms();
    const int result = SearchLoopDb(0, a, b - a);
    // Compares the whole log, so a second alert for the same damage fails as well. The return
    // value is left open here.
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{r.alert}) << r.why;
    (void)result;
    EXPECT_EQ(MaxDeviation(before, AllAtoms()), 0.0) << r.why;
  }
  gBaseDir = dir_ + "/nowhere";
  ClearAlertLog();
  EXPECT_EQ(SearchLoopDb(0, a, b - a), 1);
  EXPECT_EQ(AlertTexts(), std::vector<std::string>{
                          "Can't find '_loopDB_' in the '_stuff_' directory. This must be Downloaded from the WWW."});

  // Lines: one naming the other chain's record, one whose stem runs off its
  // record, damaged columns.
  UseDatabase(good);
  ASSERT_EQ(SearchLoopDb(0, a, b - a), 0);
  ASSERT_GT(gLoopsFound, 0);
  const std::string path = gPath;
  const std::string list = ReadWholeFile(path);
  const std::vector<std::string> lines = SplitLines(list);
  // The first record ends after the 16-byte header, 8 bytes of name, 8 of count and float, 40
  // codes without padding, 1920 of coordinates and the 4-byte end mark. The second starts at 1996.
  const int64_t secondRecord = 16 + 8 + 8 + 40 + 48 * 40 + 4;
  using Edit = void (*)(std::string&, int64_t);
  struct LineRow {
    const char* why;
    Edit edit;
    const char* alert;
  } lineRows[] = {
      {"another chain's record",
       [](std::string& l, int64_t other) {
         char t[16];
         std::snprintf(t, sizeof t, "%11lld", static_cast<long long>(other));
         // The offset field starts 19 columns from the end, 11 for itself and 8 for the rotation.
         // Replacing it at equal width keeps the line well formed, so only its content is wrong.
         l.replace(l.size() - 19, 11, t);
       },
       "The current loop DB is not the same as the one used to find these loops"},
      {"stem off its record", [](std::string& l, int64_t) { l.replace(6, 5, "   39"); },
       "The current loop DB is not the same as the one used to find these loops"},
      {"offset outside the file", [](std::string& l, int64_t) { l.replace(l.size() - 19, 11, "     999999"); },
       "The current loop DB is not the same as the one used to find these loops"},
      {"scores not numbers", [](std::string& l, int64_t) { l.replace(22, 5, "  abc"); },
       "Sorry, this line of the loop file is damaged; it was not applied."},
      {"no mark", [](std::string& l, int64_t) { l[21] = ' '; },
       "Sorry, this line of the loop file is damaged; it was not applied."},
      {"cut short", [](std::string& l, int64_t) { l.resize(30); },
       "Sorry, this line of the loop file is damaged; it was not applied."},
  };
  for (const LineRow& r : lineRows) {
    // Each row edits a fresh copy of the list, so damage does not carry over from the row before.
    std::vector<std::string> edited = lines;
    // Edit a line of the first chain so that "another chain" is another.
    size_t k = 6;
    while (k < edited.size() && edited[k].compare(0, 6, "1UBQ A") != 0) ++k;
    ASSERT_LT(k, edited.size());
    r.edit(edited[k], secondRecord);
    std::string text;
    for (size_t i = 0; i < edited.size(); ++i) text += edited[i] + "\n";
    WriteWholeFile(path, text);
    ClearAlertLog();
    const auto before = AllAtoms();
    gLoopFragmentSequence = "KEPT";
    // Expects exactly 1, since -1 would mean that the helper failed before the line was tried. The
    // index is counted from the first candidate, hence the 6 taken off.
    EXPECT_EQ(FetchLine(path, static_cast<int>(k) - 6), 1) << r.why;
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{r.alert}) << r.why;
    // A refused line must leave the list, the atoms and the shown fragment as they were, so the
    // refusal has to come before anything is written.
    EXPECT_EQ(ReadWholeFile(path), text) << r.why;
    EXPECT_EQ(MaxDeviation(before, AllAtoms()), 0.0) << r.why;
    EXPECT_EQ(gLoopFragmentSequence, "KEPT") << r.why << ": the header keeps the candidate applied last";
  }
}

}  // namespace
