// Centring and fitting of the 3D view. The centre is the middle of the box
// of the displayed atoms; the zoom is found by starting far out (zoom 0.2)
// and growing it by 10 % until the box's far corner leaves the window, then
// stepping back twice (a factor 1.21).
//
// Departures: the fitted box is padded by kFitMargin, so a lone atom gets a
// zoom that shows it whole instead of running into the limit of 10000 with
// the eye inside the atom; a window or field of view that gives no camera
// distance leaves distance and zoom as they were instead of making the zoom
// infinite; vertices and groups read from a surface are range-checked.
#include "view/view_fitting.h"

#include <algorithm>
#include <cmath>

#include "model/alerts.h"
#include "model/frames.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/undo_places.h"
#include "model/undo_records.h"
#include "model/window_slots.h"
#include "view/camera.h"
#include "view/displayed_atoms.h"
#include "view/frame.h"
#include "view/window_projection.h"

double gUndoZoom = 1.0;
int32_t gHalfDisplayWidth = 0;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kBoxStart = 99999999.0;
constexpr double kBoxLimit = 99999990.0;

struct Box {
  double min[3] = {kBoxStart, kBoxStart, kBoxStart};
  double max[3] = {-kBoxStart, -kBoxStart, -kBoxStart};
  void Add(const double* p) {
    for (int k = 0; k < 3; ++k) {
      min[k] = std::min(min[k], p[k]);
      max[k] = std::max(max[k], p[k]);
    }
  }
  // False while nothing was added (a bound still at its start value).
  bool Valid() const {
    for (int k = 0; k < 3; ++k)
      if (std::fabs(min[k]) > kBoxLimit || std::fabs(max[k]) > kBoxLimit) return false;
    return true;
  }
};

void ResetSlab() {
  gSlabNear = 0 - gSlabDepth;
  gSlabFar = gSlabDepth + 0;
  gSlabCenter = 0;
}

double BoxCornerExtreme(int layer, int axis, bool largest) {
  double v = largest ? -kBoxStart : kBoxStart;
  if (!IsLoadedLayer(layer)) return v;
  for (const auto& corner : gLayer[layer].boxCorners)
    v = largest ? std::max(v, corner[axis]) : std::min(v, corner[axis]);
  return v;
}

}  // namespace

void RecordCentringUndo() {
  CopyFrame(gUndoViewFrame, gViewFrame);
  gUndoZoom = gZoom;
  RecordUndo(kUndoCentreAndZoom);
}

void CenterViewOnDisplayed(bool undoable) {
  Box box;
  ForEachDisplayedAtom([&box](const double* p) { box.Add(p); });
  if (!box.Valid()) return;
  float c[3];
  for (int k = 0; k < 3; ++k) c[k] = static_cast<float>(box.max[k] - (box.max[k] - box.min[k]) * 0.5);
  if (undoable) RecordCentringUndo();
  SetFrameRow(gViewFrame, 3, c[0], c[1], c[2]);
  SetFrameRow(gViewFrame, 4, 0, 0, 0);
  AdjustView();
  ResetSlab();
  gRedrawFlags |= kRedrawDisplay;
}

void CenterViewOnGroups(int layer, uint32_t mask) {
  if (!IsLoadedLayer(layer)) return;
  LayerRecord& l = gLayer[layer];
  Box box;
  int first = -1, last = -1;
  for (int i = 0; i < l.groupCount(); ++i) {
    GroupRecord* g = l.groups[i].get();
    if (!g || !(g->flags & mask)) continue;
    if (first < 0) {
      first = i;
      gCenterLayer = layer;
      gCenterGroup = i;
      gCenterAtom = 0;
    }
    last = i;
    g->flags |= kGroupShown;
    ForEachPlacedLeadingAtom(*g, FitAtomLimit(*g, false), [&box](const double* p) { box.Add(p); });
  }
  if (first < 0 || !box.Valid()) return;
  gCenterGroup = first + (last - first) / 2;
  RecordCentringUndo();
  for (int k = 0; k < 3; ++k) {
    gViewFrame.m[3][k] = box.min[k] + (box.max[k] - box.min[k]) * 0.5;
    gViewFrame.m[4][k] = 0;
  }
  ResetSlab();
  gRedrawFlags |= kRedrawDisplay;
}

void SelectCavityGroups(int layer, int cavity, bool alone) {
  if (!IsLoadedLayer(layer)) return;
  LayerRecord& l = gLayer[layer];
  if (l.cavities.empty()) return;
  for (auto& g : l.groups)
    if (g) g->flags &= ~kGroupSelected;
  const auto vertexCount = l.surfaceVertices.size();
  for (const SurfaceTriangle& t : l.surfaceTriangles) {
    if (t.patch != static_cast<uint32_t>(cavity)) continue;
    for (int32_t v : t.vertex) {
      if (v < 0 || static_cast<size_t>(v) >= vertexCount) continue;
      const uint32_t group = l.surfaceVertices[v].group;
      if (group < l.groups.size() && l.groups[group]) l.groups[group]->flags |= kGroupSelected;
    }
  }
  CenterViewOnGroups(layer, kGroupSelected);
  if (alone) {
    for (CavityRecord& c : l.cavities) c.flags &= ~kCavityShown;
    // Show exactly the selected groups, backbone and side chain.
    for (auto& g : l.groups) {
      if (!g) continue;
      const uint32_t bits = (g->flags & kGroupSelected) ? 3u : 0u;
      g->flags = (g->flags & ~3u) | bits;
    }
  }
  if (cavity >= 0 && static_cast<size_t>(cavity) < l.cavities.size())
    l.cavities[cavity].flags |= kCavityShown;
}

