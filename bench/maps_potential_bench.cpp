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

namespace {

struct Atom {
  double x, y, z, q, r;
};

std::vector<Atom> ChargedAtoms(int layer) {
  std::vector<Atom> atoms;
  const LayerRecord& L = gLayer[layer];
  for (size_t g = 0; g < L.groups.size(); ++g)
    for (int a = 0; a < L.groups[g]->atomCount; ++a) {
      const AtomInfo& info = L.atomInfos[g][a];
      const double* p = L.groups[g]->atom(a);
      const int e = info.element > 0 && info.element < kElementCount ? info.element : 0;
      atoms.push_back({p[0], p[1], p[2], PotentialCharge(*L.groups[g], info), ElementTable[e].radius});
    }
  return atoms;
}

// Value of an OpenDX grid at a point by trilinear interpolation; NaN outside.
struct Dx {
  int n[3] = {0, 0, 0};
  double origin[3] = {0, 0, 0}, h[3] = {0, 0, 0};
  std::vector<double> v;
  double At(double x, double y, double z) const {
    const double p[3] = {(x - origin[0]) / h[0], (y - origin[1]) / h[1], (z - origin[2]) / h[2]};
    int i[3];
    double f[3];
    for (int k = 0; k < 3; ++k) {
      if (!(p[k] >= 0 && p[k] < n[k] - 1)) return NAN;
      i[k] = static_cast<int>(p[k]);
      f[k] = p[k] - i[k];
    }
    double s = 0;
    for (int c = 0; c < 8; ++c) {
      const int a = c & 1, b = (c >> 1) & 1, d = (c >> 2) & 1;
      const double w = (a ? f[0] : 1 - f[0]) * (b ? f[1] : 1 - f[1]) * (d ? f[2] : 1 - f[2]);
      s += w * v[(static_cast<size_t>(i[0] + a) * n[1] + (i[1] + b)) * n[2] + (i[2] + d)];
    }
    return s;
  }
};

bool ReadDx(const std::string& path, Dx& dx) {
  std::ifstream in(path);
  std::string line;
  int deltas = 0;
  while (std::getline(in, line)) {
    if (line.rfind("object 1", 0) == 0) {
      std::sscanf(line.c_str(), "object 1 class gridpositions counts %d %d %d", &dx.n[0], &dx.n[1], &dx.n[2]);
    } else if (line.rfind("origin", 0) == 0) {
      std::sscanf(line.c_str(), "origin %lf %lf %lf", &dx.origin[0], &dx.origin[1], &dx.origin[2]);
    } else if (line.rfind("delta", 0) == 0 && deltas < 3) {
      double d[3];
      std::sscanf(line.c_str(), "delta %lf %lf %lf", &d[0], &d[1], &d[2]);
      dx.h[deltas] = d[deltas];
      ++deltas;
    } else if (line.rfind("object 3", 0) == 0) {
      break;
    }
  }
  const size_t total = static_cast<size_t>(dx.n[0]) * dx.n[1] * dx.n[2];
  dx.v.reserve(total);
  double value;
  while (dx.v.size() < total && in >> value) dx.v.push_back(value);
  return total > 0 && dx.v.size() == total;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string pdb = argc > 1 ? argv[1] : std::string(TALMA_SHARED_DIR) + "/data/structures/1ubq.pdb";
  InitApplicationState(1024, 768);
  const std::string folder = std::filesystem::temp_directory_path().string() + "/maps_potential_bench";
  std::filesystem::create_directories(folder);
  gTempDir = folder;
  gLastLayer = -1;
  if (LoadStructureFile(pdb, nullptr) != 1) return 1;
  const std::vector<Atom> atoms = ChargedAtoms(0);
  long charges = 0;
  for (const Atom& a : atoms) charges += a.q != 0;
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
  const std::string pqr = folder + "/bench.pqr";
  {
    std::ofstream out(pqr);
    int serial = 0;
    for (const Atom& a : atoms) {
      char line[120];
      std::snprintf(line, sizeof line, "ATOM  %5d  C   XXX A   1    %8.3f%8.3f%8.3f %7.4f %6.4f\n", ++serial % 100000,
                    a.x, a.y, a.z, a.q, a.r);
      out << line;
    }
  }
  int dime[3];
  double centre[3];
  for (int k = 0; k < 3; ++k) {
    const int n = m.extent[k];
    dime[k] = std::max(33, static_cast<int>(std::lround((n - 1) / 32.0)) * 32 + 1);
    centre[k] = (m.first[k] + (m.extent[k] - 1) * 0.5) * m.spacing[k];
  }
  const std::string input = folder + "/bench.in";
  {
    std::ofstream in(input);
    in << "read\n  mol pqr " << pqr << "\nend\nelec\n  mg-manual\n  dime " << dime[0] << ' ' << dime[1] << ' '
       << dime[2] << "\n  grid " << m.spacing[0] << ' ' << m.spacing[1] << ' ' << m.spacing[2] << "\n  gcent "
       << centre[0] << ' ' << centre[1] << ' ' << centre[2]
       << "\n  mol 1\n  lpbe\n  bcfl mdh\n  pdie " << gProteinDielectric << "\n  sdie " << gSolventDielectric
       << "\n  srfm mol\n  chgm spl0\n  srad 1.4\n  swin 0.3\n  sdens 10.0\n  temp 298.15\n  calcenergy no\n"
          "  calcforce no\n  write pot dx "
       << folder << "/apbs_pot\nend\nquit\n";
  }
  const double children = ChildrenCpu();
  const int status = std::system(("cd '" + folder + "' && OMP_NUM_THREADS=1 apbs bench.in > apbs.log 2>&1").c_str());
  const double apbs = ChildrenCpu() - children;
  Dx dx;
  // apbs names the file after its process rank when it was built with MPI.
  if (status != 0 || !(ReadDx(folder + "/apbs_pot.dx", dx) || ReadDx(folder + "/apbs_pot-PE0.dx", dx))) {
    std::printf("apbs failed (see %s/apbs.log)\n", folder.c_str());
    return 1;
  }
  std::printf("apbs: dime %d %d %d, %.2f s; ours / apbs %.2f (target <= 2)\n", dime[0], dime[1], dime[2], apbs,
              ours / apbs);
  // Samples 2-4 A outside every atom's radius (radii stay below 2.5 A).
  std::vector<double> atomPoints;
  for (const Atom& t : atoms) atomPoints.insert(atomPoints.end(), {t.x, t.y, t.z});
  SpatialGrid atomGrid;
  BuildSpatialGrid(atomGrid, std::move(atomPoints), 6.5);
  std::vector<double> a, b;
  for (int64_t z = 0; z < m.extent[2]; ++z)
    for (int64_t y = 0; y < m.extent[1]; ++y)
      for (int64_t x = 0; x < m.extent[0]; ++x) {
        const double p[3] = {(m.first[0] + x) * m.spacing[0], (m.first[1] + y) * m.spacing[1],
                             (m.first[2] + z) * m.spacing[2]};
        double nearest = 1e9;
        VisitPointsWithin(atomGrid, p, 6.5, [&](uint32_t i, double d2) {
          nearest = std::min(nearest, std::sqrt(d2) - atoms[i].r);
        });
        if (nearest < 2 || nearest > 4) continue;
        const double theirs = dx.At(p[0], p[1], p[2]);
        if (std::isnan(theirs)) continue;
        a.push_back(m.data[static_cast<size_t>((z * m.extent[1] + y) * m.extent[0] + x)]);
        b.push_back(theirs);
      }
  const size_t n = a.size();
  double ma = 0, mb = 0;
  for (size_t i = 0; i < n; ++i) {
    ma += a[i] / n;
    mb += b[i] / n;
  }
  double sab = 0, saa = 0, sbb = 0;
  std::vector<double> relative;
  size_t strong = 0, same = 0;
  for (size_t i = 0; i < n; ++i) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i] - mb) * (b[i] - mb);
    if (std::fabs(b[i]) > 1e-3) relative.push_back(std::fabs(a[i] - b[i]) / std::fabs(b[i]));
    if (std::fabs(b[i]) > 1) {
      ++strong;
      same += (a[i] > 0) == (b[i] > 0);
    }
  }
  std::sort(relative.begin(), relative.end());
  std::printf("against apbs at %zu points 2-4 A outside: r %.3f, median relative difference %.2f, equal signs %zu of "
              "%zu where |phi| > 1 kT/e\n",
              n, sab / std::sqrt(saa * sbb), relative.empty() ? NAN : relative[relative.size() / 2], same, strong);
  std::filesystem::remove_all(folder);
  return 0;
}
