// The checks the walk runs after every step, beside the program's own
// (the edit check, the read-back of saved files and the group references,
// which speak through model/check_faults.h):
// - geometry: a step that does not move atoms by design leaves every bond
//   inside a residue (its dictionary's heavy-atom bonds, each hydrogen to
//   its carrier) and every link between residues it kept within 0.3 A of
//   its length before the step, or builds it again within 0.1 A of the
//   length its chemistry gives; a residue the step built has those
//   lengths; an Undo or Redo of a move may instead give a bond back the
//   length it has on the record's other side;
// - the energy report: its total equals a fresh energy of the model as it
//   then stands and, unless the file's rounding shifts a close contact, the
//   energy of the model saved and read back;
// - Undo and Redo: the model after Undo is the model before the recorded
//   command (after Redo the one it left), but for the atoms built since
//   onto a residue it carries (a terminal group's) and those placed again
//   or taken away on it since (the carbonyl O and the OXT of a chain end
//   Add Residue extends), which go along with the residue, or unchanged
//   and the user was told it cannot be replayed (exactly, or now);
// - saves: every saved file read back aside (the layer, the project, the
//   selected residues) gives back the model it was written from.
// Each fault is a line "layer N: what" (or without a layer), as the
// program's checks give theirs.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The atoms of every layer as a save writes them (three decimals),
// residue by residue.
struct ModelSnapshot {
  struct Atom {
    std::string name;
    double xyz[3] = {0, 0, 0};
    bool hydrogen = false;
  };
  struct Residue {
    std::string key;  // name, chain, number and insertion code as the file writes them
    std::vector<Atom> atoms;
  };
  std::vector<std::vector<Residue>> layers;
};
ModelSnapshot TakeModelSnapshot();

// The lengths of the bonds of every layer: inside residues, hydrogens to
// their carriers, and the links between residues, each by a name that
// outlives inserted and removed groups.
struct BondLengths {
  struct Bond {
    double length = 0;
    // 0 inside a residue, 1 a hydrogen, 2 a link between residues, 3 the
    // C to N of two residues side by side in a chain but not linked (no
    // bond: only what a rebuild may copy from)
    int kind = 0;
    int element1 = 0, element2 = 0;
    // A force-field hydrogen standing where the model's own on that carrier
    // stands: that hydrogen, which the table's bond measures.
    bool table = false;
  };
  std::vector<std::map<std::string, Bond>> layers;
};
BondLengths MeasureBonds();

// What a step may do to the geometry.
enum GeometryLeave : unsigned {
  kGeometryKept = 0,
  kGeometryMovesSelection = 1,  // rigid moves of selected groups: the links at their edges stretch
  kGeometryRebuilds = 2,        // residues rebuilt: a changed bond has its chemistry's length
  kGeometryMovesAtoms = 4,      // atoms moved at will (Randomize, minimisation): nothing is compared
  // Residues were shaken apart on purpose earlier in the walk: a rebuild may
  // copy their geometry (threading on a shaken template), and what it
  // builds is not held to the chemistry's lengths.
  kGeometryAfterShaking = 8,
  // A torsion turned (phi, psi and omega, or a side chain's chi put on a
  // rotamer): what lies beyond it moves rigidly, and a disulfide from it
  // to what stays stretches or shrinks with it (the sulfurs are paired
  // again where they stand).
  kGeometryTurnsChain = 16,
};
// sideGivenBack: after an Undo or Redo of a move, the bonds of the side it
// gives back; a bond as long as that side has it was kept (a link at the
// edge of a moved selection stretches back as the command stretched it).
std::vector<std::string> CompareBonds(const BondLengths& before, const BondLengths& after, unsigned leave,
                                      const BondLengths* sideGivenBack = nullptr);

// The Undo record as the walk follows it: the model before and after the
// command that recorded it, and its bonds on both sides.
struct UndoWitness {
  bool known = false;
  int kind = 0;  // the undo kind it recorded
  ModelSnapshot before, after;
  BondLengths bondsBefore, bondsAfter;
};
// The undo kinds whose replay moves atoms; the others (the view, flags,
// colours) leave every atom where it is.
bool UndoKindMovesAtoms(int kind);
// After an Undo (undo) or Redo (!undo) step: the faults of the model now
// against the record and against the model before the step; told: the
// user was told the record no longer fits, or that it cannot be replayed
// now and stays on offer.
std::vector<std::string> CheckUndoReplay(const UndoWitness& w, const ModelSnapshot& beforeStep,
                                         const ModelSnapshot& now, bool undo, bool told);
// The residues that differ (heavy atoms) between two snapshots, per layer
// of `after`.
std::vector<std::vector<bool>> ChangedResidues(const ModelSnapshot& before, const ModelSnapshot& after);
bool SameModel(const ModelSnapshot& a, const ModelSnapshot& b);

// The total of an energy report file (its "KJ/mol" line); NAN when none.
double ReportTotal(const std::string& path);
// The report of `layer` just written with its total, checked against a
// fresh energy over `terms` and against the model saved and read back.
// Runs in a process of its own: the session is left as it was.
std::vector<std::string> CheckEnergyReport(int layer, double reportTotal, uint32_t terms);

// The file at path, just saved from layers first..last (all their groups,
// or with selectedOnly the selected ones of first), read back aside and
// compared with them.
std::vector<std::string> CheckSavedFile(const std::string& path, int first, int last, bool selectedOnly);
