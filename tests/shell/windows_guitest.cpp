// The program's windows as a user meets them on a 1280 x 1024 screen, with
// the program started in this process and driven through its menus:
// - every window, opened the way a user opens it, lies wholly on the screen
//   and misses the menu bar and the toolbar; Layers Infos stays off the
//   Control Panel. One screenshot per window goes to
//   out/tests/shell/windows_<name>.png for a person to look at;
// - after each edit of a table (remove residues scrolled to the end, add
//   water, add OXT, close a layer, reorder the Align rows then close) the
//   Control Panel's scroll range fits the current layer's groups, its rows
//   are drawn down to the last group and blank below it, and the Align
//   window shows one row for each structure layer, in the row order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "analysis/alignment.h"
#include "analysis/pick_state.h"
#include "analysis/group_edits.h"
#include "model/alerts.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "shell/align_window.h"
#include "shell/control_panel.h"
#include "shell/event_loop.h"
#include "shell/key_handler.h"
#include "shell/menus.h"
#include "shell/startup.h"
#include "shell/text_windows.h"
#include "support_shell.h"
#include "toolbox/controls.h"
#include "toolbox/dialog_script.h"
#include "toolbox/kit.h"
#include "toolbox/menus.h"
#include "toolbox/scripted.h"
#include "toolbox/windows.h"

