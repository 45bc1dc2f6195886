// Freeing layers, closing one layer or all of them, closing map slots,
// dropping single tables of a layer, and the clean-up at quit.
//
// + Closing a layer keeps every stored layer index pointing at the same
//   layer: the mutation, torsion, loop-search, centring, reference and fit
//   layers and the map slots' layers move down with the layers after the
//   closed one (a reference or fit layer that was the closed layer becomes
//   layer 0). An index outside the open layers closes nothing. The Align
//   window's row order is built again, so no row names a closed layer.
// + Closing a map slot or all layers clears the whole cell of the slots it
//   empties, not only its angles, so a later symmetry command cannot take
//   a half-cleared cell for a real one.
// + The temporary directory is emptied file by file with unlink, never
//   through a shell; an empty setting or the root folder is refused, folders
//   and what they hold are left alone, and a symbolic link is removed
//   itself, never what it points to.
#include "model/layer_lifecycle.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "model/frames.h"
#include "model/map_slots.h"
#include "model/number_format.h"
#include "model/paths.h"
#include "model/records.h"
#include "model/services.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "model/undo_records.h"

namespace {

template <typename T>
void Release(std::vector<T>& table) {
  std::vector<T>().swap(table);
}

bool ValidLayer(int layer) { return layer >= 0 && layer < kMaxLayers; }

// A layer index held elsewhere, after layer `closed` went and the later
// layers moved down one slot.
void FollowClose(int32_t& index, int closed) {
  if (index > closed) --index;
}

bool RemoveFile(const std::string& path) { return !path.empty() && ::unlink(path.c_str()) == 0; }

}  // namespace

void FreeHBondAndHydrogenTables(int layer) {
  if (!ValidLayer(layer)) return;
  LayerRecord& L = gLayer[layer];
  Release(L.hbonds);
  L.flags |= kLayerRebuildHydrogens;
  Release(L.polarHydrogens);
}

void ClearLayerLabels(int layer) {
  if (!ValidLayer(layer)) return;
  Release(gLayer[layer].labels);
}

void FreeLayerSurface(int layer) {
  if (!ValidLayer(layer)) return;
  LayerRecord& L = gLayer[layer];
  Release(L.surfaceVertices);
  Release(L.surfaceTriangles);
  Release(L.cavities);
  L.cavityCount = 0;
  gServices.DisposeWindowRef(gSurfaceInfoSlot);
}

void FreeLayerContents(int layer) {
  if (!ValidLayer(layer)) return;
  LayerRecord& L = gLayer[layer];
  gServices.EndPickTool();
  gRedrawFlags = 0;
  if (layer == gLoopSearchLayer) {
    for (int slot = 0; slot < kTextWindowCount; ++slot) {
      const int kind = gServices.TextWindowKind(slot);
      if (kind == 3 || kind == 4) gServices.CloseTextWindow(slot);
    }
  }
  FreeHBondAndHydrogenTables(layer);
  Release(L.groups);
  Release(L.atomInfos);
  Release(L.chains);
  L.chainCount = 0;
  FreeLayerSurface(layer);
  L.energies.reset();
  if (layer == gMutationLayer) gMutationActive = 0;
  if (layer == gTorsionLayer) {
    gTorsionActive = 0;
    gServices.FreeTorsionBuffers();
  }
  if (layer == gLoopSearchLayer) gLoopsFound = 0;
  if (!(L.flags & kLayerRawSequence)) {
    for (int i = 0; i <= gLastLayer && i < kMaxLayers; ++i)
      if (gLayer[i].alignRow > L.alignRow) --gLayer[i].alignRow;
  }
  if (gCenterLayer == layer) gCenterLayer = gCenterGroup = gCenterAtom = 0;
  for (int slot = 0; slot < gMapCount && slot < kMapSlotCount;) {
    if (gMapSlots[slot].layer == layer && !gMapSlots[slot].data.empty()) {
      CloseMapSlot(slot);  // the later slots move down: look at this index again
    } else {
      ++slot;
    }
  }
  Release(L.savedViews);
}

