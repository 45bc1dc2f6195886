// The four drag handlers of the 3D view. In view mode a step only changes
// the view frame. In layer mode (some layer fixed) every movable layer is
// taken into view space, the previous drag step taken out, the new
// accumulated drag frame put in and the layer taken back to model space;
// at the end its frame is refitted from its seven axis points. Move
// Selection does the same to the selected groups of the current layer and
// leaves the drag as the Matrix dialog's transformation; when every group
// is selected the drag takes the layer out of its crystal cell
// (TransformLayer), its frame staying.
//
// Departures: a zoom step of d pixels is the product of d one-pixel
// factors (1.01 or 0.99), not (d + 100) / 100, so a fast drag whose motion
// events were merged zooms as far as the same drag made slowly, and the
// zoom never becomes 0 or NaN; a pixel that would leave the zoom limits is
// refused; in Move Selection mode with nothing
// selected the drag says so once instead of at every step; the layer moves
// of one step use one new drag frame for every layer (the step is not
// applied once per layer); a Move Selection drag leaves the layer's axis
// points alone instead of exchanging them with a saved copy at every step,
// which left a translation's axis points at a stale copy (and a later drag
// of the layer refitted its frame from it); a drag that moved layers counts
// as an edit of each (closing asks before the placement is lost), and a
// press released without motion refits no frame.
#include "view/mouse_drags.h"

#include <cmath>

#include "model/alerts.h"
#include "model/frames.h"
#include "model/hbonds.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/undo_places.h"
#include "model/undo_records.h"
#include "view/redraw.h"
#include "view/scene_primitives.h"
#include "view/view_hooks.h"

ReferenceFrame gDragFrame{};
uint8_t gDragMovesLayers = 0;
double gZoomDragFactor = 1.0;
double gZoomStep = 1.0;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadiansPerPixel = kPi / 180.0;

uint8_t gSavedGlFrameDrawn = 0;
bool gSelectionWarned = false;
// A step of this drag moved the movable layers (not only the view).
bool gLayersMoved = false;

enum class DragMode { kView, kLayers, kSelection };

DragMode CurrentMode() {
  if (gMoveSelectionOnly) return DragMode::kSelection;
  return gDragMovesLayers ? DragMode::kLayers : DragMode::kView;
}

bool NoLayerCanMove() {
  int count = 0;
  MovableLayerMask(count);
  return count == 0;
}

bool CurrentLayerHasSelection() {
  if (!IsLoadedLayer(gCurrentLayer)) return false;
  for (const auto& g : gLayer[gCurrentLayer].groups)
    if (g && (g->flags & kGroupSelected)) return true;
  return false;
}

void SetCursorFor(int base, int controlOnly, int optionOnly, int controlAndOption) {
  if (!gViewHooks.SetDragCursor) return;
  int k = 0;
  if (controlAndOption) k = 3;
  else if (optionOnly) k = 2;
  else if (controlOnly) k = 1;
  gViewHooks.SetDragCursor(base + k);
}

void RedrawStep() {
  if (!gDrawDirect) RenderDisplayWindow();
}

// Begin step common to rotation and translation.
void BeginMove() {
  gInMotion = 1;
  gSelectionWarned = false;
  gLayersMoved = false;
  if (gMoveSelectionOnly) {
    for (int l = 0; l <= gLastLayer && l < kMaxLayers; ++l) {
      gLayer[l].hbonds.clear();
      gLayer[l].hbonds.shrink_to_fit();
    }
    gDragMovesLayers = 0;
    SetIdentityFrame(gDragFrame);
    KeepPlacesBefore(IsLoadedLayer(gCurrentLayer) ? 1u << gCurrentLayer : 0u);
  } else {
    int count = 0;
    MovableLayerMask(count);
    gDragMovesLayers = count < gLastLayer + 1;
    if (gDragMovesLayers) {
      SetIdentityFrame(gDragFrame);
      SaveLayerFramesForUndo();
      KeepPlacesBefore(MovableLayerMask(count));
    }
    CopyFrame(gUndoViewFrame, gViewFrame);
  }
  SaveDragDrawState();
}

