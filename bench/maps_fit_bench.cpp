// Density fitting on ubiquitin: gemmi writes the 2 A density of 1ubq
// (DensityCalculatorX) as a CCP4 map over the model; the program loads the
// structure and the map, then times the fragment scan of poly-Ala stretches
// of 5 and 10 residues against the sequence (target: 10 positions in at
// most 2.2 times the time of 5) and one rotamer fit of every Lys, Arg and
// Phe. No outside tool computes this score, so the figures are the
// program's own.
//
//   out/bench/maps_fit_bench [structure.pdb]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "build/mutation.h"
#include "maps/density_fit.h"
#include "maps/fragment_fit.h"
#include "maps/map_readers.h"
#include "model/alerts.h"
#include "model/dictionary.h"
#include "model/map_slots.h"
#include "model/paths.h"
#include "model/pdb_reader.h"
#include "model/records.h"
#include "model/rotamer_library.h"
#include "model/state.h"
#include "model/settings.h"

namespace {

double Seconds(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string gStructure;
std::string gFolder;

// Layer 0 the structure, layer 1 its sequence, the map in slot 0.
bool LoadAll(const std::string& map) {
  for (int i = 0; i < kMaxLayers; ++i) ResetLayerRecord(i);
  gLastLayer = -1;
  if (LoadStructureFile(gStructure, nullptr) < 1) return false;
  std::string sequence = ">seq\n";
  for (const auto& g : gLayer[0].groups)
    if (g && FindAminoAcidByCode(g->code) >= 0 && g->atomCount >= 4) sequence += g->code;
  const std::string fasta = gFolder + "/seq.fasta";
  if (FILE* f = std::fopen(fasta.c_str(), "w")) {
    std::fputs((sequence + "\n").c_str(), f);
    std::fclose(f);
  }
  gLoadAsRawSequence = 1;
  const int loaded = LoadStructureFile(fasta, nullptr);
  gLoadAsRawSequence = 0;
  gMapSlots[0] = MapSlot();
  ResetMapSlotDefaults(gMapSlots[0]);
  gCurrentMap = 0;
  if (loaded < 1 || ReadCcp4Map(map) != 0) return false;
  gMapCount = 1;
  gCurrentLayer = 0;
  return true;
}

// Residues from..from+n-1 (group indices) made poly-Ala and selected; the
// seconds of the scan.
double ScanStretch(int from, int n, int& matches) {
  LayerRecord& L = gLayer[0];
  for (auto& g : L.groups) g->flags &= ~kGroupSelected;
  for (int k = 0; k < n; ++k) {
    gMutationLayer = 0;
    gMutationGroup = from + k;
    gMutationActive = 0;
    MutateGroup('A', 0);
    AcceptMutation();
    L.groups[from + k]->flags |= kGroupSelected;
  }
  const auto start = std::chrono::steady_clock::now();
  matches = FitSequenceToFragment(0);
  return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  gStructure = argc > 1 ? argv[1] : std::string(TALMA_SHARED_DIR) + "/data/structures/1ubq.pdb";
  gFolder = (std::filesystem::temp_directory_path() / ("maps_fit_bench_" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(gFolder);
  const std::string map = gFolder + "/density.ccp4";
  const std::string command = "/usr/bin/python3 '" + std::string(TALMA_SOURCE_DIR) +
                              "/tests/maps/scripts/gemmi_maps.py' density_box '" + gStructure + "' '" + map + "'";
  if (std::system(command.c_str()) != 0) {
    std::printf("python3-gemmi is needed to make the map\n");
    return 1;
  }
  InitApplicationState(1280, 1024);
  if (ReadRotamerLibrary(std::string(TALMA_SOURCE_DIR) + "/data/_stuff_/Rotolib.aa") != kRotamersRead) {
    std::printf("cannot read the rotamer library\n");
    return 1;
  }
  gTempDir = gFolder;

  double best5 = 1e9, best10 = 1e9;
  int matches5 = 0, matches10 = 0;
  for (int round = 0; round < 3; ++round) {
    if (!LoadAll(map)) {
      std::printf("cannot load %s or its map\n", gStructure.c_str());
      return 1;
    }
    best5 = std::min(best5, ScanStretch(20, 5, matches5));
    if (!LoadAll(map)) return 1;
    best10 = std::min(best10, ScanStretch(20, 10, matches10));
  }
  std::printf("fragment scan, 5 positions:  %.3f s (%d matches)\n", best5, matches5);
  std::printf("fragment scan, 10 positions: %.3f s (%d matches)\n", best10, matches10);
  std::printf("ratio 10 / 5: %.2f (target <= 2.2)\n", best10 / best5);

  if (!LoadAll(map)) return 1;
  int fitted = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < gLayer[0].groupCount(); ++i) {
    const char code = gLayer[0].groups[i]->code;
    if (code != 'K' && code != 'R' && code != 'F') continue;
    gMutationLayer = 0;
    gMutationGroup = i;
    FitRotamerToDensity();
    ++fitted;
  }
  const double fits = Seconds(start);
  std::printf("rotamer fits of every Lys, Arg, Phe: %d in %.3f s (%.1f ms each)\n", fitted, fits,
              fitted ? 1000 * fits / fitted : 0.0);
  std::filesystem::remove_all(gFolder);
  return 0;
}
