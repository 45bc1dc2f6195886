// The File menu and its submenus: opening and closing layers, saving
// layers and projects, quitting, the recent files, and the submenus for
// surfaces, potentials, density maps, discarding and remote jobs. Each
// handler takes the item number.
#pragma once

void DoFileMenu(int item);
void DoSaveMenu(int item);
void DoOpenEdmMenu(int item);
void DoOpenSurfaceMenu(int item);
void DoOpenPotentialMenu(int item);
void DoDiscardMenu(int item);
void DoRemoteJobMenu(int item);

// Closes the current layer (the question asked before it is the caller's),
// takes out the alignment columns only gaps are left in and refits the
// Align and layer windows: File > Close and the Delete key.
void CloseCurrentLayer();
