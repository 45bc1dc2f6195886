// Reversing and repeating the undoable operations. View kinds exchange the
// view frame (and zoom) with their saved copies; the zoom drag divides or
// multiplies by its factor; the others apply what their record kept
// (model/undo_records.h). A record that no longer fits the model (its atoms
// moved since with others, its residue went) changes nothing, says so where
// the user could not tell, and is forgotten: Undo and Redo grey out.
#include "shell/undo.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "analysis/residue_torsions.h"
#include "build/torsions.h"
#include "model/alerts.h"
#include "model/frames.h"
#include "model/hydrogen_edits.h"
#include "model/layer_geometry.h"
#include "model/layer_lifecycle.h"
#include "model/records.h"
#include "model/selection.h"
#include "model/services.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/undo_places.h"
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

// Kind 5: the residue gets the saved angles back, turning the side the drag
// turned, and the saved ones become the angles it had, so that the next
// Undo or Redo swaps again. The atoms the drag moved come back exactly; what
// was added or changed since on the turned side goes with it, as long as
// the residue keeps the angles the drag left.
bool ReplayPhiPsi(bool undo) {
  const int l = gUndoPhiPsiLayer, g = gUndoPhiPsiGroup;
  if (!IsLoadedLayer(l) || g < 0 || g >= gLayer[l].groupCount()) return false;
  std::vector<std::vector<uint8_t>> carried;
  const PlacesReplay way = CheckPlaces(carried);
  double phi = 0, psi = 0;
  GetPhiPsi(l, g, phi, psi);
  // Within the angles' rounding through a replay and back.
  constexpr double kSameAngle = 1e-3;
  const auto sameAngle = [](double a, double b) { return std::fabs(a - b) <= kSameAngle; };
  if (way == PlacesReplay::kChanged ||
      (way == PlacesReplay::kCarry && !(sameAngle(phi, gUndoPhiPsiLeft[0]) && sameAngle(psi, gUndoPhiPsiLeft[1])))) {
    ShowAlert(kUndoNotExactAlert);
    return false;
  }
  if (undo) SaveSelection(l);
  for (auto& group : gLayer[l].groups) group->flags &= ~kGroupSelected;
  gLayer[l].groups[g]->flags |= kGroupSelected;
  BeginPlacesReplay(carried);
  const uint8_t side = gMoveCTerminal;
  gMoveCTerminal = gUndoPhiPsiCTerminal;
  SetPhiPsiOmega(l, gUndoPhi, gUndoPsi, gUndoOmega);
  gMoveCTerminal = side;
  EndPlacesReplay();
  if (undo) {
    RestoreSelection(l);
    gRedrawFlags |= kRedrawDisplay | kRedrawRama;
  } else {
    gRedrawFlags |= kRedrawDisplay;
  }
  ComputeBoundingBox(l);
  gUndoPhiPsiLeft[0] = gUndoPhi;
  gUndoPhiPsiLeft[1] = gUndoPsi;
  gUndoPhi = phi;
  gUndoPsi = psi;
  MarkLayerChanged(l);
  return true;
}

// The hydrogens move with their groups, as in the drag itself; only the
// H-bonds, which the new places change, are dropped. The move counts as an
// edit of the layers it moves (ReapplyTransformUndo).
bool ReplaySelectionMove(bool undo) {
  const int l = gTransformUndo.layer;
  gRedrawFlags |= kRedrawDisplay;
  if (!IsLoadedLayer(l) || !(gLayer[l].flags & kLayerCanMove)) return true;
  FreeLayerHBonds(l);
  return ReapplyTransformUndo(undo);
}

bool ReplayTransformation(bool undo) {
  if (!ReapplyTransformUndo(undo)) return false;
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
    gRedrawFlags |= kRedrawMenus;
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
    gRedrawFlags |= kRedrawMenus;
    return;
  }
  gUndoKind = kind;
  gRedoKind = 0;
  gRedrawFlags |= kRedrawMenus;
}
