// Times the side-chain tools on 1ubq and on a copy tiled 10 times (the
// copies 35 A apart): Quick and Dirty over every residue, one mutation
// (Lys48 to Trp, best rotamer, then Discard), and the exhaustive search over
// side-chain sets whose combinations differ about tenfold. Prints the
// ratios the tools must keep (10x residues at most 11x time; a mutation in
// the big layer within 2x; 10x combinations at most 11x time) and, with
// --chi1 FILE, chi1 per residue of 1ubq in the crystal and after Quick and
// Dirty, with the recovery within 40 degrees.
//
//   out/bench/build_bench [--chi1 FILE] [SOURCE.pdb]
//   out/bench/build_bench --search FILE CHAIN N1,N2,... [--recompute]
//     Only the exhaustive search with the force field over the residues
//     named (a structure of your own): combinations, time, lowest energy;
//     with --recompute also the search recomputing every combination.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "build/force_field.h"
#include "build/mutation.h"
#include "build/sidechain_fixing.h"
#include "model/geometry.h"
#include "model/paths.h"
#include "model/pdb_reader.h"
#include "model/rotamer_library.h"
#include "model/settings.h"
#include "model/state.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The best of `runs` timings of work (after setup, which is not timed).
template <typename Setup, typename Work>
double Best(int runs, Setup setup, Work work) {
  double best = 1e30;
  for (int r = 0; r < runs; ++r) {
    setup();
    const auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(best, Seconds(start));
  }
  return best;
}

void WriteTiled(const std::string& source, int copies, const std::string& out) {
  std::ifstream in(source);
  std::vector<std::string> atoms;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("ATOM  ", 0) == 0 && line.size() >= 54) atoms.push_back(line);
  std::FILE* f = std::fopen(out.c_str(), "w");
  if (!f) return;
  long serial = 0;
  for (int c = 0; c < copies; ++c) {
    const double dx = 35.0 * (c % 4), dy = 35.0 * (c / 4 % 4), dz = 35.0 * (c / 16);
    for (const std::string& l : atoms) {
      ++serial;
      std::fprintf(f, "ATOM  %5ld%s%c%s%8.3f%8.3f%8.3f%s\n", serial, l.substr(11, 10).c_str(), "ABCDEFGHIJKLMNOP"[c],
                   l.substr(22, 8).c_str(), std::atof(l.substr(30, 8).c_str()) + dx,
                   std::atof(l.substr(38, 8).c_str()) + dy, std::atof(l.substr(46, 8).c_str()) + dz,
                   l.substr(54).c_str());
    }
    std::fprintf(f, "TER\n");
  }
  std::fprintf(f, "END\n");
  std::fclose(f);
}

void Load(const std::string& path) {
  for (int i = 0; i < kMaxLayers; ++i) ResetLayerRecord(i);
  gLastLayer = -1;
  LoadStructureFile(path, nullptr);
  gCurrentLayer = 0;
}

int GroupOf(char chain, int number) {
  const LayerRecord& L = gLayer[0];
  for (int i = 0; i < L.groupCount(); ++i) {
    const GroupRecord& g = *L.groups[i];
    if (g.chain == chain && std::atoi(g.resNumText) == number && !(g.flags & (kGroupHHT | kGroupOXT))) return i;
  }
  return -1;
}

void SelectAll(bool on) {
  for (auto& g : gLayer[0].groups) g->flags = on ? g->flags | kGroupSelected : g->flags & ~kGroupSelected;
}

double Chi1(int group) {
  const GroupRecord& g = *gLayer[0].groups[group];
  if (g.atomCount < 6) return 999.999;
  return ComputeDihedral(Point3(g.atom(0)), Point3(g.atom(1)), Point3(g.atom(4)), Point3(g.atom(5)));
}

struct Sizes {
  double quick = 0, mutation = 0;
  long residues = 0;
};

Sizes TimeLayer(const std::string& path) {
  Sizes s;
  Load(path);
  for (auto& g : gLayer[0].groups) s.residues += (g->code >= 'A' && g->code <= 'Y') ? 1 : 0;
  s.quick = Best(3, [&] { Load(path); SelectAll(true); },
                 [] { FixSideChainsQuick(0, 0, gLayer[0].groupCount(), false); });
  Load(path);
  s.mutation = Best(
      20, [] {},
      [] {
        gMutationLayer = 0;
        gMutationGroup = GroupOf('A', 48);
        gMutationActive = 0;
        MutateGroup('W', -1);
        RevertMutation();
      });
  return s;
}

double TimeExhaustive(const std::string& path, const std::vector<int>& numbers, uint64_t& combinations,
                      void (*search)(int) = FixSideChainsExhaustive, int runs = 2) {
  return Best(runs,
              [&] {
                Load(path);
                SelectAll(false);
                for (int n : numbers) gLayer[0].groups[GroupOf('A', n)]->flags |= kGroupSelected;
              },
              [&] {
                search(0);
                combinations = gExhaustiveEvaluated;
              });
}

}  // namespace

