// Torsion angles of residues and the small contact helpers the measuring
// tools, the Ramachandran plot and the building tools share. An undefined
// torsion is 999.999 (kUndefinedAngle). The dihedral of four points is
// model/geometry.h's ComputeDihedral.
//
// + A torsion whose atoms are missing or have no position is undefined.
#pragma once

// Phi (C of the previous residue, N, CA, C) when the residue is linked to
// the previous one, psi (N, CA, C, N of the next) when linked to the next;
// both undefined for a group that is no amino acid.
void GetPhiPsi(int layer, int group, double& phi, double& psi);
// Omega (CA and C of the previous residue, N and CA); 0 when computed,
// 1 when undefined.
int GetOmega(int layer, int group, double& omega);
// Clears the exclusion list, force, charge and force-field type of the
// first count atoms of the group.
void ClearAtomForceFields(int layer, int group, int count);
