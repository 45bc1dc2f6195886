// The menu bar built from the program's MENU resources, as the start-up
// builds it: state queries after enable, disable and check (in the records
// and in the Motif widgets), command keys, shared key equivalents, choices
// made in the bar, and items added and removed at run time.
#include <gtest/gtest.h>

#include <Xm/ToggleB.h>

#include <vector>

#include "toolbox/dialog_script.h"
#include "toolbox/dialogs.h"
#include "toolbox/events.h"
#include "toolbox/menus.h"
#include "toolbox/scripted.h"
#include "support/gui_support.h"
#include "toolbox/windows.h"

namespace {

// The bar in the order the start-up inserts it (0: bar, -1: submenu).
const int kMenuBar[][2] = {{128, 0},  {129, 0},  {139, -1}, {140, -1}, {11, -1}, {150, -1}, {141, -1},
                           {13, -1},  {130, 0},  {135, 0},  {41, -1},  {144, -1}, {143, -1}, {137, 0},
                           {131, 0},  {54, -1},  {142, -1}, {138, 0},  {132, 0},  {146, -1}, {52, -1},
                           {51, -1},  {136, 0},  {133, 0},  {134, 0},  {145, 0}};

class Menus : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartKitForTests());
    ScriptResetEvents();
    ClearMenuBar();
    DisposeAllMenusKeepBar();
    for (auto [id, before] : kMenuBar) {
      MenuHandle m = GetMenu(static_cast<int16_t>(id));
      ASSERT_NE(m, nullptr) << id;
      InsertMenu(m, static_cast<int16_t>(before));
    }
    DrawMenuBar();
    ScriptPump(50);
  }
  // Menus keep their state between tests in one process: start afresh.
  void DisposeAllMenusKeepBar() {
    for (auto [id, before] : kMenuBar) DisposeMenu(GetMenu(static_cast<int16_t>(id)));
  }
};

TEST_F(Menus, BarHoldsTwelveMenusAndFourteenSubmenusWithWidgets) {
  EXPECT_EQ(ScriptBarMenuIDs(), (std::vector<int16_t>{128, 129, 130, 135, 137, 131, 138, 132, 136, 133, 134, 145}));
  EXPECT_EQ(ScriptHierarchicalMenuIDs().size(), 14u);
  MenuItemState s = ScriptMenuItemState(129, 1);
  EXPECT_TRUE(s.hasWidget);
  EXPECT_EQ(s.text, "Open PDB File…");
  EXPECT_EQ(s.widgetText, "Open PDB File...");
  EXPECT_EQ(s.key, 'O');
  EXPECT_TRUE(s.widgetSensitive);
  EXPECT_EQ(ScriptMenuItemState(129, 4).separator, true);
  // Submenu items get widgets too, down to the View submenu of Display.
  MenuItemState front = ScriptMenuItemState(52, 1);
  EXPECT_TRUE(front.hasWidget);
  EXPECT_EQ(front.widgetText, "Front");
  EXPECT_EQ(ScriptMenuItemState(133, 28).submenu, 53);  // never inserted: a plain item
  EXPECT_TRUE(ScriptMenuItemState(133, 28).hasWidget);
  EXPECT_GT(ScriptMenuItemState(136, 1).menuTitle.size(), 0u);
  EXPECT_FALSE(ScriptMenuItemState(136, 1).enabled);  // the Color heading
}

