// Small hand-built layers for the tests of the structure analyses: groups
// made directly in the records, with element, donor/acceptor bits and the
// flags a loader would give them.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "model/records.h"

struct FixtureAtom {
  const char* name;  // 4 characters, PDB columns 13-16
  const char* type;  // two-character type of the residue dictionary ("O_", "N2")
  double x, y, z;
};

// Puts the program into its start-up state with every layer empty, sets the
// colour indices to 100 + entry (so strong, weak and clash records differ),
// makes layer 0 the one loaded layer and returns it.
LayerRecord& StartFixtureLayer();

// Appends a group: element from the first type character (second character
// for two-letter elements is not needed here), donor/acceptor bits from the
// type, chain 'A', number = index + 1. Returns the group index.
int AddFixtureGroup(LayerRecord& layer, char code, const char* resName,
                    std::initializer_list<FixtureAtom> atoms, uint32_t flags = 0, char chain = 'A');
int AddFixtureGroup(LayerRecord& layer, char code, const char* resName,
                    const std::vector<FixtureAtom>& atoms, uint32_t flags = 0, char chain = 'A');

// A water oxygen (HOH, HET code, solvent flag) at the point.
int AddFixtureWater(LayerRecord& layer, double x, double y, double z);

// Links group i with group i + 1 (peptide bond flags on both).
void LinkFixtureGroups(LayerRecord& layer, int i);

// Backbone of an ideal peptide chain of n residues of the given one-letter
// code (N, CA, C, O from fixed bond lengths and angles and the given phi,
// psi and omega), linked residue to residue; atoms of residue i are appended
// as groups starting at the layer's current end (backbone only, no side
// chain). Returns the index of the first new group.
int AddIdealChain(LayerRecord& layer, int n, double phi, double psi, char code = 'A',
                  double omega = 180.0, char chain = 'A');

// The same with omega[i] as the peptide torsion before residue i + 1
// (omega.size() + 1 residues).
int AddIdealChainWithOmegas(LayerRecord& layer, double phi, double psi,
                            const std::vector<double>& omega, char code = 'A', char chain = 'A');

// Moves every atom of the groups first..last (inclusive) by a rigid motion:
// rotation about z by angle (degrees) then translation by (dx, dy, dz).
void MoveFixtureGroups(LayerRecord& layer, int first, int last, double angle, double dx, double dy,
                       double dz);

// The path of a real test structure; "" (and a failure of the running test)
// when the file is missing.
std::string SharedStructureIfPresent(const char* name);
