// What the walk gives the running program as a user gives it: menu choices
// through the menu bar's own path, clicks and drags in the program's
// windows through the event loop, drags and picks in the 3D view as X
// events of its drawing area, keys through the event loop. Each call turns
// the event loop until the program has taken the input and is idle again.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "toolbox/types.h"

// Turns the event loop until nothing is left to do (no event queued, no
// redraw asked for, nothing from the X server) for quietTurns turns in a
// row, at most maxMs.
void SettleProgram(int quietTurns = 3, int maxMs = 4000);

// Chooses a menu item as the menu bar does, with these modifier keys held
// (Toolbox modifiers: shiftKey, optionKey, controlKey); false when the item
// is disabled (the bar refuses it, nothing happens).
bool ChooseMenu(int16_t menu, int16_t item, uint16_t modifiers = 0);

// A press at the local point of a Toolbox window, with the modifiers: the
// button stays down through `path` (local points the pointer visits while
// the program tracks it) and is released at its last point (or where it
// was pressed).
void ClickInWindow(void* window, Point local, uint16_t modifiers = 0, const std::vector<Point>& path = {});
// A key typed with the window in front (brought there as a click on it
// would): a character or an arrow, Tab, Return, Delete, Escape code.
void TypeKeyInWindow(void* window, char character, uint16_t modifiers = 0);

// The 3D view: a drag with a mouse button (1 rotate, 2 translate, 3 zoom;
// shift on button 1 moves the slab) from the window point by steps of
// (dx, dy); a click (a pick while a pick tool runs) at a window point.
void DragInView(unsigned button, unsigned xState, int x, int y, const std::vector<std::pair<int, int>>& steps);
void ClickInView(int x, int y, unsigned xState = 0);
// Where atom `atom` of group g of the layer is drawn, when a click there
// hits that very atom (the hit test takes the first atom in its box); false
// when it is off the window or hidden behind another atom's box.
bool AtomClickPoint(int layer, int group, int atom, int& x, int& y);
// A click on the atom as AtomClickPoint finds it; false when it is not
// clickable (nothing was clicked).
bool ClickAtom(int layer, int group, int atom, unsigned xState = 0);
// A click on any atom of the group that can be clicked; false when none.
bool ClickGroup(int layer, int group, unsigned xState = 0);

// The toolbar's buttons by their place (0: the view window dialog, 1 to 3
// the drag tools, 4 distance ... 11 mutate, 12 torsion).
void ClickToolbarButton(int button, uint16_t modifiers = 0);

// Every text of an alert or dialog shown since the last call, and clears
// the list (the walk reads what a step was told).
std::vector<std::string> TakeShownTexts();
void NoteShownText(const std::string& text);
