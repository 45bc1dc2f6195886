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

TransformUndo::Cell CellOf(const LayerRecord& L) { return {L.cellMove, L.cellMoved, L.cellLost}; }

// Kind 8: what the transformation changes in a layer, over its moved
// groups.
TransformUndo::LayerState TakeMovedState(int layer, const std::vector<uint8_t>& moved) {
  const LayerRecord& L = gLayer[layer];
  TransformUndo::LayerState s;
  s.groups.resize(L.groups.size());
  for (size_t g = 0; g < L.groups.size() && g < moved.size(); ++g)
    if (moved[g]) s.groups[g] = L.groups[g]->coords;
  for (const PolarHydrogen& h : L.polarHydrogens)
    if (h.group < moved.size() && moved[h.group]) s.hydrogens.insert(s.hydrogens.end(), h.coords, h.coords + 3);
  s.cell = CellOf(L);
  return s;
}

bool SameMovedAtoms(const TransformUndo::LayerState& a, const TransformUndo::LayerState& b) {
  return a.groups == b.groups && a.hydrogens == b.hydrogens;
}

// The groups the transformation moved in layer l: those selected then,
// with the terminal groups of their residues (those inserted since too).
std::vector<uint8_t> MovedGroups(const TransformUndo& t, int l) { return GroupsMovedWith(gLayer[l], t.selected[l]); }

bool SameCell(const TransformUndo::Cell& a, const TransformUndo::Cell& b) {
  if (a.moved != b.moved || a.lost != b.lost) return false;
  for (int r = 0; r < 5; ++r)
    for (int k = 0; k < 3; ++k)
      if (a.move.m[r][k] != b.move.m[r][k]) return false;
  return true;
}

void PutCell(LayerRecord& L, const TransformUndo::Cell& cell) {
  L.cellMove = cell.move;
  L.cellMoved = cell.moved;
  L.cellLost = cell.lost;
}

// Puts a kept state back: the coordinates (the count of each group and of
// the hydrogens checked equal by SameMovedAtoms) and the cell; the labels
// and box go, and the edit is noted, as after any move of the groups.
void PutMovedState(int layer, const std::vector<uint8_t>& moved, const TransformUndo::LayerState& s) {
  LayerRecord& L = gLayer[layer];
  for (size_t g = 0; g < L.groups.size() && g < moved.size(); ++g)
    if (moved[g]) L.groups[g]->coords = s.groups[g];
  size_t k = 0;
  for (PolarHydrogen& h : L.polarHydrogens)
    if (h.group < moved.size() && moved[h.group] && k + 3 <= s.hydrogens.size()) {
      std::copy(s.hydrogens.begin() + static_cast<std::ptrdiff_t>(k), s.hydrogens.begin() + static_cast<std::ptrdiff_t>(k + 3),
                h.coords);
      k += 3;
    }
  PutCell(L, s.cell);
  std::vector<DistanceLabel>().swap(L.labels);
  ComputeBoundingBox(layer);
  NoteGroupsMoved(layer, moved);
}

bool MovedAny(const std::vector<uint8_t>& moved) {
  return std::find(moved.begin(), moved.end(), uint8_t{1}) != moved.end();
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
  gTransformUndo.before.clear();
  gTransformUndo.after.clear();
  gTransformUndo.kept = false;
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
  if (gTransformUndo.selected.size() == kMaxLayers) {
    // The kept coordinates name groups by their old places.
    if (!gTransformUndo.selected[layer].empty()) gTransformUndo.kept = false;
    follow(gTransformUndo.selected[layer]);
  }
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
  t.before.assign(kind == kUndoTransformation ? kMaxLayers : 0, {});
  t.after.clear();
  t.kept = false;
  for (size_t l = 0; l < t.before.size(); ++l)
    if (MovedAny(t.selected[l])) t.before[l] = TakeMovedState(static_cast<int>(l), MovedGroups(t, static_cast<int>(l)));
  RecordUndo(kind);
}

void NoteTransformApplied() {
  TransformUndo& t = gTransformUndo;
  if (gUndoKind != kUndoTransformation || t.kind != kUndoTransformation || t.selected.size() != kMaxLayers ||
      t.before.size() != kMaxLayers)
    return;
  t.after.assign(kMaxLayers, {});
  for (int l = 0; l < kMaxLayers; ++l)
    if (MovedAny(t.selected[l])) t.after[l] = TakeMovedState(l, MovedGroups(t, l));
  t.kept = true;
}

namespace {

// Puts back the kept state on the other side when every moved atom is
// exactly where this side left it; false, changing nothing, otherwise.
bool ExchangeKeptStates(bool inverse) {
  const TransformUndo& t = gTransformUndo;
  if (!t.kept || t.before.size() != kMaxLayers || t.after.size() != kMaxLayers) return false;
  const std::vector<TransformUndo::LayerState>& now = inverse ? t.after : t.before;
  const std::vector<TransformUndo::LayerState>& back = inverse ? t.before : t.after;
  for (int l = 0; l < kMaxLayers; ++l)
    if (MovedAny(t.selected[l]) && !SameMovedAtoms(TakeMovedState(l, MovedGroups(t, l)), now[l])) return false;
  for (int l = 0; l < kMaxLayers; ++l)
    if (MovedAny(t.selected[l])) PutMovedState(l, MovedGroups(t, l), back[l]);
  return true;
}

}  // namespace

bool ReapplyTransformUndo(bool inverse) {
  const TransformUndo& t = gTransformUndo;
  if (t.selected.size() != kMaxLayers) return false;
  for (int l = 0; l < kMaxLayers; ++l)
    if (!t.selected[l].empty() && (!IsLoadedLayer(l) || t.selected[l].size() != gLayer[l].groups.size()))
      return false;
  if (ExchangeKeptStates(inverse)) return true;
  const bool viewSpace = t.kind == kUndoSelectionTranslate || t.kind == kUndoSelectionRotate;
  // The recorded matrix maps forward unless it was applied reversed.
  const bool backward = (t.reverse != 0) != inverse;
  ReferenceFrame inverted;
  if (backward && !IsTypedRotationFrame(t.matrix) && !InverseMappingFrame(t.matrix, inverted)) {
    ShowAlert("The atoms moved since this transformation, which flattened them and has no inverse: it cannot be "
              "undone any more. Nothing was moved.");
    return false;
  }
  // The cells kept on both sides (kind 8): a layer whose cell is still the
  // one this side left gets the other side's back, as the atoms come back
  // (a transformation that was no rotation left the layer without a cell,
  // and applying its inverse would not give the cell back).
  const bool cellsKept = t.before.size() == kMaxLayers && t.after.size() == kMaxLayers;
  for (int l = 0; l < kMaxLayers; ++l) {
    if (t.selected[l].empty()) continue;
    auto& groups = gLayer[l].groups;
    if (!MovedAny(t.selected[l])) continue;
    const TransformUndo::Cell* cellBack = nullptr;
    if (cellsKept && SameCell(CellOf(gLayer[l]), (inverse ? t.after : t.before)[l].cell))
      cellBack = &(inverse ? t.before : t.after)[l].cell;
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
    if (cellBack) PutCell(gLayer[l], *cellBack);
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
    MarkLayerChanged(l);
  }
  return true;
}
