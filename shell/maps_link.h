// Connects the map subsystem to the 3D view and the shell: the view's
// contour call, the line drawing and colour the contour engine uses, and
// the opening of map files from the File menu and the recent-files list.
#pragma once

#include <cstdint>

void InstallMapsLinks();

// Reads the map file at gPath into the next free slot: kind 'd' DN6 (size
// the file's length), '4' CCP4, 'M' X-PLOR, 'g' DelPhi/GRASP potential,
// 't' the program's own potential-map file. A potential map goes onto the
// current layer's surface when "Map Potential to Surface" is on.
// On success the slot is counted and 0 returned; on failure gCurrentMap
// goes back to 0 and 1 is returned. Both ask for the redraws they need.
int OpenMapFileIntoNextSlot(char kind, int64_t size);
