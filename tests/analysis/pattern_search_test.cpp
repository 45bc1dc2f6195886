// Plain and pattern searches over a sequence, the pattern compiler's
// errors, Find Next wrapping, and the pattern-file scan with its list.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "analysis/pattern_search.h"
#include "analysis/support_analysis.h"
#include "model/alerts.h"
#include "model/analysis_fixture.h"
#include "model/paths.h"
#include "model/pdb_reader.h"
#include "model/services.h"
#include "model/state.h"

namespace {

// A layer of one group per letter (code 127 for '#', a HET group).
void MakeSequenceLayer(const std::string& letters) {
  LayerRecord& L = StartFixtureLayer();
  for (char c : letters) {
    const char code = c == '#' ? 127 : c;
    AddFixtureGroup(L, code, "ALA", {{" CA ", "C_", 0, 0, 0}});
  }
  gLastLayer = 0;
  gCurrentLayer = 0;
}

std::string Selected() {
  std::string s;
  for (const auto& g : gLayer[0].groups) s += (g->flags & kGroupSelected) ? '1' : '.';
  return s;
}

TEST(PatternSearch, PatternsSelectTheMatchedResidues) {
  struct Case {
    const char* what;
    const char* sequence;
    const char* pattern;
    int mismatches;
    const char* selected;  // "" when nothing matches
  };
  const Case cases[] = {
      {"x residues are not selected", "AACAAACAA", "C-x(2,4)-C", 0, "..1...1.."},
      {"the shortest range first", "CAACACA", "C-x(1,4)-C", 0, "1..1..."},
      {"too far apart", "CAAAAAC", "C-x(2,4)-C", 0, ""},
      {"one mismatch", "GSAAG", "[ST]-x-[RK]", 1, ".1.1."},
      {"exact needs R or K", "GSAAG", "[ST]-x-[RK]", 0, ""},
      {"exclusion set", "PPPAP", "{P}", 0, "...1."},
      {"repeat count", "AGGGA", "G(3)", 0, ".111."},
      {"letter range checks every residue", "AGAGA", "A-G(2,3)-A", 0, ""},
      {"letter range", "AGGA", "A-G(1,3)-A", 0, "1111"},
      {"pattern ending in any residue", "MKAC", "K-x", 0, ".1.."},
      {"x(0,m) may take nothing", "CC", "C-x(0,2)-C", 0, "11"},
      {"HET groups match nothing", "C#C", "C-x-C", 0, ""},
      {"no run past the end", "AAC", "C-x", 0, ""},
      {"a mismatch in a range", "CADC", "C-[G](2)-C", 2, "1111"},
  };
  for (const Case& c : cases) {
    MakeSequenceLayer(c.sequence);
    gFindText = c.pattern;
    gFindMismatches = c.mismatches;
    gFindStart = 0;
    const int found = MatchPattern(0, true);
    EXPECT_EQ(found, *c.selected ? 1 : 0) << c.what;
    if (*c.selected) {
      EXPECT_EQ(Selected(), c.selected) << c.what;
    }
  }
  gFindMismatches = 0;
}

TEST(PatternSearch, CompilerErrors) {
  struct Case {
    const char* pattern;
    int result;
    const char* alert;  // start of the alert, "" for none
    int elements, lastMin, lastMax;
  };
  const Case cases[] = {
      {"C-x(2,4)-C", 0, "", 3, 1, 1},
      {"x(1,200)", 0, "Warning: X(from,to) range exceeding 127", 1, 1, 128},
      {"x(4,2)", 1, "Error in pattern", 0, 0, 0},
      {"[ST-x", 1, "Error in pattern", 0, 0, 0},
      {"x(3", 1, "Error in pattern", 0, 0, 0},
      {"x(70000)", 1, "Error in pattern", 0, 0, 0},
      {"<-.- 12 z", 1, "", 0, 0, 0},
      {"", 1, "", 0, 0, 0},
  };
  for (const Case& c : cases) {
    ClearAlertLog();
    std::vector<PatternElement> out;
    EXPECT_EQ(CompilePattern(c.pattern, out), c.result) << c.pattern;
    if (*c.alert) {
      ASSERT_EQ(AlertLog().size(), 1u) << c.pattern;
      EXPECT_EQ(AlertLog()[0].text.rfind(c.alert, 0), 0u) << c.pattern;
    } else {
      EXPECT_TRUE(AlertLog().empty()) << c.pattern;
    }
    ASSERT_EQ(static_cast<int>(out.size()), c.elements) << c.pattern;
    if (c.elements) {
      EXPECT_EQ(out.back().minCount, c.lastMin) << c.pattern;
      EXPECT_EQ(out.back().maxCount, c.lastMax) << c.pattern;
    }
  }
}

TEST(PatternSearch, PlainSearchAndFindNextWrap) {
  MakeSequenceLayer("GGAGGCGGTG");
  gFindMismatches = 0;
  gFindText = "GG?G";
  gFindStart = 0;
  FindSequence(0);
  EXPECT_EQ(Selected(), "1111......");
  FindSequence(0);  // Find Next: from the residue after the last start
  EXPECT_EQ(Selected(), "...1111...");
  FindSequence(0);
  EXPECT_EQ(Selected(), "......1111");
  FindSequence(0);  // wraps to the start
  EXPECT_EQ(Selected(), "1111......");
  // A dash is a character to match; nothing found: a beep and nothing selected.
  gFindText = "G-G";
  FindSequence(0);
  EXPECT_EQ(Selected(), "..........");
  gFindText = "";
  gLayer[0].groups[0]->flags |= kGroupSelected;
  FindSequence(0);  // empty text: nothing changes
  EXPECT_EQ(Selected(), "1.........");
  gFindText = "AGT";
  gFindMismatches = 1;
  gFindStart = 0;
  FindSequence(0);
  EXPECT_EQ(Selected(), "..111.....");
  gFindMismatches = 0;
}

// Searches never run over a chain end or a chain break. 2BEG holds five
// chains of one sequence (LVFF...VVIA), so the end of one chain followed by
// the start of the next spells a sequence that exists nowhere; ubiquitin with
// residues 30-33 cut out has a C-N gap of 11 A between K29 and E34; its OXT
// pseudo-group after G76 is no residue.
TEST(PatternSearch, NoMatchSpansAChainEndOrBreak) {
  const std::string ubq = SharedStructureIfPresent("1ubq.pdb");
  ASSERT_FALSE(ubq.empty()) << "1ubq.pdb missing";
  const std::string box = MakeSandbox("chain_break");
  {
    std::ifstream in(ubq);
    std::ofstream out(box + "/1ubq_gap.pdb");
    for (std::string line; std::getline(in, line);) {
      const bool atom = line.compare(0, 4, "ATOM") == 0;
      const int number = atom ? std::atoi(line.substr(22, 4).c_str()) : 0;
      if (!(atom && number >= 30 && number <= 33)) out << line << "\n";
    }
  }
  struct Case {
    const char* what;
    const char* file;  // shared structure, or a path
    const char* text;
    int mismatches;
    int selected;      // residues selected, 0 when not found
    int firstNumber;   // residue number of the first selected one
  };
  const Case cases[] = {
      {"within a chain", "2BEG.pdb", "GVVIA", 0, 5, 38},
      {"over the end of chain A into chain B", "2BEG.pdb", "VVIALVFF", 0, 0, 0},
      {"over the chain end with a mismatch allowed", "2BEG.pdb", "VVIALVFW", 1, 0, 0},
      {"over the chain end with '?'", "2BEG.pdb", "IA??FF", 0, 0, 0},
      {"a pattern within a chain", "2BEG.pdb", "[V]-I-A", 0, 3, 40},
      {"a pattern over the chain end", "2BEG.pdb", "[V]-I-A-L-V-F", 0, 0, 0},
      {"a pattern range over the chain end", "2BEG.pdb", "[A]-x(0,3)-L-V-F-F-A", 0, 0, 0},
      {"before the break", "1ubq_gap", "VKAK", 0, 4, 26},
      {"after the break", "1ubq_gap", "EGIPP", 0, 5, 34},
      {"over the break", "1ubq_gap", "AKEG", 0, 0, 0},
      {"a pattern over the break", "1ubq_gap", "K-x(0,2)-E-G", 0, 0, 0},
      {"the OXT is no residue", "1ubq.pdb", "R-G-G-x(1)", 0, 0, 0},
      {"the chain's last residues", "1ubq.pdb", "R-G-G(1)", 0, 3, 74},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetProgramState();
    const std::string file = c.file;
    if (file == "1ubq_gap") {
      ASSERT_EQ(LoadStructureFile(box + "/1ubq_gap.pdb", nullptr), 1);
    } else {
      ASSERT_EQ(LoadSharedStructure(c.file), 1);
    }
    gCurrentLayer = 0;
    gFindText = c.text;
    gFindMismatches = c.mismatches;
    gFindStart = 0;
    FindSequence(0);
    int count = 0, first = -1;
    for (int g = 0; g < gLayer[0].groupCount(); ++g)
      if (gLayer[0].groups[g]->flags & kGroupSelected) {
        if (first < 0) first = g;
        ++count;
      }
    EXPECT_EQ(count, c.selected);
    if (c.selected && first >= 0) {
      EXPECT_EQ(std::atoi(gLayer[0].groups[first]->resNumText), c.firstNumber);
    }
  }
  gFindMismatches = 0;
  RemoveSandbox(box);
}

TEST(PatternSearch, ScansThePatternFile) {
  const std::string box = MakeSandbox("vespine");
  // Ubiquitin's sequence: the kinase sites match, the glycosylation sequon
  // and the zinc finger do not; the entry without PA is skipped, the one
  // whose pattern runs over two PA lines is joined.
  MakeSequenceLayer("MQIFVKTLTGKTITLEVEPSDTIENVKAKIQDKEGIPPDQQRLIFAGKQLEDGRTLSDYNIQKESTLHLVLRLRGG");
  gLayer[0].name = "1ubq";
  const std::string db = box + "/vespine.dat";
  {
    std::ofstream f(db);
    f << "AC   TV00001\nDE   N-glycosylation\nPA   N-{P}-[ST]-{P}.\n//\n"
         "AC   TV00007\nDE   Basic site of protein kinase C with a description longer than forty\n"
         "PA   [ST]-x-\nPA   [RK].\n//\n"
         "AC   TV00011\nDE   No pattern\n//\n"
         "AC   TV00003\nDE   zinc finger\nPA   C-x(2,4)-C.\n//\n"
         "AC   TV00006\nDE   casein kinase 2\nPA   [ST]-x(2)-[DE].\n";  // last entry without "//"
  }
  std::FILE* in = std::fopen(db.c_str(), "r");
  std::FILE* out = std::fopen((box + "/list.txt").c_str(), "w");
  ASSERT_TRUE(in && out);
  EXPECT_EQ(ScanPatternFile(0, in, out), 2);
  std::fclose(in);
  std::fclose(out);
  std::ifstream list(box + "/list.txt");
  std::stringstream text;
  text << list.rdbuf();
  EXPECT_EQ(text.str(),
            "#VESPINE\n"
            "TV00007 Basic site of protein kinase C with a de [ST]-x-[RK].\n"
            "TV00006 casein kinase 2                          [ST]-x(2)-[DE].\n");
  RemoveSandbox(box);
}

TEST(PatternSearch, DatabaseCommandFilesAndAlerts) {
  const std::string box = MakeSandbox("vespine_cmd");
  MakeSequenceLayer("MQIFVKTLTGKTITLEVEPSD");
  const std::string savedBase = gBaseDir, savedUser = gUserDir, savedTemp = gTempDir;
  gBaseDir = box + "/base";
  gUserDir = box + "/user";
  gTempDir = box + "/tmp";
  for (const std::string& d : {gBaseDir, gBaseDir + "/_stuff_", gUserDir, gTempDir})
    ASSERT_EQ(std::system(("mkdir -p '" + d + "'").c_str()), 0);
  std::string opened;
  auto* savedOpen = gServices.OpenTextWindow;
  static std::string* sink;
  sink = &opened;
  gServices.OpenTextWindow = [](const std::string& p) {
    *sink = p;
    return 0;
  };
  ClearAlertLog();
  EXPECT_EQ(ScanPatternDatabase(0), 1);
  ASSERT_EQ(AlertLog().size(), 1u);
  EXPECT_NE(AlertLog()[0].text.find("'vespine.dat' not found in directory '" + gUserDir), std::string::npos);
  // The installation's file is used; a user's file takes its place.
  { std::ofstream(gBaseDir + "/_stuff_/vespine.dat") << "AC   A1\nDE   x\nPA   [ST]-x-[RK].\n//\n"; }
  // A link planted where the list goes is replaced, not written through.
  const std::string victim = box + "/victim.txt";
  { std::ofstream(victim) << "keep\n"; }
  ASSERT_EQ(symlink(victim.c_str(), (gTempDir + "/vesplist.txt").c_str()), 0);
  ClearAlertLog();
  EXPECT_EQ(ScanPatternDatabase(0), 0);
  EXPECT_TRUE(AlertLog().empty());
  EXPECT_EQ(opened, gTempDir + "/vesplist.txt");
  std::ifstream v(victim);
  std::string first;
  std::getline(v, first);
  EXPECT_EQ(first, "keep");
  { std::ofstream(gUserDir + "/vespine.dat") << "AC   B1\nDE   y\nPA   W-W-W.\n//\n"; }
  ClearAlertLog();
  EXPECT_EQ(ScanPatternDatabase(0), 1);
  ASSERT_EQ(AlertLog().size(), 1u);
  EXPECT_EQ(AlertLog()[0].text, "sorry, no matching vespine pattern");
  gServices.OpenTextWindow = savedOpen;
  gBaseDir = savedBase;
  gUserDir = savedUser;
  gTempDir = savedTemp;
  RemoveSandbox(box);
}

// The project's own pattern file: every entry compiles, and the scan of
// ubiquitin finds the kinase sites.
TEST(PatternSearch, ShippedPatternFile) {
  std::FILE* in = std::fopen((std::string(TALMA_SOURCE_DIR) + "/data/_stuff_/vespine.dat").c_str(), "r");
  ASSERT_TRUE(in);
  MakeSequenceLayer("MQIFVKTLTGKTITLEVEPSDTIENVKAKIQDKEGIPPDQQRLIFAGKQLEDGRTLSDYNIQKESTLHLVLRLRGG");
  const std::string box = MakeSandbox("vespine_shipped");
  std::FILE* out = std::fopen((box + "/l.txt").c_str(), "w");
  ClearAlertLog();
  EXPECT_GE(ScanPatternFile(0, in, out), 2);
  EXPECT_TRUE(AlertLog().empty());
  std::fclose(in);
  std::fclose(out);
  RemoveSandbox(box);
}

}  // namespace
