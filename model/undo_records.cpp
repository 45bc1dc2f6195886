// The data undoable operations keep, and the reversal of the kinds that only
// need the model (group flags, transformations, layer moves).
#include "model/undo_records.h"

#include <algorithm>
#include <array>

#include "model/alerts.h"
#include "model/frames.h"
#include "model/layer_geometry.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/undo_places.h"

int32_t gUndoPhiPsiLayer = -1;
int32_t gUndoPhiPsiGroup = -1;
double gUndoPhi = 0;
double gUndoPsi = 0;
double gUndoOmega = 0;
double gUndoPhiPsiLeft[2] = {0, 0};
uint8_t gUndoPhiPsiCTerminal = 1;
TransformUndo gTransformUndo;
std::array<std::vector<UndoGroupColors>, kMaxLayers> gUndoGroupColors;

namespace {

// Kind 6: per layer, the bit's state in every group (empty: not in range);
// kFlagNotKept for a group inserted since.
constexpr uint8_t kFlagNotKept = 2;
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

// Old entry g goes to newIndex[g]; an inserted group gets `added`. A table
// that is not one entry a group is left alone.
template <typename T>
void FollowGroupTable(std::vector<T>& table, const std::vector<int>& newIndex, int newCount, const T& added) {
  if (table.size() != newIndex.size()) return;
  std::vector<T> moved(static_cast<size_t>(std::max(newCount, 0)), added);
  for (size_t g = 0; g < table.size(); ++g)
    if (newIndex[g] >= 0 && newIndex[g] < newCount) moved[static_cast<size_t>(newIndex[g])] = table[g];
  table.swap(moved);
}

bool SamePlacement(const LayerRecord& L, const LayerPlacement& p) {
  if (((L.flags & kLayerFrameMoved) != 0) != p.moved) return false;
  if (!p.moved) return true;
  for (int r = 0; r < 5; ++r)
    for (int k = 0; k < 3; ++k)
      if (L.frame.m[r][k] != p.frame.m[r][k]) return false;
  return true;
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
  for (auto& colors : gUndoGroupColors) colors.clear();
  ForgetPlaces();
  gMovedLayers = 0;
}

void RecordPhiPsiUndo(int layer, int group, double phi, double psi, double omega, const double left[2],
                      bool cTerminal) {
  gUndoPhiPsiLayer = layer;
  gUndoPhiPsiGroup = group;
  gUndoPhi = phi;
  gUndoPsi = psi;
  gUndoOmega = omega;
  gUndoPhiPsiLeft[0] = left[0];
  gUndoPhiPsiLeft[1] = left[1];
  gUndoPhiPsiCTerminal = cTerminal ? 1 : 0;
  RecordUndo(kUndoPhiPsi);
}

void FollowUndoGroups(int layer, const std::vector<int>& newIndex, int newCount) {
  if (layer < 0 || layer >= kMaxLayers) return;
  FollowGroupTable(gSavedFlagBits[layer], newIndex, newCount, kFlagNotKept);
  FollowGroupTable(gUndoGroupColors[layer], newIndex, newCount, UndoGroupColors{});
  FollowPlaces(layer, newIndex, newCount);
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
    std::vector<uint8_t>& saved = gSavedFlagBits[l];
    auto& groups = gLayer[l].groups;
    for (size_t g = 0; g < groups.size(); ++g) {
      if (saved[g] == kFlagNotKept) continue;
      const uint8_t now = (groups[g]->flags & gUndoFlagMask) ? 1 : 0;
      if (saved[g]) groups[g]->flags |= gUndoFlagMask;
      else groups[g]->flags &= ~gUndoFlagMask;
      saved[g] = now;
    }
  }
  return true;
}

uint32_t TransformedLayers(int layer, bool allLayers) {
  uint32_t layers = 0;
  for (int l = 0; l < kMaxLayers; ++l)
    if (IsLoadedLayer(l) && (allLayers || l == layer)) layers |= 1u << l;
  return layers;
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
  RecordUndo(kind);
}

bool ReapplyTransformUndo(bool inverse, const PlacesCheck& check) {
  const TransformUndo& t = gTransformUndo;
  const std::vector<std::vector<uint8_t>>& carried = check.carried;
  if (check.way == PlacesReplay::kChanged) {
    ShowAlert(kUndoNotExactAlert);
    return false;
  }
  const bool viewSpace = t.kind == kUndoSelectionTranslate || t.kind == kUndoSelectionRotate;
  // The recorded matrix maps forward unless it was applied reversed.
  const bool backward = (t.reverse != 0) != inverse;
  ReferenceFrame inverted;
  const bool mappable = !backward || IsTypedRotationFrame(t.matrix) || InverseMappingFrame(t.matrix, inverted);
  // A matrix without an inverse (one that flattens the atoms) is undone
  // only by putting back the atoms as they were: there must be nothing
  // else to move.
  if (!mappable && !check.untouched) {
    ShowAlert("The atoms moved since this transformation, which flattened them and has no inverse: it cannot be "
              "undone any more. Nothing was moved.");
    return false;
  }
  BeginPlacesReplay(check);
  for (int l = 0; l < kMaxLayers; ++l) {
    if (carried[l].empty() || std::find(carried[l].begin(), carried[l].end(), uint8_t{1}) == carried[l].end()) continue;
    if (!mappable) continue;
    auto& groups = gLayer[l].groups;
    // Move exactly the groups it moved, whatever is selected now.
    const std::vector<uint8_t> now = GroupBits(l, kGroupSelected);
    for (size_t g = 0; g < groups.size(); ++g) {
      if (carried[l][g]) groups[g]->flags |= kGroupSelected;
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
  EndPlacesReplay();
  // The exact places and cells are now in; labels, box and the edit as
  // after any move of the groups.
  for (int l = 0; l < kMaxLayers; ++l) {
    if (carried[l].empty() || std::find(carried[l].begin(), carried[l].end(), uint8_t{1}) == carried[l].end()) continue;
    std::vector<DistanceLabel>().swap(gLayer[l].labels);
    ComputeBoundingBox(l);
    NoteGroupsMoved(l, carried[l]);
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
  // A layer placed anew since (fitted, unfitted) would be put back through
  // a frame it no longer has.
  for (int l = 0; l < kMaxLayers; ++l)
    if ((gMovedLayers & (1u << l)) && IsLoadedLayer(l) &&
        !SamePlacement(gLayer[l], undo ? gFramesAfter[l] : gFramesBefore[l])) {
      ShowAlert(kUndoNotExactAlert);
      return false;
    }
  // The layers move whole: nothing can tie them to what stays.
  const PlacesCheck check = CheckPlaces();
  if (check.way == PlacesReplay::kChanged) {
    ShowAlert(kUndoNotExactAlert);
    return false;
  }
  BeginPlacesReplay(check);
  for (int l = 0; l < kMaxLayers; ++l) {
    if (!(gMovedLayers & (1u << l)) || !IsLoadedLayer(l)) continue;
    if (undo) PlaceLayer(l, gFramesAfter[l], gFramesBefore[l]);
    else PlaceLayer(l, gFramesBefore[l], gFramesAfter[l]);
    MarkLayerChanged(l);
  }
  EndPlacesReplay();
  return true;
}