// Replaces the drag frame by `next` on the moving coordinates: out of the
// old drag (in view space), into the new one. flags 0 whole layers, or
// kTransformSelectedOnly for the selection of the current layer.
void MoveByDragFrame(const ReferenceFrame& next, int flags) {
  ReferenceFrame inverseView, inverseDrag;
  InvertFrame(inverseView, gViewFrame);
  InvertFrame(inverseDrag, gDragFrame);
  auto move = [&](int l) {
    TransformLayer(l, gViewFrame, flags);
    TransformLayer(l, inverseDrag, flags);
    TransformLayer(l, next, flags);
    TransformLayer(l, inverseView, flags);
  };
  if (flags & kTransformSelectedOnly) {
    move(gCurrentLayer);
  } else {
    // A whole layer takes the four as one move: one pass over its atoms a
    // step, not four, on a large layer.
    const ReferenceFrame step = ComposeFrames(ComposeFrames(ComposeFrames(gViewFrame, inverseDrag), next), inverseView);
    int count = 0;
    const uint32_t mask = MovableLayerMask(count);
    for (int l = 0; l <= gLastLayer && l < kMaxLayers; ++l)
      if (mask & (1u << l)) {
        TransformLayer(l, step, flags);
        gLayer[l].flags |= kLayerFrameMoved;
      }
    gLayersMoved = true;
    gRedrawFlags |= kRedrawMenus;
  }
  CopyFrame(gDragFrame, next);
}

// One move step of rotation or translation given as a change of a frame.
template <typename Change>
void MoveStep(Change&& change) {
  switch (CurrentMode()) {
    case DragMode::kView:
      change(*gViewFramePtr);
      RedrawStep();
      break;
    case DragMode::kLayers: {
      ReferenceFrame next = gDragFrame;
      change(next);
      MoveByDragFrame(next, 0);
      RedrawStep();
      break;
    }
    case DragMode::kSelection: {
      if (!IsLoadedLayer(gCurrentLayer) || !(gLayer[gCurrentLayer].flags & kLayerCanMove)) break;
      if (!CurrentLayerHasSelection()) {
        if (!gSelectionWarned) ShowAlert("Nothing has been selected. Only Selected Groups are transformed");
        gSelectionWarned = true;
        break;
      }
      ReferenceFrame next = gDragFrame;
      change(next);
      MoveByDragFrame(next, kTransformSelectedOnly);
      if (gUpdateHBondsWhileMoving) {
        LayerRecord& layer = gLayer[gCurrentLayer];
        for (int g = 0; g < layer.groupCount(); ++g)
          if (layer.groups[g] && (layer.groups[g]->flags & kGroupSelected))
            UpdateGroupHBondsAndClashes(gCurrentLayer, g, true, nullptr, nullptr);
        // Since the drag began the table holds the moved groups' records
        // alone (BeginMove), found again just now: it is in step with the
        // move, and no search of the whole layer replaces it.
        layer.hbondsAt = layer.edits;
      }
      RedrawStep();
      break;
    }
  }
}