void UpdateEyeDistance() {
  const int hw = static_cast<int16_t>(gDisplayWidth) / 2;
  const int hh = static_cast<int16_t>(gDisplayHeight) / 2;
  gHalfDisplayWidth = hw;
  gStereoPairOffset = hw;
  const double t = std::tan(gFieldOfView * kPi / 180.0 * 0.5);
  const double distance = std::min(hw, hh) / t;
  if (!(distance > 0) || !std::isfinite(distance)) return;
  if (gCameraDistance > 0 && std::isfinite(gCameraDistance)) gZoom *= distance / gCameraDistance;
  gCameraDistance = distance;
}

void AdjustView() {
  Box box;
  ForEachDisplayedAtom([&box](const double* p) {
    const Point3 v = MapPointToFrame(p[0], p[1], p[2], gViewFrame);
    const double q[3] = {v.x, v.y, v.z};
    box.Add(q);
  });
  if (!box.Valid()) return;
  const Point3 corner = MapPointFromFrame(box.max[0] + kFitMargin, box.max[1] + kFitMargin,
                                          box.max[2] + kFitMargin, gViewFrame);
  const double m[3] = {corner.x, corner.y, corner.z};
  if (gDisplayWindowSlot.window == nullptr) {
    ShowAlert("Attempt to AdjustView too early");
    return;
  }
  gStereoEye = 1;
  UpdateEyeDistance();
  SetupCamera();
  int limit = gDisplayWidth;
  if (gStereoOn && gStereoMode == 0) {
    gStereoPairOffset = gHalfDisplayWidth - gStereoSeparation;
    limit /= 2;
  }
  gZoom = 0.2;
  for (;;) {
    SetupCamera();
    int x = 0, y = 0;
    if (!ProjectPointToWindowWide(m, x, y) || x < 0 || x > limit || y < 0 || y > gDisplayHeight) break;
    gZoom *= 1.1;
    if (gZoom >= 1e4) return;
  }
  gZoom /= 1.21;
}

bool ApplyTransformation(bool inCrystal) {
  // The reverse is the transpose, which undoes only a rigid motion (a
  // rotation typed to the dialog's precision is applied as the rotation).
  if (gTransformReverse && !IsTypedRotationFrame(gTransformMatrix)) {
    ShowAlert("The transformation is not a rotation and a translation: it cannot be applied in reverse.");
    return false;
  }
  const int flags = (gTransformReverse ? (kTransformSelectedOnly | kTransformInverse) : kTransformSelectedOnly) |
                    (inCrystal ? kTransformInCrystal : 0);
  bool applied = false;
  if (gTransformAllLayers) {
    for (int l = 0; l <= gLastLayer; ++l) applied = TransformLayer(l, gTransformMatrix, flags) == 0 || applied;
  } else if (IsLoadedLayer(gCurrentLayer)) {
    applied = TransformLayer(gCurrentLayer, gTransformMatrix, flags) == 0;
  }
  gRedrawFlags |= kRedrawMenus | kRedrawDisplay;
  return applied;
}

void ApplyTransformationWithUndo(const ReferenceFrame* crystalOperator) {
  const bool inCrystal = crystalOperator && ShowsAsSameMatrix(gTransformMatrix, *crystalOperator);
  if (inCrystal) gTransformMatrix = *crystalOperator;
  KeepPlacesBefore(TransformedLayers(gCurrentLayer, gTransformAllLayers != 0));
  // Refused (nothing selected, no inverse): no command was carried out, and
  // Undo still gives back the last one that was.
  if (!ApplyTransformation(inCrystal)) return;
  // One that moved nothing (the identity) leaves the last one's Undo too.
  if (!PlacesChangedSinceBefore()) {
    DropPlacesBefore();
    return;
  }
  RecordTransformUndo(kUndoTransformation, gCurrentLayer, gTransformAllLayers != 0, inCrystal);
  KeepPlacesAfter();
}

double GetLayerBoxMinX(int layer) { return BoxCornerExtreme(layer, 0, false); }
double GetLayerBoxMaxX(int layer) { return BoxCornerExtreme(layer, 0, true); }
double GetLayerBoxMinY(int layer) { return BoxCornerExtreme(layer, 1, false); }
double GetLayerBoxMaxY(int layer) { return BoxCornerExtreme(layer, 1, true); }
double GetLayerBoxMinZ(int layer) { return BoxCornerExtreme(layer, 2, false); }
double GetLayerBoxMaxZ(int layer) { return BoxCornerExtreme(layer, 2, true); }
