// Shared set-up of the scene tests: a fresh program state with the colour
// indices made, residues read from the shared real structures into groups
// in template atom order, and a layer built from such groups.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/records.h"

// Start-up defaults, colour indices, no layers, identity view, OpenGL target.
void ResetSceneState();

// The shared structure file of that name.
std::string StructurePath(const std::string& name);

// A group read from the first model of a PDB file: the residue of that chain
// and number, its atoms put in the template order of code (amino acid or
// nucleotide letter; "'" in names read as "*", OP1/OP2 as O1P/O2P). Atoms
// the file lacks stay at 9e99. Colours: by element (the background index);
// flags: shown and side chain shown. Infos receive the elements and
// B-factors. withO2 keeps a ribose O2* slot at the end of a nucleotide.
struct ResidueFixture {
  std::unique_ptr<GroupRecord> group;
  std::vector<AtomInfo> infos;
};
ResidueFixture ReadResidue(const std::string& file, char chain, int number, char code, bool withO2 = false);

// Appends a layer made of the groups (in order) and returns its index.
int AddLayer(std::vector<ResidueFixture> groups, const std::string& name = "test");
