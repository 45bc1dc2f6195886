// Job files for outside minimisation programs: the current layer written as
// input for CHARMM, AMBER or GROMOS, with the sequence and chains, the
// disulfide bridges, protonation-specific residue names, which residues
// move and which are locked or restrained, and the minimisation steps of
// the job settings (gCharmmSteps, gAmberSteps, ...).
//
// A job is written whole, afresh, through a temporary file renamed into
// place: the CHARMM and AMBER files hold the layer's PDB text (the layer
// writer's CHARMM and AMBER modes) followed by the job; the GROMOS file is
// the job alone. The writers only read the layer.
//
// + Nothing is marked in the layer while a job is written: bridged Cys,
//   GROMOS chain renumbering and the inverted selection are worked out on
//   the side, so codes, numbers, insertion codes and the selection are
//   exactly as before on every path, a refusal included.
// + Residue numbers and atom serials are written as 32-bit numbers: a
//   layer of more than 65535 atoms keeps counting.
// + No fixed limits on Cys groups, strands, chain entries or bridges.
// + A Cys whose SG has no position makes no bridge.
// + AMBER bridge positions count amino acids, so waters or HET groups
//   between chains do not shift them.
// + GROMOS chain entries: a new entry starts where the chain letter
//   changes and where amino acids give way to HET groups (a haem of chain
//   A after the protein), so a protein chain keeps its terminal oxygen and
//   each entry's groups are written once. The numbers of an entry are its
//   included groups counted from 1; the bridges, the locked-residue ranges
//   and the POSITION block use them.
// + An atom without a position is never written as a coordinate: a job
//   that would need one is refused with an alert naming it.
// + A refusal writes nothing at all (no PDB text left behind).
#pragma once

#include <cstdint>
#include <string>

enum MinimizeProgram { kJobCharmm = 1, kJobAmber = 2, kJobGromos = 3 };

// The job part of each file (what follows the PDB text for CHARMM and
// AMBER). 0 and the text in out; 1 after the alert saying why not.
int CharmmJobText(int layer, std::string& out);
int AmberJobText(int layer, std::string& out);
int GromosJobText(int layer, std::string& out);
// The whole file of a job: 0 made; 1 after an alert.
int MinimizeJobFileText(int program, int layer, std::string& out);

// Write the whole job file afresh at path (an old file of that name is
// replaced only once the new one is complete): 0 written; 1 after an
// alert, the file at path as it was.
int WriteCharmmJob(int layer, const std::string& path);
int WriteAmberJob(int layer, const std::string& path);
int WriteGromosJob(int layer, const std::string& path);
int WriteMinimizeJob(int program, int layer, const std::string& path);

// The head-dihedral number of a GROMOS building block (4 characters); 0
// after the alert "unknown residue in GetMDAT".
uint16_t GetMDAT(const std::string& blockName);

// Whether a job name can be a file of the job folder: not empty, no "/",
// not starting with "." (no hidden files, no "." or ".."), no control
// characters.
bool IsJobName(const std::string& name);
