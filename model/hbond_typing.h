// Donor and acceptor typing of an atom from its element letter and the
// second character of its two-character atom type (the residue dictionary's
// types, or "_" and two-letter element symbols for HET atoms).
#pragma once

#include <cstdint>

// ORs kAtomDonor and kAtomAcceptor into bits; the caller clears them first.
void ClassifyHBondAtom(uint32_t& bits, char c1, char c2);
