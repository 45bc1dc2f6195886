/*
 * Runs each dialog test from a known state and reads back what the dialogs did. SetUp prepares the
 * kit, the application state and empty logs, and TearDown undoes the scripting. In between, the
 * readers filter the script's dialog log and the alert log, so their results cover one test
 * because SetUp clears both. The picture helpers work from a hook that runs once a modal box is on
 * screen.
 */
#include "support_prefs.h"

#include <algorithm>
#include <filesystem>

#include "model/alerts.h"
#include "model/settings.h"
#include "model/state.h"
#include "prefs/prefs_menu.h"
#include "prefs/prefs_services.h"
#include "shell/menus.h"
#include "support/gui_support.h"
#include "support/test_output.h"
#include "toolbox/kit.h"
#include "toolbox/scripted.h"
#include "toolbox/windows.h"
#include "ui/alerts.h"

void PrefsDialogTest::SetUp() {
  ASSERT_TRUE(StartKitForTests());
  // Static, so the presenter is installed once per process, while the services and menu handler
  // below are set again for every test.
  static bool presenter = false;
  if (!presenter) {
    InstallAlertPresenter();
    presenter = true;
  }
  InstallPrefsServices();
  SetMenuHandler(kPrefsMenuId, DoPrefsMenu);
  int w = 0, h = 0;
  GetScreenSize(&w, &h);
  ASSERT_EQ(InitApplicationState(w, h), 1);
  ScriptResetEvents();
  ScriptReleaseMouse();
  ScriptClearAnswers();
  ScriptClearDialogLog();
  ClearAlertLog();
  // A dialog the script leaves waiting ends as Cancel instead of hanging.
  ScriptSetModalTimeout(4000);
}

void PrefsDialogTest::TearDown() {
  ScriptSetModalTimeout(0);
  ScriptClearAnswers();
  ScriptReleaseMouse();
  DrainEvents(20);
}

std::vector<ShownDialog> ShownDialogs(int16_t id) {
  std::vector<ShownDialog> out;
  for (const ShownDialog& d : ScriptDialogLog())
    if (d.kind == ShownDialog::kDialog && d.id == id) out.push_back(d);
  return out;
}

std::vector<std::string> NotesShown() {
  std::vector<std::string> out;
  for (const LoggedAlert& a : AlertLog())
    if (a.kind == LoggedAlert::kNote) out.push_back(a.text);
  return out;
}

std::string MakePrefsSandbox(const std::string& name) {
  std::filesystem::path dir = std::filesystem::path(TestOutputDir()) / "test-sandboxes" / ("prefs-" + PerTestName(name));
  // Clears files left by a run that ended before RemoveSandbox; a missing folder is no error here.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

void RemoveSandbox(const std::string& path) { std::filesystem::remove_all(path); }

void SaveDialogPicture(WindowPtr window, const std::string& name) {
  Rect r{};
  GetWindowContentGlobal(window, &r);
  int w = 0, h = 0;
  GetScreenSize(&w, &h);
  Rect grab;
  // The 8-pixel margin is cut at the screen edges: a window with left at 5 gives 0, not -3.
  SetRect(&grab, std::max(0, r.left - 8), std::max(0, r.top - 8), std::min(w, r.right + 8), std::min(h, r.bottom + 8));
  std::vector<RGBColor> pixels;
  ScriptPump(30);
  if (!ScriptReadRootPixels(grab, &pixels)) return;
  std::filesystem::path dir = std::filesystem::path(TestOutputDir()) / "dialogs";
  std::filesystem::create_directories(dir);
  WritePng((dir / (name + ".png")).string(), grab.right - grab.left, grab.bottom - grab.top, pixels);
}

void PictureThenKey(const std::string& name, char key) {
  // Captures copies, because the hook runs after this function has returned.
  ScriptSetModalShownHook([name, key](WindowPtr w) {
    SaveDialogPicture(w, name);
    EventRecord e{};
    e.what = keyDown;
    // Through uint8_t, a char above 127 does not sign-extend into the higher bits of message.
    e.message = static_cast<uint8_t>(key);
    ScriptPostEvent(e);
    // Unhooks itself so that later boxes are unaffected; kept last because name and key live in
    // the closure being replaced.
    ScriptSetModalShownHook(nullptr);
  });
}
