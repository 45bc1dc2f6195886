// Build > Add Hydrogens, a move of the whole layer (Select All, then the
// transformation command) and its Undo, on one entry tiled 10 and 100 times
// (the copies 35 A apart, a chain each): each time (the best of three, each
// run from cold caches) and the ratio of the two sizes, which should stay
// near the ratio of the atoms (at most 15), with Add Hydrogens on the larger
// within 2 s on one core (run it under taskset -c N).
//
//   out/bench/build_hydrogens_bench [--check] [SOURCE.pdb]
//     --check also places the hydrogens of each size with the scores taken
//     over every group of the layer (gBruteForceSearches) and says whether
//     every position is the same to the bit.
//   out/bench/build_hydrogens_bench --dump OUT --copies N [SOURCE.pdb]
//     Only Add Hydrogens on N copies (1: the file itself); writes every
//     hydrogen of the layer's table and of the groups' slots, one per line
//     with all its digits, to OUT (for comparing two builds of the program).
//
// The default source is the capsid protein 5cvz (1,061 atoms).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "build/force_field.h"
#include "model/frames.h"
#include "model/paths.h"
#include "model/pdb_reader.h"
#include "model/services.h"
#include "model/settings.h"
#include "model/spatial_grid.h"
#include "model/state.h"
#include "shell/menus.h"
#include "shell/startup.h"
#include "shell/undo.h"
#include "view/view_fitting.h"

namespace {

void Load(const std::string& path) {
  FreeForceField();
  for (int i = 0; i < kMaxLayers; ++i) ResetLayerRecord(i);
  gLastLayer = -1;
  LoadStructureFile(path, nullptr);
  gCurrentLayer = 0;
  gLayer[0].flags |= kLayerCanMove;
}

long AtomCount() {
  long n = 0;
  for (const auto& g : gLayer[0].groups) n += g->atomCount;
  return n + static_cast<long>(gLayer[0].polarHydrogens.size());
}

// Build > Add Hydrogens as the menu runs it on the current layer.
void AddHydrogens() { GetMenuHandler(kBuildMenuId)(13); }

// Every hydrogen of layer 0: the table's entries, then each group's slots.
std::vector<double> Hydrogens() {
  const LayerRecord& L = gLayer[0];
  std::vector<double> out;
  for (const PolarHydrogen& h : L.polarHydrogens) out.insert(out.end(), h.coords, h.coords + 3);
  for (const auto& g : L.groups)
    out.insert(out.end(), g->coords.begin() + 3 * std::min<long>(g->atomCount, g->coords.size() / 3), g->coords.end());
  return out;
}

struct Timing {
  long atoms = 0, hydrogens = 0;
  double add = 0, move = 0, undo = 0;  // wall seconds
  double addCpu = 0;
  bool same = true;
};

// The best of three runs of each step, every run on the layer loaded anew
// and each step started with cold caches, as a user's command finds them.
Timing Run(const std::string& path, bool check) {
  Timing t;
  t.add = t.addCpu = t.move = t.undo = 1e30;
  for (int run = 0; run < 3; ++run) {
    Load(path);
    double cpu = 0;
    EvictCaches();
    t.add = std::min(t.add, Seconds([&] { cpu = CpuSeconds(AddHydrogens); }));
    t.addCpu = std::min(t.addCpu, cpu);
    t.atoms = AtomCount();
    t.hydrogens = static_cast<long>(gLayer[0].polarHydrogens.size());
    if (check && run == 0) {
      const std::vector<double> grid = Hydrogens();
      Load(path);
      gBruteForceSearches = true;
      AddHydrogens();
      gBruteForceSearches = false;
      t.same = Hydrogens() == grid;
    }
    for (auto& g : gLayer[0].groups) g->flags |= kGroupSelected;
    SetIdentityFrame(gTransformMatrix);
    RotateFrameZ(gTransformMatrix, 0.6);
    gTransformMatrix.m[4][0] = 5;
    gTransformMatrix.m[4][2] = -3;
    gTransformReverse = 0;
    gTransformAllLayers = 0;
    EvictCaches();
    t.move = std::min(t.move, Seconds([] { ApplyTransformationWithUndo(); }));
    EvictCaches();
    t.undo = std::min(t.undo, Seconds(UndoLastOperation));
  }
  return t;
}

int Dump(const std::string& source, int copies, const std::string& out) {
  // One copy is the file itself, HET groups and all.
  std::string path = source;
  if (copies > 1) {
    path = gTempDir + "/hydrogens_tiled.pdb";
    WriteTiledFile(source, copies, path);
  }
  Load(path);
  AddHydrogens();
  if (copies > 1) std::filesystem::remove(path);
  std::FILE* f = std::fopen(out.c_str(), "w");
  if (!f) return 1;
  const std::vector<double> h = Hydrogens();
  for (size_t i = 0; i + 2 < h.size(); i += 3) std::fprintf(f, "%.17g %.17g %.17g\n", h[i], h[i + 1], h[i + 2]);
  std::fclose(f);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  InitApplicationState(1280, 1024);
  InstallServices();
  gServices.OpenTextWindow = [](const std::string&) { return 0; };
  std::string source = std::string(TALMA_SHARED_DIR) + "/data/structures/5cvz_final.pdb";
  std::string dump;
  int copies = 10;
  bool check = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--check") check = true;
    else if (a == "--dump" && i + 1 < argc) dump = argv[++i];
    else if (a == "--copies" && i + 1 < argc) copies = std::max(1, std::atoi(argv[++i]));
    else source = a;
  }
  gBaseDir = std::string(TALMA_SOURCE_DIR) + "/data";
  gTempDir = std::filesystem::temp_directory_path().string();
  if (!dump.empty()) return Dump(source, copies, dump);

  Timing runs[2];
  const int sizes[2] = {10, 100};
  for (int k = 0; k < 2; ++k) {
    const std::string path = gTempDir + "/hydrogens_tiled.pdb";
    WriteTiledFile(source, sizes[k], path);
    runs[k] = Run(path, check);
    std::filesystem::remove(path);
    std::printf("%3d copies, %ld atoms with its %ld hydrogens: Add Hydrogens %.4f s (processor %.4f s), move %.4f s, "
                "Undo %.4f s%s\n",
                sizes[k], runs[k].atoms, runs[k].hydrogens, runs[k].add, runs[k].addCpu, runs[k].move, runs[k].undo,
                !check ? "" : runs[k].same ? ", hydrogens as the full scoring places them" : ", HYDROGENS DIFFER");
  }
  auto ratio = [](double big, double small) { return small > 0 ? big / small : 0.0; };
  std::printf("ratios (100 / 10 copies, target <= 15): Add Hydrogens %.1f, move %.1f, Undo %.1f\n",
              ratio(runs[1].add, runs[0].add), ratio(runs[1].move, runs[0].move), ratio(runs[1].undo, runs[0].undo));
  std::printf("Add Hydrogens on %ld atoms: %.3f s (target <= 2 s on one core)\n", runs[1].atoms, runs[1].add);
  return 0;
}
