// Adding residues: an amino acid after a chain's C-terminal residue or
// before its N-terminal one (the Add Residue pick tool), and the groups
// other commands place (OXT 'c', HHT 'n', water 'w').
//
// + The residue number keeps all four characters of its field; a number
//   that does not fit (beyond -999..9999) is refused. Before residue 1
//   comes -1, as 1 follows -1, so numbers do not repeat within a chain.
// + Only chain ends take a new residue: a pick inside a chain is refused.
// + A group is inserted only when it was built; on failure the layer is
//   unchanged and an alert says why.
// + A pending mutation or torsion edit is settled first.
// + When the terminal pseudo-group moves to the new residue, the old end
//   loses its OXT/HHT mark; every group's explicit bonds are renumbered.
#pragma once

#include <cstdint>

// Results of BuildGroupAfter / BuildGroupBefore.
constexpr int kGroupBuilt = 0;
constexpr int kGroupNotInDictionary = 99;
constexpr int kGroupNumberTooLong = 98;
constexpr int kGroupCannotPlace = 97;     // the neighbour's backbone gives no frame
constexpr int kGroupOutOfMemory = 9999;

// Inserts at slot (0..group count) of the layer a new group placed after the
// group at slot - 1: an amino acid of that code, or 'c' (OXT), 'n' (HHT),
// 'w' (water; pseudo-groups get no coordinates here). Sets the layer's
// hydrogen and topology rebuild flags. Explicit bonds, alignment columns
// and surface-vertex owners of the groups after it follow them, as does a
// pending mutation or torsion edit.
int BuildGroupAfter(int layer, int slot, char code, char chain, int number, uint32_t flags, int32_t colorIndex);
// Inserts at slot an amino acid placed before the group now at slot.
int BuildGroupBefore(int layer, int slot, char code, char chain, int number, uint32_t flags, int32_t colorIndex);

// The Add Residue tool (pick tool 14): started by the menu, then the pick
// of the N or C atom of a chain end.
void PickAddResidue();

// The residue number after and before a number within a chain (1 follows
// -1, -1 comes before 1); false when it does not fit the 4-character field.
bool NumberAfter(int number, int& next);
bool NumberBefore(int number, int& previous);

// Tests set it to make the next build fail with that result.
extern int gForceBuildGroupResult;
