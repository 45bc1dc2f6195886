// Molecular surfaces on tiled ubiquitin against freesasa, run side by side:
// 1ubq's heavy atoms copied on a lattice to about 10,000 and 100,000 atoms;
// for each size the surface at qualities 1 and 3, the cavity search and
// measurement and MapSurfaceToAtoms are timed, and freesasa
// --n-threads=1 --radius-from-occupancy (the program's radii in the
// occupancy column) on the same atoms. Prints the 10x/1x ratio of every
// step (target <= 11) and quality 1 / freesasa (target <= 1), quality 3 /
// freesasa (target <= 2) at each size. Times are the CPU time of this
// process (freesasa's: of the child), so that a machine shared with other
// work still gives steady ratios. Large blocks always come fresh from the
// system (a fixed mmap threshold), as for a user's first surface: else the
// small runs would reuse memory the earlier ones had paged in. Cavities
// and owners take well under a second: the best of three runs counts.
//
//   build/bench/maps_surface_bench [structure.pdb]
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "maps/cavities.h"
#include "maps/molecular_surface.h"
#include "maps/surface_files.h"
#include "model/alerts.h"
#include "model/dictionary.h"
#include "model/frames.h"
#include "model/layer_lifecycle.h"
#include "model/paths.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"

namespace {

struct Atom {
  double x, y, z;
  int element;
  std::string line;
};

double Seconds(double start) { return CpuNow() - start; }

std::vector<Atom> ReadAtoms(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::vector<Atom> atoms;
  while (std::getline(in, line)) {
    if (line.rfind("ATOM  ", 0) != 0 || line.size() < 78) continue;
    const char a = line[76] == ' ' ? line[77] : line[76];
    const char b = line[76] == ' ' ? ' ' : line[77];
    const int element = LookupElement(a, b);
    if (element == kElementH) continue;
    atoms.push_back({std::atof(line.substr(30, 8).c_str()), std::atof(line.substr(38, 8).c_str()),
                     std::atof(line.substr(46, 8).c_str()), element, line});
  }
  return atoms;
}

// copies of the atoms on a cubic lattice of 45 A into layer 0, one group
// per copy and residue; writes the same atoms for freesasa.
void Tile(const std::vector<Atom>& atoms, int copies, const std::string& pdb) {
  ResetLayerRecord(0);
  gLastLayer = 0;
  LayerRecord& L = gLayer[0];
  SetIdentityFrame(L.frame);
  const int side = static_cast<int>(std::ceil(std::cbrt(copies)));
  std::ofstream out(pdb);
  int serial = 0;
  for (int c = 0; c < copies; ++c) {
    const double d[3] = {45.0 * (c % side), 45.0 * (c / side % side), 45.0 * (c / side / side)};
    std::string key;
    for (const Atom& a : atoms) {
      if (a.line.substr(17, 10) != key || L.groups.empty()) {
        GroupRecord& g = AppendGroup(L);
        g.flags = kGroupShown;
        g.code = kHetCode;
        key = a.line.substr(17, 10);
      }
      GroupRecord& g = *L.groups.back();
      std::vector<AtomInfo>& infos = L.atomInfos.back();
      const int n = g.atomCount;
      ResizeGroupAtoms(g, infos, n + 1, 0);
      const double p[3] = {a.x + d[0], a.y + d[1], a.z + d[2]};
      for (int k = 0; k < 3; ++k) g.atom(n)[k] = p[k];
      infos[n].element = a.element;
      char line[100];
      std::snprintf(line, sizeof line, "ATOM  %5d %.4s %.3s %c%4d    %8.3f%8.3f%8.3f%6.2f%6.2f          %.2s\n",
                    ++serial % 100000, a.line.substr(12, 4).c_str(), a.line.substr(17, 3).c_str(), 'A',
                    static_cast<int>(L.groups.size()) % 10000, p[0], p[1], p[2], ElementTable[a.element].radius, 0.0,
                    a.line.substr(76, 2).c_str());
      out << line;
    }
  }
}

struct Times {
  double quality1, quality3, cavities, owners, freesasa;
  size_t atoms, triangles1, triangles3;
};

Times Run(const std::vector<Atom>& atoms, int copies, const std::string& folder) {
  Times t{};
  const std::string pdb = folder + "/tiled.pdb";
  Tile(atoms, copies, pdb);
  t.atoms = atoms.size() * copies;
  gSurfaceQuality = 3;
  double start = CpuNow();
  ComputeMolecularSurface(0, 0);
  t.quality3 = Seconds(start);
  t.triangles3 = gLayer[0].surfaceTriangles.size();
  gSurfaceQuality = 1;
  start = CpuNow();
  ComputeMolecularSurface(0, 0);
  t.quality1 = Seconds(start);
  t.triangles1 = gLayer[0].surfaceTriangles.size();
  t.cavities = t.owners = INFINITY;
  for (int run = 0; run < 3; ++run) {
    start = CpuNow();
    BuildCavityRecords(0);
    t.cavities = std::min(t.cavities, Seconds(start));
    start = CpuNow();
    MapSurfaceToAtoms(0);
    t.owners = std::min(t.owners, Seconds(start));
  }
  const double children = ChildrenCpu();
  if (std::system(("freesasa --n-threads=1 --radius-from-occupancy '" + pdb + "' > /dev/null 2>&1").c_str()) != 0)
    t.freesasa = NAN;
  else
    t.freesasa = ChildrenCpu() - children;
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string pdb = argc > 1 ? argv[1] : std::string(TALMA_SHARED_DIR) + "/data/structures/1ubq.pdb";
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  InitApplicationState(1024, 768);
  const std::string folder = std::filesystem::temp_directory_path().string() + "/maps_surface_bench";
  std::filesystem::create_directories(folder);
  gTempDir = folder;
  const std::vector<Atom> atoms = ReadAtoms(pdb);
  if (atoms.empty()) return 1;
  const int small = std::max(1, static_cast<int>(10000 / atoms.size()));
  const Times a = Run(atoms, small, folder);
  const Times b = Run(atoms, 10 * small, folder);
  for (const Times& t : {a, b})
    std::printf("%zu atoms (%zu and %zu triangles): quality 1 %.2f s, quality 3 %.2f s, cavities %.2f s, owners %.2f s, freesasa %.2f s; "
                "quality 1 / freesasa %.2f (target <= 1), quality 3 / freesasa %.2f (target <= 2)\n",
                t.atoms, t.triangles1, t.triangles3, t.quality1, t.quality3, t.cavities, t.owners, t.freesasa, t.quality1 / t.freesasa,
                t.quality3 / t.freesasa);
  std::printf("10x / 1x: quality 1 %.1f, quality 3 %.1f, cavities %.1f, owners %.1f (targets <= 11)\n",
              b.quality1 / a.quality1, b.quality3 / a.quality3, b.cavities / a.cavities, b.owners / a.owners);
  std::filesystem::remove_all(folder);
  return 0;
}
