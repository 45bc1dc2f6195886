// The electrostatic potential of a layer by Coulomb's law with a uniform
// dielectric: onto a new potential map (kind 3), onto the layer's surface
// vertices, or both, as "Keep Map" (gKeepPotentialMap) and "Map Potential
// to Surface" (gMapPotentialToSurface) say. A charge q (e) at r A adds
// 561 q / (eps max(r, 0.5)) kT/e, eps the solvent dielectric.
#pragma once

#include <cstdint>

struct AtomInfo;
struct GroupRecord;

// 0 on success, 1 after one alert (or silently on a cancel); slot is the
// map slot a kept map goes to (the first free one). A map this call
// prepared is released again on failure; existing maps are never touched.
int ComputeElectrostaticPotential(int layer, int slot);
// Prepares slot as the layer's potential map (box, spacing by volume,
// levels +1.8 blue and -1.8 red, a zeroed grid); may reuse the current
// potential map's grid after a question. 0, or 1 after one alert.
int AllocatePotentialMap(int slot, int layer);
// Adds the potential of the layer's charges to the slot's grid (when a map
// is kept) and to its surface vertices (when asked). 0, or 1.
int CoulombPotential(int slot, int layer);

// The charge an atom takes in a potential: the one the force field put in
// the atom (gMapsHooks.PrepareCharges installed), else the program's own
// charged-residue set (carboxylates -1 over both oxygens, lysine +1,
// arginine +1 over NH1/NH2, +1 on a chain's first N, -1 over the last
// residue's O and OXT); the atoms are not changed.
double PotentialCharge(const GroupRecord& g, const AtomInfo& a);

// Coulomb's term as the program uses it.
inline double CoulombTerm(double charge, double distance, double dielectric) {
  return 561.0 * charge / (dielectric * (distance > 0.5 ? distance : 0.5));
}