// End step common to rotation and translation; returns the undo kind.
int EndMove(int viewKind, int selectionKind) {
  if (gMoveSelectionOnly) {
    CopyFrame(gTransformMatrix, gDragFrame);
    if (!PlacesChangedSinceBefore()) {
      // A drag that moved nothing (nothing selected, the layer held) is no
      // command: Undo still gives back the last one.
      DropPlacesBefore();
    } else {
      // The undo keeps its own copy of the drag, the view it was made in
      // and the groups it moved; the Matrix dialog may change
      // gTransformMatrix.
      const bool saveReverse = gTransformReverse;
      gTransformReverse = 0;
      RecordTransformUndo(selectionKind, gCurrentLayer, false);
      KeepPlacesAfter();
      gTransformReverse = saveReverse;
    }
  } else if (gDragMovesLayers) {
    int count = 0;
    const uint32_t mask = MovableLayerMask(count);
    // The layers a drag moved are where a save writes them, and their
    // frames (TALMAT) with them: an edit of each. A click that moved
    // nothing leaves them as they were.
    for (int l = 0; l <= gLastLayer && l < kMaxLayers; ++l)
      if (gLayersMoved && (mask & (1u << l))) {
        RefitLayerFrame(l);
        gLayer[l].flags |= kLayerFrameMoved;
        MarkLayerChanged(l);
      }
    RecordLayerMoveUndo(mask);
    KeepPlacesAfter();
  } else {
    RecordUndo(viewKind);
  }
  EndDragDrawState();
  gInMotion = 0;
  gRedrawFlags |= kRedrawMenus;
  return 1;
}

// The exact rigid frame of the axis points: rows are the images of the unit
// axes, orthonormalised; centre 0; translation the images' centroid.
void FitAxisPoints(const double axis[7][3], ReferenceFrame& frame) {
  Point3 centroid;
  for (int i = 0; i < 7; ++i) centroid = centroid + Point3(axis[i]);
  centroid = centroid * (1.0 / 7.0);
  Point3 rows[3];
  for (int i = 0; i < 3; ++i) rows[i] = (Point3(axis[i]) - Point3(axis[i + 4])) * 0.5;
  auto unit = [](Point3 v) {
    const double l = Length(v);
    return l > 0 ? v * (1.0 / l) : v;
  };
  rows[0] = unit(rows[0]);
  rows[1] = unit(rows[1] - rows[0] * Dot(rows[1], rows[0]));
  rows[2] = Cross(rows[0], rows[1]);
  for (int i = 0; i < 3; ++i) StorePoint(frame.m[i], rows[i]);
  StorePoint(frame.m[3], Point3());
  StorePoint(frame.m[4], centroid);
}

}  // namespace

uint32_t MovableLayerMask(int& count) {
  uint32_t mask = 0;
  count = 0;
  for (int l = 0; l <= gLastLayer && l < kMaxLayers; ++l)
    if (gLayer[l].flags & kLayerCanMove) {
      mask |= 1u << l;
      ++count;
    }
  return mask;
}

int CheckMovableLayers() {
  if (!NoLayerCanMove()) return 0;
  ShowAlert("Cannot move anything because no layer is marked as 'can move' in the control Panel");
  return 1;
}

void SaveDragDrawState() { gSavedGlFrameDrawn = gGlFrameDrawn; }

void EndDragDrawState() {
  gGlFrameDrawn = gSavedGlFrameDrawn;
  gInMotion = 0;
}

