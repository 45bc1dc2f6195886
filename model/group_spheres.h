// Which groups a moving side chain can touch. Every group gets a sphere
// around its atoms (centred on CA for amino acids; for a side chain that
// may still move, wide enough for any rotamer of its range); a clash or an
// H-bond needs two atoms within the contact distance, so only groups whose
// spheres come that close need scoring, found through a grid of the sphere
// centres. Scores over these partners are the ones a pass over every group
// gives: the grid changes the speed, never the result. Atoms parked far off
// while rotamers are chosen (100000 A away, where they touch nothing) are
// left out of the spheres.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "model/records.h"
#include "model/spatial_grid.h"

struct GroupSpheres {
  std::vector<double> centres;  // 3 per group; 9e99 when the group has no placed atom
  std::vector<double> radii;
  double largest = 0;
  SpatialGrid grid;
};

// The farthest side-chain atom from CA over every rotamer of the range of
// that code for a group with these flags and this many side-chain atoms; 0
// when the library has none.
double RotamerReach(char code, uint32_t flags, int sideChainCount);

// Builds the spheres of every group of the layer; an amino acid for which
// mayMove (of its index) answers true gets a radius that holds any rotamer
// of its range. The others' spheres hold their atoms as they are: they must
// stay in place while the spheres are used.
void BuildGroupSpheres(const LayerRecord& layer, GroupSpheres& spheres, const std::function<bool(int)>& mayMove);

// The distance within which two atoms can clash or H-bond, from the
// current H-bond settings.
double ContactDistance();

// Fills partners (increasing index, g included) with the groups whose
// spheres come within the contact distance of group g's sphere; every group
// when the grid cannot help (a huge group, or gBruteForceSearches).
void FindContactPartners(const LayerRecord& layer, const GroupSpheres& spheres, int g,
                         std::vector<uint32_t>& partners);
