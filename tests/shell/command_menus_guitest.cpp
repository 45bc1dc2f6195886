// The command menus in the running program under Xvfb, as a user works with
// them: ubiquitin and 1A8O loaded through the program's own start-up, items
// chosen through the menu bar (with Shift where it matters), the check marks
// and the saved-view items read back from the Motif widgets, the 3D view's
// pixels compared before and after, Undo of a rotation, and a screenshot
// (build/command_menus.png) for a person to look at.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/pick_state.h"
#include "model/alerts.h"
#include "model/frames.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "prefs/prompts.h"
#include "shell/event_loop.h"
#include "shell/menu_support.h"
#include "shell/menus.h"
#include "shell/startup.h"
#include "shell/toolbar.h"
#include "support/gui_support.h"
#include "support/test_output.h"
#include "support_shell.h"
#include "toolbox/dialog_script.h"
#include "toolbox/events.h"
#include "toolbox/kit.h"
#include "toolbox/quickdraw.h"
#include "toolbox/scripted.h"
#include "toolbox/windows.h"
#include "ui/alerts.h"
#include "ui/window_slots.h"
#include "view/display_window.h"

namespace fs = std::filesystem;

namespace {

bool Choose(int16_t menu, int16_t item, uint16_t modifiers = 0) {
  if (!ScriptChooseMenuItem(menu, item, modifiers)) {
    const MenuItemState s = ScriptMenuItemState(menu, item);
    ADD_FAILURE() << menu << "/" << item << " refused: menu enabled " << s.menuEnabled << " bar "
                  << s.widgetMenuSensitive << " item " << s.enabled << " widget " << s.widgetSensitive;
    return false;
  }
  Settle(5, 100);
  return true;
}

// The 3D view's pixels as the screen shows them.
std::vector<RGBColor> ViewPixels() {
  Window child = 0;
  int x = 0, y = 0;
  Display* dpy = DisplayConnection();
  XTranslateCoordinates(dpy, XtWindow(gDisplayArea), DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
  // The part on the screen (the window may reach past its bottom).
  int screenWidth = 0, screenHeight = 0;
  GetScreenSize(&screenWidth, &screenHeight);
  Rect r;
  SetRect(&r, x, y, std::min(x + gDisplayWindowSlot.bounds.right, screenWidth),
          std::min(y + gDisplayWindowSlot.bounds.bottom, screenHeight));
  std::vector<RGBColor> pixels;
  ScriptReadRootPixels(r, &pixels);
  return pixels;
}

int Differing(const std::vector<RGBColor>& a, const std::vector<RGBColor>& b) {
  int n = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += SameColor(a[i], b[i]) ? 0 : 1;
  return n;
}

// A key typed over the 3D view, as X delivers it to the drawing area.
void SendViewKey(unsigned long keysym, unsigned state = 0) {
  Display* d = DisplayConnection();
  XEvent e{};
  e.xkey.display = d;
  e.xkey.window = XtWindow(gDisplayArea);
  e.xkey.root = DefaultRootWindow(d);
  e.xkey.state = state;
  e.xkey.keycode = XKeysymToKeycode(d, keysym);
  e.xkey.same_screen = True;
  // A key typed in the view: its press, then its release.
  e.xkey.type = KeyPress;
  XSendEvent(d, e.xkey.window, False, KeyPressMask, &e);
  e.xkey.type = KeyRelease;
  XSendEvent(d, e.xkey.window, False, KeyReleaseMask, &e);
  XFlush(d);
  Settle(5, 100);
}

int ShownGroups(int layer) {
  int n = 0;
  for (const auto& g : gLayer[layer].groups) n += (g->flags & kGroupShown) ? 1 : 0;
  return n;
}

TEST(CommandMenus, DisplayViewsWindowAndUndoInTheRunningProgram) {
  ProgramSandbox box("command_menus_gui");
  box.Export();
  ClearAlertLog();
  ScriptAnswerAlert(kNoteAlertId, 1);  // 1A8O's HET group without CONECT records
  ASSERT_EQ(StartTalmiraInProcess({"-new", SharedStructure("1ubq.pdb"), SharedStructure("1A8O.pdb")}), kRunEventLoop);
  ASSERT_EQ(gLastLayer, 1);
  ASSERT_EQ(gDisplayWindowSlot.window, kDisplayWindowOpen);
  Settle(5, 100);

  // Display > Show Backbone Oxygens with Shift: both layers, and the check
  // mark the user sees follows.
  gCurrentLayer = gPendingCurrentLayer = 1;
  const bool shown = gLayer[1].flags & kLayerShowCarbonyl;
  gLayer[0].flags = shown ? gLayer[0].flags | kLayerShowCarbonyl : gLayer[0].flags & ~kLayerShowCarbonyl;
  ASSERT_TRUE(Choose(kDisplayMenuId, 10, shiftKey));
  EXPECT_EQ((gLayer[0].flags & kLayerShowCarbonyl) != 0, !shown);
  EXPECT_EQ((gLayer[1].flags & kLayerShowCarbonyl) != 0, !shown);
  EXPECT_EQ(ScriptMenuItemState(kDisplayMenuId, 10).widgetChecked, !shown);

  // Show CA Trace Only changes the picture; choosing it again brings it back.
  const std::vector<RGBColor> full = ViewPixels();
  ASSERT_GT(full.size(), 100000u);
  ASSERT_TRUE(Choose(kDisplayMenuId, 9, shiftKey));
  EXPECT_TRUE(gLayer[0].flags & kLayerCaTrace);
  EXPECT_TRUE(ScriptMenuItemState(kDisplayMenuId, 9).widgetChecked);
  const std::vector<RGBColor> trace = ViewPixels();
  EXPECT_GT(Differing(full, trace), 500);
  ASSERT_TRUE(Choose(kDisplayMenuId, 9, shiftKey));
  EXPECT_LT(Differing(full, ViewPixels()), 50);

  // Views: save, turn to Top, restore by its item, delete with Control.
  const ReferenceFrame front = gViewFrame;
  // The name prompt, typed into as a user would.
  ScriptAnswerDialog(kTextPromptId, {1}, {{4, "looking down the helix"}});
  ASSERT_TRUE(Choose(kViewsMenuId, 1));
  EXPECT_EQ(ScriptMenuItemState(kViewsMenuId, 5).widgetText, "looking down the helix");
  ASSERT_TRUE(Choose(kViewMenuId, 2));
  EXPECT_EQ(gViewOrientation, 1);
  ASSERT_TRUE(Choose(kViewsMenuId, 5));
  EXPECT_EQ(0, std::memcmp(&gViewFrame, &front, sizeof front));
  EXPECT_EQ(gViewOrientation, 0);
  ASSERT_TRUE(Choose(kViewsMenuId, 5, controlKey));
  EXPECT_EQ(gLayer[1].savedViewCount(), 0);
  EXPECT_FALSE(ScriptMenuItemState(kViewsMenuId, 5).exists);

  // Undo and Redo of a rotation drag.
  const ReferenceFrame before = gViewFrame;
  gMotionHandler(1, 0, 0, 0, 0, 0);
  gMotionHandler(0, 25, 10, 0, 0, 0);
  gMotionHandler(2, 0, 0, 0, 0, 0);
  const ReferenceFrame turned = gViewFrame;
  Settle(5, 100);
  const std::vector<RGBColor> rotated = ViewPixels();
  ASSERT_EQ(gUndoKind, 2);
  ASSERT_TRUE(Choose(kEditMenuId, 1));
  EXPECT_EQ(0, std::memcmp(&gViewFrame, &before, sizeof before));
  EXPECT_GT(Differing(rotated, ViewPixels()), 500);
  EXPECT_TRUE(ScriptMenuItemState(kEditMenuId, 2).widgetSensitive) << "Redo is offered";
  ASSERT_TRUE(Choose(kEditMenuId, 2));
  EXPECT_EQ(0, std::memcmp(&gViewFrame, &turned, sizeof turned));
  EXPECT_LT(Differing(rotated, ViewPixels()), 50);

  // Window > Link Tool and Graphic Wind: checked, and the 3D window follows.
  const bool linked = gLinkToolbarToDisplay;
  ASSERT_TRUE(Choose(kWindMenuId, 10));
  EXPECT_EQ(gLinkToolbarToDisplay != 0, !linked);
  EXPECT_EQ(ScriptMenuItemState(kWindMenuId, 10).widgetChecked, !linked);
  if (!linked) Choose(kWindMenuId, 10);

  // Window > Toolbar with only the toolbar open: hidden and shown again.
  ASSERT_TRUE(Choose(kWindMenuId, 1));
  EXPECT_TRUE(IsWindowVisible(static_cast<WindowPtr>(gToolbarSlot.window)));

  // Window > Control Panel opens the panel (or brings it to the front) on
  // the current layer.
  DisposeWindowRef(&gControlPanelSlot);
  ASSERT_TRUE(Choose(kWindMenuId, 2));
  ASSERT_NE(gControlPanelSlot.window, nullptr);
  EXPECT_TRUE(IsWindowVisible(static_cast<WindowPtr>(gControlPanelSlot.window)));
  ASSERT_TRUE(Choose(kWindMenuId, 2));
  EXPECT_EQ(FrontWindow(), gControlPanelSlot.window);

  // Keys typed over the 3D view reach the key handler: Tab cycles the drag
  // tools, Right steps to the next residue and centres on it, Return shows
  // only the selection and Undo brings the rest back. Keys act on the
  // window in front: the view, as a click in it puts it there (and drawn
  // again where it came out from under the logs before the keys come).
  BringViewToFront();
  Settle();
  gToolbarTool = 3;
  SendViewKey(XK_Tab);
  EXPECT_EQ(gToolbarTool, 1);
  gCurrentLayer = gPendingCurrentLayer = 0;
  gCenterLayer = 0;
  gCenterGroup = 4;
  SendViewKey(XK_Right);
  EXPECT_EQ(gCenterGroup, 5);
  EXPECT_TRUE(gLayer[0].groups[5]->flags & kGroupSelected);
  const int shownGroups = ShownGroups(0);
  ASSERT_GT(shownGroups, 1);
  SendViewKey(XK_Return);
  EXPECT_EQ(ShownGroups(0), 1);
  ASSERT_TRUE(Choose(kEditMenuId, 1));
  EXPECT_EQ(ShownGroups(0), shownGroups);

  // A click on the toolbar's distance button, through the event loop,
  // starts the tool; a second click ends it.
  for (int32_t expected : {int32_t(kPickDistance), kNoPickTool}) {
    SetPort(static_cast<GrafPtr>(gToolbarSlot.window));
    Point where;
    SetPt(&where, 150, 20);
    LocalToGlobal(&where);
    EventRecord click{};
    click.what = mouseDown;
    click.where = where;
    ScriptPostEvent(click);
    EXPECT_TRUE(TurnUntil([expected] { return gPickTool == expected; }, 5));
    click.what = mouseUp;
    ScriptPostEvent(click);
    Settle(5, 100);
  }

  Settle(5, 100);
  const std::string screenshot = TestOutputDir() + "/command_menus.png";
  std::system(("import -window root " + screenshot + " 2>/dev/null").c_str());
  EXPECT_TRUE(fs::exists(screenshot));

  gLayer[0].unsavedChanges = gLayer[1].unsavedChanges = 0;
  ASSERT_TRUE(ScriptChooseMenuItem(kFileMenuId, 21));
  ASSERT_TRUE(TurnUntil([] { return gQuitFlag != 0; }));
  ShutDownTalmira();
  StopLatitude();
}

}  // namespace
