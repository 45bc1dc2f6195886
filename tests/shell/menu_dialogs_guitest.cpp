// The menu items that ask before they act, under Xvfb with the real
// dialogs and prompts answered as a user would (typed text, OK or Cancel):
// Edit's renaming and Find, Orlanda's settings after its name alert, the
// Network settings after Import's alerts, the Tools menu's shake, the
// Select menus' thresholds with their ranges, and the Views menu's names.
// Small hand-made layers, no window but the dialogs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/alerts.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "prefs/analysis_dialogs.h"
#include "prefs/general_dialogs.h"
#include "prefs/prompts.h"
#include "prefs/rename_dialogs.h"
#include "model/paths.h"
#include "shell/command_menus.h"
#include "shell/import.h"
#include "shell/load_front_end.h"
#include "shell/menus.h"
#include "shell/shell_services.h"
#include "support/gui_support.h"
#include "support_shell.h"
#include "toolbox/dialog_script.h"
#include "toolbox/dialogs.h"
#include "toolbox/events.h"
#include "toolbox/menus.h"

namespace {

long Shown(int16_t id) {
  return std::count_if(ScriptDialogLog().begin(), ScriptDialogLog().end(),
                       [id](const ShownDialog& d) { return d.kind == ShownDialog::kDialog && d.id == id; });
}

std::vector<std::string> Notes() {
  std::vector<std::string> out;
  for (const LoggedAlert& a : AlertLog()) out.push_back(a.text);
  return out;
}

std::string LastNote() { return AlertLog().empty() ? "" : AlertLog().back().text; }

std::vector<int> SelectedGroups(int layer) {
  std::vector<int> out;
  for (int g = 0; g < gLayer[layer].groupCount(); ++g)
    if (gLayer[layer].groups[g]->flags & kGroupSelected) out.push_back(g);
  return out;
}

class MenuDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartKitForTests());
    MakeShellSandbox("menu_dialogs");
    LoadMenusHeadless();
    InstallCommandMenus();
    MakeLayers(3, 4);
    gCurrentLayer = 1;
    gReferenceLayer = 0;
    ScriptClearAnswers();
    ScriptClearDialogLog();
    ClearAlertLog();
    gRedrawFlags = 0;
    // A dialog the script leaves waiting ends as Cancel instead of hanging.
    ScriptSetModalTimeout(4000);
  }
  void TearDown() override {
    ScriptSetModalTimeout(0);
    ScriptClearAnswers();
    DrainEvents(20);
  }
};

TEST_F(MenuDialogs, EditRenamesTheLayerAndItsHetGroupsAfterTheCheck) {
  ScriptAnswerDialog(kRenameLayerDialogId, {1}, {{4, "renamed"}});
  ChooseMenuCommand(kEditMenuId, 17);
  EXPECT_EQ(Shown(kRenameLayerDialogId), 1);
  EXPECT_EQ(gLayer[1].name, "renamed");
  EXPECT_TRUE(gLayer[1].flags & kLayerRebuildTopologies);
  EXPECT_EQ(gRedrawFlags & 0x2F, 0x2Fu);

  // Layer 2 has no HET group selected: the check's alert, no dialog,
  // nothing marked.
  for (int g : {1, 2}) {
    gLayer[1].groups[g]->code = kHetCode;
    gLayer[1].groups[g]->flags |= kGroupSelected;
  }
  gCurrentLayer = 2;
  gLayer[2].flags &= ~kLayerRebuildTopologies;
  gRedrawFlags = 0;
  ChooseMenuCommand(kEditMenuId, 18);
  EXPECT_EQ(LastNote(), "Sorry: no HETATMs selected");
  EXPECT_EQ(Shown(kRenameHetatmDialogId), 0);
  EXPECT_FALSE(gLayer[2].flags & kLayerRebuildTopologies);
  EXPECT_EQ(gRedrawFlags, 0u);

  // Layer 1's two selected HET groups pass: the dialog runs.
  gCurrentLayer = 1;
  gLayer[1].flags &= ~kLayerRebuildTopologies;
  ScriptAnswerDialog(kRenameHetatmDialogId, {2});
  ChooseMenuCommand(kEditMenuId, 18);
  EXPECT_EQ(Shown(kRenameHetatmDialogId), 1);
  EXPECT_TRUE(gLayer[1].flags & kLayerRebuildTopologies);
  EXPECT_EQ(gRedrawFlags & 0xF, 0xFu);
}

TEST_F(MenuDialogs, FindAsksForThePatternAndFindNextGoesOn) {
  // Layer 1 reads AKAK: Find selects the first AK, Find Next the second.
  for (int g = 0; g < 4; ++g) gLayer[1].groups[g]->code = "AKAK"[g];
  gFindText = "GG";
  gFindStart = 7;
  ScriptAnswerDialog(kFindDialogId, {2}, {{4, "AK"}});
  ChooseMenuCommand(kEditMenuId, 12);
  EXPECT_EQ(Shown(kFindDialogId), 1);
  EXPECT_EQ(gFindStart, 7) << "cancelled find";
  EXPECT_EQ(gFindText, "GG");
  EXPECT_TRUE(SelectedGroups(1).empty());

  ScriptAnswerDialog(kFindDialogId, {1}, {{4, "AK"}});
  ChooseMenuCommand(kEditMenuId, 12);
  EXPECT_EQ(gFindText, "AK");
  EXPECT_EQ(SelectedGroups(1), (std::vector<int>{0, 1}));
  ChooseMenuCommand(kEditMenuId, 12, shiftKey);  // Find Next: no dialog
  EXPECT_EQ(Shown(kFindDialogId), 2);
  EXPECT_EQ(SelectedGroups(1), (std::vector<int>{2, 3}));
}

