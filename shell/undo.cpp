// Reversing and repeating the undoable operations. View kinds exchange the
// view frame (and zoom) with their saved copies; the zoom drag divides or
// multiplies by its factor; the others apply what their record kept
// (model/undo_records.h). A record that no longer fits the layers (groups
// added or removed since) changes nothing and is forgotten.
#include "shell/undo.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "build/mutation.h"
#include "build/torsions.h"
#include "model/frames.h"
#include "model/hydrogen_edits.h"
#include "model/layer_geometry.h"
#include "model/layer_lifecycle.h"
#include "model/records.h"
#include "model/selection.h"
#include "model/services.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/undo_records.h"
#include "view/color_schemes.h"
#include "view/mouse_drags.h"
#include "view/view_fitting.h"

namespace {

void ExchangeViewFrames() {
  SwapFrames(gViewFrame, gUndoViewFrame);
  gRedrawFlags |= kRedrawDisplay;
}

// The zoom drag's factors are kept x 100; undo divides by them, redo
// multiplies.
void ReplayZoomDrag(bool undo) {
  if (!(gUndoZoomStep > 0) || !(gUndoZoomStepA > 0) || !std::isfinite(gUndoZoomStep)) return;
  const double factor = undo ? 100.0 / gUndoZoomStep : gUndoZoomStep * 0.01;
  gZoomStep = undo ? 100.0 / gUndoZoomStepA : gUndoZoomStepA * 0.01;
  if (CheckMovableLayers() != 0) return;
  gZoom *= factor;
  gRedrawFlags |= kRedrawDisplay;
}

// Kind 5: the residue gets the saved angles back and the saved ones become
// the angles it had, so that the next Undo or Redo swaps again.
bool ReplayPhiPsi(bool undo) {
  const int l = gUndoPhiPsiLayer, g = gUndoPhiPsiGroup;
  if (!IsLoadedLayer(l) || g < 0 || g >= gLayer[l].groupCount()) return false;
  if (undo) SaveSelection(l);
  double phi = 0, psi = 0;
  MeasurePhiPsi(l, g, phi, psi);
  for (auto& group : gLayer[l].groups) group->flags &= ~kGroupSelected;
  gLayer[l].groups[g]->flags |= kGroupSelected;
  GroupRecord& residue = *gLayer[l].groups[g];
  const bool carbonyl = gUndoHasCarbonyl && residue.atomCount > 3;
  double carbonylNow[3] = {0, 0, 0};
  if (carbonyl) std::copy(residue.atom(3), residue.atom(3) + 3, carbonylNow);
  SetPhiPsiOmega(l, gUndoPhi, gUndoPsi, gUndoOmega);
  // The turn places the carbonyl O again; the one it had comes back
  // instead, and the one it leaves is kept for the next swap.
  if (carbonyl) {
    std::copy(gUndoCarbonyl, gUndoCarbonyl + 3, residue.atom(3));
    std::copy(carbonylNow, carbonylNow + 3, gUndoCarbonyl);
  }
  if (undo) {
    RestoreSelection(l);
    gRedrawFlags |= kRedrawDisplay | kRedrawRama;
  } else {
    gRedrawFlags |= kRedrawDisplay;
  }
  ComputeBoundingBox(l);
  gUndoPhi = phi;
  gUndoPsi = psi;
  MarkLayerChanged(l);
  return true;
}

// After a replayed move: the hydrogens the program built on the residues
// it moved, and on the residues linked to them, are placed again where Add
// Hydrogens places them for the atoms as they now stand (a hydroxyl's or a
// ring's place is chosen by the surroundings the move changed; Add
// Hydrogens run between the move and its Undo chose for the moved ones).
// A file's hydrogens went with their carriers.
void PlaceHydrogensOfReplayedMove() {
  const TransformUndo& t = gTransformUndo;
  for (int l = 0; l < kMaxLayers && l < static_cast<int>(t.selected.size()); ++l) {
    if (t.selected[l].empty() || !IsLoadedLayer(l) || !LayerHasOwnHydrogens(l)) continue;
    const LayerRecord& L = gLayer[l];
    const std::vector<uint8_t> moved = GroupsMovedWith(L, t.selected[l]);
    const int n = std::min<int>(L.groupCount(), static_cast<int>(moved.size()));
    for (int g = 0; g < n; ++g) {
      const bool near = moved[g] || (g > 0 && moved[g - 1] && (L.groups[g]->flags & kGroupLinkedPrev)) ||
                        (g + 1 < n && moved[g + 1] && (L.groups[g]->flags & kGroupLinkedNext));
      if (near) PlaceBuiltHydrogensAgain(l, g);
    }
  }
}

// The hydrogens move with their groups, as in the drag itself; only the
// H-bonds, which the new places change, are dropped. The move counts as an
// edit of the layers it moves (ReapplyTransformUndo).
bool ReplaySelectionMove(bool undo) {
  const int l = gTransformUndo.layer;
  gRedrawFlags |= kRedrawDisplay;
  if (!IsLoadedLayer(l) || !(gLayer[l].flags & kLayerCanMove)) return true;
  FreeLayerHBonds(l);
  if (!ReapplyTransformUndo(undo)) return false;
  PlaceHydrogensOfReplayedMove();
  return true;
}

bool ReplayTransformation(bool undo) {
  if (!ReapplyTransformUndo(undo)) return false;
  PlaceHydrogensOfReplayedMove();
  gRedrawFlags |= kRedrawDisplay | kRedrawMenus;
  return true;
}

template <typename Fn>
void ForUndoLayers(Fn fn) {
  if (gUndoLayer == kUndoAllLayers) {
    for (int l = 0; l <= gLastLayer && l < kMaxLayers; ++l) fn(l);
  } else if (IsLoadedLayer(gUndoLayer)) {
    fn(gUndoLayer);
  }
}

// Acts on kind; false when its record no longer fits the layers.
bool Replay(int kind, bool undo) {
  switch (kind) {
    case kUndoViewTranslate:
    case kUndoViewRotate:
    case kUndoViewCentre:
      ExchangeViewFrames();
      return true;
    case kUndoZoomDrag:
      ReplayZoomDrag(undo);
      return true;
    case kUndoCentreAndZoom:
      std::swap(gZoom, gUndoZoom);
      ExchangeViewFrames();
      return true;
    case kUndoPhiPsi:
      return ReplayPhiPsi(undo);
    case kUndoGroupFlag:
      if (!ExchangeGroupFlagUndo()) return false;
      gPendingCurrentLayer = gCurrentLayer;
      gRedrawFlags |= 0x2F;
      return true;
    case kUndoTransformation:
      return ReplayTransformation(undo);
    case kUndoSelectionTranslate:
    case kUndoSelectionRotate:
      return ReplaySelectionMove(undo);
    case kUndoLayerMoveAlias:
    case kUndoLayerMove:
      if (!ExchangeLayerMoveUndo(undo)) return false;
      gRedrawFlags |= kRedrawDisplay | kRedrawMenus;
      return true;
    case kUndoColors:
      ForUndoLayers(SwapUndoColors);
      gRedrawFlags |= 0xF;
      return true;
    default:
      return true;
  }
}

}  // namespace

void UndoLastOperation() {
  const int kind = gUndoKind;
  if (!Replay(kind, true)) {
    ClearUndo();
    return;
  }
  gRedoKind = kind;
  gUndoKind = 0;
  gRedrawFlags |= kRedrawMenus;
}

void RedoLastOperation() {
  const int kind = gRedoKind;
  if (!Replay(kind, false)) {
    ClearUndo();
    return;
  }
  gUndoKind = kind;
  gRedoKind = 0;
  gRedrawFlags |= kRedrawMenus;
}
