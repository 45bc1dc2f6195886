// The text behind text windows without any window: kinds from the first
// line, the line index over every kind of line end (also split across the
// reader's blocks), refused binary files, widths, the ordering of result
// lists, and the pieces of a line that clicks look for (symmetry
// operators, residue mentions, loop-list scores).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "model/file_handle.h"
#include "shell/text_file_index.h"
#include "shell/text_window_clicks.h"
#include "support_shell.h"

namespace {

class TextFiles : public ::testing::Test {
 protected:
  void SetUp() override { root_ = MakeShellSandbox("text_file_index"); }
  // The file's lines as the index and the line reader give them back.
  std::vector<std::string> Lines(const std::string& bytes, TextIndexStatus* status = nullptr) {
    const std::string path = root_ + "/t.txt";
    WriteText(path, bytes);
    file_ = OpenFile(path, "rb");
    EXPECT_TRUE(file_);
    const TextIndexStatus s = IndexTextFile(file_.get(), index_);
    if (status) *status = s;
    std::vector<std::string> out;
    std::string text;
    for (size_t i = 0; i < index_.size(); ++i) {
      EXPECT_TRUE(ReadIndexedLine(file_.get(), index_, i, text));
      out.push_back(text);
    }
    return out;
  }
  std::string root_;
  FileHandle file_;
  std::vector<TextLine> index_;
};

TEST(TextKinds, FirstLineTellsKindAndWidth) {
  struct Row {
    const char* first;
    int kind;
    int width;
  } rows[] = {
      {"#Loop 12 residues", kTextLoopDatabase, 0},
      {"#LOOP", kTextLoopSearch, 0},
      {"#SYMOP crystallographic symmetry operators", kTextSymmetry, 0},
      {"#FRAGMENTS 3 20", kTextFragments, 0},
      {"#MATCH", kTextMatch, 20},
      {"#VESPINE", kTextPatterns, 48},
      {"#DOMAIN", kTextDomains, 60},
      {"#SEARCH3D", kTextSearch3D, 50},
      {"#loop is not a loop list", kTextPlain, 0},
      {" #MATCH (indented)", kTextPlain, 0},
      {"HEADER    HYDROLASE", kTextPlain, 0},
      {"", kTextPlain, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(TextKindOfFirstLine(r.first), r.kind) << r.first;
    EXPECT_EQ(FixedTextWidth(r.kind), r.width) << r.first;
  }
}

TEST_F(TextFiles, LineEndsOfEveryKindLeaveNoStrayCharacter) {
  struct Row {
    std::string bytes;
    std::vector<std::string> lines;
  } rows[] = {
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\nb", {"a", "b"}},              // a last line without a line end counts
      {"a\n\nb\n", {"a", "", "b"}},
      {"a\n\rb\n", {"a", "", "b"}},      // LF CR: a line end, then an empty line
      {"", {}},
      {"\n", {""}},
      {"tab\there\r\n", {"tab\there"}},
  };
  for (const Row& r : rows) EXPECT_EQ(Lines(r.bytes), r.lines) << "bytes: " << r.bytes.size();
}

TEST_F(TextFiles, CrLfSplitAcrossReadBlocksIsOneLineEnd) {
  // The reader takes 64 KiB at a time: put the CR last in the first block.
  std::string first(65535, 'x');
  const std::vector<std::string> lines = Lines(first + "\r\nsecond\r\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), kMaxShownLineLength) << "long lines are read cut";
  EXPECT_EQ(index_[0].end - index_[0].start, 65535);
  EXPECT_EQ(lines[1], "second");
}

TEST_F(TextFiles, LongFilesAreIndexedToTheirLastLine) {
  std::string text;
  for (int i = 0; i < 4500; ++i) text += "line " + std::to_string(i) + "\n";
  const std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 4500u);
  EXPECT_EQ(lines.back(), "line 4499");
  std::string out;
  EXPECT_FALSE(ReadIndexedLine(file_.get(), index_, 4500, out)) << "no line past the index";
}

TEST_F(TextFiles, BinaryFilesAreRefused) {
  TextIndexStatus status;
  Lines(std::string("\x7F" "ELF\x02\x01\x01\0\0\0", 10), &status);
  EXPECT_EQ(status, TextIndexStatus::kNotText);
  Lines("plain text\n", &status);
  EXPECT_EQ(status, TextIndexStatus::kOk);
}

TEST_F(TextFiles, PlainWidthIsTheLongestLineWithTabsExpanded) {
  EXPECT_EQ(ExpandTabs("a\tb"), "a       b");
  EXPECT_EQ(ExpandTabs("\x01x"), " x");
  Lines("ab\n\tx\n");
  EXPECT_EQ(PlainTextWidth(file_.get(), index_), 9);
  Lines("\n");
  EXPECT_EQ(PlainTextWidth(file_.get(), index_), 2) << "at least 2";
  // Every line counts, wherever it stands in a long file: a title line, a
  // tabbed line past the first thousand, a CR LF line end that is not part
  // of the line, and a line longer than a line is ever shown.
  auto shortLines = [](int count) {
    std::string t;
    for (int i = 0; i < count; ++i) t += "short\n";
    return t;
  };
  const std::string filler = shortLines(1500);
  const struct {
    const char* what;
    std::string text;
    int width;
  } rows[] = {
      {"a long first line", std::string(80, 'T') + "\n" + filler, 80},
      {"a tabbed line past 1000 lines", filler + "ab\t\t" + std::string(90, 'x') + "\n" + filler, 106},
      {"a long last line, CR LF", filler + std::string(114, 'L') + "\r\n", 114},
      {"a line beyond the shown length", filler + std::string(5000, 'w') + "\n", 1023},
      {"a long line across the 64 KiB read block's end", shortLines(10916) + std::string(120, 'b') + "\nend\n", 120},
  };
  for (const auto& row : rows) {
    Lines(row.text);
    EXPECT_EQ(PlainTextWidth(file_.get(), index_), row.width) << row.what;
  }
}

TEST_F(TextFiles, MatchListsSortStablyWithUnnumberedLinesLast) {
  EXPECT_EQ(Lines("#MATCH\n 12 b\n-3 a\nno number\n12 c\n99999999999 too big\n4 d\n").size(), 7u);
  ASSERT_TRUE(SortLinesByLeadingNumber(file_.get(), index_));
  std::vector<std::string> sorted;
  std::string text;
  for (size_t i = 0; i < index_.size(); ++i) {
    ReadIndexedLine(file_.get(), index_, i, text);
    sorted.push_back(text);
  }
  EXPECT_EQ(sorted, (std::vector<std::string>{"#MATCH", "-3 a", "4 d", " 12 b", "12 c", "no number",
                                              "99999999999 too big"}));
}

TEST_F(TextFiles, LinesOrderByValuesFromAGivenLine) {
  Lines("head\nc\na\nb\n");
  OrderLinesByValue(index_, 1, {0, 3, 1, 2});
  std::string text;
  std::vector<std::string> order;
  for (size_t i = 0; i < index_.size(); ++i) {
    ReadIndexedLine(file_.get(), index_, i, text);
    order.push_back(text);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"head", "a", "b", "c"}));
}

