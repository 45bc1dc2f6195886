// The hook table of model/services.h with its least-body defaults.
#include "model/services.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "model/alerts.h"
#include "model/geometry.h"
#include "model/records.h"
#include "model/residue_builder.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"

namespace {

int NoRibbonProfiles() { return 1; }
int NoDrag(int, int, int, int, int, int) { return 1; }
void NoDisplayGeometry() {}
int NoPreferencesFile(const std::string&) { return 1; }
void NoForceField() {}
void Nothing() {}
void NothingForLayer(int) {}
int NoTextWindow(int) { return 0; }
double NoEnergy(int, int, int, uint32_t) { return 0; }
void ClearPairLists(int layer) {
  if (layer < 0 || layer >= kMaxLayers) return;
  for (auto& infos : gLayer[layer].atomInfos)
    for (AtomInfo& info : infos) std::vector<int32_t>().swap(info.exclusions);
}
int NoteReportWritten(const std::string& path) {
  ShowAlert("Report written to " + path);
  return 0;
}
void ForgetWindow(WindowSlot& slot) { slot.window = nullptr; }
void ForgetDisplayWindow() { gDisplayWindowSlot.window = nullptr; }

// Without the pick tools: no tool runs and the prompt shows the idle text.
void StopPickTool() {
  gPickTool = gPickStep = 999;
  gPromptText = gMoveSelectionOnly ? "     Move Selection" : "        Move All";
  gResultText.clear();
  gRedrawFlags |= kRedrawToolbar | kRedrawPromptLine;
}

void ChainRuns(int layer) {
  if (layer < 0 || layer >= kMaxLayers) return;
  LayerRecord& L = gLayer[layer];
  L.chains.clear();
  for (int i = 0; i < L.groupCount(); ++i) {
    if (i == 0 || L.groups[i]->chain != L.groups[i - 1]->chain) {
      ChainEntry entry;
      entry.firstGroup = i;
      L.chains.push_back(entry);
    }
  }
  L.chainCount = static_cast<int32_t>(L.chains.size());
  ChainEntry end;
  end.firstGroup = L.groupCount();
  L.chains.push_back(end);
}

void NumberAminoAcids(int layer) {
  if (layer < 0 || layer >= kMaxLayers) return;
  LayerRecord& L = gLayer[layer];
  uint32_t column = 0;
  for (auto& g : L.groups) g->alignColumn = g->code >= 'A' && g->code <= 'Y' ? column++ : kNotAligned;
  L.alignLength = static_cast<uint32_t>(L.groupCount());
}

// Removes the selected groups; a removed terminal pseudo-group takes the
// mark it left on its neighbour, a pseudo-group whose residue goes goes
// with it. Refuses to leave a single group.
void EraseSelectedGroups(int layer) {
  if (layer < 0 || layer >= kMaxLayers) return;
  LayerRecord& L = gLayer[layer];
  const int n = L.groupCount();
  std::vector<bool> erase(n, false);
  for (int i = 0; i < n; ++i) erase[i] = (L.groups[i]->flags & kGroupSelected) != 0;
  for (int i = 0; i < n; ++i) {
    if (!erase[i]) continue;
    if (i + 1 < n && (L.groups[i + 1]->flags & kGroupOXT)) erase[i + 1] = true;
    if (i > 0 && (L.groups[i - 1]->flags & kGroupHHT)) erase[i - 1] = true;
  }
  int left = 0;
  for (int i = 0; i < n; ++i) left += erase[i] ? 0 : 1;
  if (left == 1) {
    ShowAlert("One group will be left. Use the Close Layer item of the File menu to remove a layer.");
    return;
  }
  for (int i = n - 1; i >= 0; --i) {
    if (!erase[i]) continue;
    const uint32_t f = L.groups[i]->flags;
    if ((f & kGroupHHT) && i + 1 < n) L.groups[i + 1]->flags &= ~kGroupAfterHHT;
    if ((f & kGroupOXT) && i > 0) L.groups[i - 1]->flags &= ~kGroupBeforeOXT;
    EraseGroup(L, i);
  }
  for (auto& g : L.groups) g->flags &= ~kGroupSelected;
}

// Headless: load the number of models the setting gives.
int KeepModelsToLoad() { return 0; }

void CornersOfBox(int layer, const double lo[3], const double hi[3]) {
  if (layer < 0 || layer >= kMaxLayers) return;
  LayerRecord& L = gLayer[layer];
  const double corners[8][3] = {
      {hi[0], hi[1], hi[2]}, {lo[0], lo[1], lo[2]}, {lo[0], lo[1], hi[2]}, {lo[0], hi[1], lo[2]},
      {hi[0], lo[1], lo[2]}, {lo[0], hi[1], hi[2]}, {hi[0], lo[1], hi[2]}, {hi[0], hi[1], lo[2]},
  };
  for (int c = 0; c < 8; ++c)
    for (int k = 0; k < 3; ++k) L.boxCorners[c][k] = corners[c][k];
}

// The carbonyl oxygen of a residue linked to the next one, placed from its
// C, its CA and the next N.
Point3 PlaceCarbonylOxygen(int layer, int group) {
  if (layer < 0 || layer >= kMaxLayers) return {};
  LayerRecord& L = gLayer[layer];
  if (group < 0 || group >= L.groupCount()) return {};
  GroupRecord& g = *L.groups[group];
  if (g.atomCount < 4) return {};
  if (!(g.flags & kGroupLinkedNext) || group + 1 >= L.groupCount() || L.groups[group + 1]->atomCount < 1)
    return Point3(g.atom(3));
  Point3 c(g.atom(2)), ca(g.atom(1)), next(L.groups[group + 1]->atom(0));
  Point3 o = PlaceAtomByTwoAngles(c, ca, next, 1.229, 120.4, 122.9);
  if (o.x > 999.9) o = PlaceAtomInternal(c, ca, next, 1.229, 120.4, 180.0);
  StorePoint(g.atom(3), o);
  return o;
}

// The box over every placed heavy atom of the layer, corners in the order
// max, min, then the six mixed ones; a layer without placed atoms keeps the
// start values (+1e7 as minimum, -1e7 as maximum).
void BoundingBoxOfAtoms(int layer) {
  if (layer < 0 || layer >= kMaxLayers) return;
  LayerRecord& L = gLayer[layer];
  double lo[3] = {1e7, 1e7, 1e7}, hi[3] = {-1e7, -1e7, -1e7};
  for (const auto& g : L.groups) {
    for (int a = 0; a < g->atomCount && 3 * a + 2 < static_cast<int>(g->coords.size()); ++a) {
      const double* p = g->atom(a);
      if (IsUnplaced(p[0]) || IsUnplaced(p[1]) || IsUnplaced(p[2])) continue;
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], p[k]);
        hi[k] = std::max(hi[k], p[k]);
      }
    }
  }
  const double corners[8][3] = {
      {hi[0], hi[1], hi[2]}, {lo[0], lo[1], lo[2]}, {lo[0], lo[1], hi[2]}, {lo[0], hi[1], lo[2]},
      {hi[0], lo[1], lo[2]}, {lo[0], hi[1], hi[2]}, {hi[0], lo[1], hi[2]}, {hi[0], hi[1], lo[2]},
  };
  for (int c = 0; c < 8; ++c)
    for (int k = 0; k < 3; ++k) L.boxCorners[c][k] = corners[c][k];
}

}  // namespace

