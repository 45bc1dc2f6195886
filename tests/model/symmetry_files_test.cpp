// The symmetry-operator and cell-shift files of the Tools menu: every space
// group present once, operators in the text the program's operator parser
// and its text-window finder read. (tests/model/CMakeLists.txt also runs
// data/make_symmetry.py --check, which compares every operator with gemmi.)
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

std::vector<std::string> ReadLines(const std::string& name) {
  std::ifstream in(std::string(TALMA_SOURCE_DIR) + "/data/_stuff_/" + name);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct Group {
  int number = 0;
  std::vector<std::string> names;
  std::vector<std::string> operators;
};

std::vector<Group> ReadGroups(const std::vector<std::string>& lines) {
  std::vector<Group> groups;
  for (const std::string& line : lines) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '/') {
      Group g;
      size_t end = 0;
      g.number = std::stoi(line.substr(1), &end);
      std::string rest = line.substr(1 + end);
      for (size_t at = 0; at < rest.size();) {
        const size_t from = rest.find_first_not_of(' ', at);
        if (from == std::string::npos) break;
        const size_t to = rest.find(' ', from);
        g.names.push_back(rest.substr(from, to - from));
        at = to == std::string::npos ? rest.size() : to;
      }
      groups.push_back(g);
    } else if (!groups.empty()) {
      groups.back().operators.push_back(line);
    }
  }
  return groups;
}

// Terms of one component as the operator parser counts them, -1 when it
// holds a character the text-window finder does not take as part of an
// operator (which allows no digit 0).
int CountTerms(const std::string& part) {
  int terms = 0;
  for (size_t i = 0; i < part.size(); ++i) {
    const char c = part[i];
    if (c == 'X' || c == 'Y' || c == 'Z' || c == 'x' || c == 'y' || c == 'z') {
      ++terms;
    } else if (c == '/') {
      if (i + 1 >= part.size() || part[i + 1] < '1' || part[i + 1] > '9') return -1;
      ++terms;
      ++i;
    } else if (c != ' ' && c != '+' && c != '-' && (c < '1' || c > '9')) {
      return -1;
    }
  }
  return terms;
}

TEST(SymmetryFiles, HoldEveryGroupOnceWithReadableOperators) {
  const std::vector<std::string> lines = ReadLines("crystsym.txt");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].rfind("#SYMOP", 0), 0u);
  const std::vector<Group> groups = ReadGroups(lines);
  ASSERT_EQ(groups.size(), 230u);
  for (size_t i = 0; i < groups.size(); ++i) {
    const Group& g = groups[i];
    EXPECT_EQ(g.number, static_cast<int>(i) + 1);
    ASSERT_FALSE(g.names.empty()) << g.number;
    ASSERT_FALSE(g.operators.empty()) << g.number;
    // A "/" line builds the group from the second line after it on, so the
    // identity must come first.
    EXPECT_EQ(g.operators[0], "X,Y,Z") << g.number;
    std::set<std::string> distinct(g.operators.begin(), g.operators.end());
    EXPECT_EQ(distinct.size(), g.operators.size()) << g.number;
    for (const std::string& op : g.operators) {
      const size_t c1 = op.find(','), c2 = op.find(',', c1 + 1);
      ASSERT_NE(c2, std::string::npos) << op;
      EXPECT_EQ(op.find(',', c2 + 1), std::string::npos) << op;
      for (const std::string& part : {op.substr(0, c1), op.substr(c1 + 1, c2 - c1 - 1), op.substr(c2 + 1)}) {
        EXPECT_LE(part.size(), 15u) << op;
        const int terms = CountTerms(part);
        EXPECT_GE(terms, 1) << op;
        EXPECT_LE(terms, 4) << op;
        EXPECT_EQ(part.find("  "), std::string::npos) << op;
      }
    }
  }

  // Operator counts and operators as gemmi gives them; the first name is the
  // symbol of a CRYST1 record without blanks.
  struct Expected {
    int number;
    const char* name;
    size_t count;
    std::vector<std::string> operators;
  } expected[] = {
      {1, "P1", 1, {"X,Y,Z"}},
      {4, "P1211", 2, {"X,Y,Z", "-X,Y+1/2,-Z"}},
      {19, "P212121", 4, {"X,Y,Z", "-X+1/2,-Y,Z+1/2", "X+1/2,-Y+1/2,-Z", "-X,Y+1/2,-Z+1/2"}},
      {96, "P43212", 8, {}},
      {146, "H3", 9, {}},
      {152, "P3121", 6, {"X,Y,Z", "-Y,X-Y,Z+1/3", "-X+Y,-X,Z+2/3", "Y,X,-Z", "X-Y,-Y,-Z+2/3", "-X,-X+Y,-Z+1/3"}},
      {225, "Fm-3m", 192, {}},
  };
  for (const Expected& e : expected) {
    const Group& g = groups[e.number - 1];
    EXPECT_EQ(g.names[0], e.name);
    EXPECT_EQ(g.operators.size(), e.count) << e.name;
    if (!e.operators.empty()) {
      EXPECT_EQ(g.operators, e.operators) << e.name;
    }
  }
}

TEST(SymmetryFiles, CellShiftsCoverTheTwentySixNeighbourCells) {
  const std::vector<std::string> lines = ReadLines("crystmov.txt");
  ASSERT_EQ(lines.size(), 27u);
  // The title must not read as a shift.
  EXPECT_EQ(std::string("+-0").find(lines[0][0]), std::string::npos);
  std::set<std::string> shifts;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string code = lines[i].substr(0, 3);
    EXPECT_EQ(code.find_first_not_of("+-0"), std::string::npos) << lines[i];
    EXPECT_NE(code, "000");
    shifts.insert(code);
  }
  EXPECT_EQ(shifts.size(), 26u);
}

}  // namespace
