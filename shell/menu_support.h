// Shared by the menu, key and toolbar handlers: the modifier keys of the
// event being handled and the layer range they choose.
#pragma once

#include <cstdint>

#include "shell/menus.h"
#include "toolbox/events.h"

inline bool ShiftHeld() { return (gEventModifiers & shiftKey) != 0; }
inline bool ControlHeld() { return (gEventModifiers & controlKey) != 0; }
inline bool OptionHeld() { return (gEventModifiers & optionKey) != 0; }
// Control or Option: a selection command adds to the selection.
inline bool AddingHeld() { return (gEventModifiers & (controlKey | optionKey)) != 0; }

// The layers a command acts on: the current layer, or every layer with
// Shift held. Empty (first > last) when no layer is loaded.
struct LayerRange {
  int first = 0;
  int last = -1;
  bool empty() const { return first > last; }
};
LayerRange CommandRange();
LayerRange CurrentLayerRange();
LayerRange AllLayersRange();

// Brings a program window to the front (the display window is raised).
void BringWindowToFront(void* window);
// Raises the 3D view for a tool that picks in it, but behind the toolbar,
// the Control Panel and the table windows, which stay in sight over it, and
// behind any text window it would hide whole.
void RaiseViewBehindTables();
// A click in the view or its toolbar: the view comes over the text windows
// (but those it would hide whole), behind the tables, and the toolbar
// becomes the front window.
void BringViewToFront();
