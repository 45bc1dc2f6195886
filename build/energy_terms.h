// The GROMOS96 energy terms of one group: quartic bonds, cosine-harmonic
// angles, harmonic impropers, periodic torsions and the harmonic positional
// restraint, plus the special 1-4 Lennard-Jones parameters. Each term
// function returns the group's share of the energy (kJ mol-1) and adds the
// forces (kJ mol-1 nm-1, coordinates being in Angstrom) to AtomInfo.force of
// the atoms involved. Computations are in vacuo.
//
// + A term holding an atom without a position, or an atom outside its
//   group or layer, is skipped (no inf or NaN reaches a sum or a force);
//   coincident or collinear atoms give finite values.
// + The restraint force is the negative gradient of its energy (-k d / 10
//   with d in Angstrom), like every other term.
// + An improper's deviation is wrapped into [-180, 180] degrees.
#pragma once

#include "build/topology.h"

struct GroupRecord;

// The group's bonded terms over the list given (a term's offset atoms are
// looked up in the same layer).
double BondEnergy(int layer, int group, const std::vector<TopologyBond>& bonds);
double AngleEnergy(int layer, int group, const std::vector<TopologyAngle>& angles);
double ImproperEnergy(int layer, int group, const std::vector<TopologyImproper>& impropers);
double TorsionEnergy(int layer, int group, const std::vector<TopologyTorsion>& torsions);

// The positional restraint of the group: k = gRestraintSelected when it is
// selected, else gRestraintOthers (kJ mol-1 nm-2) on every atom, or on CA
// only with caOnly, towards AtomInfo.refCoords.
double RestraintEnergy(int layer, int group, bool caOnly);

// C6 and C12 of a 1-4 pair of 0-based force-field types.
void OneFourParams(int a, int b, double& c12, double& c6);
