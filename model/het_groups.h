// HET groups (ligands, ions, waters, unknown residues) read atom by atom with
// explicit bonds from CONECT records or by distance, fractional-coordinate
// blocks, and the fixes that complete a freshly read layer: hydrogens bound
// to their carriers, chain links, HET groups that are linked residues.
#pragma once

#include <cstdint>
#include <vector>

#include "model/pdb_columns.h"

struct GroupRecord;

// Reads the HET group whose first line is `first` (already parsed) into a new
// group of the load's layer, with every following line of the same record
// name, chain, residue name, number and insertion code. With `keep` false the
// lines are consumed and nothing is stored (ignored solvent). Returns the
// atom count, or 9999 when memory ran out.
int BuildHetGroup(const ParsedAtom& first, bool keep);
// " XY " stays; "  XY" (a name moved one column right) becomes " XY ".
void TrimHetAtomName(char* name);
// Reads a block of fractional coordinates up to an "END" line into one HET
// group "FRC" and converts the layer to Cartesian coordinates with the cell
// given. Returns the atom count or 9999.
int ReadFractionalBlock(const double cell[6]);

// Applies the CONECT line in the load's current line. Returns 9999 when
// memory ran out, else 0.
int ParseConectRecord();
// Bonds atom `atom` of group `group` to every atom within `limit` of the
// group holding file serial `partnerSerial`; 1 when a bond was made.
int BondToSerialGroup(int group, int atom, int partnerSerial, double limit);
// Logs CONECT bonds of 2.5 A or more and discards the bonds of groups with
// one of 3.05 A or more (when gReconnectUnusualBonds is on). Returns the
// number of groups whose bonds were discarded.
int CheckConectLengths();
// Bonds the k-th HET group of the file by distance unless its bonds look
// complete. Returns 0 (left alone), 3 (bonded by distance) or 9999.
int BondHetGroupByDistance(int k);

// Gives every entry of the layer's polar-hydrogen table its carrier atom (the
// nearest atom of its group, or the side-chain atom its name gives when the
// file lacks that atom; in the program's own file, an amino acid's atom its
// name gives, N for the amide and N-terminal names); returns the number left
// without one.
int BindHydrogens(int layer);
// How near MarkChainBreaks links consecutive residues of one chain (A): an
// amino acid's C to the next N, a nucleotide's O3* to the next P.
constexpr double kPeptideLinkReach = 2.0;
constexpr double kNucleotideLinkReach = 2.1;
// Sets the link flags of consecutive residues and nucleotides of one chain;
// with rebuildCarbonyl the O of a newly linked residue is placed again.
void MarkChainBreaks(int layer, bool rebuildCarbonyl);
// Exchanges two atoms of a group with their records and bond numbers.
int SwapGroupAtoms(int layer, int group, int a, int b);
// Puts N, CA, C, O first in HET groups that have them and turns HET groups
// linked to their neighbours by peptide bonds into modified amino acids;
// no link is made before a group whose entry in noLinkBefore is true (a
// break the file records), however close the atoms are.
void OrderBackboneAtoms(int layer, const std::vector<bool>& noLinkBefore);

// Adds a bond entry to a group unless it (or its reverse, for bonds inside the
// group) is already there. Returns true when added.
bool AddGroupBond(int layer, int group, uint32_t atom, uint32_t partnerAtom, uint32_t partnerGroup);
