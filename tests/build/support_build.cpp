#include "support_build.h"

#include <cmath>
#include <cstring>

#include "build/build_hooks.h"
#include "build/build_services.h"
#include "build/mutation.h"
#include "build/torsion_edit.h"
#include "model/alerts.h"
#include "model/layer_writer.h"
#include "model/settings.h"
#include "model/state.h"
#include "support_layers.h"
#include "support_loading.h"

namespace {
const BuildHooks kDefaultHooks = gBuildHooks;
}

void LoadUbiquitin() {
  gBuildHooks = kDefaultHooks;
  InstallBuildServices();
  gMutationActive = 0;
  gTorsionActive = 0;
  FreeTorsionBuffers();
  ResetLoaderTestState(true);
  gPickTool = gPickStep = 999;
  gMoveCTerminal = 1;
  gLoadIgnoreSolvent = 0;  // the crystal waters are part of the tests
  LoadTestText(ReadWholeFile(SharedStructure("1ubq.pdb")), "1ubq.pdb");
  gCurrentLayer = 0;
  for (auto& g : gLayer[0].groups) g->flags &= ~kGroupSelected;
  ClearAlertLog();
}

int GroupOf(int number, int layer) {
  const LayerRecord& L = gLayer[layer];
  for (int i = 0; i < L.groupCount(); ++i) {
    const GroupRecord& g = *L.groups[i];
    if (g.chain == 'A' && std::atoi(g.resNumText) == number && !(g.flags & (kGroupHHT | kGroupOXT)) &&
        g.code != kHetCode)
      return i;
  }
  return -1;
}

std::vector<Point3> HeavyAtoms(int layer, int group) {
  std::vector<Point3> atoms;
  const GroupRecord& g = *gLayer[layer].groups[group];
  for (int i = 0; i < g.atomCount; ++i) atoms.push_back(Point3(g.atom(i)));
  return atoms;
}

double MaxDeviation(const std::vector<Point3>& a, const std::vector<Point3>& b) {
  if (a.size() != b.size()) return INFINITY;
  double worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, Distance(a[i], b[i]));
  return worst;
}

void SelectOnly(int layer, const std::vector<int>& groups) {
  for (auto& g : gLayer[layer].groups) g->flags &= ~kGroupSelected;
  for (int i : groups) gLayer[layer].groups[i]->flags |= kGroupSelected;
}

void SetPick(int index, int layer, int group, int atom) {
  gBuildPicks[index].layer = layer;
  gBuildPicks[index].group = group;
  gBuildPicks[index].atom = atom;
}

bool SaveLayerAsPdb(int layer, const std::string& path) { return SaveLayerFile(layer, path, true) == 0; }
