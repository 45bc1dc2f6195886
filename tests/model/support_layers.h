// Test helpers: layers built straight from ATOM/HETATM lines without the
// program's loader (one group per residue, atoms in file order), the cell
// of a CRYST1 line put into the current map slot, and a runner for the
// outside cross-check scripts (python3-gemmi).
#pragma once

#include <string>
#include <vector>

// Fills slot `layer` (and makes it gLastLayer when beyond) from the ATOM and
// HETATM lines of text up to the first ENDMDL: every residue (name, number,
// insertion code, chain) becomes a group: ATOM residues of the 20 amino
// acids with their one-letter code, every other residue 127; names, B-factors and occupancies as the loader stores them;
// the first CRYST1 line as the layer's crystal cell; the box from the atoms.
// Returns the number of atoms read.
int FillLayerFromAtomLines(int layer, const std::string& text);
// The whole text of a file; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// The first CRYST1 line of the text, or empty.
std::string FirstCryst1(const std::string& text);
// Puts a, b, c, alpha, beta, gamma of a CRYST1 line into map slot 0 (no
// grid data) and makes it current.
void SetCellFromCryst1(const std::string& cryst1);

// Runs /usr/bin/python3 with the script of tests/model/ and arguments,
// its standard output in output (empty when the script failed); false
// when python3-gemmi is not installed (the caller skips).
// returns false when python or gemmi is missing (the caller skips).
bool RunGemmiScript(const std::string& script, const std::vector<std::string>& args,
                    std::string& output);
// A test structure file's path (a missing file fails the running test).
std::string SharedStructure(const std::string& name);