TEST_F(Menus, StateQueriesFollowEnableDisableAndCheck) {
  MenuHandle file = GetMenuHandle(129);
  MenuHandle display = GetMenuHandle(132);
  MenuHandle view = GetMenuHandle(52);
  struct Step {
    const char* what;
    void (*apply)(MenuHandle, MenuHandle, MenuHandle);
    int16_t menu, item;
    bool enabled, checked;
  } steps[] = {
      {"disable Close", [](MenuHandle f, MenuHandle, MenuHandle) { DisableItem(f, 13); }, 129, 13, false, false},
      {"enable Close", [](MenuHandle f, MenuHandle, MenuHandle) { EnableItem(f, 13); }, 129, 13, true, false},
      {"check Slab", [](MenuHandle, MenuHandle d, MenuHandle) { CheckItem(d, 5, true); }, 132, 5, true, true},
      {"uncheck Slab", [](MenuHandle, MenuHandle d, MenuHandle) { CheckItem(d, 5, false); }, 132, 5, true, false},
      {"check Top", [](MenuHandle, MenuHandle, MenuHandle v) { CheckItem(v, 2, true); }, 52, 2, true, true},
      {"disable checked Top", [](MenuHandle, MenuHandle, MenuHandle v) { DisableItem(v, 2); }, 52, 2, false, true},
  };
  for (const Step& s : steps) {
    s.apply(file, display, view);
    MenuItemState st = ScriptMenuItemState(s.menu, s.item);
    EXPECT_EQ(st.enabled, s.enabled) << s.what;
    EXPECT_EQ(st.widgetSensitive, s.enabled) << s.what;
    EXPECT_EQ(st.checked, s.checked) << s.what;
    EXPECT_EQ(st.widgetChecked, s.checked) << s.what;
    EXPECT_EQ(IsMenuItemEnabled(GetMenuHandle(s.menu), s.item), s.enabled) << s.what;
  }
  // Item 0 is the whole menu: its title in the bar goes grey, its items
  // keep their own states, and no choice can be made in it.
  DisableItem(display, 0);
  EXPECT_FALSE(ScriptMenuItemState(132, 5).menuEnabled);
  EXPECT_FALSE(ScriptMenuItemState(132, 5).widgetMenuSensitive);
  EXPECT_TRUE(ScriptMenuItemState(132, 5).enabled);
  EXPECT_FALSE(ScriptChooseMenuItem(132, 5));
  EXPECT_FALSE(ScriptChooseMenuItem(52, 1));  // a submenu of a disabled menu
  EnableItem(display, 0);
  EXPECT_TRUE(ScriptMenuItemState(132, 5).widgetMenuSensitive);
  EXPECT_TRUE(ScriptChooseMenuItem(132, 5));
  EXPECT_FALSE(ScriptChooseMenuItem(129, 4));   // a separator
  EXPECT_FALSE(ScriptChooseMenuItem(129, 99));  // no such item
  // Texts: the Prefs item the start-up renames, shown in the widget as well.
  SetMenuItemText(GetMenuHandle(133), 28, "Set Line Rendering Thickness...");
  EXPECT_EQ(ScriptMenuItemState(133, 28).widgetText, "Set Line Rendering Thickness...");
  std::string text;
  GetMenuItemText(GetMenuHandle(133), 28, &text);
  EXPECT_EQ(text, "Set Line Rendering Thickness...");
}

TEST_F(Menus, CommandKeysFindTheFirstEnabledItem) {
  struct Case {
    int16_t key;
    int16_t menu, item;
  } cases[] = {
      {'O', 129, 1},  {'o', 129, 1},  {'W', 129, 13}, {'Q', 129, 21}, {'Z', 130, 1},  {'F', 130, 12},
      {'0', 135, 1},  {'1', 135, 3},  {'M', 138, 3},  {'G', 138, 9},  {'/', 132, 5},  {'3', 132, 21},
      {'I', 145, 4},  {'$', 145, 12}, {'\'', 145, 1}, {',', 145, 2},  {'=', 134, 21}, {'Y', 133, 1},
      {'S', 141, 1},  {'E', 141, 13}, {'5', 52, 1},   {'7', 52, 6},   {'-', 51, 7},   {'N', 131, 8},
      {'X', 0, 0},    {'V', 0, 0},    {'9', 0, 0},
  };
  for (const Case& c : cases) {
    int32_t r = MenuKey(c.key);
    EXPECT_EQ(r >> 16, c.menu) << static_cast<char>(c.key);
    EXPECT_EQ(r & 0xFFFF, c.item) << static_cast<char>(c.key);
  }
  // A disabled first item passes the key to the next with the same key; a
  // disabled menu answers no key.
  DisableItem(GetMenuHandle(129), 1);
  EXPECT_EQ(MenuKey('O'), (129 << 16) | 2);
  DisableItem(GetMenuHandle(129), 0);
  EXPECT_EQ(MenuKey('O'), 0);
  EXPECT_EQ(MenuKey('S'), (141 << 16) | 1);  // the Save submenu is its own menu
  EnableItem(GetMenuHandle(129), 0);
  // The menu found is highlighted (its bar title) until HiliteMenu(0).
  MenuKey('5');
  EXPECT_EQ(GetHilitedMenu(), 132);
  HiliteMenu(0);
  EXPECT_EQ(GetHilitedMenu(), 0);
}

