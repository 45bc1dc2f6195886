// Speed of the Control Panel, printed for a person to read: drawing the
// visible rows and scrolling by one row on ubiquitin and on a copy of it
// tiled ten times (the times should match: only visible rows are drawn),
// and a title-row click (every group's label switched) on layers of 10,000
// and 100,000 groups of ten atoms (the time should grow tenfold). Run it
// under Xvfb:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/shell_control_panel_bench
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "model/layer_lifecycle.h"
#include "model/paths.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "shell/control_panel.h"
#include "shell/load_front_end.h"
#include "toolbox/kit.h"
#include "toolbox/scripted.h"
#include "ui/window_slots.h"
#include "view/color_schemes.h"

namespace {

double Millis(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// Best of five of a repeated action, in milliseconds per call.
template <typename F>
double BestTime(int repeats, F action) {
  double best = 1e30;
  for (int run = 0; run < 5; ++run) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i) action();
    best = std::min(best, Millis(start) / repeats);
  }
  return best;
}

// Layer `to` made of `times` copies of layer `from`'s groups.
void Tile(int from, int to, int times) {
  ResetLayerRecord(to);
  LayerRecord& T = gLayer[to];
  const LayerRecord& F = gLayer[from];
  T.name = F.name + " x" + std::to_string(times);
  for (int t = 0; t < times; ++t)
    for (int g = 0; g < F.groupCount(); ++g)
      InsertGroup(T, T.groupCount(), std::make_unique<GroupRecord>(*F.groups[g]), F.atomInfos[g]);
}

void Synthetic(int layer, int groups) {
  ResetLayerRecord(layer);
  LayerRecord& L = gLayer[layer];
  L.name = std::to_string(groups) + " groups";
  for (int g = 0; g < groups; ++g) {
    GroupRecord& G = AppendGroup(L);
    std::snprintf(G.resName, sizeof G.resName, "ALA");
    std::snprintf(G.resNumText, sizeof G.resNumText, "%d", g % 9999 + 1);
    G.chain = 'A';
    G.flags = kGroupShown | (g % 3 == 0 ? kGroupSelected : 0);
    ResizeGroupAtoms(G, L.atomInfos.back(), 10, 0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  InitApplicationState(1280, 1024);
  UpdateColorIndices();
  LaunchRecord launch;
  if (StartLatitude(argc, argv, launch) != 0) return 1;
  gBaseDir = std::string(TALMA_SHARED_DIR);
  gPath = std::string(TALMA_SHARED_DIR) + "/data/structures/1ubq.pdb";
  gShowLoadLog = 0;
  gReopenControlPanel = 0;
  if (OpenMoleculeFile(100, 0, 1) != 1) {
    std::fprintf(stderr, "cannot load %s\n", gPath.c_str());
    return 1;
  }
  Tile(0, 1, 10);
  gLastLayer = 1;
  InstallControlPanel();
  for (int layer : {0, 1}) {
    gCurrentLayer = layer;
    DisposeWindowRef(&gControlPanelSlot);
    OpenControlPanel(layer);
    ScriptPump(100);
    const double rows = BestTime(20, [&] { DrawControlPanelRows(layer, 0, 0); });
    const double scroll = BestTime(20, [&] {
      ScrollControlPanel(1);
      ScrollControlPanel(-1);
    });
    std::printf("%-16s %6d groups: rows %.3f ms, one-row scroll down and up %.3f ms\n", gLayer[layer].name.c_str(),
                gLayer[layer].groupCount(), rows, scroll);
  }
  double clicks[2] = {0, 0};
  int index = 0;
  for (int groups : {10000, 100000}) {
    Synthetic(1, groups);
    gCurrentLayer = 1;
    DisposeWindowRef(&gControlPanelSlot);
    OpenControlPanel(1);
    ScriptSetMouse(Point{}, false);
    clicks[index] = BestTime(3, [] { ControlPanelClick(115, 50, 1, 0); });
    std::printf("title-row click, %6d groups (%d atoms): %.3f ms\n", groups, groups * 10, clicks[index]);
    ++index;
  }
  std::printf("ratio %.2f (linear: 10)\n", clicks[1] / clicks[0]);
  DisposeWindowRef(&gControlPanelSlot);
  return 0;
}
