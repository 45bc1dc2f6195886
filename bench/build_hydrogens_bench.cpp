// Build > Add Hydrogens, a move of the whole layer (Select All, then the
// transformation command) and its Undo, on one entry tiled 10 and 100 times
// (the copies 35 A apart, a chain each): each time (the best of three, each
// run from cold caches) and the ratio of the two sizes, which should stay
// near the ratio of the atoms (at most 15), with Add Hydrogens on the larger
// within 2 s on one core (run it under taskset -c N). The steps a user takes
// next on the layer with its hydrogens are timed the same way: the same
// transformation of every tenth copy and its Undo, a mouse drag of the layer
// (another layer held) and its Undo, Save Layer and Remove Hydrogens.
//
//   out/bench/build_hydrogens_bench [--check] [SOURCE.pdb]
//     --check also places the hydrogens of each size with the scores taken
//     over every group of the layer (gBruteForceSearches) and says whether
//     every position is the same to the bit.
//   out/bench/build_hydrogens_bench --dump OUT --copies N [SOURCE.pdb]
//     Add Hydrogens on N copies (1: the file itself), untimed; writes every
//     hydrogen of the layer's table and of the groups' slots, one per line
//     with all its digits, to OUT (for comparing two builds of the program).
//     Then the steps above and more, each followed by every atom of the
//     layer with all its digits and the layer as Save writes it, in
//     OUT.<step>: add, move, undo, redo, undo-again, part (every tenth copy
//     moved), part-add (Add Hydrogens after it), part-undo, drag, drag-undo,
//     removed (Remove Hydrogens).
//   out/bench/build_hydrogens_bench --copies N [SOURCE.pdb]
//     Times only N copies (for a profiler run on one size).
//
// The default source is the capsid protein 5cvz (1,061 atoms).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "build/force_field.h"
#include "model/frames.h"
#include "model/layer_writer.h"
#include "model/paths.h"
#include "model/pdb_reader.h"
#include "model/services.h"
#include "model/settings.h"
#include "model/spatial_grid.h"
#include "model/state.h"
#include "shell/menus.h"
#include "shell/startup.h"
#include "shell/undo.h"
#include "view/mouse_drags.h"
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

// A file of this run in the temporary folder: two runs side by side (a
// profiler's on each size) write their own.
std::string TempPath(const char* what) {
  return gTempDir + "/hydrogens_" + what + "_" + std::to_string(::getpid()) + ".pdb";
}

// Build > Add Hydrogens as the menu runs it on the current layer.
void AddHydrogens() { GetMenuHandler(kBuildMenuId)(13); }

// Build > Remove Hydrogens (All).
void RemoveHydrogensRow() { GetMenuHandler(kBuildMenuId)(18); }

// The layer's groups that pass keep(g) selected, the others not.
template <typename Keep>
void SelectGroups(Keep keep) {
  LayerRecord& L = gLayer[0];
  for (int g = 0; g < L.groupCount(); ++g) {
    if (keep(g)) L.groups[g]->flags |= kGroupSelected;
    else L.groups[g]->flags &= ~kGroupSelected;
  }
}

// The groups of every tenth copy of the entry (the copies follow one
// another in the layer, each as many groups).
void SelectEveryTenthCopy(int copies) {
  const long n = gLayer[0].groupCount();
  SelectGroups([&](int g) { return (static_cast<long>(g) * copies / n) % 10 == 0; });
}

// Tools > Apply Transformation of the selected groups: a turn and a shift.
void TransformSelection() {
  SetIdentityFrame(gTransformMatrix);
  RotateFrameZ(gTransformMatrix, 0.6);
  gTransformMatrix.m[4][0] = 5;
  gTransformMatrix.m[4][2] = -3;
  gTransformReverse = 0;
  gTransformAllLayers = 0;
  ApplyTransformationWithUndo();
}

// The source loaded as a second layer that cannot move: a drag in the view
// then moves layer 0 alone.
void LoadHeldLayer(const std::string& path) {
  LoadStructureFile(path, nullptr);
  gLayer[gLastLayer].flags &= ~kLayerCanMove;
  gCurrentLayer = 0;
}

// A mouse drag of the layers that can move: press, three steps, release.
void DragLayer() {
  gMoveSelectionOnly = 0;
  TranslateDrag(1, 0, 0, 0, 0, 0);
  for (int step = 0; step < 3; ++step) TranslateDrag(0, 6, -4, 0, 0, 0);
  TranslateDrag(2, 0, 0, 0, 0, 0);
}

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
  double partMove = 0, partUndo = 0, drag = 0, dragUndo = 0, save = 0, remove = 0;
  bool same = true;
};

// The best of three runs of each step, every run on the layer loaded anew
// and each step started with cold caches, as a user's command finds them.
Timing Run(const std::string& path, int copies, const std::string& source, bool check) {
  Timing t;
  t.add = t.addCpu = t.move = t.undo = 1e30;
  t.partMove = t.partUndo = t.drag = t.dragUndo = t.save = t.remove = 1e30;
  const auto best = [](double& into, const std::function<void()>& step) {
    EvictCaches();
    into = std::min(into, Seconds(step));
  };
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
    SelectGroups([](int) { return true; });
    best(t.move, TransformSelection);
    best(t.undo, UndoLastOperation);
    SelectEveryTenthCopy(copies);
    best(t.partMove, TransformSelection);
    best(t.partUndo, UndoLastOperation);
    LoadHeldLayer(source);
    best(t.drag, DragLayer);
    best(t.dragUndo, UndoLastOperation);
    const std::string saved = TempPath("saved");
    best(t.save, [&saved] { SaveLayerFile(0, saved, true); });
    std::filesystem::remove(saved);
    best(t.remove, RemoveHydrogensRow);
  }
  return t;
}

