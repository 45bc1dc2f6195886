// The GROMOS96 force field's entry points: the energy of a layer or a range
// of its groups over the chosen terms (with the per-residue report and the
// per-group energies kept for colouring), steepest-descent minimisation,
// and the force field's life cycle. The commands of the Tools and Build
// menus are at the end.
//
// + Atoms without a position take part in no term and never move; the
//   report counts them.
// + "Use an Harmonic Constraint" restrains: the minimiser adds the
//   restraint term to its own mask and steps on energy plus restraint.
// + A step over a total force of zero moves nothing.
// + A layer none of whose groups has a topology gets a note instead of an
//   empty report.
// + A layer whose topologies were dropped by another layer's assignment is
//   assigned again before its energy is computed.
// + The report writes residue numbers as they stand (-5 stays -5) and its
//   file name from the layer name made safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Term mask bits (gEnergyTerms, gMinimizeTerms).
constexpr uint32_t kTermBonds = 0x1;
constexpr uint32_t kTermAngles = 0x2;
constexpr uint32_t kTermImpropers = 0x4;
constexpr uint32_t kTermTorsions = 0x8;
constexpr uint32_t kTermRestraints = 0x10;
constexpr uint32_t kTermLennardJones = 0x20;
constexpr uint32_t kTermCoulomb = 0x40;
constexpr uint32_t kTermReport = 0x80;
constexpr uint32_t kTermPrepare = 0x100;
constexpr uint32_t kTermNeighbourMode = 0x400;
constexpr uint32_t kTermCaOnly = 0x800;
constexpr uint32_t kTermMarkedGroupsOnly = 0x2000;

// The minimiser's step length (A); 0.1 after each preparation.
extern double gMinimizerStep;
// Reports written so far (file names <layer>.E1, .E2 ...).
extern int gEnergyReportCount;

// Energies of one computation (kJ mol-1).
struct EnergyTotals {
  double bonds = 0, angles = 0, torsions = 0, impropers = 0, restraints = 0, lennardJones = 0, coulomb = 0;
  double total = 0;            // everything but the restraints
  int unplacedAtoms = 0;       // atoms of the range without a position
  int groupsWithTopology = 0;  // groups of the range that took part
  std::string reportPath;      // the report written, if any
};

// Energy of groups [first, end) of the layer over the terms of mask:
// bonded terms of the range and every non-bonded pair touching it.
double ComputeEnergy(int layer, int first, int end, uint32_t mask);
// The same with every term's total.
EnergyTotals ComputeEnergyTotals(int layer, int first, int end, uint32_t mask);

// Whether the force field can compute at all: its non-bonded parameters and
// their selection are loaded (they are read here when absent).
bool ForceFieldReady();
// The energy of groups [first, end) as ComputeEnergy gives it, when the force
// field can compute it: ready, and a group of the range has a topology.
// Nothing otherwise: the side-chain searches then rank by contacts and the
// loop lists show an energy of 0.
std::optional<double> ForceFieldEnergy(int layer, int first, int end, uint32_t mask);

// Moves the layer's atoms downhill for `steps` steps; the energy of the
// model it leaves, the one the next energy gives (0 when preparation failed
// or the run was cancelled before its start energy was done). Cancel in the
// progress box sets *cancelled and keeps the coordinates of the last step
// done: it is honoured after the preparation, between the steps and at
// every check inside an energy (SetForceFieldCancelCheck: each atom of the
// pair loops), a step whose energy it interrupts is taken back. On a layer
// whose energy takes about a second (kPairsForAnImmediateBox, atoms
// squared) the box opens at once. On a layer without hydrogens of its own
// the force field's hydrogens the run moved join the layer's table
// (KeepSlotHydrogens). The hydrogens the run moved itself stay where it
// left them, but those it left off their carriers (a heavy atom pulled
// hard by a stretched link outruns them) are placed on them again from
// the topology; on the groups it did not move a file's stay and those the
// program built follow their carriers, and the residues within reach of
// the atoms it moved get the hydrogens Add Hydrogens gives them
// (PlaceBuiltHydrogensNear). Where any atom then stands elsewhere than the
// run's last energy had it (a force-field hydrogen the model lacks or
// holds elsewhere, an N-terminal group's hydrogens that followed their
// residue), the energy is computed once more for the model as it is left.
// With the report term in gMinimizeTerms the report shows that energy; a
// cancelled run reports the last energy it computed in full.
double MinimizeSteepestDescent(int layer, int steps, bool* cancelled = nullptr);
constexpr double kPairsForAnImmediateBox = 4e8;  // about 20,000 atoms

// Frees the parameter tables and every topology.
void FreeForceField();
// Clears the parameter tables and the topology table at start-up.
void InitForceField();

