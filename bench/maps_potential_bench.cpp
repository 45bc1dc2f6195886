// Electrostatic potentials of ubiquitin, run side by side with apbs:
// - Coulomb: the map of 1ubq's charges and of ten times as many charges on
//   the same box (each charge repeated, shifted by 0.001 A per copy):
//   grid points x charges per second, and the 10x / 1x time (target <= 11).
// - Poisson-Boltzmann: our solver (surface grid, set-up and sweeps) against
//   apbs mg-manual lpbe on the same charges and radii (a PQR this bench
//   writes), the same spacing, dime the valid size nearest our grid, same
//   dielectrics, srfm mol, srad 1.4, chgm spl0, bcfl mdh, no ions, one
//   thread (target: ours <= 2x apbs). Both potentials are sampled at our
//   grid points 2 to 4 A outside every atom's radius: correlation, median
//   relative difference and the share of equal signs where |phi| > 1 kT/e.
// Times are CPU seconds (apbs: of the child).
//
//   out/bench/maps_potential_bench [structure.pdb]
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/apbs_compare.h"
#include "bench_support.h"
#include "maps/electrostatics.h"
#include "maps/poisson_boltzmann.h"
#include "model/dictionary.h"
#include "model/layer_lifecycle.h"
#include "model/map_slots.h"
#include "model/paths.h"
#include "model/pdb_reader.h"
#include "model/settings.h"
#include "model/spatial_grid.h"
#include "model/state.h"

int main(int argc, char** argv) {
  const std::string pdb = argc > 1 ? argv[1] : std::string(TALMA_SHARED_DIR) + "/data/structures/1ubq.pdb";
  InitApplicationState(1024, 768);
  const std::string folder = std::filesystem::temp_directory_path().string() + "/maps_potential_bench";
  std::filesystem::create_directories(folder);
  gTempDir = folder;
  gLastLayer = -1;
  if (LoadStructureFile(pdb, nullptr) != 1) return 1;
  const std::vector<ApbsAtom> atoms = ApbsAtoms(0);
  long charges = 0;
  for (const ApbsAtom& a : atoms) charges += a.q != 0;
  gSolventDielectric = 80;
  gProteinDielectric = 4;
  gIonicStrength = 0;
  gPotentialUpdateDisplay = 0;
  gKeepPotentialMap = 1;
  gMapPotentialToSurface = 0;

  // Coulomb, 1x and 10x charges on one box.
  gPotentialMethod = 0;
  double start = CpuNow();
  if (ComputeElectrostaticPotential(0, 0) != 0) return 1;
  const double one = CpuNow() - start;
  const double points = static_cast<double>(gMapSlots[0].data.size());
  CloseMapSlot(0);
  {
    ResetLayerRecord(1);
    gLastLayer = 1;
    LayerRecord& T = gLayer[1];
    T.name = "tenfold";
    T.frame = gLayer[0].frame;
    for (int copy = 0; copy < 10; ++copy)
      for (size_t g = 0; g < gLayer[0].groups.size(); ++g) {
        GroupRecord& group = AppendGroup(T);
        group = *gLayer[0].groups[g];
        for (size_t c = 0; c < group.coords.size(); c += 3) group.coords[c] += 0.001 * copy;
        T.atomInfos.back() = gLayer[0].atomInfos[g];
      }
  }
  start = CpuNow();
  if (ComputeElectrostaticPotential(1, 0) != 0) return 1;
  const double ten = CpuNow() - start;
  const double points10 = static_cast<double>(gMapSlots[0].data.size());
  CloseMapSlot(0);
  std::printf("Coulomb: %ld charges on %.0f grid points in %.3f s (%.3g point-charges per s); %ld charges on %.0f "
              "points in %.3f s (%.3g per s); 10x / 1x %.1f (target <= 11)\n",
              charges, points, one, points * charges / one, 10 * charges, points10, ten,
              points10 * 10 * charges / ten, ten / one);
  ResetLayerRecord(1);
  gLastLayer = 0;

  // Poisson-Boltzmann.
  start = CpuNow();
  if (ComputePoissonBoltzmannPotential(0, 0) != 0) return 1;
  const double ours = CpuNow() - start;
  const MapSlot& m = gMapSlots[0];
  std::printf("Poisson-Boltzmann: grid %d x %d x %d at %.3f A, %d sweeps, last change %.4f, %.2f s\n", m.extent[0],
              m.extent[1], m.extent[2], m.spacing[0], gPoissonSweeps, gPoissonLastChange, ours);
  int dime[3];
  ApbsDx dx;
  const double children = ChildrenCpu();
  const bool ran = RunApbs(folder, atoms, m, gProteinDielectric, gSolventDielectric, dx, dime);
  const double apbs = ChildrenCpu() - children;
  if (!ran) {
    std::printf("apbs failed (see %s/apbs.log)\n", folder.c_str());
    return 1;
  }
  std::printf("apbs: dime %d %d %d, %.2f s; ours / apbs %.2f (target <= 2)\n", dime[0], dime[1], dime[2], apbs,
              ours / apbs);
  const ApbsAgreement agreement = CompareWithApbs(m, atoms, dx);
  std::printf("against apbs at %zu points 2-4 A outside: r %.3f, median relative difference %.2f, equal signs %zu of "
              "%zu where |phi| > 1 kT/e\n",
              agreement.points, agreement.r, agreement.medianRelative, agreement.same, agreement.strong);
  std::filesystem::remove_all(folder);
  return 0;
}