TEST_F(MenuDialogs, OrlandaShowsItsSettingsOnlyAfterTheNameAlert) {
  gModellingSettings->templateServer.clear();
  gModellingSettings->userName.clear();
  ScriptAnswerDialog(kModellingPrefsDialogId, {2});
  for (int item : {2, 21, 24, 25, 9, 16}) ChooseMenuCommand(kOrlandaMenuId, item);
  EXPECT_EQ(Shown(kModellingPrefsDialogId), 1);
  const std::vector<std::string> notes = Notes();
  ASSERT_EQ(notes.size(), 6u);
  EXPECT_EQ(notes[3],
            "You need to set your name and e-mail address in the \"Orlanda Preferences\" dialog before submitting "
            "a modelling request");
  // The dialog came with item 25, the fourth: its hit is the only one.
  EXPECT_EQ(ScriptDialogLog().back().id, kModellingPrefsDialogId);
  EXPECT_EQ(ScriptDialogLog().back().hits, (std::vector<int16_t>{2}));
}

TEST_F(MenuDialogs, ShakeTakesAPositiveDisplacementOnly) {
  // One selected group of one atom on the current layer.
  LayerRecord& L = gLayer[1];
  GroupRecord& g = AppendGroup(L);
  InitGroupHeader(g, kGroupShown | kGroupSelected, 1, 'A', "GLY", "5", 'G', 0);
  ResizeGroupAtoms(g, L.atomInfos.back(), 1, 0);
  g.atom(0)[0] = 1;
  g.atom(0)[1] = 2;
  g.atom(0)[2] = 3;
  auto atom = [&g] { return std::vector<double>(g.atom(0), g.atom(0) + 3); };
  const std::vector<double> origin = atom();
  // 0 is refused by the prompt itself, which stays open until Cancel.
  ScriptAnswerDialog(kRealPromptId, {1, 2}, {{4, "0"}});
  ChooseMenuCommand(kToolsMenuId, 23);
  EXPECT_EQ(Notes(), std::vector<std::string>{"\"Shake !! Can't be undone !!\" must be a number above 0 and up to 100."});
  EXPECT_EQ(atom(), origin);
  ClearAlertLog();
  ScriptAnswerDialog(kRealPromptId, {1}, {{4, "1.5"}});
  ChooseMenuCommand(kToolsMenuId, 23);
  EXPECT_TRUE(Notes().empty());
  EXPECT_NE(atom(), origin);
  EXPECT_TRUE(gRedrawFlags & kRedrawDisplay);
  EXPECT_EQ(Shown(kRealPromptId), 2);
  EXPECT_EQ(ScriptDialogLog().back().params[0], "Shake !! Can't be undone !!");
  EXPECT_EQ(ScriptDialogLog().back().params[1], "displacement");
}

TEST_F(MenuDialogs, ViewNamesComeFromThePrompt) {
  RebuildViewsMenu(-1);
  ScriptAnswerDialog(kTextPromptId, {1}, {{4, "active site"}});
  ChooseMenuCommand(kViewsMenuId, 1);
  ASSERT_EQ(gLayer[1].savedViewCount(), 1);
  EXPECT_EQ(gLayer[1].savedViews[0].name, "active site");
  EXPECT_EQ(ScriptDialogLog().back().params[1], "Please provide a name.");

  // Cancelled: the view is kept as "View 2". A name longer than the 67
  // bytes a view keeps is refused by the prompt; one of 67 bytes ending in
  // a two-byte character is kept whole.
  ScriptAnswerDialog(kTextPromptId, {2});
  ChooseMenuCommand(kViewsMenuId, 1);
  ASSERT_EQ(gLayer[1].savedViewCount(), 2);
  EXPECT_EQ(gLayer[1].savedViews[1].name, "View 2");
  ClearAlertLog();
  ScriptAnswerDialog(kTextPromptId, {1, 2}, {{4, std::string(66, 'a') + "\xC3\xA9"}});
  ChooseMenuCommand(kViewsMenuId, 1);
  EXPECT_EQ(Notes(), std::vector<std::string>{"\"Name\" holds at most 67 characters."});
  EXPECT_EQ(gLayer[1].savedViews[2].name, "View 3");
  ScriptAnswerDialog(kTextPromptId, {1}, {{4, std::string(65, 'a') + "\xC3\xA9"}});
  ChooseMenuCommand(kViewsMenuId, 1);
  ASSERT_EQ(gLayer[1].savedViewCount(), 4);
  EXPECT_EQ(gLayer[1].savedViews[3].name, std::string(65, 'a') + "\xC3\xA9");
  EXPECT_EQ(Shown(kTextPromptId), 4);
}

