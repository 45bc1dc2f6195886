// Batch helpers for preparing structure files without the user interface:
// the one-letter sequence of a run of groups, a splitter that writes every
// chain of a layer with the HET groups touching it, and a loader that reads
// every layer or model of one file (plain or gzip-compressed).
#pragma once

#include <string>

// The one-letter sequence of groups first..last of a layer: amino acids by
// their code, modified residues by their parent (MSE M, TPO T, SEP S, HYP P,
// PCA E, PLS S, PTR and TYS Y, any other X); nucleotides, HET groups and
// terminal pseudo-groups are left out. A terminal pseudo-group at either
// end moves first or last inward. Returns the length of sequence.
int ChainSequence(int layer, std::string& sequence, int& first, int& last);

// For every chain of more than 15 sequence letters writes into folder: the
// sequence file N + C (">" N C, then 50 letters a line), the layer file N +
// C + ".pdb" of the chain and the HET groups within 3.0 Angstrom of it that
// come after it, and at the end N + ".ncf" with the group counts. N is the
// layer name and C the chain letter ("_" for a blank), both made safe as
// file names. A HET group near the chain but before its end is left out with
// "HET_IN_FRONT_WARNING: <index> DESELECTED" on standard output. Returns 0,
// or 1 after "Cannot create file" at the first file that cannot be written
// (files already written stay). The selection of the layer is changed.
int SplitChains(int layer, const std::string& folder = ".");
