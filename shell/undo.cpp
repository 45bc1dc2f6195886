// Reversing and repeating the undoable operations. View kinds exchange the
// view frame (and zoom) with their saved copies; the zoom drag divides or
// multiplies by its factor; the others apply what their record kept
// (model/undo_records.h). A record that no longer fits the model (what it
// moved changed since, its residue went) changes nothing, says so where the
// user could not tell, and is forgotten: Undo and Redo grey out.
#include "shell/undo.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "analysis/residue_torsions.h"
#include "build/mutation.h"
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
#include "model/spatial_grid.h"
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
// was built since onto the turned side (a residue at its end, terminal
// groups) goes with it, as long as the residue keeps the angles the drag
// left.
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

// The groups a replay of the recorded move moves, layer by layer: those
// the command moved and what was built onto them since (CheckPlaces).
std::vector<std::vector<uint8_t>> GroupsOfReplayedMove() {
  std::vector<std::vector<uint8_t>> carried;
  CheckPlaces(carried);
  return carried;
}

// The heavy atoms of those groups, layer by layer, where they stand (x, y,
// z triples).
std::vector<std::vector<double>> AtomsOfReplayedMove(const std::vector<std::vector<uint8_t>>& groups) {
  std::vector<std::vector<double>> atoms(static_cast<size_t>(kMaxLayers));
  for (int l = 0; l < kMaxLayers && l < static_cast<int>(groups.size()); ++l) {
    if (groups[l].empty() || !IsLoadedLayer(l)) continue;
    const LayerRecord& L = gLayer[l];
    for (int g = 0; g < L.groupCount() && g < static_cast<int>(groups[l].size()); ++g)
      if (groups[l][g]) {
        const GroupRecord& G = *L.groups[g];
        atoms[l].insert(atoms[l].end(), G.coords.begin(), G.coords.begin() + 3 * std::min<long>(G.atomCount, G.coords.size() / 3));
      }
  }
  return atoms;
}

// After a replayed move: the hydrogens the program built whose place Add
// Hydrogens chooses by what surrounds them (a hydroxyl's, a ring's) are
// placed again for the atoms as they now stand, on every residue within
// reach of the moved atoms, where they were or where they are (an
// acceptor within the H-bond distance of such a hydrogen, or an atom
// within its clash distance, changes the choice): Add Hydrogens run
// between a move and its Undo chose for the moved surroundings. A file's
// hydrogens stay as they are.
void PlaceHydrogensOfReplayedMove(const std::vector<std::vector<uint8_t>>& groups,
                                  const std::vector<std::vector<double>>& before) {
  const std::vector<std::vector<double>> after = AtomsOfReplayedMove(groups);
  // A hydrogen stands at most 1.2 A from its carrier.
  const double reach = 1.2 + std::max({gHBondMaxDistH + gHBondToleranceH, 2.3});
  for (int l = 0; l < kMaxLayers; ++l) {
    if (!IsLoadedLayer(l) || !LayerHasOwnHydrogens(l)) continue;
    std::vector<double> points = l < static_cast<int>(before.size()) ? before[l] : std::vector<double>{};
    points.insert(points.end(), after[l].begin(), after[l].end());
    if (points.empty()) continue;
    SpatialGrid grid;
    BuildSpatialGrid(grid, std::move(points), reach);
    const LayerRecord& L = gLayer[l];
    std::vector<int> near;
    for (int g = 0; g < L.groupCount(); ++g) {
      const GroupRecord& G = *L.groups[g];
      bool reached = false;
      for (int a = 0; a < G.atomCount && !reached && 3 * static_cast<size_t>(a) + 2 < G.coords.size(); ++a)
        VisitPointsWithin(grid, G.atom(a), reach, [&reached](uint32_t, double) {
          reached = true;
          return false;
        });
      if (reached) near.push_back(g);
    }
    PlaceBuiltHydrogensAgain(l, near);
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
  const std::vector<std::vector<uint8_t>> groups = GroupsOfReplayedMove();
  const std::vector<std::vector<double>> before = AtomsOfReplayedMove(groups);
  if (!ReapplyTransformUndo(undo)) return false;
  PlaceHydrogensOfReplayedMove(groups, before);
  RenewPlacesLeft();
  return true;
}

bool ReplayTransformation(bool undo) {
  const std::vector<std::vector<uint8_t>> groups = GroupsOfReplayedMove();
  const std::vector<std::vector<double>> before = AtomsOfReplayedMove(groups);
  if (!ReapplyTransformUndo(undo)) return false;
  PlaceHydrogensOfReplayedMove(groups, before);
  RenewPlacesLeft();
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
