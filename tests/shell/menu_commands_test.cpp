// Menu choices without windows: the dispatch by menu, closing and quitting that ask before unsaved changes
// are lost, and reopening a recent file.
#include <gtest/gtest.h>

#include "model/alerts.h"
#include "model/environment.h"
#include "model/paths.h"
#include "model/state.h"
#include "shell/file_menu.h"
#include "shell/idle.h"
#include "shell/menus.h"
#include "shell/quit.h"
#include "shell/recent_files.h"
#include "support_shell.h"

namespace {

// These tests call the menu code directly and judge it by the globals it changes and the alerts it
// logs. A choice travels as one number, the menu in the high 16 bits and the item in the low ones,
// so menu 53 item 1 becomes 3473409. DoMenuCommand takes that number, while DoFileMenu takes the
// File item alone. Questions are answered from a queue, which has to be filled before the command
// that asks.
int32_t Choice(int menu, int item) { return (menu << 16) | item; }

// A handler receives nothing but the item number, so the item it saw is passed back to the test
// through this global.
int gHandledItem = 0;
void RecordItem(int item) { gHandledItem = item; }

class MenuCommandsTest : public ::testing::Test {
 protected:
  // These globals outlive a test, so a quit flag or a held modifier key left by an earlier one
  // would change what the next command does.
  void SetUp() override {
    MakeShellSandbox("menu_commands");
    LoadMenusHeadless();
    ClearAlertLog();
    gQuitFlag = 0;
    gEventModifiers = 0;
  }
  // An empty log gives an empty string, so a missing alert shows up as a text mismatch.
  std::string LastAlert() { return AlertLog().empty() ? "" : AlertLog().back().text; }
};

TEST_F(MenuCommandsTest, DispatchByMenu) {
  EXPECT_EQ(DoMenuCommand(0), 0) << "a key without a menu equivalent";
  EXPECT_EQ(DoMenuCommand(Choice(53, 1)), 0) << "the Renderers menu is never in the bar";
  EXPECT_TRUE(AlertLog().empty());

  // The result 1 says that the menu was recognised, not that the item did anything.
  EXPECT_EQ(DoMenuCommand(Choice(kEditMenuId, 12)), 1);  // the handler not installed here: nothing
  EXPECT_EQ(DoMenuCommand(Choice(kSaveMenuId, 2)), 1);  // no layer: nothing to save, nothing said
  EXPECT_EQ(DoMenuCommand(Choice(kSaveMenuId, 9)), 1);  // no layer: no sequence to save, nothing said
  EXPECT_TRUE(AlertLog().empty());

  // The handler stays installed beyond this test, so the former one is put back. The checks
  // between are EXPECTs, which let the test go on to that step even when they fail.
  const MenuHandler saved = GetMenuHandler(kEditMenuId);
  SetMenuHandler(kEditMenuId, RecordItem);
  EXPECT_EQ(DoMenuCommand(Choice(kEditMenuId, 9)), 1);
  EXPECT_EQ(gHandledItem, 9);
  SetMenuHandler(kEditMenuId, saved);
}

TEST_F(MenuCommandsTest, FileItemsWithFixedAnswers) {
  struct Case {
    int menu, item;
    const char* alert;
  } cases[] = {
      {kFileMenuId, 2, "In Development"},
      {kFileMenuId, 6, "In Development"},
      {kSaveMenuId, 4, "In Development"},
      {kSaveMenuId, 6, "This layer has no surface to save."},
      {kSaveMenuId, 7, "There is no map to save."},
      {kRemoteJobMenuId, 1, "Cannot save job: Directory 'TALMA_MINIMIZE_PATH' not defined"},
      {kSaveMenuId, 16, "environment variable 'TALMA_POV_PATH' is not defined."},
  };
  // With both directories empty, the last two rows get as far as their "not defined" alerts.
  gJobDir.clear();
  gPovDir.clear();
  for (const Case& c : cases) {
    // Several rows expect the same text; without clearing, a silent item would pass on the alert
    // of the row before.
    ClearAlertLog();
    DoMenuCommand(Choice(c.menu, c.item));
    EXPECT_EQ(LastAlert(), c.alert) << c.menu << "/" << c.item;
  }
  // From 0 the first choice turns the flag on. The note is expected from the second choice, made
  // while the flag is 1, so the log is emptied between them.
  gSaveOriginalOrientation = 0;
  DoFileMenu(17);
  EXPECT_EQ(gSaveOriginalOrientation, 1);
  ClearAlertLog();
  DoFileMenu(17);
  EXPECT_EQ(LastAlert(), "Note: From version 3.6, this flag is no longer used.");
}

TEST_F(MenuCommandsTest, CloseAsksBeforeLosingChanges) {
  // gLastLayer is the index of the last layer, not a count: 1 for these two layers, -1 when none
  // is left.
  MakeLayers(2);
  gCurrentLayer = 1;
  MarkLayerChanged(1);
  QueueQuestionAnswers({0});
  DoFileMenu(13);
  EXPECT_EQ(gLastLayer, 1) << "No keeps the layer";
  EXPECT_EQ(AlertLog().back().kind, LoggedAlert::kQuestionNo);
  EXPECT_EQ(LastAlert(), "The layer \"L1\" has changes that are not saved. Close it anyway?");
  QueueQuestionAnswers({1});
  DoFileMenu(13);
  EXPECT_EQ(gLastLayer, 0);

  ServiceIdle();  // between two events layer 0 becomes current
  ClearAlertLog();
  DoFileMenu(13);  // an unchanged layer closes without a question
  EXPECT_EQ(gLastLayer, -1);
  EXPECT_TRUE(AlertLog().empty());
}

TEST_F(MenuCommandsTest, CloseAllAndQuitAskOnceForAllChanges) {
  MakeLayers(3);
  MarkLayerChanged(0);
  MarkLayerChanged(2);
  // One No for Close All and one for Quit: each asks a single question naming both changed layers
  // and leaving out the unchanged L1.
  QueueQuestionAnswers({0, 0});
  DoFileMenu(14);
  EXPECT_EQ(gLastLayer, 2);
  EXPECT_EQ(LastAlert(), "The layers \"L0\", \"L2\" have changes that are not saved. Close anyway?");
  DoFileMenu(21);
  EXPECT_EQ(gQuitFlag, 0);
  EXPECT_EQ(LastAlert(), "The layers \"L0\", \"L2\" have changes that are not saved. Quit anyway?");
  QueueQuestionAnswers({1});
  DoFileMenu(21);
  EXPECT_EQ(gQuitFlag, 1);
  EXPECT_EQ(gLastLayer, -1);
}

TEST_F(MenuCommandsTest, RecentEntriesReopenOrSayWhyNot) {
  const std::string file = SharedStructure("pept.pdb");
  gRecentFiles[0] = RecentFileEntry{file, 0, 0, 'P'};
  gRecentFiles[1] = RecentFileEntry{"/nowhere/gone.pdb", 0, 0, 'P'};
  gRecentFiles[2] = RecentFileEntry{file, 0, 0, 'd'};
  // The order matters: the 'd' entry is refused only while no layer is loaded, so the good pdb
  // entry is opened last.
  DoFileMenu(kFirstRecentFileItem + 1);
  EXPECT_EQ(LastAlert(), "file not found");
  DoFileMenu(kFirstRecentFileItem + 2);
  EXPECT_EQ(LastAlert(), "please load a pdb file before loading an edm");
  DoFileMenu(kFirstRecentFileItem);
  EXPECT_EQ(gLastLayer, 0);
  EXPECT_EQ(gRecentFiles[0].path, file);
  EXPECT_EQ(gRecentFiles[1].path, "/nowhere/gone.pdb") << "reopening does not reorder the list";
  EXPECT_EQ(gRecentFilesEnabled, 1);
}

}  // namespace