// Members are named so that a new hook added to the table cannot shift the others.
ModelServices gServices = {
    .InitRibbonProfiles = NoRibbonProfiles,
    .RotateDrag = NoDrag,
    .ReadDisplayWindowGeometry = NoDisplayGeometry,
    .WritePreferences = NoPreferencesFile,
    .AskModelsToLoad = KeepModelsToLoad,
    .BuildOxtGroup = InsertOxtGroup,
    .EndPickTool = StopPickTool,
    .DeleteSelectedGroups = EraseSelectedGroups,
    .BuildChainTable = ChainRuns,
    .ResetLayerAlignment = NumberAminoAcids,
    .BuildAlignmentRowOrder = Nothing,
    .FreeRamaPlotBuffer = Nothing,
    .FreeMeanForceTables = Nothing,
    .ComputeBoundingBox = BoundingBoxOfAtoms,
    .SetBoundingBoxCorners = CornersOfBox,
    .RebuildCarbonylOxygen = PlaceCarbonylOxygen,
    .InitForceField = NoForceField,
    .FreeForceField = Nothing,
    .BuildHydrogenTable = NothingForLayer,
    .ComputeEnergy = NoEnergy,
    .FreeAtomExclusionLists = ClearPairLists,
    .OpenTextWindow = NoteReportWritten,
    .FreeTorsionBuffers = Nothing,
    .DisposeWindowRef = ForgetWindow,
    .CloseDisplayWindow = ForgetDisplayWindow,
    .MoveToolbarWindow = Nothing,
    .RebuildViewsMenu = NothingForLayer,
    .FitEdmInfoWindow = Nothing,
    .TextWindowKind = NoTextWindow,
    .CloseTextWindow = NothingForLayer,
    .WriteRecentFiles = Nothing,
};
