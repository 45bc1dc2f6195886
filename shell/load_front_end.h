// The load front end: turns a request to open a structure file into loaded
// layers, with the loading log, the per-load settings, the recent-files
// entry and the windows. The road of File > Open, of the command line, of
// the hand-over, of documents opened from outside and of recent files.
#pragma once

#include <cstdint>
#include <string>

// Kind 100: the file is in gPath already, no dialog. Any other kind: the
// open dialog for that kind when ask is 1, else the file in gPath (kind 9
// reads raw sequences). finish 1 loads every layer of the file and finishes
// (recent file, windows, log); finish 0 loads only the first layer and
// returns with gDrawingBusy still set, for the caller to finish. A layer is
// only ever loaded into a free slot: when the table is full the alert
// "Sorry, no room for another layer" says so and the layers loaded so far
// stay. Returns the number of layers loaded.
int OpenMoleculeFile(int kind, int ask, int finish);

// Set around a load to read the file as an MDL MOL or SD file whatever its
// extension (files ending in .mol, .sdf or .sd are read so anyway).
extern uint8_t gLoadAsMolFile;

// Sets layer flag 0x400 when some group of the layer shows a ribbon (group
// flag 0x20), clears it otherwise.
void UpdateLayerRibbonFlag(int layer);

