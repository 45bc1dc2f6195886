// Donor and acceptor typing of an atom from its element letter and the
// second character of its two-character atom type (the residue dictionary's
// types, or "_" and two-letter element symbols for HET atoms).
#pragma once

#include <cstdint>

// ORs kAtomDonor and kAtomAcceptor into bits; the caller clears them first.
void ClassifyHBondAtom(uint32_t& bits, char c1, char c2);

// The usual roles of the polar atoms of amino-acid side chains and of the
// bases, which the types alone get wrong: Lys NZ, Arg NE/NH1/NH2, Trp NE1,
// Asn ND2 and Gln NE2 donate; Asp and Glu carboxylate oxygens and Asn/Gln
// carbonyl oxygens accept; Ser OG, Thr OG1, Tyr OH, His ND1/NE2 do both;
// the bases as in Watson-Crick pairing (G N1 and N2, A N6, C N4, T/U N3
// donate; G O6, N3 and N7, A N1, N3 and N7, C O2 and N3, T/U O2 and O4
// accept). True, with bits set to the role, for an atom of the table; the
// code is the group's residue letter (lower case for nucleotides).
bool ResidueHBondRole(char code, const char* atomName, uint32_t& bits);
