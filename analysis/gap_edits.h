// Editing the alignment by hand: gap columns inserted or deleted in front of
// the selected residue, a selected stretch moved into a neighbouring gap,
// columns that every layer leaves empty squeezed out, and the linking of
// identical chains of the model and the template.
//
// The anchor of an edit is the first selected group of the layer concerned
// and its column c. "The residue before the anchor" is the nearest group
// before it that holds a column (a HET group between two residues holds
// none). An impossible deletion or move beeps and changes nothing; a missing
// selection is alerted. No column goes below 0, and no insertion makes the
// alignment longer than kMaxAlignColumns. A gap of the structures is closed
// only where every structure layer has a gap (another structure's residue
// would be run over otherwise).
//
// Every edit but InsertGapInAllLayers and RemoveGapColumns ends alike: the
// chains are linked in homo-multimer mode, the Align window's scroll range
// is reset, and the model is threaded again when a raw sequence is loaded
// and automatic threading is on (else the Align window is redrawn).
#pragma once

#include <cstdint>

constexpr uint32_t kMaxAlignColumns = 65534;

// Homo-multimer modelling (no command turns it on yet).
extern bool gHomoMultimerMode;

// n = +1 inserts a gap column in front of the anchor of layer, -1 deletes
// the gap there.
void InsertGapInLayer(int layer, int n);
// The same on the model side (the raw-sequence layer) or on the structure
// side (anchor in the reference layer); where the edit meets column 0 the
// other side moves instead so that the alignment neither wraps nor grows.
void InsertGapInRawSequence(int n);
void InsertGapInStructures(int n);
// A column inserted or removed in every layer in front of the raw
// sequence's anchor; removed only where every layer has a gap.
void InsertGapInAllLayers(int n);
// Moves the run of selected groups starting at the layer's first selected
// group one column left (-1) or right (+1) into a gap.
void ShiftSelectedSegment(int direction, int layer);
// Removes every column in which no layer shows anything; a column holding
// only a terminal mark ('<', '>') stays.
void RemoveGapColumns();
// Homo-multimer mode: gives each residue of chain k + 1 of the raw
// sequence and of the reference a link to its partner in chain k and lays
// the chains one after the other in the alignment. 0 linked, 1 refused
// after an alert.
int LinkChains();
// The first group of the layer holding a column; -1 when none.
int FirstGroupWithColumn(int layer);
// The smallest column held by the first column-holding group of a
// structure layer; 32767 when there is none.
uint32_t FirstStructureColumn();
