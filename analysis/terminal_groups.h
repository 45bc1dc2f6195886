// The terminal pseudo-groups of amino-acid chains and the peptide links:
// an OXT group (the C-terminal oxygen, one atom) after every C-terminal
// residue and an HHT group (two N-terminal hydrogens) before every
// N-terminal residue (with a proline's N, NH2+), with their force-field
// charges; and the
// pick tools that break and ligate the backbone.
//
// + Ligation links amino acids only (never a HET group or a water, whose
//   "carbonyl" would be rebuilt).
// + Ligation across a break that an energy capped with terminal groups
//   (the OXT of the residue before, the HHT of the residue after) takes
//   those groups away, and the N keeps one hydrogen, its amide H; a pick
//   that links nothing says why in an alert.
// + A residue whose C is bonded to a cap's N (NH2, NME) ends no chain: it
//   gets no OXT group (one stood 0.1 A from the cap's N, with a TER
//   between the residue and its cap).
// + A modified residue that starts a chain gets the group of its amino acid
//   when its N is an amine (a selenomethionine's, as a methionine's): its
//   own third hydrogen is its amide hydrogen's placeholder (its last atom,
//   written with it), and hydrogens the file gave its N become the group's
//   two and that one, never a second copy. A ring's N (a pyroglutamate's
//   lactam) gets no group (TakesNTerminalGroup).
#pragma once

// An OXT group after every amino acid not linked to the next one and not
// followed by one or by a cap; 1 when the layer could not grow (the groups added
// before stay), else 0.
int AddCTerminalOxygens(int layer);
// An HHT group before every amino acid not linked to the previous one, not
// preceded by one and whose N can carry one; 1 when the layer could not
// grow.
int AddNTerminalHydrogens(int layer);
// Places the atoms of every HHT and OXT group again from their residues.
void PlaceTerminalPseudoGroups(int layer);
// The N-terminal group before residue s made right for it after its type
// changed or its ring turned: before a proline the group's two stand at the
// NH2+'s tetrahedral places and the N keeps no hydrogen of its own; before
// another amino acid whose N holds none (it was a proline) the group's two
// are staggered again and the N gets its own third, named from their set.
void FitNTerminalGroup(int layer, int s);

// Pick tools 20 (break the peptide link at a picked N or C) and 22 (link
// the picked residue, or the residue of a picked terminal group, to its
// neighbours of the same chain, across the terminal groups of a break:
// they go; when neither side is linked, the alert "<residue> was not
// ligated: <why before>; <why after>.").
int PickBreakBackbone();
int PickLigateBackbone();