TEST(TextClicks, SymmetryOperatorsAreFoundInFreeText) {
  struct Row {
    const char* line;
    const char* op;  // null: none
  } rows[] = {
      {"X,Y,Z", "X,Y,Z"},
      {"-X+1/2,-Y,Z+1/2", "-X+1/2,-Y,Z+1/2"},
      {"REMARK 290     2555   -X+1/2,-Y,Z+1/2", "-X+1/2,-Y,Z+1/2"},
      {"REMARK 290       3555   -X,Y+1/2,-Z+1/2  ", "-X,Y+1/2,-Z+1/2"},
      {"  1/2+x, 1/2-y, -z", "1/2+x, 1/2-y, -z"},
      {"/19 P212121", nullptr},
      {"a, b, c", nullptr},
      {"1, 2, 3", nullptr},            // no letters
      {"X,Y", nullptr},                // two parts
      {"ATOM      1  N   ALA A   1      11.104   6.134  -6.504", nullptr},
      {"", nullptr},
  };
  for (const Row& r : rows) {
    std::string op;
    EXPECT_EQ(FindSymmetryOperator(r.line, op), r.op != nullptr) << r.line;
    if (r.op) {
      EXPECT_EQ(op, r.op) << r.line;
    }
  }
}

TEST(TextClicks, ResidueMentionsGiveNumbersInDictionaryOrder) {
  struct Row {
    const char* text;
    std::vector<int> numbers;  // every number offered, in order
  } rows[] = {
      {"Mutate ALA 23 to GLY", {23}},
      {"HIS-5 and ALA12", {12, -5}},       // ALA comes first in the dictionary
      {"ALA  23 (two blanks)", {}},
      {"ala 23 (lower case)", {}},
      {"GLY 7 then ALA 8", {8, 7}},
  };
  for (const Row& r : rows) {
    std::vector<int> seen;
    EXPECT_FALSE(FindResidueMention(r.text, [&](int n) {
      seen.push_back(n);
      return false;
    }));
    EXPECT_EQ(seen, r.numbers) << r.text;
  }
  int taken = 0;
  EXPECT_TRUE(FindResidueMention("GLY 7 then ALA 8", [&](int n) { return (taken = n) == 7; }));
  EXPECT_EQ(taken, 7);
}

TEST(TextClicks, LoopListScoresAndMatchLine) {
  LoopLineScores s;
  EXPECT_TRUE(ParseLoopLineScores(kTextLoopDatabase, "   1  1abc  GASD 2.5!3 -12.5 1.25 0.5", 0, s));
  EXPECT_EQ(s.clashCount, 3);
  EXPECT_FLOAT_EQ(s.energy, -12.5f);
  EXPECT_FLOAT_EQ(s.ppScore, 1.25f);
  EXPECT_FALSE(ParseLoopLineScores(kTextLoopDatabase, "short", 0, s));
  EXPECT_TRUE(ParseLoopLineScores(kTextLoopSearch, " 1.5 xx ! 2 -3.5 0.75 1", 8, s));
  EXPECT_EQ(s.clashCount, 2);
  EXPECT_FLOAT_EQ(s.geometry, 1.5f);
  EXPECT_FALSE(ParseLoopLineScores(kTextLoopSearch, "no bang", 20, s));
  // With the program's matrix a similar pair (S, T) gets ':' and the score
  // counts; a letter outside the matrix's alphabet (a gap) is left blank.
  EXPECT_EQ(LoopMatchLine("GASD", "GATD"), "||:| (10)");
  EXPECT_EQ(LoopMatchLine("GA-D", "GATD").substr(0, 5), "|| | ");
}

}  // namespace