// Import without the settings it needs: the alert, then the Network
// dialog to set them; a cancelled Import dialog does nothing.
TEST_F(MenuDialogs, ImportAsksForTheMissingNetworkSettings) {
  gServerAddress = "0.0.0.0";
  gLocalPdbPath.clear();
  std::string name = "1ubq";
  ScriptAnswerDialog(kNetworkDialogId, {2});
  EXPECT_EQ(ImportEntry(name, 9), 1);
  EXPECT_EQ(Notes(), std::vector<std::string>{"To download files from the network, you need to define the server IP "
                                              "address and port where to connect to."});
  EXPECT_EQ(Shown(kNetworkDialogId), 1);
  ClearAlertLog();
  ScriptAnswerDialog(kNetworkDialogId, {2});
  EXPECT_EQ(ImportEntry(name, 5), 1);
  EXPECT_EQ(Notes(), std::vector<std::string>{"Please define the directory where your local PDB files are stored."});
  EXPECT_EQ(Shown(kNetworkDialogId), 2);
  ClearAlertLog();
  ScriptAnswerDialog(kImportDialogId, {2}, {{4, "1abc"}});
  EXPECT_EQ(ImportEntry(name, -1), 0);
  EXPECT_TRUE(Notes().empty());
  EXPECT_EQ(Shown(kImportDialogId), 1);
  EXPECT_EQ(Shown(kNetworkDialogId), 2);
  EXPECT_EQ(gLastLayer, 2) << "nothing loaded";
}

// The prompted thresholds of the Select menus on 1ubq, 1A8O and 1ubq again:
// each prompt shows its title, label and the value in force, refuses what
// lies outside its range (the note, the prompt staying open), changes
// nothing on Cancel and keeps the value when OK is pressed on it.
TEST_F(MenuDialogs, SelectThresholdsHaveRangesAndCancelChangesNothing) {
  for (int i = 0; i < kMaxLayers; ++i) ResetLayerRecord(i);
  gLastLayer = -1;
  gLoadIgnoreSolvent = 0;
  for (const char* name : {"1ubq.pdb", "1A8O.pdb", "1ubq.pdb"}) {
    gPath = SharedStructure(name);
    ASSERT_EQ(OpenMoleculeFile(100, 0, 1), 1) << name;
  }
  gCurrentLayer = 1;
  gReferenceLayer = 0;
  for (int l = 0; l <= 2; ++l)
    for (auto& g : gLayer[l].groups) g->flags &= ~kGroupSelected;
  ScriptClearDialogLog();
  ClearAlertLog();
  gAccessibilityThreshold = 30;

  struct Row {
    int menu, item;
    const char* typed;
    const char* title;
    const char* label;
    const char* note;
  } refusals[] = {
      {kSelectMenuId, 20, "101", "Selection of AA with % Accessible Surface", ">=",
       "\"Selection of AA with % Accessible Surface\" must be a number from 0 to 100."},
      {kSelectMenuId, 21, "0", "Selection of AA matching the reference structure", "   RMS cutoff", nullptr},
      {kSSMenuId, 5, "181", "Selection of AA with non-TRANS conformation", "Torsion Cutoff",
       "\"Selection of AA with non-TRANS conformation\" must be a number from 0 to 180."},
  };
  for (const Row& r : refusals) {
    SCOPED_TRACE(r.title);
    ClearAlertLog();
    ScriptAnswerDialog(kRealPromptId, {1, 2}, {{4, r.typed}});
    gRedrawFlags = 0;
    ChooseMenuCommand(r.menu, r.item);
    // The selection's redraws (rows, panel, Align window) are not asked
    // for: nothing was selected. (The 3D view may be redrawn where the
    // prompt covered it.)
    EXPECT_EQ(gRedrawFlags & 0x2Eu, 0u);
    ASSERT_EQ(AlertLog().size(), 1u);
    if (r.note) EXPECT_EQ(AlertLog()[0].text, r.note);
    else EXPECT_EQ(AlertLog()[0].text.find("\"Selection of AA matching the reference structure\" must be a number above 0"), 0u);
    EXPECT_EQ(ScriptDialogLog().back().params[0], r.title);
    EXPECT_EQ(ScriptDialogLog().back().params[1], r.label);
    EXPECT_EQ(ScriptDialogLog().back().hits, (std::vector<int16_t>{1, 2}));
  }
  EXPECT_EQ(gAccessibilityThreshold, 30);
  // OK on the field as shown keeps the value in force.
  ScriptAnswerDialog(kRealPromptId, {1});
  ChooseMenuCommand(kSelectMenuId, 20);
  EXPECT_EQ(gAccessibilityThreshold, 30);

  ScriptAnswerDialog(kRealPromptId, {1}, {{4, "40"}});
  ChooseMenuCommand(kSelectMenuId, 20);
  EXPECT_EQ(gAccessibilityThreshold, 40);
}

}  // namespace
