// Reading a residue topology (".tpl" in the grmtopol data folder) for one
// group: its atom lines matched to the group's atoms (charges and force-
// field types by group atom index), its bonds, angles, impropers and
// torsions with atoms of the group or of its neighbours ('-' previous, '+'
// next, '?' disulfide partner) and the parameters of their codes, and the
// exclusion lists derived from its bonds.
//
// File: lines 1-6 free; "//NAME" then atom lines (name 1-5, type name
// 10-13, charge from 20, '*' in 29 for an aromatic atom, type number from
// 31, charges of sets 1-3 from 37, 47, 57); "//BOND" (atoms 1-5, 10-14,
// code from 21), "//ANGLE" (first 1-5, central 10-14, third 19-23, code
// from 28), "//IMPROPER" and "//TORSION" (1-5, 10-14, 19-23, 28-32, code
// from 37). '!' or '#' starts a comment line.
//
// + '-' and '+' reach only a neighbouring amino acid ('+' also the
//   terminal oxygen group after the residue); any other neighbour counts
//   as absent.
// + A topology of more than 64 atom lines, a term line too short for its
//   fields, or a code that is not a number fails with an error line.
#pragma once

#include <string>
#include <vector>

#include "build/topology.h"
#include "model/records.h"

constexpr int kTopologyMaxAtoms = 64;
constexpr int kNoTopologyAtom = 999;      // no atom of that name
constexpr int kAbsentNeighbour = 888;     // the referenced group is absent

// Where the failures and charge warnings of a read go (the error list of a
// topology assignment); null: nowhere.
extern std::vector<std::string>* gTopologyErrors;

// Reads the topology file at path for group `group` of the layer into
// entry (its name kept). 0 when read, 1 when not (one error line written,
// the entry's lists emptied).
int ReadTopologyFile(const std::string& path, int layer, int group, Topology& entry);
// The same for the file named after entry.name (blanks removed) in the
// topology folder.
int ReadTopology(int layer, int group, Topology& entry);

// The group atom a five-character topology field names, with its residue
// offset: kNoTopologyAtom when no atom bears the name, kAbsentNeighbour
// when the neighbour it refers to is absent. fileAtoms holds the file's
// atom names read so far and fileToGroup the group atom of each.
int ResolveTopologyAtom(const std::vector<std::string>& fileAtoms, const std::vector<int>& fileToGroup,
                        const std::string& field, int layer, int group, int& offset);

// The exclusion list of every atom from the bonds inside the residue:
// skipped atoms (first and second neighbours after it, and third neighbours
// after it when both are aromatic), 999, the third neighbours after it, 999.
// Aromatic marks are negative type numbers, made positive here.
void BuildExclusions(Topology& entry);
