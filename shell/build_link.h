// The model-building library's links to the view and the shell: the
// mutation pop-up, the idle status lines, and the menu handlers of the
// FixSidechains and setphipsi submenus (and of the Tools and Build items it
// serves while those menus have no handler of their own).
#pragma once

void InstallBuildLinks();

// The items of the Tools and Build menus served here; true when the item
// was one of them. The menus' own handlers call these for those items.
bool DoBuildToolsItem(int item);
bool DoBuildMenuItem(int item);
