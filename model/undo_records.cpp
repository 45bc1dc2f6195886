// The data undoable operations keep, and the reversal of the kinds that only
// need the model (group flags, transformations, layer moves).
#include "model/undo_records.h"

#include <algorithm>
#include <array>

#include "model/frames.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"

int32_t gUndoPhiPsiLayer = -1;
int32_t gUndoPhiPsiGroup = -1;
double gUndoPhi = 0;
double gUndoPsi = 0;
double gUndoOmega = 0;
TransformUndo gTransformUndo;

namespace {

// Kind 6: per layer, the bit's state in every group (empty: not in range).
std::array<std::vector<uint8_t>, kMaxLayers> gSavedFlagBits;

// Kind 12: frames and flags before the drag, and the moved layers' after it.
struct LayerPlacement {
  ReferenceFrame frame{};
  bool moved = false;  // kLayerFrameMoved
};
std::array<LayerPlacement, kMaxLayers> gFramesBefore;
std::array<LayerPlacement, kMaxLayers> gFramesAfter;
uint32_t gMovedLayers = 0;

bool InRange(int layer, int rangeLayer) { return rangeLayer == kUndoAllLayers || layer == rangeLayer; }

std::vector<uint8_t> GroupBits(int layer, uint32_t mask) {
  std::vector<uint8_t> bits;
  const LayerRecord& L = gLayer[layer];
  bits.reserve(L.groups.size());
  for (const auto& g : L.groups) bits.push_back((g->flags & mask) ? 1 : 0);
  return bits;
}

void PlaceLayer(int layer, const LayerPlacement& from, const LayerPlacement& to) {
  LayerRecord& L = gLayer[layer];
  // Back to the file coordinates through the frame the layer has now, then
  // out through the frame it should have. A frame counts only with its
  // flag: a layer that never moved may hold any frame.
  if (from.moved) TransformLayer(layer, from.frame, kTransformInverse);
  if (to.moved) TransformLayer(layer, to.frame, 0);
  L.frame = to.frame;
  if (to.moved) L.flags |= kLayerFrameMoved;
  else L.flags &= ~kLayerFrameMoved;
}

}  // namespace

void RecordUndo(int kind) {
  gUndoKind = kind;
  gRedoKind = 0;
}

void ClearUndo() {
  gUndoKind = gRedoKind = 0;
  for (auto& bits : gSavedFlagBits) bits.clear();
  gTransformUndo.selected.clear();
  gMovedLayers = 0;
}

double gUndoCarbonyl[3] = {0, 0, 0};
bool gUndoHasCarbonyl = false;

void RecordPhiPsiUndo(int layer, int group, double phi, double psi, double omega, const double* carbonyl) {
  gUndoHasCarbonyl = carbonyl != nullptr;
  if (carbonyl)
    for (int k = 0; k < 3; ++k) gUndoCarbonyl[k] = carbonyl[k];
  gUndoPhiPsiLayer = layer;
  gUndoPhiPsiGroup = group;
  gUndoPhi = phi;
  gUndoPsi = psi;
  gUndoOmega = omega;
  RecordUndo(kUndoPhiPsi);
}

void FollowUndoGroups(int layer, const std::vector<int>& newIndex, int newCount) {
  if (layer < 0 || layer >= kMaxLayers) return;
  const auto follow = [&](std::vector<uint8_t>& bits) {
    if (bits.size() != newIndex.size()) return;
    std::vector<uint8_t> moved(static_cast<size_t>(std::max(newCount, 0)), 0);
    for (size_t g = 0; g < bits.size(); ++g)
      if (newIndex[g] >= 0 && newIndex[g] < newCount) moved[static_cast<size_t>(newIndex[g])] = bits[g];
    bits.swap(moved);
  };
  follow(gSavedFlagBits[layer]);
  if (gTransformUndo.selected.size() == kMaxLayers) follow(gTransformUndo.selected[layer]);
  if (gUndoPhiPsiLayer == layer && gUndoPhiPsiGroup >= 0) {
    const int g = static_cast<size_t>(gUndoPhiPsiGroup) < newIndex.size() ? newIndex[gUndoPhiPsiGroup] : -1;
    gUndoPhiPsiGroup = g;
    if (g < 0) {
      if (gUndoKind == kUndoPhiPsi) gUndoKind = kUndoNothing;
      if (gRedoKind == kUndoPhiPsi) gRedoKind = kUndoNothing;
    }
  }
}

void RecordGroupFlagUndo(int layer, uint32_t mask) {
  for (int l = 0; l < kMaxLayers; ++l)
    gSavedFlagBits[l] = IsLoadedLayer(l) && InRange(l, layer) ? GroupBits(l, mask) : std::vector<uint8_t>{};
  gUndoLayer = layer;
  gUndoFlagMask = mask;
  RecordUndo(kUndoGroupFlag);
}

