// The Torsion tool: turning chi 1-5, phi and psi of a residue, or the bond
// of a HET group, with Accept or Discard at the end; the phi/psi read-out
// tool; and the correction of ambiguous side-chain atom names.
//
// + A HET bond inside a ring is refused (a beep and a result text): turning
//   it would tear the ring. Marking the moving atoms skips bonds to other
//   groups and bonds with atom indices outside the group.
// + Discard skips an angle that was undefined when the edit began.
// + The read-out and the status line write the degree sign in UTF-8 and an
//   angle without a value as "undefined".
// + The residue's hydrogens of the layer's table stay through the edit,
//   turning with their carriers; Discard puts them back where they were,
//   and the name correction of Accept takes the hydrogens of two exchanged
//   atoms along with their names.
#pragma once

#include <cstdint>
#include <vector>

#include "model/point.h"
#include "model/records.h"
#include "model/state.h"

// The edit: gTorsionLayer, gTorsionActive, gTorsionGroup, gTorsionCount,
// gTorsionState, gTorsionHetBond, the two bond atoms and
// gTorsionBackboneChanged live in model/state.h, where the toolbar's torsion
// controls read them.
extern double gTorsionStartPhi;
extern double gTorsionStartPsi;
// Heavy atoms when the edit began: minus CA for a residue, absolute for a
// HET group.
extern std::vector<Point3> gTorsionSavedCoords;
// HET-bond edit: 1 for every atom that moves.
extern std::vector<uint8_t> gTorsionWorkBuffer;
// The residue's hydrogens of the layer's table when the edit began, their
// places minus CA; Discard puts them back.
extern std::vector<PolarHydrogen> gTorsionSavedHydrogens;

// The tool's entry (menu, toolbar, pick dispatcher, Fix Sidechains): with an
// edit running, Accept or Discard; else start the tool or take the pick.
void PickTorsion();
void BeginTorsionEdit();
// 0 when the edit can begin; 1 (nothing kept) otherwise.
int BeginHetBondTorsion(int layer, int group, int atom1, int atom2);
void AcceptTorsionEdit();
void DiscardTorsionEdit();
// 1 Accept, 2 Discard.
int ConfirmTorsion();
// The chosen angle ("torsion: " value and the degree sign) by the digit key
// held, into the result text.
void ShowTorsionStatus();
// gTorsionState of phi and psi (the toolbar's torsion controls).
constexpr int kTorsionStatePhi = 100;
constexpr int kTorsionStatePsi = 101;
// The current value (degrees) of chi n (1..5) of the edited group, of the
// HET bond (n 1), or its phi or psi (kTorsionStatePhi, kTorsionStatePsi;
// undefined in a HET-bond edit); 999.999 when undefined.
double CurrentTorsionValue(int n);
// Turns the chosen chi (or the HET bond) by angle radians (a positive angle
// lowers it): the torsion controls' step.
void TurnChosenTorsion(int n, double angle);
// Frees the saved state (layer close, quit).
void FreeTorsionBuffers();

// The phi/psi read-out (pick tool 2).
void PickShowPhiPsi();

// Exchanges the positions of ambiguous atom pairs of the group to the
// standard convention; adds 1 to count per residue changed. True when polar
// atoms were exchanged (Asp, Glu, Arg), so its H-bonds change.
bool FixSideChainNomenclature(int layer, int group, int& count);
// Every group of the layer; true when the 3D view must be redrawn.
bool FixAtomsNomenclature(int layer, int& count);
// Tools > Fix Atoms Nomenclature for the current layer, or every layer with
// shift: one alert per layer with its count.
void DoFixNomenclatureCommand(bool allLayers);