int main(int argc, char** argv) {
  std::string source = std::string(TALMA_SHARED_DIR) + "/data/structures/1ubq.pdb";
  std::string chiFile, searchFile;
  char searchChain = 'A';
  std::vector<int> searchNumbers;
  bool recompute = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--chi1") && i + 1 < argc) {
      chiFile = argv[++i];
    } else if (!std::strcmp(argv[i], "--search") && i + 3 < argc) {
      searchFile = argv[++i];
      searchChain = argv[++i][0];
      for (const char* p = argv[++i]; *p;) {
        searchNumbers.push_back(std::atoi(p));
        while (*p && *p != ',') ++p;
        if (*p == ',') ++p;
      }
    } else if (!std::strcmp(argv[i], "--recompute")) {
      recompute = true;
    } else {
      source = argv[i];
    }
  }
  InitApplicationState(1280, 1024);
  gLoadIgnoreSolvent = 1;
  if (ReadRotamerLibrary(std::string(TALMA_SOURCE_DIR) + "/data/_stuff_/Rotolib.aa") != kRotamersRead) {
    std::fprintf(stderr, "cannot read the rotamer library\n");
    return 1;
  }
  if (!searchFile.empty()) {
    gBaseDir = std::string(TALMA_SOURCE_DIR) + "/data";
    const std::string temp = std::filesystem::temp_directory_path() / ("build_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(temp);
    gTempDir = temp;
    auto run = [&](void (*search)(int), const char* what) {
      FreeForceField();
      Load(searchFile);
      SelectAll(false);
      for (int n : searchNumbers) {
        const int g = GroupOf(searchChain, n);
        if (g >= 0) gLayer[0].groups[g]->flags |= kGroupSelected;
      }
      const auto start = std::chrono::steady_clock::now();
      search(0);
      std::printf("%s: %llu combinations, %.3f s, lowest %.6f kJ/mol\n", what,
                  static_cast<unsigned long long>(gExhaustiveEvaluated), Seconds(start), gExhaustiveLowest);
    };
    run(FixSideChainsExhaustive, "sums");
    if (recompute) run(FixSideChainsExhaustiveByRecompute, "recompute");
    std::filesystem::remove_all(temp);
    return 0;
  }
  const std::string folder = std::filesystem::temp_directory_path() / ("build_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string one = folder + "/one.pdb", ten = folder + "/ten.pdb";
  WriteTiled(source, 1, one);
  WriteTiled(source, 10, ten);

  const Sizes a = TimeLayer(one), b = TimeLayer(ten);
  std::printf("Quick and Dirty: %ld residues %.4f s, %ld residues %.4f s: %.1fx residues, %.2fx time (at most 11x)\n",
              a.residues, a.quick, b.residues, b.quick, double(b.residues) / a.residues, b.quick / a.quick);
  std::printf("One mutation (Lys48 -> Trp and back): %.6f s and %.6f s: %.2fx (at most 2x)\n", a.mutation,
              b.mutation, b.mutation / a.mutation);

  uint64_t small = 0, large = 0;
  // Three side chains each: valines and a threonine against isoleucines and
  // a leucine, ranked by the contact score: the base folder (the bench's own)
  // holds no force-field parameters.
  gBaseDir = folder;
  FreeForceField();
  const double ts = TimeExhaustive(one, {5, 17, 26}, small);
  const double tl = TimeExhaustive(one, {3, 13, 15}, large);
  std::printf("Exhaustive: %llu combinations %.4f s (%.0f/s), %llu combinations %.4f s (%.0f/s): %.1fx combinations, "
              "%.2fx time (at most 1.1 x the combination ratio)\n",
              static_cast<unsigned long long>(small), ts, small / ts, static_cast<unsigned long long>(large), tl,
              large / tl, double(large) / small, tl / ts);

  // The exhaustive search with the force field: the sums of rotamer and
  // rotamer-pair energies against recomputing every side chain for every
  // combination, on the same five core residues.
  gBaseDir = std::string(TALMA_SOURCE_DIR) + "/data";
  FreeForceField();
  {
    const std::vector<int> core = {3, 5, 15, 17, 26};
    uint64_t sumsCount = 0, oldCount = 0;
    const double sums = TimeExhaustive(one, core, sumsCount, FixSideChainsExhaustive, 1);
    const double sumsLowest = gExhaustiveLowest;
    const double old = TimeExhaustive(one, core, oldCount, FixSideChainsExhaustiveByRecompute, 1);
    std::printf("Exhaustive (force field), residues 3 5 15 17 26: recompute %llu combinations %.3f s (lowest %.3f), "
                "sums %llu combinations %.3f s (lowest %.3f): %.1fx faster\n",
                static_cast<unsigned long long>(oldCount), old, gExhaustiveLowest,
                static_cast<unsigned long long>(sumsCount), sums, sumsLowest, old / sums);
  }

  if (!chiFile.empty()) {
    Load(one);
    std::vector<double> crystal;
    for (int g = 0; g < gLayer[0].groupCount(); ++g) crystal.push_back(Chi1(g));
    SelectAll(true);
    FixSideChainsQuick(0, 0, gLayer[0].groupCount(), false);
    std::FILE* f = std::fopen(chiFile.c_str(), "w");
    int total = 0, recovered = 0;
    for (int g = 0; f && g < gLayer[0].groupCount(); ++g) {
      const GroupRecord& G = *gLayer[0].groups[g];
      const double fixed = Chi1(g);
      if (crystal[g] == 999.999 || fixed == 999.999) continue;
      double d = std::fabs(fixed - crystal[g]);
      d = std::min(d, 360 - d);
      ++total;
      recovered += d < 40 ? 1 : 0;
      std::fprintf(f, "%c\t%s\t%.3s\t%.1f\t%.1f\n", G.chain, G.resNumText, G.resName, crystal[g], fixed);
    }
    if (f) std::fclose(f);
    std::printf("chi1 within 40 degrees of the crystal: %d of %d (%.0f%%)\n", recovered, total,
                total ? 100.0 * recovered / total : 0.0);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
