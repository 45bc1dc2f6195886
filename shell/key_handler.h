// Keys typed without the command key: they act on the window in front,
// wherever the pointer rests, but for the keys that act only in the 3D view,
// which act there when typed over it (KeyWindow in shell/event_loop.h: the 3D view,
// the toolbar, the Control Panel, the Align window, the Ramachandran plot,
// EDM Infos, Layers Infos or a text window): drag tools,
// layer cycling, gap columns, closing layers, type-ahead, showing and
// toggling the selection, rock and roll, rotamers, residue stepping, contour
// levels and scrolling. Command keys go to the menus instead.
#pragma once

#include "toolbox/windows.h"

// Does nothing unless the toolbar and the 3D window are open. A key typed
// over the 3D view arrives through the view's own handling: with the 3D
// window when KeyActsInTheView, else with the window in front as every key.
void HandleKeyDown(WindowPtr window, char character, bool shift, bool control, bool option);

// The keys whose rule is the 3D view's own and that the view acts on
// whatever window is in front: Tab choosing the next drag tool, Left and
// Right stepping the centred residue, Up and Down stepping the contour
// levels while the current map holds a grid.
bool KeyActsInTheView(char character, bool shift, bool control);

