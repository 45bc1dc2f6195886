// Keys typed without the command key: they act on the window they are typed
// over (the 3D view, the toolbar, the Control Panel, the Align window, the
// Ramachandran plot, EDM Infos, Layers Infos or a text window): drag tools,
// layer cycling, gap columns, closing layers, type-ahead, showing and
// toggling the selection, rock and roll, rotamers, residue stepping, contour
// levels and scrolling. Command keys go to the menus instead.
#pragma once

#include "toolbox/windows.h"

// Does nothing unless the toolbar and the 3D window are open. A key from
// the 3D window's own handling arrives with the display window.
void HandleKeyDown(WindowPtr window, char character, bool shift, bool control, bool option);

