// Secondary structure of a layer's amino acids: the helix, strand and turn
// bits of GroupRecord.flags (kGroupHelix, kGroupStrand, kGroupTurn).
#pragma once

// Recomputes the helix, strand and turn bits of every group of the layer,
// replacing any earlier assignment (also one set by hand).
void AssignSecondaryStructure(int layer);

// Edit menu "Assign Helix/Strand/Coil-Type to Selected aa": every selected
// amino acid loses its three bits, then gets the helix bit (kind 0) or the
// strand bit (kind 1); kind 2 leaves coil.
void SetSecondaryStructure(int layer, int kind);

// Marks groups i-1 to i+2 as a turn (those without any of the three bits)
// when O(i-1) is within 3.35 A of N(i+2), or O(i-2) of N(i+1).
void MarkTurn(int layer, int i);
