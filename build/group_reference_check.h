// The check that every index naming a group of a layer still names the
// group it named: the debugging aid behind the one path that inserts and
// removes groups (model/group_table_edits.h). The tests call it after each
// command that adds or removes groups; a debug build of the program runs it
// after every menu command and prints what it finds.
//
// Tables are checked by what each entry says of its groups: a bond's atoms
// lie within bonding distance, a hydrogen sits on its carrier, a disulfide
// partner names this group back, an H-bond or a label measures what it
// recorded (a label on a hydrogen of the table: its group holds one), a
// pair-list partner lies within the reach of the pair terms (the more, the
// more the bond terms of its groups are stretched), a
// topology fits its group's atoms and neighbours and its terms' atoms are
// bonded where they are bonds; the per-group energies have one entry per
// group. A single index kept aside (the centring atom, the Control Panel's
// anchor row, the pending mutation and torsion edit, the phi/psi undo
// record, the loop search's anchors) is compared with the group it named
// when last noted (the previous check, or NoteGroupReferences as a menu
// command begins, after the clicks that set it): the same index now naming
// another group, while that group is still in the layer, is a fault.
#pragma once

#include <string>
#include <vector>

// One line per fault found in the layer (empty when every reference holds).
std::vector<std::string> CheckGroupReferences(int layer);
// Notes the group each single index kept aside names now, without checking
// anything: an index a click set anew (a centring from the Control Panel)
// is then compared with what it names at this moment.
void NoteGroupReferences(int layer);