void FollowPendingEdits(int layer, const std::vector<int>& newIndex) {
  auto follow = [&](int32_t& group) {
    if (group < 0 || static_cast<size_t>(group) >= newIndex.size()) return false;
    group = newIndex[group];
    return group >= 0;
  };
  if (gMutationActive && gMutationLayer == layer && !follow(gMutationGroup)) gMutationActive = 0;
  if (gTorsionActive && gTorsionLayer == layer && !follow(gTorsionGroup)) {
    gTorsionActive = 0;
    gServices.FreeTorsionBuffers();
  }
}

void CloseLayer(int layer) {
  if (gLastLayer == 0) {
    CloseAllLayers();
    return;
  }
  if (layer < 0 || layer > gLastLayer || layer >= kMaxLayers) return;
  FreeLayerContents(layer);
  for (int j = layer + 1; j <= gLastLayer && j < kMaxLayers; ++j) gLayer[j - 1] = std::move(gLayer[j]);
  FollowClose(gMutationLayer, layer);
  FollowClose(gTorsionLayer, layer);
  FollowClose(gLoopSearchLayer, layer);
  FollowClose(gCenterLayer, layer);
  for (int32_t* index : {&gReferenceLayer, &gFitReferenceLayer, &gFitMovingLayer}) {
    if (*index == layer) *index = 0;
    FollowClose(*index, layer);
  }
  for (MapSlot& slot : gMapSlots) FollowClose(slot.layer, layer);
  gLayer[gLastLayer] = LayerRecord();
  ResetLayerRecord(gLastLayer);
  --gLastLayer;
  // The Align window's rows name layers by index: the later layers moved
  // down one, so the row order is built again (the top row keeps a layer).
  gServices.BuildAlignmentRowOrder();
  gRedrawFlags |= kRedrawDisplay | kRedrawAlign | kRedrawPanelRows;
  gServices.FreeRamaPlotBuffer();
  gCurrentLayer = -1;
  gPendingCurrentLayer = 0;
  ClearUndo();
  gServices.RebuildViewsMenu(-1);
}

void CloseAllLayers() {
  gReopenAlignWindow = gAlignSlot.window != nullptr;
  gReopenControlPanel = gControlPanelSlot.window != nullptr;
  gReopenLayerInfo = gLayerInfoSlot.window != nullptr;
  gServices.FreeRamaPlotBuffer();
  for (int i = 0; i <= gLastLayer && i < kMaxLayers; ++i) {
    FreeLayerContents(i);
    ResetLayerRecord(i);
  }
  for (WindowSlot* slot : {&gControlPanelSlot, &gAlignSlot, &gRamaSlot, &gLayerInfoSlot,
                           &gMapInfoSlot, &gSurfaceInfoSlot})
    gServices.DisposeWindowRef(*slot);
  gServices.CloseDisplayWindow();
  gLastLayer = -1;
  ClearUndo();
  gCurrentLayer = gPendingCurrentLayer = 0;
  gMutationActive = 0;
  gLoopsFound = 0;
  gTorsionActive = 0;
  gServices.FreeTorsionBuffers();
  for (int i = 0; i < gMapCount && i < kMapSlotCount; ++i) ResetMapSlotDefaults(gMapSlots[i]);
  for (MapSlot& slot : gMapSlots) {
    Release(slot.data);
    slot.layer = 0;
    for (double& c : slot.cell) c = 0;
  }
  gMapCount = 0;
  gCenterLayer = gCenterGroup = gCenterAtom = 0;
  gServices.FreeMeanForceTables();
  if (gToolbarSlot.top < 0) {
    gToolbarSlot.top = 0;
    if (gToolbarSlot.window) gServices.MoveToolbarWindow();
  }
  gServices.RebuildViewsMenu(-1);
  SetIdentityFrame(gViewFrame);
  gActiveView = 0;
  gMoveSelectionOnly = 0;
}

