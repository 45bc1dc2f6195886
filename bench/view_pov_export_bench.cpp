// Scene export speed and size, printed for a person to read: ubiquitin
// (1ubq chain A) as one layer, and ten copies of it side by side in one
// layer, each shown with atoms, ribbons and H-bonds, exported as a POV-Ray
// scene. The ten-fold input should cost at most about ten times the time
// and the bytes (the ratios are printed; nothing is asserted).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "model/hbonds.h"
#include "model/pdb_reader.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "view/color_schemes.h"
#include "view/pov_export.h"
#include "view/view_services.h"

namespace {

// The ATOM lines of chain A, copies times, each copy moved 45 A along x and
// given its own chain letter.
std::string Tiled(const std::string& pdb, int copies) {
  std::string out;
  for (int c = 0; c < copies; ++c) {
    std::istringstream in(pdb);
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("ATOM  ", 0) != 0 || line.size() < 54 || line[21] != 'A') continue;
      char x[16];
      std::snprintf(x, sizeof x, "%8.3f", std::stod(line.substr(30, 8)) + 45.0 * c);
      line.replace(30, 8, x);
      line[21] = static_cast<char>('A' + c);
      out += line + "\n";
    }
  }
  return out + "END\n";
}

}  // namespace

int main() {
  InitApplicationState(1280, 1024);
  UpdateColorIndices();
  InstallViewServices();
  std::ifstream in(std::string(TALMA_SHARED_DIR) + "/data/structures/1ubq.pdb");
  std::stringstream text;
  text << in.rdbuf();
  const std::string folder = std::filesystem::temp_directory_path() / "talma_pov_bench";
  std::filesystem::create_directories(folder);
  double seconds[2] = {0, 0};
  uintmax_t bytes[2] = {0, 0};
  int k = 0;
  std::printf("%-8s %8s %10s %12s\n", "copies", "groups", "seconds", "bytes");
  for (int copies : {1, 10}) {
    for (int i = 0; i <= gLastLayer; ++i) ResetLayerRecord(i);
    gLastLayer = 0;
    ResetLayerRecord(0);
    long resume = 0;
    if (LoadLayerText(0, nullptr, Tiled(text.str(), copies), "ubq", &resume, 1, 0) != kLoadDone) return 1;
    FinishLoadedLayer(0, 0);
    LayerRecord& L = gLayer[0];
    for (auto& g : L.groups) g->flags |= kGroupRibbon;
    L.flags |= kLayerHasRibbon | kLayerShowHBonds;
    ComputeLayerHBonds(0);
    gShowAtoms = 1;
    const std::string scene = folder + "/ubq" + std::to_string(copies) + ".pov";
    // The best of five runs: the machine's other work only ever adds time.
    seconds[k] = 1e30;
    for (int run = 0; run < 5; ++run) {
      const auto start = std::chrono::steady_clock::now();
      if (ExportPovScene(scene) != 0) return 1;
      seconds[k] = std::min(seconds[k], std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::string inc = scene;
    inc.replace(inc.size() - 4, 4, ".inc");
    bytes[k] = std::filesystem::file_size(scene) + std::filesystem::file_size(inc);
    std::printf("%-8d %8d %10.4f %12ju\n", copies, L.groupCount(), seconds[k], bytes[k]);
    ++k;
  }
  std::printf("10x / 1x: time %.2f, size %.2f (want <= 11)\n", seconds[1] / seconds[0],
              static_cast<double>(bytes[1]) / static_cast<double>(bytes[0]));
  std::filesystem::remove_all(folder);
  return 0;
}