void RefitLayerFrame(int layer) {
  if (!IsLoadedLayer(layer)) return;
  LayerRecord& l = gLayer[layer];
  if (gViewHooks.FitCoordinateSets) {
    double reference[7][3], moving[7][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0},
                                            {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    for (int i = 0; i < 7; ++i)
      for (int k = 0; k < 3; ++k) reference[i][k] = l.axisPoints[i][k];
    gViewHooks.FitCoordinateSets(&reference[0][0], &moving[0][0], 7, l.frame);
  } else {
    FitAxisPoints(l.axisPoints, l.frame);
  }
}

int RotateDrag(int phase, int dx, int dy, int controlOnly, int optionOnly, int controlAndOption) {
  if (NoLayerCanMove()) return 1;
  if (phase == 1) {
    BeginMove();
    if (dx == 0 && dy == 0) return 0;
    phase = 0;
  }
  SetCursorFor(0, controlOnly, optionOnly, controlAndOption);
  if (phase == 2) return EndMove(2, 10);
  if (dx == 0 && dy == 0) return 1;
  double ax = 0, ay = 0, az = 0;
  if (controlAndOption) {
    az = -dx * kRadiansPerPixel;
  } else if (controlOnly) {
    ax = dy * kRadiansPerPixel;
  } else if (optionOnly) {
    ay = dx * kRadiansPerPixel;
  } else {
    ax = dy * kRadiansPerPixel;
    ay = dx * kRadiansPerPixel;
  }
  MoveStep([&](ReferenceFrame& f) {
    if (ax != 0) RotateFrameX(f, ax);
    if (ay != 0) RotateFrameY(f, ay);
    if (az != 0) RotateFrameZ(f, az);
  });
  return 1;
}

int TranslateDrag(int phase, int dx, int dy, int controlOnly, int optionOnly, int controlAndOption) {
  if (NoLayerCanMove()) return 1;
  if (phase == 1) {
    BeginMove();
    if (dx == 0 && dy == 0) return 0;
    phase = 0;
  }
  SetCursorFor(4, controlOnly, optionOnly, controlAndOption);
  if (phase == 2) {
    const int result = EndMove(1, 9);
    gCenterShift[0] = gCenterShift[1] = gCenterShift[2] = 0;
    return result;
  }
  if (dx == 0 && dy == 0) return 1;
  const double s = gGlFrameDrawn && gZoom > 0 ? 0.8 / gZoom : 0.1;
  double shift[3] = {s * dx, -s * dy, 0};
  if (controlAndOption) {
    shift[0] = 0;
    shift[1] = 0;
    shift[2] = s * dy;
  } else if (controlOnly) {
    shift[1] = 0;
  } else if (optionOnly) {
    shift[0] = 0;
  }
  MoveStep([&](ReferenceFrame& f) {
    for (int k = 0; k < 3; ++k) f.m[4][k] += shift[k];
  });
  return 1;
}

int ZoomDrag(int phase, int dx, int dy, int /*controlOnly*/, int /*optionOnly*/, int /*controlAndOption*/) {
  if (NoLayerCanMove()) return 1;
  if (phase == 1) {
    gZoomDragFactor = 1.0;
    SaveDragDrawState();
    gInMotion = 1;
    return 0;
  }
  if (gViewHooks.SetDragCursor) gViewHooks.SetDragCursor(8);
  if (phase == 2) {
    EndDragDrawState();
    gUndoZoomStep = gUndoZoomStepA = gUndoZoomStepB = gZoomDragFactor * 100;
    RecordUndo(kUndoZoomDrag);
    gInMotion = 0;
    gRedrawFlags |= kRedrawMenus;
    return 1;
  }
  if (dx == 0 && dy == 0) return 1;
  const int d = std::abs(dy) < std::abs(dx) ? dx : dy;
  // A step of d pixels zooms as d steps of one pixel (x1.01 down, x0.99
  // up), so that merged motion events zoom as far as the single steps they
  // stand for. A pixel that would leave the zoom limits is refused, and so
  // are the rest of the step's pixels, which go the same way.
  const double unit = d > 0 ? 1.01 : 0.99;
  double f = 1.0;
  for (int i = 0, n = std::abs(d); i < n; ++i) {
    const double zoom = gZoom * f * unit;
    if (!(zoom >= kMinZoom && zoom <= kMaxZoom)) break;
    f *= unit;
  }
  gZoomDragFactor *= f;
  gZoom *= f;
  gZoomStep = f;
  RedrawStep();
  return 1;
}

int SlabDrag(int phase, int /*dx*/, int dy, int /*controlOnly*/, int /*optionOnly*/, int /*controlAndOption*/) {
  if (NoLayerCanMove()) return 1;
  if (dy == 0) return 1;
  if (phase == 1) {
    SaveDragDrawState();
    return 0;
  }
  if (phase == 2) {
    gRedrawFlags |= kRedrawMenus;
    EndDragDrawState();
    return 1;
  }
  gSlabCenter += 0.1 * dy;
  gSlabNear = gSlabCenter - gSlabDepth;
  gSlabFar = gSlabCenter + gSlabDepth;
  RedrawStep();
  return 1;
}
