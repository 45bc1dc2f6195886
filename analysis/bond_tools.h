// Explicit bonds of HET groups added and removed by hand, and the pick
// tools over them and over the layer's H-bond table.
//
// + Removing a bond removes it from both groups' lists (a bond read from a
//   CONECT record is listed in each of its two groups).
// + A bond from an atom to itself is refused like any other bad pick.
#pragma once

#include <cstdint>

// Adds the bond (atom1 of group1, atom2 of group2) to group1's list unless
// either group already lists it, in either direction. 0 when added or
// present; 1 when the list could not grow.
int AddBondRecord(int layer, int group1, int atom1, int group2, int atom2);
// Removes the bond from group1's list (searching from entry first on) and
// its reverse entry from group2's list; 1 when neither list had it.
int RemoveBondRecord(int layer, int group1, int atom1, int group2, int atom2, int first = 0);

// Pick tools 9 and 10 (a HET group's atom, then any atom of its layer) and
// 11 and 12 (two atoms of one layer, a polar hydrogen taken first).
int PickAddBond();
int PickRemoveBond();
int PickAddHBond();
int PickRemoveHBond();
