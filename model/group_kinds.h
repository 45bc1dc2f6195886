// What kind of group a GroupRecord is, for code that reads backbone or
// side-chain atoms by index. The one-letter code alone is not enough: a
// terminal pseudo-group (OXT, HHT) carries the code 'X' like a modified
// amino acid but holds one or two atoms, so every test here also looks at
// the pseudo-group flags and the atom count.
#pragma once

#include "model/records.h"

// A HET group (code 127): explicit bonds, no template.
inline bool IsHetGroup(const GroupRecord& g) { return g.code == kHetCode; }

// An OXT or HHT pseudo-group.
inline bool IsPseudoGroup(const GroupRecord& g) { return (g.flags & (kGroupHHT | kGroupOXT)) != 0; }

// An amino acid laid out as N, CA, C, O first: a dictionary residue, or a
// modified residue made from a linked HET group; never a pseudo-group.
inline bool IsAminoAcidGroup(const GroupRecord& g) {
  return g.code >= 'A' && g.code <= 'Y' && !IsPseudoGroup(g) && g.atomCount >= 4;
}

// A nucleotide laid out by its template: 11 sugar-phosphate atoms first
// (P at 0, O3* at 8), then the base.
inline bool IsNucleotideGroup(const GroupRecord& g) {
  return g.code >= 'a' && g.code <= 'u' && g.atomCount >= 11;
}
