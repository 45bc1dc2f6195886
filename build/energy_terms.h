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

#include <cstdint>
#include <functional>
#include <vector>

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

// The pair list of an atom (AtomInfo.exclusions): triples (group, atom,
// kind) in (group, atom) order; kind 0 skips the pair, kind 1 makes it a
// 1-4 pair.
constexpr int kPairSkipped = 0;
constexpr int kPairOneFour = 1;
// True when the atom's list holds (group, atom); kind receives the first
// entry's kind (a scan: for single look-ups; the energy loops look up in
// constant time).
bool FindPair(const std::vector<int32_t>& list, int group, int atom, int& kind);

// Non-bonded term mask bits.
constexpr uint32_t kTermElectrostatics = 0x40;
constexpr uint32_t kTermNeighbourhood = 0x400;  // only groups marked kGroupNeighborMark

// Lennard-Jones energy of every pair starting at group n (its atoms against
// the later atoms of n and every atom of the groups after it that have a
// topology) that touches [first, end); with kTermElectrostatics the Coulomb
// energy of the same pairs goes to coulomb. Per-group arrays (one float per
// group, or null) receive half of each pair energy for each of its groups.
// Pairs of coincident or unplaced atoms are skipped. Pair lists are read in
// the (group, atom) order SortPairLists leaves them in.
double NonBondedEnergy(int layer, int n, int first, int end, uint32_t mask, double& coulomb,
                       std::vector<float>* ljPerGroup, std::vector<float>* coulombPerGroup);

// The same pairs as NonBondedEnergy summed over every group n with a
// topology (with starts, only the groups it marks), in one pass over the
// atoms side by side; pair lists are looked up in constant time. Not for
// kTermNeighbourhood, whose marks change from one group to the next.
double NonBondedEnergyAll(int layer, int first, int end, uint32_t mask, double& coulomb,
                          std::vector<float>* ljPerGroup, std::vector<float>* coulombPerGroup,
                          const std::vector<bool>* starts = nullptr);

// The check the long loops of an energy make between pieces of their work
// (each atom of the pair loops, each group of the others), so that a run the
// user can cancel stops wherever its computation is, not only between
// energies. None by default. Once the check has answered true,
// ForceFieldCancelled answers true without asking again and every loop
// stops at its next check, its sums left incomplete: the caller drops them.
// Setting a check (or none) clears that mark.
void SetForceFieldCancelCheck(std::function<bool()> check);
bool ForceFieldCancelled();

// C6 and C12 of a 1-4 pair of 0-based force-field types.
void OneFourParams(int a, int b, double& c12, double& c6);
