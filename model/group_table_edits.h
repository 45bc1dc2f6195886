// Inserting, removing and reordering the groups of a layer: the one path
// every command takes (the loader's and the energy preparation's terminal
// pseudo-groups, Add Residue, a placed water, Delete, chain reordering), so
// that every table naming a group by its index still names the same group
// afterwards.
//
// The tables that follow their groups: explicit bond and disulfide
// partners, surface vertices, the polar-hydrogen table, H-bond records (on
// an insertion or a reordering; a removal drops them, as their hydrogen
// entries may go), distance labels, the atoms' force-field pair lists, the
// per-group energies, the chain table, the centring atom and the Control
// Panel's anchor row, the pending mutation and torsion edit, the undo
// records, and (through the hook table) the loop tool's anchors. The
// topologies, whose terms name neighbours by their distance in groups, are
// marked to be assigned again.
//
// + An entry naming a removed group goes (a bond, a label, a hydrogen, a
//   pair); a disulfide mark whose partner went is taken off; a pending edit
//   whose residue went ends as when its layer closes.
// + A group added gets no energy (0) until the next computation.
// + Nothing here marks the layer as changed: a loader adding the OXT of a
//   file changes nothing the user did; commands mark it themselves.
#pragma once

#include <memory>
#include <vector>

#include "model/records.h"

// Every table of the layer that names its groups, after a change that gives
// old group g the index newIndex[g] (-1 when it goes) among newCount
// groups; call it before the groups themselves move.
void RenumberGroupReferences(int layer, const std::vector<int>& newIndex, int newCount);

// Inserts a group (with its AtomInfo array) at index 0..group count of the
// layer, the groups from index on moving one up with every reference to
// them. Returns the new group count.
int InsertLayerGroup(int layer, int index, std::unique_ptr<GroupRecord> group, std::vector<AtomInfo> infos);
// Several groups inserted at once with one pass over the tables (a group
// per chain of a large layer would take a pass each): each before the group
// that has index `before` now (0..group count; several with the same
// `before` keep their order), as InsertLayerGroup would put them one by
// one. Returns the new group count.
struct GroupInsertion {
  int before = 0;
  std::unique_ptr<GroupRecord> group;
  std::vector<AtomInfo> infos;
};
int InsertLayerGroups(int layer, std::vector<GroupInsertion> insertions);

// Where a group of the layer stands now, found from the index it had before
// a command that may have inserted or removed groups (-1 when it is gone).
int GroupIndexNow(int layer, const GroupRecord* group, int was);

// Removes the groups marked in erase (one entry per group), every reference
// following the groups that stay. Neighbour links and marks are the
// caller's (the analysis library unlinks the cut). Returns the new count.
int EraseLayerGroups(int layer, const std::vector<bool>& erase);

// Puts the groups in a new order: old group g goes to newIndex[g] (a
// permutation of 0..count - 1). False, changing nothing, when it is not one.
bool ReorderLayerGroups(int layer, const std::vector<int>& newIndex);
