// Times the structure analyses of the model (H-bonds, clashes, secondary
// structure, accessibility) on tiled copies of a real structure of about
// 10,000 and 100,000 atoms, side by side with mkdssp and freesasa run on the
// same files, and checks that the time grows linearly with the atoms. With
// --residues it also writes, per residue of the largest file, the chain,
// number, name, secondary-structure letter (H, E or -) and the relative
// accessibility, for comparison with the outside tools by a script; the
// H-bond and clash counts of each layer go to standard output.
//
//   model_analyses_bench [--copies N[,N...]] [--out DIR] [--residues] [--brute] [--no-tools]
//                        [SOURCE.pdb]
//
// SOURCE defaults to the shared 1ubq.pdb (its ATOM records are tiled);
// --brute also times the plain all-pairs searches (slow on big files);
// --no-tools skips mkdssp and freesasa.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "model/accessibility.h"
#include "model/alerts.h"
#include "model/clashes.h"
#include "model/hbonds.h"
#include "model/pdb_reader.h"
#include "model/secondary_structure.h"
#include "model/settings.h"
#include "model/spatial_grid.h"
#include "model/state.h"

namespace {

// Runs an outside tool on a file, its report written to `report`; the wall
// time, or -1 when the tool is missing or wrote no report. (mkdssp ends with
// a failure status on files too large for its classic format even though
// it wrote the report.)
double TimeTool(const std::string& tool, const std::string& arguments, const std::string& report) {
  if (std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) != 0) return -1;
  std::filesystem::remove(report);
  const std::string command = tool + " " + arguments + " > '" + report + "' 2>/dev/null";
  const double t = Seconds([&] { (void)std::system(command.c_str()); });
  std::error_code error;
  return std::filesystem::file_size(report, error) > 0 && !error ? t : -1;
}

struct Timing {
  long atoms = 0;
  double load = 0, hbonds = 0, clashes = 0, ss = 0, access = 0, dssp = -1, sasa = -1;
  int hbondCount = 0, clashCount = 0;
};

void WriteResidues(int layer, const std::vector<double>& access, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return;
  std::fprintf(f, "chain\tnumber\tname\tss\trelative_accessibility\n");
  const LayerRecord& L = gLayer[layer];
  for (int i = 0; i < L.groupCount(); ++i) {
    const GroupRecord& g = *L.groups[i];
    const char ss = (g.flags & kGroupHelix) ? 'H' : (g.flags & kGroupStrand) ? 'E' : '-';
    std::fprintf(f, "%c\t%s\t%.3s\t%c\t%.4f\n", g.chain, g.resNumText, g.resName, ss,
                 i < static_cast<int>(access.size()) ? access[static_cast<size_t>(i)] : -1.0);
  }
  std::fclose(f);
}

Timing Run(const std::string& file, bool brute, const std::string& residuesPath) {
  Timing t;
  for (int l = 0; l <= gLastLayer; ++l) ResetLayerRecord(l);
  for (auto& L : gLayer) {
    L.groups.clear();
    L.atomInfos.clear();
  }
  gLastLayer = -1;
  gBruteForceSearches = brute;
  t.load = Seconds([&] { LoadStructureFile(file, nullptr); });
  if (gLastLayer < 0) {
    std::fprintf(stderr, "%s: not loaded\n", file.c_str());
    return t;
  }
  for (const auto& g : gLayer[0].groups) t.atoms += g->atomCount;
  auto time = brute ? Seconds : BestSeconds;
  t.hbonds = time([&] { t.hbondCount = ComputeLayerHBonds(0); });
  t.clashes = time([&] { ComputeLayerClashes(0, true, true, false); });
  t.clashCount = gLayer[0].hbondCount();
  t.ss = time([&] { AssignSecondaryStructure(0); });
  std::vector<double> access;
  t.access = time([&] { ComputeGroupAccessibilities(0, access); });
  gBruteForceSearches = false;
  std::printf("layer %s: %d H-bonds, %d clash records\n", gLayer[0].name.c_str(), t.hbondCount, t.clashCount);
  if (!residuesPath.empty()) WriteResidues(0, access, residuesPath);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  std::string source = std::string(TALMA_SHARED_DIR) + "/data/structures/1ubq.pdb";
  std::string outDir = "/tmp/talmira_analyses_bench";
  std::vector<int> copies = {16, 160};
  bool residues = false, brute = false, tools = true;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--copies") && i + 1 < argc) {
      copies.clear();
      std::stringstream list(argv[++i]);
      for (std::string n; std::getline(list, n, ',');) copies.push_back(std::atoi(n.c_str()));
    } else if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
      outDir = argv[++i];
    } else if (!std::strcmp(argv[i], "--residues")) {
      residues = true;
    } else if (!std::strcmp(argv[i], "--brute")) {
      brute = true;
    } else if (!std::strcmp(argv[i], "--no-tools")) {
      tools = false;
    } else {
      source = argv[i];
    }
  }
  std::filesystem::create_directories(outDir);
  InitApplicationState(1280, 1024);
  gColorIndices.assign(kUserColorCount, 0);

  std::vector<Timing> timings;
  for (size_t k = 0; k < copies.size(); ++k) {
    const std::string file = outDir + "/tiled_" + std::to_string(copies[k]) + ".pdb";
    const long atoms = WriteTiledFile(source, copies[k], file);
    std::printf("%s: %ld atoms in %d copies\n", file.c_str(), atoms, copies[k]);
    const bool last = k + 1 == copies.size();
    Timing t = Run(file, false, residues && last ? outDir + "/residues.tsv" : "");
    if (tools) t.dssp = TimeTool("mkdssp", "--output-format dssp '" + file + "' /dev/stdout", outDir + "/mkdssp.txt");
    if (tools) t.sasa = TimeTool("freesasa", "--format=rsa '" + file + "'", outDir + "/freesasa.rsa");
    timings.push_back(t);
    if (brute) {
      const Timing b = Run(file, true, "");
      std::printf("  all pairs: H-bonds %.3f s, clashes %.3f s, SS %.3f s, accessibility %.3f s (%s)\n",
                  b.hbonds, b.clashes, b.ss, b.access,
                  b.hbondCount == t.hbondCount && b.clashCount == t.clashCount ? "same counts" : "COUNTS DIFFER");
    }
  }

  std::printf("\nseconds (ours: processor time, best of repeated runs from cold caches; tools: wall time)\n%8s %7s %8s %8s %8s %8s | %8s %8s\n", "atoms", "load", "hbonds", "clashes", "ss", "access",
              "mkdssp", "freesasa");
  for (const Timing& t : timings) {
    std::printf("%8ld %7.3f %8.5f %8.5f %8.5f %8.4f | %8.3f %8.3f\n", t.atoms, t.load, t.hbonds, t.clashes, t.ss,
                t.access, t.dssp, t.sasa);
  }
  if (timings.size() >= 2) {
    const Timing& a = timings.front();
    const Timing& b = timings.back();
    const double atoms = static_cast<double>(b.atoms) / static_cast<double>(std::max(a.atoms, 1L));
    auto ratio = [](double x, double y) { return y > 0 ? x / y : 0.0; };
    std::printf("\natoms x%.1f -> time x: hbonds %.1f, clashes %.1f, ss %.1f, access %.1f\n", atoms,
                ratio(b.hbonds, a.hbonds), ratio(b.clashes, a.clashes), ratio(b.ss, a.ss),
                ratio(b.access, a.access));
  }
  if (residues) std::printf("per-residue letters and accessibility: %s/residues.tsv\n", outDir.c_str());
  return 0;
}
