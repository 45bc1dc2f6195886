// The debug build's read-back check of saved files: a layer or project file
// just written is read again as the program reads it (aside, the session
// untouched: ReadLayersAside) and compared with the layers it was written
// from. The file must give back the model on the screen: the same residues
// in the same order with the same names, chains and kinds, the same atoms
// at the same places (within the file's three decimals), the same links
// between residues and disulfide pairs, and the same hydrogens on the same
// carriers. What the file holds inside a residue and the program keeps in
// groups of its own counts with that residue: a C-terminal oxygen, the
// N-terminal hydrogens. The save functions run it in a debug build after
// every save of whole layers; each difference is reported as a check
// fault (model/check_faults.h), "layer N: the saved file reads back with
// <what>".
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct LayerRecord;

// How the layer read back differs from the model it was written from, each
// as the end of "the saved file reads back with ...", in residue order; at
// most `limit` of them, the last then saying how many more there are.
// Empty when they agree.
std::vector<std::string> ReadBackDifferences(const LayerRecord& model, const LayerRecord& read, size_t limit = 8);

// Reads the text of a layer or project file written from layers
// first..last (one layer of the text for each) aside and reports every
// difference from those layers. Does nothing when the layer table has no
// free slot to read into.
void CheckSavedFileReadsBack(std::string_view text, int first, int last);
