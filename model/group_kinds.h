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

// The residue a terminal pseudo-group belongs to: an HHT group stands just
// before its residue, an OXT group just after it. -1 for any other group,
// and for a pseudo-group without its residue beside it.
inline int TerminalGroupResidue(const LayerRecord& layer, int g) {
  if (g < 0 || g >= layer.groupCount()) return -1;
  const uint32_t flags = layer.groups[g]->flags;
  const int residue = (flags & kGroupHHT) ? g + 1 : (flags & kGroupOXT) ? g - 1 : -1;
  return residue >= 0 && residue < layer.groupCount() ? residue : -1;
}

// A modified residue linked to neither neighbour (the residues around it
// removed or broken away): a file holds it as the HET group it was read
// from, since a HET group becomes a residue by its links only, and the
// atoms of its terminal groups as atoms of that HET group.
inline bool IsLoneModifiedResidue(const GroupRecord& g) {
  return g.code == kModifiedCode && !IsPseudoGroup(g) && !(g.flags & (kGroupLinkedPrev | kGroupLinkedNext));
}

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