namespace {

constexpr int kWindowMenu = 145, kBuildMenu = 137;

std::string ShotPath(const std::string& name) {
  return std::string(TALMA_BINARY_DIR) + "/tests/shell/windows_" + name + ".png";
}

void Screenshot(const std::string& name) {
  std::system(("import -window root " + ShotPath(name) + " 2>/dev/null").c_str());
}

Rect GlobalRect(void* window) {
  Rect r{0, 0, 0, 0};
  if (window && window != kDisplayWindowOpen) GetWindowContentGlobal(static_cast<WindowPtr>(window), &r);
  return r;
}

bool Overlap(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::string Describe(const Rect& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}

void StartWith(const std::vector<std::string>& names) {
  ScriptSetModalTimeout(10000);  // an unexpected alert fails the test, never hangs it
  std::vector<std::string> args = {"-new"};
  for (const std::string& n : names) args.push_back(SharedStructure(n));
  ASSERT_EQ(StartTalmiraInProcess(args), kRunEventLoop);
  ASSERT_EQ(gLastLayer, static_cast<int>(names.size()) - 1);
  Settle();
}

void Quit(InProcessProgramGuard& guard) {
  ShutDownTalmira();
  StopLatitude();
  guard.Release();
}

TEST(Windows, EveryWindowOpensOnTheScreenClearOfMenuBarAndToolbar) {
  InProcessProgramGuard guard;
  ProgramSandbox box("windows_places");
  box.Export();
  gShowLoadLog = 1;
  StartWith({"1ubq.pdb", "1A8O.pdb"});
  int screenW = 0, screenH = 0;
  GetScreenSize(&screenW, &screenH);
  ASSERT_EQ(screenW, 1280);
  ASSERT_EQ(screenH, 1024);
  const int menuBar = GetMBarHeight();
  ASSERT_GT(menuBar, 0);
  const Rect toolbar = GlobalRect(gToolbarSlot.window);
  ASSERT_GT(toolbar.bottom, toolbar.top);

  struct Row {
    const char* name;
    std::function<void()> open;
    WindowSlot* slot;
  };
  const Row rows[] = {
      {"loading_log", [] {}, &gTextWindows[0]},
      {"control_panel", [] { ChooseMenuCommand(kWindowMenu, 2); }, &gControlPanelSlot},
      {"align", [] { ChooseMenuCommand(kWindowMenu, 3); }, &gAlignSlot},
      {"layers_infos", [] { ChooseMenuCommand(kWindowMenu, 4); }, &gLayerInfoSlot},
      {"ramachandran", [] { ChooseMenuCommand(kWindowMenu, 6); }, &gRamaSlot},
  };
  for (const Row& row : rows) {
    row.open();
    Settle();
    ASSERT_NE(row.slot->window, nullptr) << row.name;
    const Rect r = GlobalRect(row.slot->window);
    SCOPED_TRACE(std::string(row.name) + " at " + Describe(r));
    EXPECT_GE(r.left, 0);
    EXPECT_LE(r.right, screenW);
    EXPECT_GE(r.top, menuBar) << "over the menu bar";
    EXPECT_LE(r.bottom, screenH);
    EXPECT_FALSE(Overlap(r, toolbar)) << "over the toolbar " << Describe(toolbar);
    EXPECT_EQ(row.slot->top, r.top) << "the slot remembers where the window is";
    EXPECT_EQ(row.slot->left, r.left);
    Screenshot(row.name);
  }
  // Layers Infos opened after the Control Panel stands beside it, leaving
  // the panel's layer and colour pop-ups free.
  EXPECT_FALSE(Overlap(GlobalRect(gLayerInfoSlot.window), GlobalRect(gControlPanelSlot.window)))
      << Describe(GlobalRect(gLayerInfoSlot.window)) << " " << Describe(GlobalRect(gControlPanelSlot.window));
  Quit(guard);
}

// How many pixels of the rectangle (window-local) differ from white.
int InkPixels(void* window, const Rect& local) {
  std::vector<RGBColor> pixels;
  if (!ScriptReadScreenPixels(static_cast<WindowPtr>(window), local, &pixels)) return -1;
  return static_cast<int>(std::count_if(pixels.begin(), pixels.end(), [](const RGBColor& c) {
    return c.red < 0xE000 || c.green < 0xE000 || c.blue < 0xE000;
  }));
}

// The Control Panel and the Align window against the model.
void ExpectWindowsFollowTheModel(const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_TRUE(IsLoadedLayer(gCurrentLayer));
  const WindowSlot& panel = gControlPanelSlot;
  ASSERT_NE(panel.window, nullptr);
  auto* bar = static_cast<ControlHandle>(panel.scrollBar2);
  const int groups = gLayer[gCurrentLayer].groupCount();
  EXPECT_EQ(GetControlMaximum(bar), std::max(0, groups - panel.visibleCount)) << groups << " groups";
  const int scroll = GetControlValue(bar);
  EXPECT_LE(scroll, GetControlMaximum(bar));
  // Rows are 12 pixels from v 68, names from h 26: the last group's row has
  // ink, the row below it none.
  const int lastRow = groups - 1 - scroll;
  if (lastRow >= 0 && lastRow < panel.visibleCount) {
    Rect name;
    SetRect(&name, 26, 68 + 12 * lastRow + 1, 62, 68 + 12 * lastRow + 11);
    EXPECT_GT(InkPixels(panel.window, name), 0) << "the last group's name is drawn";
  }
  if (lastRow + 1 < panel.visibleCount) {
    Rect below;
    SetRect(&below, 26, 68 + 12 * (lastRow + 1) + 1, 62, std::min<int>(68 + 12 * (lastRow + 2), panel.bounds.bottom));
    EXPECT_EQ(InkPixels(panel.window, below), 0) << "nothing drawn below the last group";
  }
  // The Align window: every structure layer once, in row order.
  ASSERT_NE(gAlignSlot.window, nullptr);
  const int rows = CountStructureLayers();
  std::vector<int> shown;
  for (int row = 0; row < rows; ++row) {
    const int layer = gAlignRowOrder[row];
    ASSERT_TRUE(IsLoadedLayer(layer)) << "row " << row;
    EXPECT_EQ(gLayer[layer].alignRow, row);
    shown.push_back(layer);
  }
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(std::unique(shown.begin(), shown.end()), shown.end()) << "a layer on two rows";
  EXPECT_EQ(gReferenceLayer, gAlignRowOrder[0]);
  uint32_t longest = 0;
  for (int l = 0; l <= gLastLayer; ++l) longest = std::max(longest, gLayer[l].alignLength);
  EXPECT_EQ(GetControlMaximum(static_cast<ControlHandle>(gAlignSlot.scrollBar)),
            std::max(0, static_cast<int>(longest) - gAlignSlot.visibleCount));
}

void SelectLast(int count) {
  auto& groups = gLayer[gCurrentLayer].groups;
  for (auto& g : groups) g->flags &= ~kGroupSelected;
  for (int i = std::max(0, static_cast<int>(groups.size()) - count); i < static_cast<int>(groups.size()); ++i)
    groups[static_cast<size_t>(i)]->flags |= kGroupSelected;
}

void ScrollPanelToEnd() {
  auto* bar = static_cast<ControlHandle>(gControlPanelSlot.scrollBar2);
  SetControlValue(bar, GetControlMaximum(bar));
  gRedrawFlags |= kRedrawPanelRows;
  Settle();
}

void CloseCurrentLayerWithDelete() {
  gLayer[gCurrentLayer].unsavedChanges = 0;  // no "discard the changes?" question
  HandleKeyDown(static_cast<WindowPtr>(gControlPanelSlot.window), 0x7F, false, false, false);
}

TEST(Windows, ControlPanelAndAlignRowsFollowEveryEditOfTheGroups) {
  InProcessProgramGuard guard;
  ProgramSandbox box("windows_rows");
  box.Export();
  gShowLoadLog = 0;
  StartWith({"1ubq.pdb", "1A8O.pdb", "pept.pdb"});
  ChooseMenuCommand(kWindowMenu, 2);
  ChooseMenuCommand(kWindowMenu, 3);
  gPendingCurrentLayer = 0;
  Settle();
  ExpectWindowsFollowTheModel("at start");

  struct Edit {
    const char* what;
    std::function<void()> act;
  };
  const Edit edits[] = {
      {"remove the last 30 residues, scrolled to the end",
       [] {
         ScrollPanelToEnd();
         SelectLast(30);
         ChooseMenuCommand(kBuildMenu, 15);
       }},
      {"add water",
       [] {
         ChooseMenuCommand(kBuildMenu, 12);
         gPicks[0].layer = gCurrentLayer;
         gPicks[0].group = 3;
         gPicks[0].atom = 1;
         PickAddWater();
       }},
      {"add OXT", [] { ChooseMenuCommand(kBuildMenu, 5); }},
      {"switch to the longer layer", [] { gPendingCurrentLayer = 1; }},
      {"remove residues of the longer layer, then switch back",
       [] {
         ScrollPanelToEnd();
         SelectLast(40);
         ChooseMenuCommand(kBuildMenu, 15);
         Settle();
         gPendingCurrentLayer = 0;
       }},
      {"drag the third layer to the top row", [] { MoveAlignRow(2, -1); }},
      {"close the first layer", [] { CloseCurrentLayerWithDelete(); }},
      {"close another layer", [] { CloseCurrentLayerWithDelete(); }},
  };
  for (const Edit& e : edits) {
    e.act();
    Settle();
    ExpectWindowsFollowTheModel(e.what);
  }
  EXPECT_EQ(gLastLayer, 0);
  Screenshot("rows_after_edits");
  Quit(guard);
}

}  // namespace
