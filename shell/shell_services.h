// Points the model's hooks for services of the application shell (closing
// windows by their slot, the Views menu, the recent-files list) at the
// shell's functions.
#pragma once

#include <string>

void InstallShellServices();
// Replaces the saved-view items of the Views submenu (items 5 and later) by
// the names of the layer's saved views (-1: none). Returns the view count.
int RebuildViewsMenu(int layer);
// The Views menu item of a saved view's name (never a separator).
std::string SavedViewItemText(const std::string& name);
