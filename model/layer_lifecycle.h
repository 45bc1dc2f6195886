// The end of a layer's life and of the program's: freeing what a layer
// owns, closing one layer (the later layers move down one slot), closing
// every layer with its windows and maps, closing one map slot, dropping a
// layer's H-bonds, hydrogens, labels or surface, and the clean-up at quit.
#pragma once

#include <vector>

// Frees every table of the layer (groups, atom records, H-bonds, polar
// hydrogens, surface, energies, chains, saved views) and clears the state
// tied to it: the pick tool, the mutation, torsion and loop-search states,
// the centring atom, the map slots it owns, the Align rows after its own.
void FreeLayerContents(int layer);
// Closes one layer and moves the later layers down one slot. With a single
// layer open it is CloseAllLayers. An index outside the open layers does
// nothing. Layer indices held elsewhere follow the move: the mutation,
// torsion and loop-search layers, the centring layer, the reference and fit
// layers (0 when they named the closed layer) and the map slots' layers.
void CloseLayer(int layer);
// The pending mutation and torsion edit name their residue by its index in
// the layer: after its groups were inserted, deleted or reordered
// (newIndex[g] the new index of old group g, -1 for a deleted one) they
// follow their residue; one whose residue went ends as when its layer
// closes.
void FollowPendingEdits(int layer, const std::vector<int>& newIndex);
// Closes every layer, the layer windows and the display window, discards
// every map and resets the view; the settings keep their values.
void CloseAllLayers();
// Frees the grid of one map slot and moves the later slots down; nothing
// when the slot holds no grid.
void CloseMapSlot(int slot);
// Drops the H-bond and polar-hydrogen tables of layers first..last; with
// deleteTerminal also deletes their N-terminal hydrogen pseudo-groups,
// keeping the selection of the other groups. A layer that loses
// hydrogens counts as changed (MarkLayerChanged).
void RemoveHydrogens(int first, int last, bool deleteTerminal);
// Frees the H-bond and polar-hydrogen tables and marks the hydrogens for
// rebuilding (layer flag 0x20000).
void FreeHBondAndHydrogenTables(int layer);
// Drops the layer's distance labels.
void ClearLayerLabels(int layer);
// Drops the layer's surface and cavities and closes the Surface Infos window.
void FreeLayerSurface(int layer);

// Once at a normal quit: writes the recent-files list and the preferences,
// frees the global tables, closes the text windows and empties the
// temporary directory (RemoveTemporaryFiles).
void CleanUpAtQuit();
// Removes, by unlink and never through a shell, the files of this run in
// the temporary directory gTempDir and then every other file (not folder)
// directly in it. Refuses an empty setting or the root folder; failures are
// silent. Returns the number of files removed.
int RemoveTemporaryFiles();
