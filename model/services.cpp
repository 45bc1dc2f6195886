// The hook table of model/services.h with its least-body defaults.
#include "model/services.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "model/alerts.h"
#include "model/geometry.h"
#include "model/group_table_edits.h"
#include "model/records.h"
#include "model/residue_builder.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"

namespace {

int NoRibbonProfiles() { return 1; }
int NoDrag(int, int, int, int, int, int) { return 1; }
int NoPreferencesFile(const std::string&) { return 1; }
void NoForceField() {}
void Nothing() {}
void NothingForLayer(int) {}
void NoRenumbering(int, const std::vector<int>&) {}
int NoTextWindow(int) { return 0; }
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
  }
  EraseLayerGroups(layer, erase);
  for (auto& g : L.groups) g->flags &= ~kGroupSelected;
}

// Without the model-building library no hydrogens are built.
void NoBuiltAtomHydrogens(int, int, const std::vector<char>&) {}

// Headless: load the number of models the setting gives.
int KeepModelsToLoad() { return 0; }

}  // namespace

// Members are named so that a new hook added to the table cannot shift the others.
ModelServices gServices = {
    .InitRibbonProfiles = NoRibbonProfiles,
    .RotateDrag = NoDrag,
    .WritePreferences = NoPreferencesFile,
    .AskModelsToLoad = KeepModelsToLoad,
    .EndPickTool = StopPickTool,
    .DeleteSelectedGroups = EraseSelectedGroups,
    .ResetLayerAlignment = NumberAminoAcids,
    .BuildAlignmentRowOrder = Nothing,
    .FreeRamaPlotBuffer = Nothing,
    .FreeMeanForceTables = Nothing,
    .InitForceField = NoForceField,
    .FreeForceField = Nothing,
    .OpenTextWindow = NoteReportWritten,
    .FreeTorsionBuffers = Nothing,
    .AddBuiltAtomHydrogens = NoBuiltAtomHydrogens,
    .FollowRenumberedGroups = NoRenumbering,
    .DisposeWindowRef = ForgetWindow,
    .CloseDisplayWindow = ForgetDisplayWindow,
    .MoveToolbarWindow = Nothing,
    .RebuildViewsMenu = NothingForLayer,
    .FitEdmInfoWindow = Nothing,
    .TextWindowKind = NoTextWindow,
    .CloseTextWindow = NothingForLayer,
    .WriteRecentFiles = Nothing,
    .SetAlignScrollRange = Nothing,
    .SetControlPanelScrollRange = NothingForLayer,
};