TEST_F(Menus, ChoiceInTheBarArrivesAsMenuAndItem) {
  ASSERT_TRUE(ScriptChooseMenuItem(52, 2, shiftKey));
  EventRecord e;
  ASSERT_TRUE(WaitNextEvent(everyEvent, &e, 30));
  EXPECT_EQ(e.what, mouseDown);
  EXPECT_EQ(e.modifiers & shiftKey, shiftKey);
  WindowPtr w = reinterpret_cast<WindowPtr>(1);
  EXPECT_EQ(FindWindow(e.where, &w), inMenuBar);
  EXPECT_EQ(w, nullptr);
  int32_t choice = MenuSelect(e.where);
  EXPECT_EQ(choice >> 16, 52);
  EXPECT_EQ(choice & 0xFFFF, 2);
  EXPECT_EQ(GetHilitedMenu(), 132);  // the bar title it hangs from
  EXPECT_EQ(MenuSelect(e.where), 0);  // given once

  // The user's own click: the item's Motif callback with the X button event.
  Widget item = ScriptMenuItemWidget(145, 10);
  ASSERT_NE(item, nullptr);
  XEvent xe{};
  xe.xbutton.type = ButtonRelease;
  xe.xbutton.state = Button1Mask | Mod1Mask;  // Alt held: option
  XmToggleButtonCallbackStruct cbs{};
  cbs.reason = XmCR_VALUE_CHANGED;
  cbs.event = &xe;
  cbs.set = True;
  XtCallCallbacks(item, XmNvalueChangedCallback, &cbs);
  ASSERT_TRUE(GetNextEvent(everyEvent, &e));
  EXPECT_EQ(e.modifiers & optionKey, optionKey);
  EXPECT_EQ(MenuSelect(e.where), (145 << 16) | 10);
  // The toggle shows the record's mark, not the click's.
  EXPECT_FALSE(ScriptMenuItemState(145, 10).widgetChecked);
}

TEST_F(Menus, ItemsAddedAndRemovedAtRunTime) {
  MenuHandle views = GetMenuHandle(146);
  AppendMenuItemText(views, "looking down the helix");
  InsertMenuItemText(views, "first view", 4);
  ASSERT_EQ(CountMenuItems(views), 6);
  EXPECT_EQ(ScriptMenuItemState(146, 5).text, "first view");
  EXPECT_EQ(ScriptMenuItemState(146, 5).widgetText, "first view");
  EXPECT_EQ(ScriptMenuItemState(146, 6).widgetText, "looking down the helix");
  EXPECT_TRUE(ScriptChooseMenuItem(146, 6));
  DeleteMenuItem(views, 5);
  ASSERT_EQ(CountMenuItems(views), 5);
  EXPECT_EQ(ScriptMenuItemState(146, 5).widgetText, "looking down the helix");
  DeleteMenuItem(views, 5);
  DeleteMenuItem(views, 5);  // nothing left to delete: no change
  EXPECT_EQ(CountMenuItems(views), 4);
  EXPECT_TRUE(ScriptMenuItemState(146, 4).separator);
}

}  // namespace

// A modal dialog takes the bar away, so no command can start underneath it,
// and gives it back when the dialog ends.
TEST_F(Menus, ModalDialogTakesTheBarAwayUntilItEnds) {
  ASSERT_TRUE(MenuBarTakesClicks());
  Rect r;
  SetRect(&r, 200, 150, 400, 250);
  DialogPtr d = NewDialog(&r, "", true, dBoxProc, kFirstWindowOfClass, false, 0,
                          {"1 button 60 120 80 180 \"OK\"", "2 button 60 40 80 100 \"Cancel\""});
  ASSERT_NE(d, nullptr);
  SetDialogDefaultItem(d, 1);
  bool barDuringDialog = true;
  ScriptSetModalTimeout(3000);
  ScriptSetModalShownHook([&](WindowPtr) {
    barDuringDialog = MenuBarTakesClicks() || !ModalDialogActive();
    EventRecord e;
    e.what = keyDown;
    e.message = kReturnChar;
    e.modifiers = 0;
    ScriptPostEvent(e);
  });
  int16_t hit = 0;
  ModalDialog(StdFilterProc, &hit);
  ScriptSetModalShownHook(nullptr);
  ScriptSetModalTimeout(0);
  DisposeDialog(d);
  EXPECT_EQ(hit, 1);
  EXPECT_FALSE(barDuringDialog);
  EXPECT_TRUE(MenuBarTakesClicks());
  EXPECT_FALSE(ModalDialogActive());
}
