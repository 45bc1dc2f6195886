// The renaming dialogs and the models dialog under Xvfb: the layer's name
// and the 3D window's title, the chain and numbering of the selected groups
// (up to 9999, a run passing it refused before anything changes), the
// distance labels they discard, the HET group and atom names with their
// checks (one name per atom), and a multi-model file (1LCD, three models) answered 2 in the
// models dialog giving two layers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/alerts.h"
#include "model/chain_splitter.h"
#include "model/paths.h"
#include "model/pdb_reader.h"
#include "model/records.h"
#include "model/rotamer_library.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "prefs/prompts.h"
#include "prefs/rename_dialogs.h"
#include "support_prefs.h"
#include "toolbox/dialog_script.h"

namespace {

// Drives the layer, HETATM and models dialogs with queued answers and then reads back the global
// records they write. Most tests build layer 0 in memory with MakeLayer, mark groups with Select,
// queue the dialog and alert answers, run the dialog, and compare gLayer and the alert log with a
// table row. The answers have to be queued before the run, because the dialog takes them while it
// is open. Since the layer slots are global, SetUp, TearDown and each table row reset them, so
// that no case sees the names or flags of the one before.
class Renaming : public PrefsDialogTest {
 protected:
  void SetUp() override {
    PrefsDialogTest::SetUp();
    for (int i = 0; i < kMaxLayers; ++i) ResetLayerRecord(i);
    gLastLayer = -1;
  }
  void TearDown() override {
    // Undoes the tests' layers before the base class tears down, the reverse of the order in
    // SetUp.
    for (int i = 0; i < kMaxLayers; ++i) ResetLayerRecord(i);
    gLastLayer = -1;
    PrefsDialogTest::TearDown();
  }
  // Layer 0 with one group per code (a letter, 127 for HET, 'X'), each with
  // atoms atoms named A1, A2...; numbered from 1, chain A.
  static void MakeLayer(const std::vector<std::pair<char, int>>& groups) {
    // Groups are appended, so the slot must be empty on entry; a second call without
    // ResetLayerRecord would add to the first set and shift nothing back to index 0.
    LayerRecord& L = gLayer[0];
    L.name = "1abc";
    for (size_t i = 0; i < groups.size(); ++i) {
      auto g = std::make_unique<GroupRecord>();
      g->code = groups[i].first;
      g->atomCount = groups[i].second;
      g->chain = 'A';
      // Only code 127 gets "LIG". An 'X' group is named "ALA" like an amino acid, which lets
      // HetatmNames tell that its name was left alone.
      std::strcpy(g->resName, g->code == 127 ? "LIG" : "ALA");
      // Numbers start at 1 while indices start at 0, so group index 1 carries number 2.
      SetResidueNumberText(g->resNumText, static_cast<int>(i) + 1);
      g->coords.assign(3 * static_cast<size_t>(g->atomCount), 0.0);
      std::vector<AtomInfo> infos(static_cast<size_t>(g->atomCount));
      for (int a = 0; a < g->atomCount; ++a) {
        std::string name = "A" + std::to_string(a + 1);
        // Names are blank-padded to four characters: atom index 9 gives "A10" and then "A10 ". The
        // copy writes no terminator, yet the tests read the name as a C string, so the byte after
        // it must already be zero.
        name.resize(4, ' ');
        std::memcpy(infos[a].name, name.data(), 4);
      }
      // groups and atomInfos run in parallel: index g in one belongs to index g in the other, so
      // both grow in the same pass.
      L.groups.push_back(std::move(g));
      L.atomInfos.push_back(std::move(infos));
    }
    // gLastLayer is the index of the last loaded slot, so 0 means one layer and -1 means none.
    gLastLayer = 0;
    gCurrentLayer = 0;
  }
  static void Select(std::initializer_list<int> groups) {
    // The flag is or-ed in, so repeated calls add to the selection, as TheHetatmCheck does one
    // index at a time. The groups must exist already.
    for (int g : groups) gLayer[0].groups[g]->flags |= kGroupSelected;
  }
  static std::string Number(int g) { return gLayer[0].groups[g]->resNumText; }
};

// Groups 1, 2 and 4 are selected, leaving a gap at 3. Renumbering stops at that gap: from 100 the
// groups 1 and 2 become 100 and 101, and group 4 keeps 5. Starting at 9998 just fits the two
// groups, while 9999 would need 10000 for the second and is refused whole.
TEST_F(Renaming, LayerNameChainAndNumbers) {
  struct Row {
    const char* what;
    // A "-" for chain or number leaves that property as it is. A letter counts as a request even
    // when it equals the present chain.
    std::string name, chain, number;
    bool refused;
    const char* note;
    std::string storedName;
    char chainOfSelected;
    std::vector<std::string> numbers;  // of the five groups afterwards
    // True when both labels survive. Typing the chain the groups already have discards them,
    // although nothing else changes.
    bool labelsKept;
  } rows[] = {
      // OK as the dialog opens, or on the chain the selection has: a save
      // writes what it wrote, and closing does not ask.
      {"the names it has", "1abc", "-", "-", false, "", "1abc", 'A', {"1  ", "2  ", "3  ", "4  ", "5  "}, true},
      {"the chain it has", "1abc", "A", "-", false, "", "1abc", 'A', {"1  ", "2  ", "3  ", "4  ", "5  "}, false},
      {"only the name", "ubiquitin", "-", "-", false, "", "ubiquitin", 'A', {"1  ", "2  ", "3  ", "4  ", "5  "}, true},
      {"a new chain", "1abc", "B", "-", false, "", "1abc", 'B', {"1  ", "2  ", "3  ", "4  ", "5  "}, false},
      {"renumbered from 100", "1abc", "-", "100", false, "", "1abc", 'A', {"1  ", "100", "101", "4  ", "5  "}, false},
      {"up to 9999", "1abc", "-", "9998", false, "", "1abc", 'A', {"1  ", "9998", "9999", "4  ", "5  "}, false},
      {"negative numbers", "1abc", "-", "-5", false, "", "1abc", 'A', {"1  ", "-5 ", "-4 ", "4  ", "5  "}, false},
      {"a run passing 9999", "1abc", "-", "9999", true,
       "Renumbering the 2 selected groups from 9999 would pass 9999; nothing was changed.", "1abc", 'A',
       {"1  ", "2  ", "3  ", "4  ", "5  "}, true},
      {"a name of 40 characters", std::string(40, 'n'), "-", "-", true, "\"Layer Name\" holds at most 31 characters.",
       "1abc", 'A', {"1  ", "2  ", "3  ", "4  ", "5  "}, true},
      {"two chain letters", "1abc", "AB", "-", true, "\"Rename Chain of Selected Groups\" holds at most 1 characters.",
       "1abc", 'A', {"1  ", "2  ", "3  ", "4  ", "5  "}, true},
      {"a number that is no number", "1abc", "-", "1O", true,
       "\"Renumber Selected Groups from\" must be a whole number from -999 to 9999.", "1abc", 'A',
       {"1  ", "2  ", "3  ", "4  ", "5  "}, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    for (int i = 0; i < kMaxLayers; ++i) ResetLayerRecord(i);
    MakeLayer({{'A', 5}, {'G', 4}, {'S', 6}, {'K', 9}, {'L', 8}});
    Select({1, 2, 4});
    // Two default labels are enough, since only their count is looked at.
    gLayer[0].labels.resize(2);
    gLayer[0].unsavedChanges = 0;
    gDisplayWindowSlot.title = "1abc";
    ClearAlertLog();
    // Hit 1 is OK and hit 2 is Cancel. A refused row leaves the dialog open after OK and needs the
    // second hit to close it.
    ScriptAnswerDialog(kRenameLayerDialogId, {1, 2}, {{4, r.name}, {5, r.chain}, {6, r.number}});
    // Queued for accepted rows as well, where no alert uses it; ScriptClearAnswers drops it before
    // the next row.
    ScriptAnswerAlert(199, 1);
    RunRenameLayerDialog();
    ScriptClearAnswers();
    EXPECT_EQ(gLayer[0].name, r.storedName);
    EXPECT_EQ(gDisplayWindowSlot.title, r.storedName) << "the 3D window's title follows";
    EXPECT_EQ(gLayer[0].groups[1]->chain, r.chainOfSelected);
    EXPECT_EQ(gLayer[0].groups[3]->chain, 'A') << "an unselected group keeps its chain";
    std::vector<std::string> numbers;
    for (int g = 0; g < 5; ++g) numbers.push_back(Number(g));
    EXPECT_EQ(numbers, r.numbers) << "only the first run of selected groups is renumbered";
    EXPECT_EQ(gLayer[0].labelCount(), r.labelsKept ? 2 : 0);
    // Marked changed exactly when a name, chain or number changed.
    const bool changed = r.storedName != "1abc" || r.chainOfSelected != 'A' ||
                         r.numbers != std::vector<std::string>{"1  ", "2  ", "3  ", "4  ", "5  "};
    EXPECT_EQ(gLayer[0].unsavedChanges, changed ? 1 : 0);
    if (r.refused) {
      // ASSERT stops the test here if the log is empty, so the index below cannot run past its
      // end.
      ASSERT_EQ(NotesShown().size(), 1u);
      EXPECT_EQ(NotesShown()[0], r.note);
    } else {
      EXPECT_TRUE(NotesShown().empty());
    }
  }
}

// A result of 1 stops the renaming and 0 lets it go on. A note does not by itself mean a refusal:
// an amino acid beside a ligand gives a note and still 0, while an 'X' group gives 0 without one.
TEST_F(Renaming, TheHetatmCheck) {
  struct Row {
    const char* what;
    std::vector<std::pair<char, int>> groups;
    std::vector<int> selected;
    int result;
    // The full list expected, in order; an empty list means that no alert may appear.
    std::vector<std::string> notes;
  } rows[] = {
      {"none selected", {{'A', 5}, {127, 12}}, {0}, 1, {"Sorry: no HETATMs selected"}},
      {"12 and 13 atoms", {{127, 12}, {127, 13}}, {0, 1}, 1,
       {"Sorry: All Selected HETATMs don't have the same number of atoms"}},
      {"one ligand", {{127, 12}}, {0}, 0, {}},
      {"with an amino acid", {{'A', 5}, {127, 12}}, {0, 1}, 0, {"Note: Only HETATM will be considered."}},
      {"an X group counts", {{'X', 12}, {127, 12}}, {0, 1}, 0, {}},
      {"more than the six lines hold", {{127, 49}}, {0}, 1,
       {"Sorry: the selected HETATMs have 49 atoms; only groups of at most 48 atoms can be renamed here."}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    for (int i = 0; i < kMaxLayers; ++i) ResetLayerRecord(i);
    // The atom counts matter here: 12 beside 13 is a mismatch, and 49 is one more than six lines
    // of eight names can hold.
    MakeLayer(r.groups);
    for (int g : r.selected) Select({g});
    ClearAlertLog();
    ScriptAnswerAlert(199, 1);
    EXPECT_EQ(CheckSelectedHetatms(0), r.result);
    EXPECT_EQ(NotesShown(), r.notes);
    ScriptClearAnswers();
  }
}

// First the text offered to the user, then the dialog with edited text, and last ApplyHetatmNames
// called directly. The rows reuse the collected lines as their unedited input, so the collecting
// has to come first.
TEST_F(Renaming, HetatmNames) {
  MakeLayer({{127, 12}, {127, 12}, {'X', 12}});
  Select({0, 1, 2});
  // Twelve atoms: eight names on the first line, four on the second.
  std::string name, lines[kHetatmNameLines];
  // Each name takes four characters and a "|", so eight names fill 40 characters, the most a line
  // may hold. Lines beyond the last atom come back empty.
  CollectHetatmNames(0, name, lines);
  EXPECT_EQ(name, "LIG");
  EXPECT_EQ(lines[0], "A1  |A2  |A3  |A4  |A5  |A6  |A7  |A8  |");
  EXPECT_EQ(lines[1], "A9  |A10 |A11 |A12 |");
  EXPECT_EQ(lines[2], "");

  struct Row {
    const char* what;
    std::string group;
    std::string line0, line1;
    const char* note;  // "" when taken
    std::string storedGroup;
    std::vector<std::string> firstNames;  // atoms 0..2 of groups 0 and 1
  } rows[] = {
      {"OK without edits changes nothing", "LIG", lines[0], lines[1], "", "LIG", {"A1  ", "A2  ", "A3  "}},
      {"a short name is padded", "HEM", "FE|A2  |C3|A4  |A5  |A6  |A7  |A8  |", lines[1], "", "HEM",
       {"FE  ", "A2  ", "C3  "}},
      {"a group name of four characters", "HEME", lines[0], lines[1],
       "\"Group Name\" must have 1 to 3 printable characters.", "LIG", {"A1  ", "A2  ", "A3  "}},
      {"an empty atom name", "LIG", "A1  ||A3  |", lines[1], "Each atom name has 1 to 4 characters, names separated by \"|\".",
       "LIG", {"A1  ", "A2  ", "A3  "}},
      // Without the check the first character of A9 was taken for the
      // missing separator and the ninth atom became "9".
      {"a line without its final \"|\"", "LIG", "B1  |B2  |B3  |B4  |B5  |B6  |B7  |B8  ", lines[1],
       "Each atom name has 1 to 4 characters, names separated by \"|\".", "LIG", {"A1  ", "A2  ", "A3  "}},
      {"a name of four characters run into the next", "LIG", "B1  B2  |B3  |", lines[1],
       "Each atom name has 1 to 4 characters, names separated by \"|\".", "LIG", {"A1  ", "A2  ", "A3  "}},
      {"a line over 40 characters", "LIG", std::string(41, 'C'), lines[1],
       "A line of \"Atom Names\" holds at most 40 characters (eight names of 4 characters and \"|\").", "LIG",
       {"A1  ", "A2  ", "A3  "}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    for (int i = 0; i < kMaxLayers; ++i) ResetLayerRecord(i);
    // Rebuilt for each row, because an accepted row such as "HEM" has renamed the groups.
    MakeLayer({{127, 12}, {127, 12}, {'X', 12}});
    Select({0, 1, 2});
    ClearAlertLog();
    ScriptAnswerDialog(kRenameHetatmDialogId, {1, 2}, {{4, r.group}, {5, r.line0}, {6, r.line1}});
    ScriptAnswerAlert(199, 1);
    RunRenameHetatmDialog();
    ScriptClearAnswers();
    // Groups 0 and 1 are both selected HET groups, and one set of names is applied to both.
    for (int g : {0, 1}) {
      EXPECT_EQ(std::string(gLayer[0].groups[g]->resName), r.storedGroup);
      for (int a = 0; a < 3; ++a) EXPECT_EQ(std::string(gLayer[0].atomInfos[g][a].name), r.firstNames[a]);
    }
    // Marked changed exactly when a name changed.
    const bool renamed = r.storedGroup != "LIG" || r.firstNames != std::vector<std::string>{"A1  ", "A2  ", "A3  "};
    EXPECT_EQ(gLayer[0].unsavedChanges, renamed ? 1 : 0);
    // Group 2 is selected too, so its unchanged names come from its code and not from a missing
    // selection.
    EXPECT_STREQ(gLayer[0].groups[2]->resName, "ALA") << "an X group keeps its names";
    EXPECT_STREQ(gLayer[0].atomInfos[2][0].name, "A1  ");
    if (*r.note) {
      ASSERT_EQ(NotesShown().size(), 1u);
      EXPECT_EQ(NotesShown()[0], r.note);
    }
  }
  // Names past the text given keep theirs.
  gLayer[0].unsavedChanges = 0;
  // The last row was refused, so the atoms still have the names from MakeLayer. This call does not
  // go through the dialog: two names for twelve atoms are taken here, and the third atom keeps "A3
  // ".
  std::string few[kHetatmNameLines] = {"N1|N2|"};
  ApplyHetatmNames(0, "LIG", few);
  EXPECT_STREQ(gLayer[0].atomInfos[0][1].name, "N2  ");
  EXPECT_STREQ(gLayer[0].atomInfos[0][2].name, "A3  ");
  EXPECT_EQ(gLayer[0].unsavedChanges, 1);
}

// A line of names for a 6-atom group (all six fit on the first line) must
// give exactly six: one name too many (an atom inserted by mistake) moved
// every later name onto the atom before it, and one too few left the last
// atom with its old name beside a renamed neighbour.
TEST_F(Renaming, HetatmNamesOnePerAtom) {
  // Six names of five characters each make 30, so the group needs one line and the second stays
  // free for the case of a surplus name.
  const char* kSix = "C1  |C2  |N1  |C3  |S1  |O1  |";
  struct Row {
    const char* what;
    // Names are counted over the lines together: six on the first and one on the second make
    // seven, refused just like seven on one line.
    std::string line0, line1;
    const char* note;  // "" when taken
    // Expected in both groups. A refused row lists A1 to A6, since no name may be applied before
    // the count is known to be right.
    std::vector<std::string> names;  // the six atoms afterwards
  } rows[] = {
      {"six names", kSix, "", "", {"C1  ", "C2  ", "N1  ", "C3  ", "S1  ", "O1  "}},
      {"six names, the last without its \"|\"", "C1|C2|N1|C3|S1|O1", "", "",
       {"C1  ", "C2  ", "N1  ", "C3  ", "S1  ", "O1  "}},
      {"seven names", "C1  |C2  |C9  |N1  |C3  |S1  |O1  |", "",
       "The selected HETATMs have 6 atoms and \"Atom Names\" holds 7 names: give one name per atom, in the order of "
       "the atoms, each followed by \"|\".",
       {"A1  ", "A2  ", "A3  ", "A4  ", "A5  ", "A6  "}},
      {"a seventh name on the next line", kSix, "C9  |",
       "The selected HETATMs have 6 atoms and \"Atom Names\" holds 7 names: give one name per atom, in the order of "
       "the atoms, each followed by \"|\".",
       {"A1  ", "A2  ", "A3  ", "A4  ", "A5  ", "A6  "}},
      {"five names", "C1  |C2  |N1  |C3  |S1  |", "",
       "The selected HETATMs have 6 atoms and \"Atom Names\" holds 5 names: give one name per atom, in the order of "
       "the atoms, each followed by \"|\".",
       {"A1  ", "A2  ", "A3  ", "A4  ", "A5  ", "A6  "}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    for (int i = 0; i < kMaxLayers; ++i) ResetLayerRecord(i);
    MakeLayer({{127, 6}, {127, 6}});
    Select({0, 1});
    gLayer[0].unsavedChanges = 0;
    ClearAlertLog();
    ScriptAnswerDialog(kRenameHetatmDialogId, {1, 2}, {{4, "LIG"}, {5, r.line0}, {6, r.line1}});
    ScriptAnswerAlert(199, 1);
    RunRenameHetatmDialog();
    ScriptClearAnswers();
    for (int g : {0, 1}) {
      std::vector<std::string> names;
      for (int a = 0; a < 6; ++a) names.push_back(gLayer[0].atomInfos[g][a].name);
      EXPECT_EQ(names, r.names) << "group " << g;
    }
    if (*r.note) {
      ASSERT_EQ(NotesShown().size(), 1u);
      EXPECT_EQ(NotesShown()[0], r.note);
      // A refusal must not mark the layer as changed either, or closing would ask about a save
      // that has nothing to write.
      EXPECT_EQ(gLayer[0].unsavedChanges, 0);
    } else {
      EXPECT_TRUE(NotesShown().empty());
      EXPECT_EQ(gLayer[0].unsavedChanges, 1);
    }
  }
}

TEST_F(Renaming, AFileOfThreeModelsAnsweredTwoGivesTwoLayers) {
  InitApplicationState(1280, 1024);
  // The library is a global that outlives a test, so it is read only when no earlier test has
  // filled it.
  if (gRotamerLibrary.empty()) ReadRotamerLibrary(std::string(TALMA_SOURCE_DIR) + "/data/_stuff_/Rotolib.aa");
  gModelsLoaded = 0;
  // Differs from the answer on purpose: finding 2 afterwards shows that the typed value was
  // stored.
  gModelsToLoad = 4;
  gPath = std::string(TALMA_SHARED_DIR) + "/data/structures/1LCD.pdb";
  ScriptAnswerDialog(kModelsToLoadId, {1}, {{4, "2"}});
  // The return value is the number of layers made, and gLastLayer is one less because slots count
  // from 0.
  EXPECT_EQ(BatchLoadFile(), 2);
  EXPECT_EQ(gLastLayer, 1);
  EXPECT_EQ(gModelsToLoad, 2);
  ASSERT_EQ(ShownDialogs(kModelsToLoadId).size(), 1u);
  // Cancel loads the first model only.
  for (int i = 0; i < kMaxLayers; ++i) ResetLayerRecord(i);
  // The second load must start from an empty set of layers, otherwise its count would rest on the
  // two already there.
  gLastLayer = -1;
  gModelsLoaded = 0;
  gPath = std::string(TALMA_SHARED_DIR) + "/data/structures/1LCD.pdb";
  ScriptAnswerDialog(kModelsToLoadId, {2});
  EXPECT_EQ(BatchLoadFile(), 1);
  // Cancel loads one model but does not store that as the setting; the 2 from the first answer
  // stays.
  EXPECT_EQ(gModelsToLoad, 2);
}

}  // namespace
