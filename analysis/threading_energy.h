// The threading energy: how well each residue sits among its neighbours,
// from an empirical mean-force potential (an energy per residue letter,
// partner letter and distance bin). Per-group energies, the layer total,
// the smoothed curve and its scale are kept in kind 0 of the layer's energy
// record.
//
// A partner j of residue i counts at its CA-CB distance (CA for glycine)
// from i's CA when it lies in i's side-chain cone (SelectConeNeighbours with
// radius 50 A), otherwise with bin 0 of the pair. The sum over partners
// outside the cone comes from the letter counts of the layer and the cone
// members from the spatial grid, with the result of the walk over all pairs.
//
// Mean-force file (text): a free line, two unsigned integers, the bin width
// w, dmin and dmax (A), one per line, then for each letter a and partner b
// of "ACDEFGHIKLMNPQRSTVWY" a line starting with "ab" and n = trunc(10 dmax)
// / trunc(10 w) lines of one energy each.
// + W = 0, n < 1 or n > 50, a missing line or a line without a number:
//   "Bad File Format"; a bin past the table is capped at n - 1; the colour
//   scale is 0 when every energy is 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/group_energies.h"

constexpr int kMeanForceLetters = 26;
constexpr int kMeanForceBins = 50;
constexpr int kMeanForceTableCount = 4;

struct MeanForceTable {
  // [letter - 'A'][partner - 'A'][bin]
  std::vector<float> energies = std::vector<float>(kMeanForceLetters * kMeanForceLetters * kMeanForceBins, 0.0f);
  std::string name;  // the file it was read from
  float At(char a, char b, int bin) const {
    return energies[(static_cast<size_t>(a - 'A') * kMeanForceLetters + static_cast<size_t>(b - 'A')) *
                        kMeanForceBins + static_cast<size_t>(bin)];
  }
};

// The header of the last table read.
struct MeanForceHeader {
  uint32_t first = 0, second = 0;  // kept, not used
  float width = 0, dmin = 0, dmax = 0;
  int W = 0, bins = 0, lo = 0, hi = 0;  // derived (0.1 A, count, 0.2 A units)
};
extern MeanForceHeader gMeanForceHeader;

// The loaded tables (null until loaded; only table 0 is used).
const MeanForceTable* MeanForceTableAt(int table);

// Reads a mean-force file into table t; an empty name reads "default.PP" of
// the installation's _stuff_ folder. 0 loaded, 1 failed after an alert
// ("Can't open file", "Bad File Format"); the slot stays empty then.
int LoadMeanForcePotential(const std::string& name, int table);
// Frees every table (all layers closed).
void FreeMeanForceTables();

// The distance bin of a distance (A) under the current header.
int MeanForceBin(double distance);


// The walk over every pair, as a check of ComputeThreadingEnergy (tests
// and the bench): the layer's per-group kind-0 energies, no record changed.
std::vector<float> ThreadingEnergyAllPairs(int layer, int table);
