// Menu Manager over a Motif menu bar. The bar is a window of its own along
// the top of the screen; its menus are pull-downs, hierarchical menus are
// cascades inside them. Menus are built from MENU resources:
//
//   MENU 129 "File"
//     "Open PDB File…" /O      # text, then /K for the key equivalent Command-K
//     -                        # a separator
//     "Open Surface" >139      # an item whose submenu is MENU 139
//     "Heading" disabled       # an item that starts disabled
//     "Show Axis" checked      # an item that starts checked
//   end
//
// Items are numbered from 1; item 0 in EnableItem and DisableItem stands for
// the whole menu. Separators are disabled items with the text "-". A choice
// made with the mouse in the bar arrives as a mouse-down in the menu bar;
// MenuSelect then returns it as (menu id << 16) | item, as MenuKey does for a
// command key. Key equivalents are shown beside the items as "Alt+K" (Alt is
// the command key, see toolbox/events.h).
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/types.h"

struct MenuInfo;
using MenuHandle = MenuInfo*;
using MenuRef = MenuInfo*;

constexpr int16_t kHierarchicalMenu = -1;  // InsertMenu's beforeID for a submenu
constexpr char kCheckMark = 0x12;
constexpr char kNoMark = 0;

// The menu of MENU resource id, built once (later calls give the same menu);
// null when there is no such resource or it is malformed.
MenuHandle GetMenu(int16_t resourceID);
MenuHandle NewMenu(int16_t menuID, const char* title);
// beforeID 0: at the end of the bar; kHierarchicalMenu: a submenu; another
// id: in the bar before that menu. A menu already inserted stays where it is.
void InsertMenu(MenuHandle menu, int16_t beforeID);
void DeleteMenu(int16_t menuID);  // out of the bar or the submenu list
void ClearMenuBar();
void DisposeMenu(MenuHandle menu);
void DisposeAllMenus();
// Shows the bar as the menu list now is (the bar appears on the first call).
void DrawMenuBar();
// The height of the menu bar along the top of the screen; 0 while it is
// not shown.
int GetMBarHeight();
void InvalMenuBar();
// While a modal dialog runs the bar takes no clicks, so no command can start
// underneath it; the item states are kept and come back with the bar.
void SetMenuBarModal(bool modal);
bool MenuBarTakesClicks();

MenuHandle GetMenuHandle(int16_t menuID);  // among the inserted menus, or null
int16_t GetMenuID(MenuHandle menu);
void GetMenuTitle(MenuHandle menu, std::string* title);

int32_t MenuSelect(Point start);
int32_t MenuKey(int16_t character);
void HiliteMenu(int16_t menuID);  // 0: none
int16_t GetHilitedMenu();

int16_t CountMenuItems(MenuHandle menu);
void EnableItem(MenuHandle menu, int16_t item);
void DisableItem(MenuHandle menu, int16_t item);
bool IsMenuItemEnabled(MenuHandle menu, int16_t item);  // item 0: the menu itself
void CheckItem(MenuHandle menu, int16_t item, bool checked);
void SetItemMark(MenuHandle menu, int16_t item, char mark);
void GetItemMark(MenuHandle menu, int16_t item, char* mark);
void SetMenuItemText(MenuHandle menu, int16_t item, const char* text);
void GetMenuItemText(MenuHandle menu, int16_t item, std::string* text);
void SetItemCmd(MenuHandle menu, int16_t item, char key);
void GetItemCmd(MenuHandle menu, int16_t item, char* key);
int16_t GetItemSubmenu(MenuHandle menu, int16_t item);  // 0 when none
// Items with literal text (no metacharacters): after item `afterItem`
// (0 at the top), or at the end. "-" makes a separator.
void InsertMenuItemText(MenuHandle menu, const char* text, int16_t afterItem);
void AppendMenuItemText(MenuHandle menu, const char* text);
void DeleteMenuItem(MenuHandle menu, int16_t item);
// Adds the names of the resources of a type; the program asks for desk
// accessories, which do not exist here, so nothing is added for them.
void AppendResMenu(MenuHandle menu, ResType type);
