// The Prefs menu under Xvfb, chosen through the menu bar as a user chooses
// it: for every item, its dialog with its heading and the current value of
// one field, OK storing a change and rewriting "Default.prf" (read back into
// fresh settings), Cancel storing nothing yet rewriting the file; Modify
// Last, Open and Save As of preferences files. A picture of every dialog
// goes to build/dialogs/ for a person to look at.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/alerts.h"
#include "model/map_slots.h"
#include "model/paths.h"
#include "model/settings.h"
#include "model/state.h"
#include "prefs/preferences.h"
#include "prefs/prefs_menu.h"
#include "shell/event_loop.h"
#include "shell/menus.h"
#include "support/gui_support.h"
#include "ui/dialog_utils.h"
#include "support_prefs.h"
#include "toolbox/dialog_script.h"
#include "toolbox/dialogs.h"
#include "toolbox/events.h"
#include "toolbox/kit.h"
#include "toolbox/menus.h"
#include "toolbox/scripted.h"

namespace fs = std::filesystem;

namespace {

class PrefsMenu : public PrefsDialogTest {
 protected:
  void SetUp() override {
    PrefsDialogTest::SetUp();
    static bool bar = false;
    if (!bar) {
      SetUpMenuBar();
      DrawMenuBar();
      bar = true;
    }
    box_ = MakePrefsSandbox("menu");
    gUserDir = box_;
    prefs_ = box_ + "/Default.prf";
  }
  void TearDown() override {
    RemoveSandbox(box_);
    PrefsDialogTest::TearDown();
  }
  // Chooses the item through the menu bar and lets the program's event loop
  // take the choice (the dialog runs inside).
  void Choose(int16_t item, uint16_t modifiers = 0) {
    ASSERT_TRUE(ScriptChooseMenuItem(kPrefsMenuId, item, modifiers)) << "item " << item;
    for (int i = 0; i < 5 && ScriptQueuedEventCount() > 0; ++i) RunEventLoopOnce();
  }
  std::string box_, prefs_;
};

// One Prefs item: the dialog it opens, one field (or a colour button) and
// what a change of it does.
struct PrefsRow {
  int16_t item;
  int16_t dialog;
  const char* heading;  // a static text the dialog shows
  int16_t field;        // 0: no text field
  const char* shown;    // the field's text when the dialog opens
  std::vector<int16_t> okHits;  // answering with the change and OK
  const char* typed;
  std::function<bool()> changed;  // the setting holds the change
};

std::vector<PrefsRow> Rows() {
  const RGBColor red{65535, 0, 0};
  (void)red;
  return {
      {6, 131, "General Preferences", 15, "2.000", {1}, "2.5", [] { return gConnectDistance == 2.5; }},
      {7, 149, "Loading Molecule Preferences", 0, "", {7, 1}, "", [] { return gLoadDetectSS == 0; }},
      {8, 133, "Real Time Display Preferences", 5, "10000", {1}, "5000", [] { return gRealTimeLineLimit == 5000; }},
      {9, 161, "Rock and Roll", 6, "30.000", {1}, "45", [] { return gRockMaxAngle == 45; }},
      {10, 137, "Labels Settings", 9, "9", {1}, "12", [] { return gLabelTextSize == 12; }},
      {11, 145, "Molecule Color Settings", 0, "", {6, 1}, "",
       [] { return gUserColors[0].red == 65535 && gUserColors[0].green == 0 && gUserColors[0].blue == 0; }},
      {12, 147, "Ribbons Preferences:", 5, "5", {1}, "7", [] { return gRibbonSettings->strandCount == 7; }},
      {14, 139, "Surfaces Preferences", 7, "1", {1}, "3", [] { return gSurfaceQuality == 3; }},
      {15, 164, "Electrostatic Potential", 16, "80.000", {1}, "60", [] { return gSolventDielectric == 60.0f; }},
      {16, 154, "Electron Density Map Parameters", 29, "1.000", {1}, "2", [] { return gMapSlots[0].level1 == 2.0f; }},
      {17, 165, "Energy Minimisation Preferences", 20, "10.000", {1}, "12", [] { return gNonBondedCutoff == 12.0f; }},
      {19, 128, "H-bond detection threshold", 5, "2.760", {1}, "2.9", [] { return gHBondMaxDistH == 2.9; }},
      {20, 140, "Ramachandran Plot Preferences", 0, "", {6, 1}, "", [] { return gRamaBlackBackground == 0; }},
      {21, 141, "Alignment Preferences", 15, "6", {1}, "8", [] { return gGapOpenPenalty == 8; }},
      {22, 143, "Orlanda Settings", 6, "", {1}, "Ann", [] { return gModellingSettings->userName == "Ann"; }},
      {23, 167, "Network Settings", 6, "", {1}, "/data/pdb", [] { return gLocalPdbPath == "/data/pdb"; }},
      {25, 130, "Solid 3D rendering parameters:", 4, "0.200", {1}, "0.3", [] { return gBondRadius == 0.3; }},
      {26, 134, "Lights", 8, "0.800", {1}, "0.5", [] { return gLights[0].intensity == 0.5f; }},
      {27, 136, "Stereoscopic View Settings", 7, "4.000", {1}, "5", [] { return gStereoAngle == 5; }},
      {28, 142, "Line Width (wireframe rendering)", 4, "2.000", {1}, "3", [] { return gLineWidth == 3.0f; }},
  };
}

void ReinitAndRead(const std::string& path) {
  int w = 0, h = 0;
  GetScreenSize(&w, &h);
  ASSERT_EQ(InitApplicationState(w, h), 1);
  ASSERT_EQ(ReadPreferences(path), 0);
}

TEST_F(PrefsMenu, EveryItemShowsItsDialogStoresOnOkAndRewritesTheFileEitherWay) {
  for (const PrefsRow& r : Rows()) {
    SCOPED_TRACE("Prefs item " + std::to_string(r.item));
    int w = 0, h = 0;
    GetScreenSize(&w, &h);
    ASSERT_EQ(InitApplicationState(w, h), 1);

    // What the dialog shows, looked at once it is on the screen.
    std::string shown;
    ScriptSetModalShownHook([&](WindowPtr d) {
      if (r.field) shown = GetDialogItemCString(d, r.field);
      SaveDialogPicture(d, std::to_string(r.dialog) + "-prefs-item-" + std::to_string(r.item));
      EventRecord e{};
      e.what = keyDown;
      e.message = kEscapeChar;
      ScriptPostEvent(e);
    });
    ScriptClearDialogLog();
    Choose(r.item);
    ScriptSetModalShownHook(nullptr);
    std::vector<ShownDialog> log = ShownDialogs(r.dialog);
    ASSERT_EQ(log.size(), 1u);
    bool headed = false;
    for (const std::string& t : log[0].texts) headed = headed || t == r.heading;
    EXPECT_TRUE(headed) << "heading " << r.heading;
    if (r.field) {
      EXPECT_EQ(shown, r.shown);
    }
    EXPECT_EQ(gLastPrefsDialog, r.item);
    EXPECT_TRUE(fs::exists(prefs_)) << "written after Esc";

    // Cancel with the change typed: nothing stored, the file written again.
    fs::remove(prefs_);
    std::vector<std::pair<int16_t, std::string>> texts;
    if (r.field) texts.push_back({r.field, r.typed});
    if (r.item == 11) ScriptAnswerColorPicker(RGBColor{65535, 0, 0});
    std::vector<int16_t> cancelHits = r.okHits;
    cancelHits.back() = 2;
    ScriptAnswerDialog(r.dialog, cancelHits, texts);
    Choose(r.item);
    EXPECT_FALSE(r.changed()) << "Cancel stored the change";
    EXPECT_TRUE(fs::exists(prefs_)) << "written after Cancel";

    // OK: stored, and in the file.
    fs::remove(prefs_);
    if (r.item == 11) ScriptAnswerColorPicker(RGBColor{65535, 0, 0});
    ScriptAnswerDialog(r.dialog, r.okHits, texts);
    Choose(r.item);
    EXPECT_TRUE(r.changed()) << "OK did not store the change";
    ASSERT_TRUE(fs::exists(prefs_));
    ReinitAndRead(prefs_);
    EXPECT_TRUE(r.changed()) << "the change is not in Default.prf";
    EXPECT_EQ(ScriptQueuedAnswerCount(), 0);
    ScriptClearAnswers();
  }
  EXPECT_TRUE(NotesShown().empty());
}

TEST_F(PrefsMenu, ModifyLastRepeatsTheLastItemAndNothingBeforeAnyItem) {
  gLastPrefsDialog = 0;
  Choose(1);
  EXPECT_TRUE(ScriptDialogLog().empty());
  EXPECT_FALSE(fs::exists(prefs_)) << "nothing to repeat writes nothing";
  ScriptAnswerDialog(161, {2});
  Choose(9);
  ScriptAnswerDialog(161, {2});
  Choose(1);
  EXPECT_EQ(ShownDialogs(161).size(), 2u);
  // Command-Y is the item's key.
  ScriptAnswerDialog(161, {2});
  int32_t choice = MenuKey('Y');
  EXPECT_EQ(choice >> 16, kPrefsMenuId);
  EXPECT_EQ(choice & 0xFFFF, 1);
  DoMenuCommand(choice);
  EXPECT_EQ(ShownDialogs(161).size(), 3u);
}

TEST_F(PrefsMenu, OpenAndSaveAsOfPreferencesFiles) {
  // Save As writes the settings where the user says.
  gBondRadius = 0.35;
  const std::string mine = box_ + "/Mine.prf";
  ScriptAnswerFileDialog(mine);
  Choose(4);
  ASSERT_TRUE(fs::exists(mine));
  EXPECT_EQ(gLastPrefsDialog, 4);

  // Open reads them back and makes Modify Last show the open dialog again.
  gBondRadius = 0.2;
  ScriptAnswerFileDialog(mine);
  Choose(3);
  EXPECT_DOUBLE_EQ(gBondRadius, 0.35);
  EXPECT_EQ(gLastPrefsDialog, 3);
  ScriptAnswerFileDialog(std::nullopt);
  ScriptClearDialogLog();
  Choose(1);
  ASSERT_FALSE(ScriptDialogLog().empty());
  EXPECT_EQ(ScriptDialogLog().back().kind, ShownDialog::kOpenFile);

  // A file that is not a preferences file: the note, nothing changed.
  const std::string text = box_ + "/notes.txt";
  std::ofstream(text) << "TALMA\nnot a preferences file\n";
  ClearAlertLog();
  ScriptAnswerAlert(199, 1);
  ScriptAnswerFileDialog(text);
  Choose(3);
  ASSERT_EQ(NotesShown().size(), 1u);
  EXPECT_EQ(NotesShown()[0], "This is not a valid Preferences file");
  EXPECT_DOUBLE_EQ(gBondRadius, 0.35);

  // Save As into a folder that cannot be written.
  const std::string locked = box_ + "/locked";
  fs::create_directories(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  if (::access(locked.c_str(), W_OK) != 0) {  // root writes anywhere
    ClearAlertLog();
    ScriptAnswerAlert(199, 1);
    ScriptAnswerFileDialog(locked + "/Mine.prf");
    Choose(4);
    ASSERT_EQ(NotesShown().size(), 1u);
    EXPECT_EQ(NotesShown()[0], "Cannot save Prefs");
  }
  fs::permissions(locked, fs::perms::owner_all);
}

}  // namespace