// Every atom of layer 0 with all its digits (each group's slots, then the
// table's hydrogens), then the layer as Save writes it.
void WriteState(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return;
  const LayerRecord& L = gLayer[0];
  for (const auto& g : L.groups) {
    std::fprintf(f, "group %.4s %d\n", g->resName, g->atomCount);
    for (size_t i = 0; i + 2 < g->coords.size(); i += 3)
      std::fprintf(f, "%.17g %.17g %.17g\n", g->coords[i], g->coords[i + 1], g->coords[i + 2]);
  }
  for (const PolarHydrogen& h : L.polarHydrogens)
    std::fprintf(f, "H %u %u %.4s %.17g %.17g %.17g\n", h.group, h.atom, h.name, h.coords[0], h.coords[1], h.coords[2]);
  std::fputs(LayerFileText(0, true, false, kWriteLayer, false).c_str(), f);
  std::fclose(f);
}

int Dump(const std::string& source, int copies, const std::string& out) {
  // One copy is the file itself, HET groups and all.
  std::string path = source;
  if (copies > 1) {
    path = TempPath("tiled");
    WriteTiledFile(source, copies, path);
  }
  Load(path);
  AddHydrogens();
  std::FILE* f = std::fopen(out.c_str(), "w");
  if (!f) return 1;
  const std::vector<double> h = Hydrogens();
  for (size_t i = 0; i + 2 < h.size(); i += 3) std::fprintf(f, "%.17g %.17g %.17g\n", h[i], h[i + 1], h[i + 2]);
  std::fclose(f);
  const auto step = [&out](const char* name, const std::function<void()>& run) {
    run();
    WriteState(out + "." + name);
  };
  step("add", [] {});
  step("move", [] {
    SelectGroups([](int) { return true; });
    TransformSelection();
  });
  step("undo", UndoLastOperation);
  step("redo", RedoLastOperation);
  step("undo-again", UndoLastOperation);
  step("part", [copies] {
    SelectEveryTenthCopy(copies);
    TransformSelection();
  });
  step("part-add", AddHydrogens);
  step("part-undo", UndoLastOperation);
  step("drag", [&source] {
    LoadHeldLayer(source);
    DragLayer();
  });
  step("drag-undo", UndoLastOperation);
  step("removed", RemoveHydrogensRow);
  if (copies > 1) std::filesystem::remove(path);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  InitApplicationState(1280, 1024);
  InstallServices();
  gServices.OpenTextWindow = [](const std::string&) { return 0; };
  std::string source = std::string(TALMA_SHARED_DIR) + "/data/structures/5cvz_final.pdb";
  std::string dump;
  int copies = 0;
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
  if (!dump.empty()) return Dump(source, copies > 0 ? copies : 10, dump);

  Timing runs[2];
  const int sizes[2] = {copies > 0 ? copies : 10, 100};
  for (int k = 0; k < (copies > 0 ? 1 : 2); ++k) {
    const std::string path = TempPath("tiled");
    WriteTiledFile(source, sizes[k], path);
    runs[k] = Run(path, sizes[k], source, check);
    std::filesystem::remove(path);
    std::printf("%3d copies, %ld atoms with its %ld hydrogens: Add Hydrogens %.4f s (processor %.4f s), move %.4f s, "
                "Undo %.4f s%s\n",
                sizes[k], runs[k].atoms, runs[k].hydrogens, runs[k].add, runs[k].addCpu, runs[k].move, runs[k].undo,
                !check ? "" : runs[k].same ? ", hydrogens as the full scoring places them" : ", HYDROGENS DIFFER");
    std::printf("    then: a tenth moved %.4f s, its Undo %.4f s, layer drag %.4f s, its Undo %.4f s, Save Layer %.4f s, "
                "Remove Hydrogens %.4f s\n",
                runs[k].partMove, runs[k].partUndo, runs[k].drag, runs[k].dragUndo, runs[k].save, runs[k].remove);
  }
  if (copies > 0) return 0;
  auto ratio = [](double big, double small) { return small > 0 ? big / small : 0.0; };
  std::printf("ratios (100 / 10 copies, target <= 15): Add Hydrogens %.1f, move %.1f, Undo %.1f\n",
              ratio(runs[1].add, runs[0].add), ratio(runs[1].move, runs[0].move), ratio(runs[1].undo, runs[0].undo));
  std::printf("  then: a tenth moved %.1f, its Undo %.1f, layer drag %.1f, its Undo %.1f, Save Layer %.1f, "
              "Remove Hydrogens %.1f\n",
              ratio(runs[1].partMove, runs[0].partMove), ratio(runs[1].partUndo, runs[0].partUndo),
              ratio(runs[1].drag, runs[0].drag), ratio(runs[1].dragUndo, runs[0].dragUndo),
              ratio(runs[1].save, runs[0].save), ratio(runs[1].remove, runs[0].remove));
  std::printf("Add Hydrogens on %ld atoms: %.3f s (target <= 2 s on one core)\n", runs[1].atoms, runs[1].add);
  return 0;
}
