// The covalent bonds between the heavy atoms of one residue, by its
// chemistry: the 20 amino acids and the five nucleotides, on the atom order
// of the residue dictionary (N, CA, C, O, then the side chain; the 11
// sugar-phosphate atoms, the base, then O2*). Whatever the atoms' places,
// the bonds are those of the residue: a clash inside a residue, or a side
// chain turned through one, never makes two atoms bonded.
//
// + A proline's CD is bonded to its N; a glycine has no CA-CB bond.
// + Bonds to other residues (peptide, phosphodiester, disulfide) are not
//   here: they are the layer's links.
#pragma once

#include <vector>

#include "model/records.h"

// The heavy atoms of group g bonded to `atom` inside it, in atom order;
// empty for a group the dictionary does not describe (a HET group, a
// modified residue, a pseudo-group) and for an atom outside the group.
std::vector<int> ResidueBondedAtoms(const GroupRecord& g, int atom);
// The same bonds for every atom of the residue: the bonded atoms of atom a
// are entry a, in atom order (they may name atoms a group lacks: indices at
// or beyond its atom count). Null for a group the dictionary does not
// describe.
const std::vector<std::vector<int>>* ResidueBondGraph(const GroupRecord& g);

// Whether the N of amino acid g of the layer can carry the hydrogens of an
// N-terminus (NH3+, a proline's NH2+): a residue of the dictionary, or a
// modified residue whose N has no heavy atom of the residue but its CA
// within bonding distance (a selenomethionine's amine, as a methionine's;
// not the lactam N of a pyroglutamate, whose ring closes on it).
bool TakesNTerminalGroup(const LayerRecord& layer, int g);
