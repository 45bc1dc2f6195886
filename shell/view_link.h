// Connects the 3D display window (an X window of its own, outside the
// Toolbox window list) to the shell: its open, close and redraw routines
// behind the display window's slot, its key actions to the menus and the
// key handler, its drag cursors, and the toolbar following.
#pragma once

void InstallViewLinks();
