// Saving in the running program under Xvfb, through the menus: the save
// dialog proposes the current layer's own file, never the one loaded last;
// Save > Selected Residues Only with nothing selected writes nothing; a
// command that changes a layer leaves the changed mark.
#include <gtest/gtest.h>
#include <X11/Xlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "model/alerts.h"
#include "model/records.h"
#include "model/state.h"
#include "shell/event_loop.h"
#include "shell/menus.h"
#include "shell/startup.h"
#include "support/gui_support.h"
#include "ui/alerts.h"
#include "support_shell.h"
#include "toolbox/dialog_script.h"
#include "toolbox/kit.h"
#include "toolbox/scripted.h"
#include "toolbox/standard_file.h"

namespace fs = std::filesystem;

namespace {

void Turn() {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::chrono::steady_clock::now() < end) RunEventLoopOnce();
}

TEST(Saving, TheCurrentLayersFileIsProposedAndNothingIsLostQuietly) {
  ProgramSandbox box("saving_layers");
  box.Export();
  fs::create_directories(box.root + "/a");
  fs::create_directories(box.root + "/b");
  const std::string a = box.root + "/a/A.pdb", b = box.root + "/b/B.pdb";
  fs::copy_file(SharedStructure("pept.pdb"), a);
  fs::copy_file(SharedStructure("pept.pdb"), b);
  ScriptSetModalTimeout(5000);  // a dialog nobody answers ends the test, not the run
  ASSERT_EQ(StartTalmiraInProcess({"-new", a, b}), kRunEventLoop);
  ASSERT_EQ(gLastLayer, 1);
  gCurrentLayer = 0;
  gPendingCurrentLayer = 0;
  Turn();
  ClearAlertLog();
  ScriptClearDialogLog();
  const auto bBefore = fs::last_write_time(b);

  // Nothing selected: told, no dialog, no file.
  ASSERT_TRUE(ScriptChooseMenuItem(kSelectMenuId, 1));  // None
  ScriptAnswerAlert(kNoteAlertId, 1);
  ASSERT_TRUE(ScriptChooseMenuItem(kSaveMenuId, 3));
  Turn();
  ASSERT_FALSE(AlertLog().empty());
  EXPECT_EQ(AlertLog().back().text, "No residue is selected.");
  for (const ShownDialog& d : ScriptDialogLog()) EXPECT_NE(d.kind, ShownDialog::kSaveFile);

  // Save > Layer… of A, loaded first, proposes A's name in A's folder.
  ScriptAnswerFileDialog(std::nullopt);
  ASSERT_TRUE(ScriptChooseMenuItem(kSaveMenuId, 1));
  Turn();
  ASSERT_FALSE(ScriptDialogLog().empty());
  EXPECT_EQ(ScriptDialogLog().back().kind, ShownDialog::kSaveFile);
  EXPECT_EQ(ScriptDialogLog().back().defaultName, "A.pdb");
  EXPECT_EQ(GetStandardFileFolder(), box.root + "/a/");
  EXPECT_EQ(fs::last_write_time(b), bBefore) << "B's file untouched";

  // A command that changes the layer leaves the mark.
  ASSERT_TRUE(ScriptChooseMenuItem(kSelectMenuId, 2));  // All
  ScriptAnswerAlert(kNoteAlertId, 1);                   // one group is left: the note says so
  ASSERT_TRUE(ScriptChooseMenuItem(kBuildMenuId, 15));  // Remove Selected Residues…
  Turn();
  EXPECT_EQ(gLayer[0].unsavedChanges, 1);
  // (File > Close then asks: tests/shell/menu_commands_test.cpp.)

  for (int l = 0; l <= gLastLayer; ++l) gLayer[l].unsavedChanges = 0;
  ScriptClearAnswers();
  ScriptSetModalTimeout(0);
  gQuitFlag = 1;
  ShutDownTalmira();
  StopLatitude();
}

}  // namespace
