// Molecular surfaces on tiled ubiquitin against freesasa, run side by side:
// 1ubq's heavy atoms copied on a lattice to about 10,000 and 100,000 atoms;
// for each size the surface at qualities 1 and 3, the cavity search and
// measurement and MapSurfaceToAtoms are timed, and freesasa
// --n-threads=1 --radius-from-occupancy (the program's radii in the
// occupancy column) on the same atoms. Prints the 10x/1x ratio of every
// step (target <= 11) and quality 1 / freesasa (target <= 1), quality 3 /
// freesasa (target <= 2) at each size. Also printed, not timed: the
// quality-5 area of the untiled structure against freesasa's SASA of the
// same atoms (expected 0.65-0.95 of it), and the quality-5 area of
// lysozyme's heavy atoms (the atoms of Debian apbs-data's lys1_charges.pqr)
// beside the area of the MSMS surface apbs-data ships for it. Times are the CPU time of this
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
#include <sstream>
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

// freesasa's total SASA of a PDB file (our radii in the occupancy column);
// NaN when it failed.
double FreesasaTotal(const std::string& pdb) {
  FILE* pipe = popen(("freesasa --n-threads=1 --radius-from-occupancy '" + pdb + "' 2>/dev/null").c_str(), "r");
  if (!pipe) return NAN;
  std::string out;
  char buffer[4096];
  while (size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, got);
  if (pclose(pipe) != 0) return NAN;
  const size_t at = out.find("Total   :");
  return at == std::string::npos ? NAN : std::atof(out.c_str() + at + 9);
}

// Area of layer 0's surface: the sum of its triangles' areas.
double SurfaceArea() {
  const LayerRecord& L = gLayer[0];
  double area = 0;
  for (const SurfaceTriangle& t : L.surfaceTriangles) {
    const float* a = L.surfaceVertices[t.vertex[0]].position;
    const float* b = L.surfaceVertices[t.vertex[1]].position;
    const float* c = L.surfaceVertices[t.vertex[2]].position;
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    area += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  }
  return area;
}

// The quality-5 area of the atoms and freesasa's SASA of them.
void AreaAgainstSasa(const std::vector<Atom>& atoms, const std::string& folder, double& area, double& sasa) {
  const std::string pdb = folder + "/single.pdb";
  Tile(atoms, 1, pdb);
  gSurfaceQuality = 5;
  area = ComputeMolecularSurface(0, 0) == 0 ? SurfaceArea() : NAN;
  sasa = FreesasaTotal(pdb);
}

// The heavy atoms of a PQR file as PDB lines (element from the name's first
// letter, as in the file's CHARMM names).
std::vector<Atom> PqrHeavyAtoms(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::vector<Atom> atoms;
  while (std::getline(in, line)) {
    if (line.rfind("ATOM", 0) != 0) continue;
    std::istringstream f(line);
    std::string record, serial, name, residue, number;
    double x, y, z;
    if (!(f >> record >> serial >> name >> residue >> number >> x >> y >> z) || name.empty() || name[0] == 'H') continue;
    char buffer[100];
    std::snprintf(buffer, sizeof buffer, "ATOM  %5d %-4s %3s A%4d    %8.3f%8.3f%8.3f  1.00  0.00          %2c",
                  std::atoi(serial.c_str()) % 100000, name.c_str(), residue.c_str(), std::atoi(number.c_str()) % 10000,
                  x, y, z, name[0]);
    const int element = LookupElement(name[0], ' ');
    atoms.push_back({x, y, z, element, buffer});
  }
  return atoms;
}

// Area of an MSMS surface given as .vert and .face files without their
// header lines (vertex numbers from 1); NaN when unreadable.
double MsmsArea(const std::string& vert, const std::string& face) {
  std::ifstream vin(vert), fin(face);
  std::vector<double> p;
  std::string line;
  while (std::getline(vin, line)) {
    std::istringstream f(line);
    double x, y, z;
    if (f >> x >> y >> z) p.insert(p.end(), {x, y, z});
  }
  double area = 0;
  size_t faces = 0;
  while (std::getline(fin, line)) {
    std::istringstream f(line);
    size_t i[3];
    if (!(f >> i[0] >> i[1] >> i[2])) continue;
    for (size_t& k : i)
      if (k < 1 || 3 * k > p.size()) return NAN;
    const double* a = &p[3 * (i[0] - 1)];
    const double* b = &p[3 * (i[1] - 1)];
    const double* c = &p[3 * (i[2] - 1)];
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    area += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    ++faces;
  }
  return faces ? area : NAN;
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

  double area, sasa;
  AreaAgainstSasa(atoms, folder, area, sasa);
  std::printf("%s, %zu heavy atoms: quality-5 area %.0f A^2, freesasa SASA %.0f A^2, area / SASA %.2f (expected "
              "0.65-0.95)\n",
              std::filesystem::path(pdb).filename().c_str(), atoms.size(), area, sasa, area / sasa);
  const std::string lys = TALMA_SHARED_DIR "/data/examples/lys";
  const std::vector<Atom> lysozyme = PqrHeavyAtoms(lys + "/lys1_charges.pqr");
  if (lysozyme.empty()) {
    std::printf("lysozyme: %s/lys1_charges.pqr not found (Debian apbs-data)\n", lys.c_str());
  } else {
    AreaAgainstSasa(lysozyme, folder, area, sasa);
    std::printf("lysozyme (apbs-data lys1), %zu heavy atoms: quality-5 area %.0f A^2, freesasa SASA %.0f A^2, area / "
                "SASA %.2f; the MSMS surface apbs-data ships (its own radii) %.0f A^2\n",
                lysozyme.size(), area, sasa, area / sasa,
                MsmsArea(lys + "/geometry/Lys1.vert", lys + "/geometry/Lys1.face"));
  }
  std::filesystem::remove_all(folder);
  return 0;
}
