// Changing the groups of a layer: deleting groups (the selection, with the
// terminal pseudo-groups following their residues), adding a water by pick,
// removing non-polar hydrogens, setting the chain and numbering of the
// selection, and picking the two anchors of a loop to rebuild.
//
// Every insertion or deletion goes through model/group_table_edits.h, which
// keeps every index that names a group true.
//
// + Bond entries pointing into a deleted range are removed from every
//   group, and the indices of all others renumbered.
// + A deletion at either end of the layer touches no missing neighbour.
// + A water is a HET group (code 127, "HOH", solvent), as the loaders make
//   waters. It is put at H-bond distance from the picked atom and never
//   closer than 2.5 A to another heavy atom (a 2.6 A sphere alone could
//   bring it within 2.4 A of a neighbouring acid's oxygen).
#pragma once

#include <cstdint>
#include <vector>

#include "model/records.h"

// Deletes groups first..first + n - 1 (clipped to the layer): unlinks the
// neighbours at the cut, renumbers every group reference (and, with
// shiftColumns, the alignment columns after the cut), pairs the disulfides
// again and marks hydrogens and topologies for rebuilding. Returns 0.
int DeleteGroups(int layer, int first, int n, bool shiftColumns);
// Deletes every terminal pseudo-group (HHT, OXT) of the layer, as
// DeleteGroups deletes groups; the alignment columns stay.
void DeleteTerminalGroups(int layer);
// Deletes the selected groups (an HHT or OXT pseudo-group goes with its
// residue); when that would empty the layer, the last group that is no
// terminal pseudo-group stays with its terminal groups and the alert "One
// group will be left. Use the Close Layer item of the File menu to remove a
// layer." is shown. The selection is cleared. Returns 0.
int DeleteSelectedGroups(int layer);

// Pick tool 13: a water placed at H-bond distance (2.6 to 3.2 A) from the
// picked atom and at least 2.5 A from every other heavy atom of the layer,
// where it clashes least and makes the most H-bonds. Where there is no such
// room an alert says so, nothing is added and the tool waits for another
// atom. 1 when the layer could not grow.
int PickAddWater();

// Keeps only the polar hydrogens carried by atoms whose element symbol
// begins with N, O or S.
void RemoveNonPolarHydrogens(int layer);

// Pick tool 21: the two anchors of a loop of the current layer, then the
// loop search (the loop database with database set, else phi/psi
// enumeration). 0 after a search, 1 otherwise.
int PickLoopAnchors(bool database);
