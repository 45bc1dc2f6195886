// The alignment model as the Align window reads it: every residue carries
// the column it occupies (GroupRecord.alignColumn, kNotAligned for none),
// a column a layer's residues skip is a gap of that layer, the rows of the
// structure layers come in gAlignRowOrder (row 0 holds the reference
// layer), and the raw-sequence layer (layer flag 0x100) has a row of its
// own. This file holds what the window needs of it: the row order, the
// column-order check, the character a layer shows at a column, the group at
// a column, the range selections of a drag, the substitution score of two
// letters, the backbone RMS of two residues, and the energy curve's
// services (threading_energy.h) and the text export (alignment_export.h).
#pragma once

#include <cstdint>
#include <string>

#include "model/records.h"

// Entry j: the layer shown in structure row j.
extern int32_t gAlignRowOrder[kMaxLayers];
// While set, AlignmentCharAt answers secondary structure: 'h' helix, 's'
// strand, ' ' otherwise and for a gap (the text export's second copy).
extern uint8_t gAlignSecondaryStructureMode;

// True for a group that counts as an amino acid (one-letter code up to 'Y').
bool IsAlignedAminoAcid(const GroupRecord& group);
// Rebuilds gAlignRowOrder from the structure layers' alignRow and makes
// the layer of row 0 the reference layer.
void BuildAlignmentRowOrder();
// Number of structure layers (layers without the raw-sequence flag).
int CountStructureLayers();
// The first raw-sequence layer, or -1.
int RawSequenceLayer();
// 0 when the amino acids' columns rise along the layer; otherwise the
// alert that says so, the layer numbered afresh, and 1.
int CheckAlignmentOrder(int layer);
// The first group at or after start whose column is column; kNotAligned
// when none.
uint32_t FindGroupByColumn(int layer, uint32_t column, uint32_t start = 0);
// The character a layer shows at a column: ' ' outside its columns, '<'
// and '>' for the terminal pseudo-groups, the residue letter, '-' for a
// gap. cursor (a group index, 0 at the start of a row) lets a caller walk a
// row in one pass.
char AlignmentCharAt(int layer, uint32_t column, uint32_t& cursor);
// Amino acids from a to b (1-based positions counted over the layer's
// amino acids, either order) selected; in toggle mode, meeting one already
// selected deselects the range instead and answers 0; exclusive clears the
// rest of the layer first. 1 when it selected.
int SelectAminoAcidRange(int layer, int a, int b, bool toggle, bool exclusive);
void DeselectAminoAcidRange(int layer, int a, int b);
// The residues of every other layer whose columns lie within the columns
// of the layer's amino acids a..b selected (exclusive: the rest cleared)
// or deselected.
void SelectColumnRangeInOtherLayers(int layer, int a, int b, bool exclusive);
void DeselectColumnRangeInOtherLayers(int layer, int a, int b);
// The substitution score of two one-letter codes; false when either letter
// is outside the matrix's alphabet "ARNDCQEGHILKMFPSTWYVBZX".
bool SubstitutionScore(char a, char b, int* score);
// Backbone RMS (N, CA, C, O as placed) of two residues; 9999 when either
// lacks one of them.
double ComputeBackboneRmsd(int layer1, int group1, int layer2, int group2);
// Threading energy of layers first..last with mean-force table `table`
// (kind 0 of their energies, see threading_energy.h); 0 when computed, 1
// when the table could not be read (the curve then says "not computed").
int ComputeThreadingEnergy(int first, int last, int table, int show);
// Smooths the layer's per-group energies of the shown kind over
// gEnergySmoothWindow groups on each side and sets the curve's scale.
void SmoothGroupEnergies(int layer);
// The name of the mean-force potential table the threading energy uses.
std::string MeanForceTableName();
// Writes the alignment as text, width columns a block; 0 when written
// (alignment_export.cpp).
int WriteAlignmentText(const std::string& path, int width);
