// Selection operations: the selection is bit kGroupSelected (0x10) of every
// group's flag word. Each operation walks the groups of one layer, or of the
// layers first to last (both included; indices outside the loaded layers are
// ignored), in group order and changes flag bits by one rule. With add set a
// group that does not match keeps its selection bit; with add clear it is
// deselected.
#pragma once

#include <cstdint>

// Layer-range operations.
void SelectAll(int first, int last);
void ClearSelection(int first, int last);
void InvertSelection(int first, int last);
void MaskGroupFlags(int first, int last, uint32_t mask);     // flags &= mask
void SelectAcidicGroups(int first, int last, bool add);      // D, E
void SelectBasicGroups(int first, int last, bool add);       // H, K, R
void SelectPolarGroups(int first, int last, bool add);       // N, Q, S, T, Y
void SelectHydrophobicGroups(int first, int last, bool add); // A, C, F, G, I, L, M, P, V, W
void SelectReconstructedGroups(int first, int last, bool add);
// Groups having any bit of mask; with recompute the secondary structure of
// each layer is assigned first.
void SelectByGroupFlags(int first, int last, uint32_t mask, bool add, bool recompute);
// Groups whose one-letter code is code (127: HET groups, water included).
void SelectByResidueCode(int first, int last, char code, bool add);
void SelectSolventGroups(int first, int last, bool add);
void DeselectSolventGroups(int first, int last);
// Groups whose peptide torsion omega (CA-C of the previous residue, N-CA of
// this one) is below gCisTorsionCutoff in size; only linked residues.
void SelectNonTransResidues(int first, int last, bool add);
void SelectDisulfideGroups(int first, int last, bool add);
// Groups with a polar side chain none of whose side-chain atoms takes part
// in a record of the layer's H-bond table.
void SelectSideChainsLackingHBond(int first, int last, bool add);

// Single-layer operations.
void SelectGroupRange(int layer, int first, int last);  // selects exactly first..last
void SelectResidueNumberRange(int layer, int low, int high, bool add);
void SaveSelection(int layer);     // selection -> kGroupSavedSelection
void RestoreSelection(int layer);  // kGroupSavedSelection -> selection
// Sets target on groups having a bit of maskA and a bit of maskB, clears it
// on the others.
void IntersectGroupFlags(int layer, uint32_t target, uint32_t maskA, uint32_t maskB);
void SetGroupFlagsWhere(int layer, uint32_t test, uint32_t bits);   // |= bits where any test bit
void MaskGroupFlagsWhere(int layer, uint32_t test, uint32_t mask);  // &= mask where any test bit
void CopyGroupFlag(int layer, uint32_t test, uint32_t bits);        // bits := any test bit
// Selects the groups of that chain, deselects all others; returns how many.
int SelectChain(int layer, char chain);
int CountSelectedGroups(int layer);
// Selects every group with an atom within distance of an atom of a group
// selected at the start (the extension does not chain). Atoms without a
// position are neither near nor far: they take no part.
void ExtendSelectionByDistance(int layer, double distance);

// Number of loaded layers with at least one selected group.
int CountLayersWithSelection();
