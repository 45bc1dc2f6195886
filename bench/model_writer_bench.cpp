// Times writing a large layer as a layer file and building symmetry mates
// of it: 40,000 residues of four atoms (160,000 atoms, hybrid-36 serials
// from atom 100,000) with a HET bond each.
//   out/bench/model_writer_bench [residues]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/alerts.h"
#include "model/crystal.h"
#include "model/layer_geometry.h"
#include "model/layer_writer.h"
#include "model/records.h"
#include "model/services.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/symmetry.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Replaces whatever the layer held. Each pass appends one group and then works on the last entry
// of atomInfos, so both lists must grow together.
void FillLayer(int layer, int residues) {
  ResetLayerRecord(layer);
  LayerRecord& L = gLayer[layer];
  for (int i = 0; i < residues; ++i) {
    GroupRecord& g = AppendGroup(L);
    InitGroupHeader(g, kGroupShown, 0, 'A', "SO4", "1", kHetCode, 0);
    // Numbers wrap to stay within four digits: i = 9998 gives 9999 and i = 9999 gives 1 again.
    std::snprintf(g.resNumText, sizeof g.resNumText, "%d", i % 9999 + 1);
    ResizeGroupAtoms(g, L.atomInfos.back(), 4, 0);
    for (int a = 0; a < 4; ++a) {
      // Residues sit on a grid 3 apart, 50 by 50 per z level. The integer divisions must come
      // before the multiplication: i = 2551 gives steps 1, 1 and 1, so its first atom is at (3, 3,
      // 3).
      g.atom(a)[0] = (i % 50) * 3.0 + a * 0.5;
      g.atom(a)[1] = (i / 50 % 50) * 3.0;
      g.atom(a)[2] = (i / 2500) * 3.0;
      std::memcpy(L.atomInfos.back()[a].name, a == 0 ? " S  " : " O  ", 4);
      // Both values are in hundredths: occupancy 1.00 and B-factor 20.00.
      L.atomInfos.back()[a].occupancy = 100;
      L.atomInfos.back()[a].bfactor = 2000;
    }
    g.bonds = {{0, 1, static_cast<uint32_t>(i), 0, 0}};
  }
  ComputeBoundingBox(layer);
}

}  // namespace

int main(int argc, char** argv) {
  const int residues = argc > 1 ? std::atoi(argv[1]) : 40000;
  AlertPresenter silent;
  silent.note = [](const std::string&, bool) {};
  SetAlertPresenter(silent);
  InitApplicationState(1280, 1024);
  FillLayer(0, residues);
  FillLayer(1, residues);
  // FillLayer does not update the index of the last layer, so it is set here.
  gLastLayer = 1;

  auto start = std::chrono::steady_clock::now();
  const std::string text = LayerFileText(0, true, false, kWriteLayer, false);
  // The elapsed time is taken before printf runs, so printing is not counted.
  std::printf("layer text of %d atoms: %.3f s, %zu bytes\n", residues * 4, Seconds(start), text.size());

  const std::string path = "/tmp/talma_writer_bench.pdb";
  start = std::chrono::steady_clock::now();
  SaveLayerFile(0, path, true);
  std::printf("saved through a temporary file: %.3f s\n", Seconds(start));
  std::remove(path.c_str());

  // Set only after both writing runs, so they are timed without it. With c = 150, the operator's
  // Z+1/3 is a shift of 50.
  gLayer[0].cryst1 = "CRYST1  150.000  150.000  150.000  90.00  90.00 120.00 P 31          3";
  start = std::chrono::steady_clock::now();
  BuildSymmetryMate(0, 1, "-Y,X-Y,Z+1/3");
  std::printf("symmetry mate: %.3f s\n", Seconds(start));
  return 0;
}
