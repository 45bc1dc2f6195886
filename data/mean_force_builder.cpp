// mean_force_builder: writes the mean-force potential "default.PP" of the
// threading energy from protein structures, one chain per file (prepared by
// make_mean_force.py).
//
//   mean_force_builder OUT.PP chain1.pdb chain2.pdb ...
//
// Every structure is read by the program's own loader. For each amino acid
// i and each amino acid j in i's side-chain cone (the cone and the 50 A
// radius of the threading energy), the pair (letter of i, letter of j) is
// counted in the distance bin of |CA(i) - CB(j)| (CA for glycine) under the
// file's own header: bin width 1.0 A, dmin 3.0 A, dmax 20.0 A, so 20 bins.
// Bins 0 and 19 (at most dmin, at least dmax) are written as 0: partners
// outside the cone, which the energy counts in bin 0, and far partners then
// add nothing.
//
// Energy of bin k of pair (a, b), in kJ/mol at 298.15 K, with m the pairs
// of (a, b) counted over bins 1..18:
//   f_ab(k) = N_ab(k) / m, f(k) = N(k) / sum N (every pair),
//   E_ab(k) = -RT ln( (f(k) + m s f_ab(k)) / ((1 + m s) f(k)) ),  s = 1/50,
// so that a pair seen rarely stays near the all-pairs reference.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/threading_energy.h"
#include "model/disulfides.h"
#include "model/layer_lifecycle.h"
#include "model/pdb_reader.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/spatial_grid.h"
#include "model/state.h"

namespace {

const char kLetters[] = "ACDEFGHIKLMNPQRSTVWY";
constexpr int kBins = 20;
constexpr double kRT = 8.314462618e-3 * 298.15;  // kJ/mol
constexpr double kSigma = 1.0 / 50;
constexpr double kRadius = 50.0;

int LetterIndex(char c) {
  for (int k = 0; kLetters[k]; ++k)
    if (kLetters[k] == c) return k;
  return -1;
}

bool IsCounted(const GroupRecord& g) {
  return LetterIndex(g.code) >= 0 && !(g.flags & (kGroupHHT | kGroupOXT));
}

double CaToSideChain(const GroupRecord& i, const GroupRecord& j) {
  const double *p = i.atom(1), *q = j.atom(j.code == 'G' ? 1 : 4);
  const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: mean_force_builder OUT.PP chain.pdb...\n");
    return 2;
  }
  InitApplicationState(1280, 1024);
  // The header the bins are taken under (the file's own).
  gMeanForceHeader.width = 1.0f;
  gMeanForceHeader.dmin = 3.0f;
  gMeanForceHeader.dmax = 20.0f;
  gMeanForceHeader.W = 10;
  gMeanForceHeader.bins = kBins;
  gMeanForceHeader.lo = static_cast<int>(10 * (3.0 + 0.05)) / 2;
  gMeanForceHeader.hi = static_cast<int>(10 * (20.0 + 0.05)) / 2;

  std::vector<double> counts(20 * 20 * kBins, 0.0);
  int proteins = 0, residues = 0;
  for (int f = 2; f < argc; ++f) {
    CloseAllLayers();
    if (LoadStructureFile(argv[f], nullptr) < 1 || gLastLayer < 0) {
      std::fprintf(stderr, "cannot load %s\n", argv[f]);
      return 1;
    }
    const int layer = 0;
    const LayerRecord& L = gLayer[layer];
    std::vector<double> points;
    ConeSideChainPoints(layer, points);
    SpatialGrid grid;
    BuildSpatialGrid(grid, std::move(points), 12.5);
    std::vector<int> cone;
    int counted = 0;
    for (int i = 0; i < L.groupCount(); ++i) {
      const GroupRecord& gi = *L.groups[i];
      if (!IsCounted(gi)) continue;
      ++counted;
      cone.clear();
      CollectConeNeighbours(layer, i, kRadius, gNeighborConeAngle, grid, cone);
      for (int j : cone) {
        const GroupRecord& gj = *L.groups[j];
        if (j == i || !IsCounted(gj)) continue;
        const int bin = MeanForceBin(CaToSideChain(gi, gj));
        if (bin < 1 || bin > kBins - 2) continue;
        counts[(static_cast<size_t>(LetterIndex(gi.code)) * 20 + static_cast<size_t>(LetterIndex(gj.code))) * kBins +
               static_cast<size_t>(bin)] += 1;
      }
    }
    std::fprintf(stderr, "%s: %d residues\n", argv[f], counted);
    residues += counted;
    ++proteins;
  }
  CloseAllLayers();

  double all[kBins] = {}, total = 0;
  for (size_t p = 0; p < 400; ++p)
    for (int k = 1; k < kBins - 1; ++k) all[k] += counts[p * kBins + static_cast<size_t>(k)];
  for (int k = 1; k < kBins - 1; ++k) total += all[k];
  if (total <= 0) {
    std::fprintf(stderr, "no pairs counted\n");
    return 1;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (!out) {
    std::fprintf(stderr, "cannot create %s\n", argv[1]);
    return 1;
  }
  std::fprintf(out, "Mean-force potential (kJ/mol) from %d protein chains, CA-CB pairs in side-chain cones\n", proteins);
  std::fprintf(out, "%d\n%d\n1.0\n3.0\n20.0\n", proteins, residues);
  for (int a = 0; a < 20; ++a)
    for (int b = 0; b < 20; ++b) {
      std::fprintf(out, "%c%c\n", kLetters[a], kLetters[b]);
      const double* n = &counts[(static_cast<size_t>(a) * 20 + static_cast<size_t>(b)) * kBins];
      double m = 0;
      for (int k = 1; k < kBins - 1; ++k) m += n[k];
      for (int k = 0; k < kBins; ++k) {
        double e = 0;
        if (k >= 1 && k <= kBins - 2 && all[k] > 0) {
          const double fk = all[k] / total;
          const double fab = m > 0 ? n[k] / m : 0;
          e = -kRT * std::log((fk + m * kSigma * fab) / ((1 + m * kSigma) * fk));
        }
        std::fprintf(out, "%.4f\n", e);
      }
    }
  return std::fclose(out) == 0 ? 0 : 1;
}
