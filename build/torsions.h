// Backbone and side-chain torsion changes: the six rotations that turn one
// side of a chain about the bond of phi, psi or omega, the rotations of a
// group's atoms about one of its bonds, Set Omega/Phi/Psi on the selected
// residues, and the measurement of a residue's backbone angles.
//
// Every rotation turns the points by minus the angle about the axis in the
// right-handed sense; the axis always points from the fixed atom into the
// moving part, so a positive angle lowers the torsion (as ComputeDihedral
// measures it) by that amount, and passing (current - wanted) in radians
// sets it. Every atom of the moving part moves: heavy atoms, hydrogen
// slots, the hydrogens of the layer's table on moving carriers, the OXT and
// HHT pseudo-groups at the ends of a moving run and the HET groups bonded
// only to moving groups. The hydrogens of the residue the axis runs through
// (and of its neighbours) are placed on their carriers afterwards
// (FollowCarriers): those beyond a turned side-chain bond turn with it, an
// amide hydrogen stays in its peptide plane.
//
// + An axis with an unplaced end or of zero length moves nothing; atoms
//   without a position stay unplaced.
// + A last group flagged linked to the next one is not linked.
// + Set Omega/Phi/Psi skips an angle that is undefined (chain end) instead
//   of turning the rest of the chain by (999.999 - wanted).
#pragma once

#include "model/point.h"

// The six rotations (layer, group i, angle in radians): groups moved and the
// axis as listed; nothing for a group or layer out of range.
//   PhiCTerm   about N(i)->CA(i),    groups i .. end of run
//   PsiCTerm   about CA(i)->C(i),    groups i+1 .. end of run (i linked to next)
//   OmegaCTerm about C(i-1)->N(i),   groups i .. end of run (i linked to previous)
//   PhiNTerm   about CA(i)->N(i),    start of run .. i-1 (i linked to previous)
//   PsiNTerm   about C(i)->CA(i),    start of run .. i (O(i) included)
//   OmegaNTerm about N(i)->C(i-1),   start of run .. i-1 (i linked to previous)
// The run ends (starts) at the first group, scanning from i, that is not
// linked onward or is not an amino acid; that group is included.
void RotatePhiCTermPart(int layer, int group, double angle);
void RotatePsiCTermPart(int layer, int group, double angle);
void RotateOmegaCTermPart(int layer, int group, double angle);
void RotatePhiNTermPart(int layer, int group, double angle);
void RotatePsiNTermPart(int layer, int group, double angle);
void RotateOmegaNTermPart(int layer, int group, double angle);

// Turns the group's heavy atoms that come after atom b in its atom order
// about the axis a->b (through a). For Ile with b = 5 (CG1) only CD1 turns.
// A Cys group re-pairs the layer's disulfides afterwards.
void RotateAtomsBeyondBond(int layer, int group, int a, int b, double angle);
// Turns the atoms whose mark is set in gTorsionWorkBuffer about origin->axis.
void RotateMarkedAtomsAboutBond(int layer, int group, int origin, int axis, double angle);
// Turns all heavy atoms of the group about the axis through p1 towards p2.
void RotateGroupAboutAxis(int layer, int group, const Point3& p1, const Point3& p2, double angle);
// Turns N, CA, C and, where the group has one, CB (atom 4) of groups
// first..last about the axis through p1 towards p2: the loop search moves
// only these while it enumerates.
void RotateLoopBackbone(int layer, int first, int last, const Point3& p1, const Point3& p2, double angle);

// Backbone angles in degrees; kUndefinedAngle (999.999) where a neighbour,
// a link or a position is missing.
// phi (C(i-1), N, CA, C), psi (N, CA, C, N(i+1)), omega (CA(i-1), C(i-1), N, CA).
void MeasurePhiPsi(int layer, int group, double& phi, double& psi);
double MeasureOmega(int layer, int group);

// Sets phi, psi and omega (degrees; 999 or more keeps that angle) of every
// selected amino acid of the layer, moving the C- or N-terminal part as
// gMoveCTerminal says, and places the carbonyl oxygen again when phi or psi
// changed. Drops the layer's H-bond table, re-pairs disulfides, refreshes
// the Ramachandran window and marks the layer changed.
void SetPhiPsiOmega(int layer, double phi, double psi, double omega);

// Tools > Set Omega/Phi/Psi on the current layer: 1 Helix, 2 Strand,
// 3 Other... (the dialog; Cancel changes nothing). Raises redraw bits 0x23
// and recomputes the box.
void DoSetPhiPsiCommand(int item);

// Chi angles a residue of that one-letter code offers: 0 to 5.
int ChiCount(char code);
// The four atom indices of chi n (1..5) of a residue of that code; false
// when the residue has no such angle.
bool ChiAtoms(char code, int n, int atoms[4]);