void CloseMapSlot(int slot) {
  if (slot < 0 || slot >= kMapSlotCount || gMapSlots[slot].data.empty()) return;
  // The freed slot goes back to the start-up defaults: the next map opened
  // into it must not come up with the levels, colours and outline of the
  // map that was there before.
  ResetMapSlotDefaults(gMapSlots[slot]);
  if (gMapCount > 0) --gMapCount;
  if (gMapCount > 0) {
    for (int j = slot; j < gMapCount && j + 1 < kMapSlotCount; ++j) gMapSlots[j] = std::move(gMapSlots[j + 1]);
    if (gMapCount < kMapSlotCount && gMapCount != slot) ResetMapSlotDefaults(gMapSlots[gMapCount]);
    gCurrentMap = 0;
    gServices.FitEdmInfoWindow();
    gRedrawFlags |= kRedrawMapInfo;
  } else {
    gServices.DisposeWindowRef(gMapInfoSlot);
  }
  gResultText.clear();
  gRedrawFlags |= kRedrawDisplay;
}

void RemoveHydrogens(int first, int last, bool deleteTerminal) {
  for (int layer = std::max(first, 0); layer <= last && layer < kMaxLayers; ++layer) {
    LayerRecord& L = gLayer[layer];
    // The table's hydrogens, those the file gave too, are written with the
    // layer: removing them is an edit.
    const bool hydrogens = !L.polarHydrogens.empty();
    FreeHBondAndHydrogenTables(layer);
    if (hydrogens) MarkLayerChanged(layer);
    if (!deleteTerminal) continue;
    bool any = false;
    for (auto& g : L.groups) {
      // Keep the selection in the saved-selection bit, which travels with
      // each group while the pseudo-groups are removed.
      g->flags = (g->flags & ~kGroupSavedSelection) |
                 ((g->flags & kGroupSelected) ? kGroupSavedSelection : 0);
      g->flags &= ~kGroupSelected;
      if (g->flags & kGroupHHT) {
        g->flags |= kGroupSelected;
        any = true;
      }
    }
    if (any) {
      gServices.DeleteSelectedGroups(layer);
      gRedrawFlags |= kRedrawDisplay | kRedrawPanelRows | kRedrawAlign;
    }
    for (auto& g : L.groups) {
      g->flags &= ~kGroupSelected;
      if (g->flags & kGroupSavedSelection) g->flags |= kGroupSelected;
    }
  }
  gRedrawFlags |= kRedrawDisplay;
}

int RemoveTemporaryFiles() {
  if (gTempDir.find_first_not_of('/') == std::string::npos) return 0;  // "" or "/"
  int removed = 0;
  std::vector<std::string> names = {"temp-000.htm"};
  for (int n = 1; n <= gLoadLogCounter; ++n) names.push_back("inputlog" + FormatInt(n) + ".txt");
  for (const std::string& name : names)
    if (RemoveFile(PathFor(kPathTemp, name))) ++removed;
  // Every other file of the folder; folders stay, links go themselves.
  DIR* dir = ::opendir(gTempDir.c_str());
  if (!dir) return removed;
  std::vector<std::string> rest;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = PathFor(kPathTemp, name);
    struct stat info;
    if (path.empty() || ::lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) continue;
    rest.push_back(path);
  }
  ::closedir(dir);
  for (const std::string& path : rest)
    if (RemoveFile(path)) ++removed;
  return removed;
}

void CleanUpAtQuit() {
  if (BuildPath(kPathUser, "recfiles.ini")) gServices.WriteRecentFiles();
  if (BuildPath(kPathUser, "Default.prf")) gServices.WritePreferences(gPath);
  Release(gWorkBuffer);
  gServices.FreeForceField();
  for (int slot = 0; slot < kTextWindowCount; ++slot)
    if (gServices.TextWindowKind(slot) != 0) gServices.CloseTextWindow(slot);
  RemoveTemporaryFiles();
}
