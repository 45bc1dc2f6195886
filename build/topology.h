// The residue topologies of the force field: per entry its bonded terms
// (bonds, angles, impropers, torsions) with the parameters copied from the
// parameter files, and while topologies are assigned the per-atom charges,
// types and exclusion lists. An atom of a term is an atom index and a
// residue offset: 0 the group itself, -1 the previous group, +1 the next,
// any other value the group at that distance (the disulfide partner).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TopologyBond {
  int atom1 = 0, atom2 = 0;
  int offset1 = 0, offset2 = 0;
  int code = 0;
  double forceConstant = 0;  // Kb x 0.1
  double idealLength = 0;    // nm
};

struct TopologyAngle {
  int central = 0, atom1 = 0, atom3 = 0;
  int offsetCentral = 0, offset1 = 0, offset3 = 0;
  int code = 0;
  double forceConstant = 0;  // Ktheta x 10
  double cosIdeal = 0;
};

struct TopologyImproper {
  int atoms[4] = {0, 0, 0, 0};
  int offsets[4] = {0, 0, 0, 0};
  int code = 0;
  double forceConstant = 0;  // Kxi x 10, Kxi per deg^2
  double idealAngle = 0;     // radians
};

struct TopologyTorsion {
  int atoms[4] = {0, 0, 0, 0};
  int offsets[4] = {0, 0, 0, 0};
  int code = 0;
  int multiplicity = 0;
  double phaseCosine = 0;
  double forceConstant = 0;
};

struct Topology {
  std::vector<TopologyBond> bonds;
  std::vector<TopologyAngle> angles;
  std::vector<TopologyImproper> impropers;
  std::vector<TopologyTorsion> torsions;
  // Per group atom, while topologies are assigned.
  std::vector<float> charges;
  std::vector<int16_t> ffTypes;
  std::vector<std::vector<int16_t>> exclusionLists;
  std::string name;
  // The 4-character names of the group atoms of the group it was read for,
  // back to back, then whether a previous and a next residue link to it
  // ('-', '+', else '.'): another group takes the entry only when its atoms
  // are the same, in the same order, and its links too.
  std::string atomNames;
  int atomCount = 0;
  bool read = false;
};

// The topology table; GroupRecord.topology indexes it (9999 none).
extern std::vector<Topology> gTopologies;
