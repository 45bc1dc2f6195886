// The layer's hydrogen table (LayerRecord.polarHydrogens: the hydrogens read
// from a file and those the program built) through edits of its groups. An
// edit keeps every hydrogen it does not move: deleting groups drops only the
// hydrogens of the deleted groups, inserting groups renumbers the others,
// and the hydrogens of atoms an edit moved go with their carriers.
#pragma once

#include <vector>

// Drops the H-bond table (its records name hydrogen-table entries and groups
// by index) but keeps the hydrogens.
void FreeLayerHBonds(int layer);

// After groups were deleted: newIndex[g] is the new index of old group g, -1
// for a deleted one. Entries of deleted groups go, the others follow their
// group.
void RenumberHydrogenGroups(int layer, const std::vector<int>& newIndex);

// The group's coordinate block, to hand to MoveHydrogensWithCarriers after
// the edit.
std::vector<double> GroupCoordinates(int layer, int group);

// Moves the table entries of the group with their carriers: each hydrogen
// keeps its place in the frame of its carrier and two bonded heavy atoms as
// they stood in `before` (the group's block before the edit). A hydrogen
// whose carrier has no bonded neighbour moves by the carrier's shift.
// Entries whose frame did not move stay exactly where they are.
void MoveHydrogensWithCarriers(int layer, int group, const std::vector<double>& before);
