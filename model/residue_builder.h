// Groups built from the staged atoms of one residue by the residue
// dictionary's templates (amino acids) and the nucleotide templates, the
// repair of a single missing backbone atom or phosphate, and the rebuild of
// incomplete side chains from the rotamer library after a load.
#pragma once

#include <cstdint>

struct AtomInfo;
struct GroupRecord;

// The display flags of a group made by a load, from the appearance setting.
uint32_t LoadAppearanceFlags();

// Results of BuildAminoAcidGroup.
constexpr int kBuildDone = 0;
constexpr int kBuildHydrogenTableFull = 1;
constexpr int kBuildNotAminoAcid = 99;
constexpr int kBuildOutOfMemory = 9999;

// Builds the staged residue as an amino acid at the end of the load's layer
// (or drops it when two or more backbone atoms are missing). An " OXT" atom
// makes an OXT pseudo-group right after it.
int BuildAminoAcidGroup();
// Builds the staged residue as the nucleotide whose one-letter code is given
// (a, c, g, t, u); drops it when 5 or more sugar-phosphate atoms are missing.
int BuildNucleotideGroup(char code);
// The nucleotide code of a residue name ("  A", " DA", "  U" ...), 0 when the
// name is not a nucleotide.
char NucleotideCodeOfName(const char* resName);

// Takes the first staged atom matching a template atom name into slot `slot`
// of the group (position, B-factor, occupancy) and types the atom record from
// the template type. Returns 0 when found, 1 when the atom is missing.
int FetchStagedAtom(GroupRecord& group, AtomInfo& info, int slot, const char* name, const char* type);

// Places a single missing N or O of an amino acid from the other three.
void RebuildMissingBackboneAtom(GroupRecord& group);
// Places a missing P of a nucleotide and its two oxygens from O5*, C5*, C4*.
// Inside a chain (previous: the nucleotide before, whose O3* and C3* are
// placed) P bridges that O3* and this O5*, about 1.6 A from each, and its
// oxygens stand tetrahedrally about the two bridges.
void RebuildMissingPhosphate(GroupRecord& group, const GroupRecord* previous = nullptr);

// Completes every side chain of the layer flagged incomplete (0x2000) from
// the rotamer library: the atoms the file gave stay as read (position,
// B-factor, occupancy) and only the missing ones are built, carried onto
// the atoms present; of the rotamers, the one with the fewest clashes and
// most H-bonds, then the nearest to the atoms the file gave, is kept.
// The hydrogens the file gives the atoms it lacks pin the built atoms (each
// torsion they fix); one that the atom built for it cannot carry is left
// out, with a line in the loading details (counted in the load's
// hydrogensLeftOut). In a layer with hydrogens the atoms built get theirs,
// once the layer's disulfides are paired (no HG on a bonded SG).
// Returns 1 when the user cancelled in the progress box, else 0.
int RebuildIncompleteSideChains(int layer, int disposeProgress);

// Leaves out every hydrogen of the layer's table that stands on a
// side-chain atom the layer does not place (the file lacks it and it was
// not built), with a line in the loading details; returns their number.
int LeaveOutUncarriedHydrogens(int layer);

// Inserts the OXT pseudo-group at index (1..group count), after the amino
// acid at index - 1 (which needs its N, CA, C and O): one oxygen placed
// from that residue's C, O and CA, bonded to its C, with its chain, number
// and colours, flags (its flags & 0x8A01D) | OXT | polar; the charges and
// force-field types of the oxygen and of the residue's C and O; the
// residue gets the followed-by-OXT mark. Every reference to the groups
// from index on follows them (InsertLayerGroup). Returns 0.
int InsertOxtGroup(int layer, int index);
