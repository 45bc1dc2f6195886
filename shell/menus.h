// The menu bar and the menu dispatch: building the bar from the MENU
// resources (12 menus in the bar, 14 submenus), and handing every choice to
// the handler of its menu.
#pragma once

#include <cstdint>

// Menu ids of the bar and its submenus.
enum MenuIds : int16_t {
  kAppleMenuId = 128, kFileMenuId = 129, kOpenSurfaceMenuId = 139, kOpenPotentialMenuId = 140,
  kOpenEdmMenuId = 11, kDiscardMenuId = 150, kSaveMenuId = 141, kRemoteJobMenuId = 13,
  kEditMenuId = 130, kSelectMenuId = 135, kGroupKindMenuId = 41, kPropertyMenuId = 144, kSSMenuId = 143,
  kBuildMenuId = 137, kToolsMenuId = 131, kFixSidechainsMenuId = 54, kSetPhiPsiMenuId = 142,
  kFitMenuId = 138, kDisplayMenuId = 132, kViewsMenuId = 146, kViewMenuId = 52, kLabelKindMenuId = 51,
  kColorMenuId = 136, kPrefsMenuId = 133, kOrlandaMenuId = 134, kWindMenuId = 145,
};
constexpr int kMenuCount = 26;

// Inserts the 26 menus in the order of the bar table, the Apple menu's desk
// accessories, and the Prefs menu's item 28 text. False when a MENU
// resource is missing.
bool SetUpMenuBar();

// A menu's handler takes the item number. The File menu and its submenus
// are the shell's; the command menus install theirs at start-up.
using MenuHandler = void (*)(int item);
void SetMenuHandler(int16_t menuId, MenuHandler handler);
MenuHandler GetMenuHandler(int16_t menuId);

// A choice as MenuSelect or MenuKey return it (menu id in the high 16 bits,
// item in the low). 1 when it was one of the program's menus (the menu
// title is then unhighlighted), 0 otherwise (a zero choice included).
int DoMenuCommand(int32_t choice);

// The View submenu's handler takes the orientation (item - 1) and returns 0
// when the view changed (the 3D view is then redrawn).
using ViewMenuHandler = int (*)(int orientation);
extern ViewMenuHandler gViewMenuHandler;

// Modifier keys of the event being handled (EventRecord.modifiers, or the
// key typed in the 3D view while the menus handle it).
extern uint16_t gEventModifiers;
