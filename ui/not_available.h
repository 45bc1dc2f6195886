// Commands whose work belongs to a part of the program that is not built yet
// say so, rather than doing nothing.
#pragma once

#include <string>

// The alert "Sorry, <what> is not available yet."
void ShowNotAvailableYet(const std::string& what);
// The same naming a menu item by its text (the text of item of menu id, its
// trailing "…" and blanks cut).
void ShowMenuItemNotAvailableYet(int menuId, int item);
