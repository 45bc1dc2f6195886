// The command menus of the bar: Edit, Select and its submenus (Group Kind,
// Property, SS), Display and its submenus (Views, View, Label Kind), Window,
// Color and Orlanda. Each handler takes the item number; the modifier keys
// are those of the current event (gEventModifiers).
#pragma once

#include <cstdint>

#include "model/reference_frame.h"

void DoEditMenu(int item);
void DoSelectMenu(int item);
void DoGroupKindMenu(int item);
void DoPropertyMenu(int item);
void DoSSMenu(int item);
void DoDisplayMenu(int item);
void DoViewsMenu(int item);
void DoLabelKindMenu(int item);
void DoWindowMenu(int item);
void DoColorMenu(int item);
void DoModellingMenu(int item);
void DoToolsMenu(int item);
void DoFitMenu(int item);
void DoBuildMenu(int item);
// The "Rotate View to See From" submenu, with the orientation (item - 1):
// 1 when it is the orientation in force (nothing done), else 0.
int DoViewMenu(int orientation);

// Removes saved view n (from 0) of the current layer and its menu item.
void DeleteSavedView(int n);

// The view frame as it was when the view last left the Front orientation.
extern ReferenceFrame gFrontViewFrame;

// Selects the groups of layers first..last that are shown (or drawn as a
// ribbon) and, with the slab on, lie within it.
void SelectVisibleGroups(int first, int last);

// Installs the handlers above in the menu dispatch.
void InstallCommandMenus();
