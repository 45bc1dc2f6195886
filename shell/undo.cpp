// Reversing and repeating the undoable operations. View kinds exchange the
// view frame (and zoom) with their saved copies; the zoom drag divides or
// multiplies by its factor; the others apply what their record kept
// (model/undo_records.h). A record that no longer fits the model (what it
// moved changed since, its residue went) changes nothing, says so where the
// user could not tell, and is forgotten: Undo and Redo grey out. A replay
// of a move onto the model its command left gives back the other side's
// hydrogens too; onto one changed since, it places again those of the
// residues whose surroundings it changes.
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

// What a replay of a move decides of the hydrogens before it moves atoms:
// whether it gives back exactly what the record holds, the groups whose
// hydrogens changed since and keep theirs, and where the moved atoms were
// when hydrogens are to be placed again around them.
struct ReplayHydrogens {
  bool exact = false;
  std::vector<std::vector<uint8_t>> changedSince;
  std::vector<std::vector<double>> before;
};
ReplayHydrogens HydrogensBeforeReplay(PlacesReplay way, const std::vector<std::vector<uint8_t>>& groups);
void PlaceHydrogensAfterReplay(const ReplayHydrogens& h, const std::vector<std::vector<uint8_t>>& groups);

// Kind 5: the residue gets the saved angles back, turning the side the drag
// turned, and the saved ones become the angles it had, so that the next
// Undo or Redo swaps again. The atoms the drag moved come back exactly; what
// was built since onto the turned side (a residue at its end, terminal
// groups) goes with it, as long as the residue keeps the angles the drag
// left.
bool ReplayPhiPsi(bool undo) {
  const int l = gUndoPhiPsiLayer, g = gUndoPhiPsiGroup;
  if (!IsLoadedLayer(l) || g < 0 || g >= gLayer[l].groupCount()) return false;
  const PlacesCheck check = CheckPlaces();
  const PlacesReplay way = check.way;
  const std::vector<std::vector<uint8_t>>& carried = check.carried;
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
  const ReplayHydrogens hydrogens = HydrogensBeforeReplay(way, carried);
  if (undo) SaveSelection(l);
  for (auto& group : gLayer[l].groups) group->flags &= ~kGroupSelected;
  gLayer[l].groups[g]->flags |= kGroupSelected;
  BeginPlacesReplay(check);
  const uint8_t side = gMoveCTerminal;
  gMoveCTerminal = gUndoPhiPsiCTerminal;
  SetPhiPsiOmega(l, gUndoPhi, gUndoPsi, gUndoOmega);
  gMoveCTerminal = side;
  EndPlacesReplay();
  PlaceHydrogensAfterReplay(hydrogens, carried);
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
// Hydrogens chooses by what surrounds them (a hydroxyl's, a ring's, a
// histidine's tautomer) are placed again for the atoms as they now stand,
// on every residue whose surroundings the replay changed: one with an atom
// that moved and one that stayed within reach of it, where it was or where
// it is (an acceptor within the H-bond distance of such a hydrogen, or an
// atom within its clash distance, changes the choice): Add Hydrogens run
// between a move and its Undo chose for the moved surroundings. The atoms
// a replay moves move together, by one rigid transformation: a residue all
// of whose surroundings moved with it, or stayed with it, keeps the
// hydrogens that went with their carriers. A file's hydrogens stay as they
// are. With only (per layer, per group), only the residues it marks.
void PlaceHydrogensOfReplayedMove(const std::vector<std::vector<uint8_t>>& groups,
                                  const std::vector<std::vector<double>>& before,
                                  const std::vector<std::vector<uint8_t>>* only = nullptr) {
  // Within a thousandth of an Angstrom the replay left an atom in place.
  constexpr double kStayed = 1e-3;
  const double reach = BuiltHydrogenReach();
  for (int l = 0; l < kMaxLayers; ++l) {
    if (!IsLoadedLayer(l) || !LayerHasOwnHydrogens(l) || l >= static_cast<int>(groups.size()) ||
        l >= static_cast<int>(before.size()))
      continue;
    const LayerRecord& L = gLayer[l];
    const std::vector<uint8_t>& carried = groups[l];
    const std::vector<double>& was = before[l];
    // Atom by atom, in the order AtomsOfReplayedMove takes them, where each
    // atom of a carried group was; the moved atoms where they were and where
    // they are, the others where they stand.
    const auto atomsOf = [](const GroupRecord& G) {
      return std::min<int>(G.atomCount, static_cast<int>(G.coords.size() / 3));
    };
    const auto isCarried = [&carried](int g) { return g < static_cast<int>(carried.size()) && carried[g]; };
    std::vector<double> moved, stayed;
    std::vector<size_t> firstOf(static_cast<size_t>(L.groupCount()), 0);
    size_t k = 0;
    for (int g = 0; g < L.groupCount(); ++g) {
      const GroupRecord& G = *L.groups[g];
      firstOf[g] = k;
      for (int a = 0; a < atomsOf(G); ++a) {
        const double* now = G.atom(a);
        const double* then = isCarried(g) && 3 * (k + a) + 2 < was.size() ? &was[3 * (k + a)] : now;
        if (DistanceSquared(Point3(now), Point3(then)) > kStayed * kStayed) {
          moved.insert(moved.end(), then, then + 3);
          moved.insert(moved.end(), now, now + 3);
        } else {
          stayed.insert(stayed.end(), now, now + 3);
        }
      }
      if (isCarried(g)) k += static_cast<size_t>(atomsOf(G));
    }
    if (moved.empty() || stayed.empty()) continue;
    SpatialGrid movedGrid, stayedGrid;
    BuildSpatialGrid(movedGrid, std::move(moved), reach);
    BuildSpatialGrid(stayedGrid, std::move(stayed), reach);
    const auto within = [reach](const SpatialGrid& grid, const double* p) {
      bool near = false;
      VisitPointsWithin(grid, p, reach, [&near](uint32_t, double) {
        near = true;
        return false;
      });
      return near;
    };
    std::vector<int> near;
    for (int g = 0; g < L.groupCount(); ++g) {
      const GroupRecord& G = *L.groups[g];
      bool nearMoved = false, nearStayed = false;
      for (int a = 0; a < atomsOf(G) && !(nearMoved && nearStayed); ++a) {
        const double* now = G.atom(a);
        const size_t at = 3 * (firstOf[g] + static_cast<size_t>(a));
        const double* then = isCarried(g) && at + 2 < was.size() ? &was[at] : now;
        nearMoved = nearMoved || within(movedGrid, now) || within(movedGrid, then);
        nearStayed = nearStayed || within(stayedGrid, now) || within(stayedGrid, then);
      }
      if (nearMoved && nearStayed &&
          (!only || (l < static_cast<int>(only->size()) && g < static_cast<int>((*only)[l].size()) && (*only)[l][g])))
        near.push_back(g);
    }
    PlaceBuiltHydrogensAgain(l, near);
  }
}

// Whether the replay of the recorded move gives back exactly what the
// other side had: nothing it moved changed since and every hydrogen it
// gives back is where it left them. Then every atom it moved comes back as
// it was, the hydrogens too (PutBackOtherHydrogens), and none of them is
// placed again. A change since of the hydrogens of other groups (a
// mutation elsewhere) does not stop it: those groups keep their hydrogens.
// way: what CheckPlaces says of the model as it stands.
bool ReplayIsExact(PlacesReplay way) { return way == PlacesReplay::kExact && HydrogensAsLeft(); }

bool AnyGroup(const std::vector<std::vector<uint8_t>>& groups) {
  return std::any_of(groups.begin(), groups.end(),
                     [](const std::vector<uint8_t>& g) { return std::find(g.begin(), g.end(), 1) != g.end(); });
}

// After a replay of a move: the other side's hydrogens when it was exact,
// but for the groups whose hydrogens changed since, which keep theirs,
// placed again where the replay changed their surroundings (no side of
// the record has them); else those of the residues whose surroundings it
// changed placed again; then what it left is the record's.
void PlaceHydrogensAfterReplay(const ReplayHydrogens& h, const std::vector<std::vector<uint8_t>>& groups) {
  if (h.exact) {
    PutBackOtherHydrogens(h.changedSince);
    if (AnyGroup(h.changedSince)) PlaceHydrogensOfReplayedMove(groups, h.before, &h.changedSince);
  } else {
    PlaceHydrogensOfReplayedMove(groups, h.before);
  }
  KeepPlacesLeft();
}

ReplayHydrogens HydrogensBeforeReplay(PlacesReplay way, const std::vector<std::vector<uint8_t>>& groups) {
  ReplayHydrogens h;
  h.exact = ReplayIsExact(way);
  if (h.exact) h.changedSince = GroupsWithHydrogensChangedSince();
  if (!h.exact || AnyGroup(h.changedSince)) h.before = AtomsOfReplayedMove(groups);
  NoteHydrogensBeforeReplay();
  return h;
}

// The replay of a recorded move: the groups it moves are those the command
// moved and what was built onto them since; the hydrogens around them are
// placed again after it unless it gave back exactly what it found.
bool ReplayRecordedMove(bool undo) {
  const PlacesCheck check = CheckPlaces();
  const ReplayHydrogens hydrogens = HydrogensBeforeReplay(check.way, check.carried);
  if (!ReapplyTransformUndo(undo, check)) return false;
  PlaceHydrogensAfterReplay(hydrogens, check.carried);
  return true;
}

// What a replay came to.
enum class Replayed {
  kDone,       // the record's other side is in: it turns round
  kForgotten,  // it no longer fits the model: nothing changed, and it goes
  kHeld,       // it cannot be replayed now: nothing changed, and it stays as it is
};

Replayed Outcome(bool done) { return done ? Replayed::kDone : Replayed::kForgotten; }

// The hydrogens move with their groups, as in the drag itself; only the
// H-bonds, which the new places change, are dropped. The move counts as an
// edit of the layers it moves (ReapplyTransformUndo). A layer held still
// in the Control Panel since is moved by no drag, its replay included: the
// record waits, unchanged, for the layer to be free again (turned round
// without moving anything, its next replay would move the layer a second
// time).
Replayed ReplaySelectionMove(bool undo) {
  const int l = gTransformUndo.layer;
  gRedrawFlags |= kRedrawDisplay;
  if (!IsLoadedLayer(l)) return Replayed::kDone;
  if (!(gLayer[l].flags & kLayerCanMove)) {
    ShowAlert(kUndoLayerHeldAlert);
    return Replayed::kHeld;
  }
  FreeLayerHBonds(l);
  return Outcome(ReplayRecordedMove(undo));
}

bool ReplayTransformation(bool undo) {
  if (!ReplayRecordedMove(undo)) return false;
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

// Acts on kind.
Replayed Replay(int kind, bool undo) {
  switch (kind) {
    case kUndoViewTranslate:
    case kUndoViewRotate:
    case kUndoViewCentre:
      ExchangeViewFrames();
      return Replayed::kDone;
    case kUndoZoomDrag:
      ReplayZoomDrag(undo);
      return Replayed::kDone;
    case kUndoCentreAndZoom:
      std::swap(gZoom, gUndoZoom);
      ExchangeViewFrames();
      return Replayed::kDone;
    case kUndoPhiPsi:
      return Outcome(ReplayPhiPsi(undo));
    case kUndoGroupFlag:
      if (!ExchangeGroupFlagUndo()) return Replayed::kForgotten;
      gPendingCurrentLayer = gCurrentLayer;
      gRedrawFlags |= 0x2F;
      return Replayed::kDone;
    case kUndoTransformation:
      return Outcome(ReplayTransformation(undo));
    case kUndoSelectionTranslate:
    case kUndoSelectionRotate:
      return ReplaySelectionMove(undo);
    case kUndoLayerMoveAlias:
    case kUndoLayerMove:
      // The layers move whole: their hydrogens go with them.
      NoteHydrogensBeforeReplay();
      if (!ExchangeLayerMoveUndo(undo)) return Replayed::kForgotten;
      KeepPlacesLeft();
      gRedrawFlags |= kRedrawDisplay | kRedrawMenus;
      return Replayed::kDone;
    case kUndoColors:
      ForUndoLayers(SwapUndoColors);
      gRedrawFlags |= 0xF;
      return Replayed::kDone;
    default:
      return Replayed::kDone;
  }
}

// kind replayed, then made the operation on the other side (Undo's kind
// becomes the one to redo).
void ReplayAndTurn(int32_t& from, int32_t& to, bool undo) {
  const int kind = from;
  const Replayed r = Replay(kind, undo);
  gRedrawFlags |= kRedrawMenus;
  if (r == Replayed::kHeld) return;
  if (r == Replayed::kForgotten) {
    ClearUndo();
    return;
  }
  to = kind;
  from = 0;
}

}  // namespace

void UndoLastOperation() { ReplayAndTurn(gUndoKind, gRedoKind, true); }

void RedoLastOperation() { ReplayAndTurn(gRedoKind, gUndoKind, false); }
