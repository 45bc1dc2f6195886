// Threading energy of tiled ubiquitin: copies of 1ubq's protein in a row
// 32 A apart (so that neighbouring copies lie in each other's 50 A cones, and
// every copy but the two at the ends sees as many neighbours in a long row
// as in a short one) in one layer of about 10,000 and 100,000 atoms. Prints processor
// seconds, atoms per second and the growth against the tenfold size (the
// cone members come from the spatial grid, the partners outside the cone
// from the letter counts, so ten times the residues should take about ten
// times as long), and the walk over all pairs on the small layer.
//
//   analysis_threading_bench [--tiles 16,160]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/alignment.h"
#include "analysis/threading_energy.h"
#include "bench_support.h"
#include "model/pdb_reader.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"

namespace {

// Layer 1 := tiles copies of the protein groups of layer 0.
int Tile(int tiles) {
  const LayerRecord& S = gLayer[0];
  LayerRecord& T = gLayer[1];
  T = LayerRecord();
  T.name = "tiled";
  int atoms = 0;
  for (int t = 0; t < tiles; ++t) {
    const double shift[3] = {32.0 * t, 0.0, 0.0};
    for (int g = 0; g < S.groupCount(); ++g) {
      if (!IsAlignedAminoAcid(*S.groups[g])) continue;
      auto copy = std::make_unique<GroupRecord>(*S.groups[g]);
      for (size_t k = 0; k < copy->coords.size(); ++k)
        if (std::fabs(copy->coords[k]) < 9e80) copy->coords[k] += shift[k % 3];
      atoms += copy->atomCount;
      T.groups.push_back(std::move(copy));
      T.atomInfos.push_back(S.atomInfos[static_cast<size_t>(g)]);
    }
  }
  gLastLayer = 1;
  return atoms;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> tiles = {16, 160};
  for (int i = 1; i + 1 < argc; i += 2)
    if (std::strcmp(argv[i], "--tiles") == 0) {
      tiles.clear();
      std::stringstream list(argv[i + 1]);
      for (std::string n; std::getline(list, n, ',');) tiles.push_back(std::stoi(n));
    }
  if (InitApplicationState(1280, 1024) != 1) return 1;
  if (LoadStructureFile(std::string(TALMA_SHARED_DIR) + "/data/structures/1ubq.pdb", nullptr) != 1) return 1;
  if (LoadMeanForcePotential(std::string(TALMA_SOURCE_DIR) + "/data/_stuff_/default.PP", 0) != 0) return 1;
  gEnergySmoothWindow = 3;
  std::printf("%8s %8s %10s %12s %8s\n", "residues", "atoms", "ours s", "atoms/s", "growth");
  double previous = 0;
  int previousResidues = 0;
  for (int n : tiles) {
    const int atoms = Tile(n);
    const int residues = gLayer[1].groupCount();
    double seconds = 1e30;
    for (int run = 0; run < 2; ++run)
      seconds = std::min(seconds, CpuSeconds([&] { ComputeThreadingEnergy(1, 1, 0, 0); }));
    std::printf("%8d %8d %10.3f %12.0f %8s\n", residues, atoms, seconds, atoms / seconds,
                previous > 0 ? (std::to_string(seconds / previous).substr(0, 5) + "x for " +
                                std::to_string(static_cast<double>(residues) / previousResidues).substr(0, 4) + "x")
                                   .c_str()
                             : "");
    if (previous == 0) {
      const double all = CpuSeconds([&] { ThreadingEnergyAllPairs(1, 0); });
      std::printf("         all-pairs walk on %d residues: %.3f s (%.1fx ours)\n", residues, all, all / seconds);
    }
    previous = seconds;
    previousResidues = residues;
  }
  return 0;
}