bool ExchangeGroupFlagUndo() {
  bool any = false;
  for (int l = 0; l < kMaxLayers; ++l) {
    if (!InRange(l, gUndoLayer) || gSavedFlagBits[l].empty()) continue;
    if (!IsLoadedLayer(l) || gSavedFlagBits[l].size() != gLayer[l].groups.size()) return false;
    any = true;
  }
  if (!any) return false;
  for (int l = 0; l < kMaxLayers; ++l) {
    if (!InRange(l, gUndoLayer) || gSavedFlagBits[l].empty()) continue;
    std::vector<uint8_t> now = GroupBits(l, gUndoFlagMask);
    auto& groups = gLayer[l].groups;
    for (size_t g = 0; g < groups.size(); ++g) {
      if (gSavedFlagBits[l][g]) groups[g]->flags |= gUndoFlagMask;
      else groups[g]->flags &= ~gUndoFlagMask;
    }
    gSavedFlagBits[l] = std::move(now);
  }
  return true;
}

void RecordTransformUndo(int kind, int layer, bool allLayers, bool inCrystal) {
  TransformUndo& t = gTransformUndo;
  t.inCrystal = inCrystal ? 1 : 0;
  t.matrix = gTransformMatrix;
  t.view = gViewFrame;
  t.kind = kind;
  t.reverse = gTransformReverse;
  t.allLayers = allLayers ? 1 : 0;
  t.layer = layer;
  t.selected.assign(kMaxLayers, {});
  for (int l = 0; l < kMaxLayers; ++l)
    if (IsLoadedLayer(l) && (allLayers || l == layer)) t.selected[l] = GroupBits(l, kGroupSelected);
  RecordUndo(kind);
}

bool ReapplyTransformUndo(bool inverse) {
  const TransformUndo& t = gTransformUndo;
  if (t.selected.size() != kMaxLayers) return false;
  for (int l = 0; l < kMaxLayers; ++l)
    if (!t.selected[l].empty() && (!IsLoadedLayer(l) || t.selected[l].size() != gLayer[l].groups.size()))
      return false;
  const bool viewSpace = t.kind == kUndoSelectionTranslate || t.kind == kUndoSelectionRotate;
  // The recorded matrix maps forward unless it was applied reversed.
  const bool backward = (t.reverse != 0) != inverse;
  for (int l = 0; l < kMaxLayers; ++l) {
    if (t.selected[l].empty()) continue;
    auto& groups = gLayer[l].groups;
    bool any = false;
    for (uint8_t s : t.selected[l]) any = any || s;
    if (!any) continue;
    // Move exactly the groups moved then, whatever is selected now.
    std::vector<uint8_t> now = GroupBits(l, kGroupSelected);
    for (size_t g = 0; g < groups.size(); ++g) {
      if (t.selected[l][g]) groups[g]->flags |= kGroupSelected;
      else groups[g]->flags &= ~kGroupSelected;
    }
    const int selected = kTransformSelectedOnly | (t.inCrystal ? kTransformInCrystal : 0);
    if (viewSpace) {
      TransformLayer(l, t.view, selected);
      TransformLayer(l, t.matrix, selected | (backward ? kTransformInverse : 0));
      TransformLayer(l, t.view, selected | kTransformInverse);
    } else {
      TransformLayer(l, t.matrix, selected | (backward ? kTransformInverse : 0));
    }
    for (size_t g = 0; g < groups.size(); ++g) {
      if (now[g]) groups[g]->flags |= kGroupSelected;
      else groups[g]->flags &= ~kGroupSelected;
    }
  }
  return true;
}

void SaveLayerFramesForUndo() {
  for (int l = 0; l < kMaxLayers; ++l) {
    gFramesBefore[l].frame = gLayer[l].frame;
    gFramesBefore[l].moved = (gLayer[l].flags & kLayerFrameMoved) != 0;
  }
}

void RecordLayerMoveUndo(uint32_t movedLayers) {
  gMovedLayers = movedLayers;
  for (int l = 0; l < kMaxLayers; ++l) {
    gFramesAfter[l].frame = gLayer[l].frame;
    gFramesAfter[l].moved = (gLayer[l].flags & kLayerFrameMoved) != 0;
  }
  RecordUndo(kUndoLayerMove);
}

bool ExchangeLayerMoveUndo(bool undo) {
  if (gMovedLayers == 0) return false;
  for (int l = 0; l < kMaxLayers; ++l) {
    if (!(gMovedLayers & (1u << l)) || !IsLoadedLayer(l)) continue;
    if (undo) PlaceLayer(l, gFramesAfter[l], gFramesBefore[l]);
    else PlaceLayer(l, gFramesBefore[l], gFramesAfter[l]);
  }
  return true;
}
