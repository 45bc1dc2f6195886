// Topology assignment: every group of a layer gets its residue topology
// (read once per residue name, or once per group for chain ends and
// disulfide-bonded cysteines), every atom its charge, force-field type and
// pair list (the partners that the non-bonded term skips or treats as 1-4
// pairs). Residues are renamed to the names their topologies are stored
// under ("CYSH", "CYS1", "HISA", "LYSH" ...), the histidine tautomer is
// chosen from hydrogen bonds, and what could not be assigned is written to
// an error list ("error_listN.txt" in the temporary folder) that opens in a
// text window.
//
// + The topology table grows as needed; a group whose atoms differ from a
//   shared entry's (count or names), or whose neighbours do (a chain's
//   first or last residue), reads an entry of its own, and a group
//   holding atoms its topology lacks is left without topology with an
//   error line (never written beyond the topology's arrays).
// + A C-terminal residue whose topology lacks the bonds and angles towards
//   its terminal oxygen gets an error line and no topology.
// + Groups without topology files (waters, nucleotides, HET groups) give
//   one error line per residue name with the number of groups.
// + A residue with heavy atoms that have no position gets an error line
//   naming them (they take part in no energy term).
// + A pair listed both as skipped and as 1-4 is skipped.
// + A histidine whose tautomer is chosen anew gets its hydrogens placed
//   anew (the ring hydrogen moves to the other nitrogen); the layer's
//   hydrogen table, the model's own hydrogens, is never rewritten.
// + Residue names keep what the file said: AMBER's ASH, GLH, LYN and CYM
//   take the neutral or deprotonated topologies of those states, not the
//   charged ones of their amino acid.
// + The termini carry whole charges whatever the charge set; an
//   N-terminal residue's CA keeps its type (CH2 for a glycine); the
//   N-terminal group of a proline is NH2+ (its topology "HHTP").
#pragma once

#include <string>
#include <vector>

struct GroupRecord;

// Terminal charges of the charge sets (qH, qN, qCA, qC, qO); set 0 and any
// set outside 1-4 give the force field's NH3+ and COO- charges.
struct TerminalCharges {
  float amineH, terminalN, terminalCA, carboxylC, carboxylO;
};
TerminalCharges TerminalChargesOfSet(int chargeSet);

// What a group's topology entry is made for: its atoms' names back to back,
// then whether the previous and the next group link to it ('-', '+', else
// '.'); a group shares an entry only with groups of the same key.
std::string GroupTopologyKey(int layer, int group);
// Assigns the topologies of the layer when it is marked for it (layer flag
// 0x40000) or its model was edited since the last assignment
// (TopologiesCurrent), then clears the mark and keeps the edit count it
// assigned for. Returns 0.
int AssignTopologies(int layer);
// Renames the amino acids of the layer to their protonation-specific names
// and sets their hydrogen counts. Histidines named HID, HIE or HIP keep
// their name and tautomer (their topologies: HISA, HISB, HISH), as do the
// neutral or deprotonated residues AMBER names ASH, GLH, LYN and CYM
// (ASPH, GLUH, LYS, CYS); a histidine whose ring hydrogens the model holds
// takes the tautomer they give; the others get a tautomer chosen on their
// coordinates, and those whose tautomer changed are added to
// retautomerised.
void AssignProtonationNames(int layer, std::vector<int>* retautomerised = nullptr);
// The tautomer a histidine's residue name fixes ('A' for HID, 'B' for HIE,
// 'H' for HIP; 0 for any other name) and the one it has ('A' or 'B' from
// the fourth character of HISA / HISB when not fixed).
char FixedHisTautomer(const GroupRecord& g);
char HisTautomer(const GroupRecord& g);
// 'A' (hydrogen on ND1) or 'B' (on NE2) for the histidine group.
char ChooseHisTautomer(int layer, int group);
// The 43A1 topology a residue name of AMBER's protonation states stands for
// (ASH "ASPH", GLH "GLUH", LYN "LYS", CYM "CYS"); null for any other name.
const char* ProtonationTopology(const GroupRecord& g);
// Replaces the pair list of one atom by the entries of its topology
// exclusion list and the peptide link to the next group (nextAmideH: the
// next group's amide hydrogen, 999 when there is no next group; without
// peptideLink, when the next group is no amino acid or terminal oxygen, no
// pairs reach it).
void BuildAtomPairList(int layer, int group, int atom, int nextAmideH, const std::vector<int16_t>& exclusions,
                       bool peptideLink = true);
// Orders every pair list of the layer by (group, atom), skipped entries
// before 1-4 entries of the same partner, drops duplicates and partners
// outside the layer.
void SortPairLists(int layer);

// Drops every topology of every layer and marks every layer for a new
// assignment (every group's topology becomes 9999).
void FreeTopologies();
// Frees what only an assignment needs: the bonded parameter tables and the
// per-atom charges, types and exclusion lists of the topologies.
void ReleaseAssignmentData();

// The error list of the last assignment (path, and the lines written after
// the header; empty when nothing failed).
extern std::string gLastErrorListPath;
extern std::vector<std::string> gLastAssignmentErrors;
// The number of error lists written so far (names error_list1.txt, ...).
extern int gErrorListCount;
