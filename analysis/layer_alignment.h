// Filling the alignment of the layers (every amino acid's column, see
// alignment.h) by sequence and by structure, and the selections that read
// it.
//
// The sequence route aligns the amino-acid letters of a layer with those of
// the reference by SIM, selects the aligned stretches in both and then
// superposes the layer (a structure) or hands the raw sequence the
// reference's columns. The structural route pairs residues of a layer
// already superposed on the reference whose CA atoms lie within 2.83 A,
// growing each seed pair along both chains while the CAs stay within 3 A.
//
// + A raw sequence is aligned chain by chain on every chain of the
//   template, and its chains go onto the template chains they match best,
//   in any order (one to one, the highest total SIM score among pairs whose
//   alignment covers half the shorter chain); the raw layer's chains are
//   then put in the template's order, as the columns rise along both. Raw
//   residues outside a chain's alignment (a tag) take columns of their own
//   template chain only, else columns no template residue holds, as does a
//   chain that matches none: they stay unthreaded. The status text names
//   each chain's template chain and score and counts the residues left
//   unthreaded. Template chains of 3 residues or fewer are passed over.
// + Terminal pseudo-groups (code 'X' with the HHT or OXT flag) are no
//   amino acids here: they get no column when a layer is numbered.
// + A block index past the blocks of the best alignment alerts and reads
//   nothing; no alignment at all gives "no similarity" rather than a
//   memory alert.
// + The structural extension gives a residue a column only below the
//   column of the nearest aligned residue after it (above the one before it
//   when walking back), so the columns always rise; a neighbour without a
//   column is no bound. CA atoms are read only where a group has them.
// + Residues between aligned ones are given columns among the amino acids
//   only; other groups never take one.
// + Selecting the pairs within the RMS cutoff deselects every other group
//   of both layers, those without a column (OXT) included, so the pairs
//   always fit.
#pragma once

#include <cstdint>

// An amino acid for the alignment: code up to 'Y', not a terminal
// pseudo-group.
struct GroupRecord;
bool IsAlignable(const GroupRecord& group);

// Numbers the layer's amino acids 0, 1, 2 ... in list order, every other
// group none, and sets the alignment length to the group count.
int ResetLayerAlignment(int layer);

// Saves and restores the columns and alignment lengths of every layer.
void SaveAlignment();
void RestoreAlignment();

// Sequence route: block -1 uses every block of the best alignment, b >= 0
// only block b; count gets the best alignment's block count. Failures are
// alerted.
void FitBySequenceAlignment(int reference, int layer, int block, int& count);
// Gives the raw-sequence layer the reference's columns along the two
// layers' selections, from its group start on, then fills its gaps.
void TransferColumnsToRawSequence(int start);

// Structural route: 1 when not a single seed pair was found (the layer is
// then numbered afresh), else 0.
int GenerateStructuralAlignment(int reference, int layer);
// The closest pair of consecutive unaligned residues of the layer and of
// the reference (CA within 2.83 A for the first, 2.83 A for the second);
// 1 when there is none.
int FindClosestUnalignedPair(int reference, int layer, int& referenceGroup, int& layerGroup);

// Gives every unaligned amino acid of the layer a column between its
// aligned neighbours, widening every layer where there is no room, and
// sets the layer's alignment length.
void FillAlignmentGaps(int layer);
// Fills the next run of unaligned amino acids from group start on: 1 when
// none is left.
int FillNextAlignmentGap(int layer, int start);
// After a sequence alignment of the raw sequence (layer): one-column gaps
// of the reference move into the raw sequence, next to where it already
// has room.
void ShiftIsolatedGaps(int reference, int layer);

// Shown and selected bits cleared on residues of the raw sequence that no
// reference residue faces; 1 when any changed.
int HideUnmatchedModelResidues();
// Every other layer's selection becomes the residues facing a selected
// residue of the layer.
void ExtendSelectionToOtherLayers(int layer);
// mode 14: residues identical to the reference's residue in their column
// selected in both layers; mode 15: identical or scoring at least
// gSimilarityThreshold.
void SelectResiduesMatchingReference(int reference, int layer, int mode);
void CountReferenceIdentities(int reference, int layer, int& identical, int& similar, int& pairs);
// Pairs of residues in one column whose backbone RMS is at most
// gRmsCutoff selected in both layers; the number of pairs.
int SelectPairsWithinRmsd(int reference, int layer);
// Sets or clears the ignored-during-modelling bit of the selected groups.
void MarkSelectionIgnored(int layer, bool on);
