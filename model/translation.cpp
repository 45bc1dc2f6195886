// Layer translation along one axis and the centring shift of the movable
// layers. Every coordinate of a group is moved, hydrogen slots included, so
// that hydrogens placed for the force field stay on their atoms; positions
// marking an unplaced atom (above 9e80) are left as they are.
#include "model/translation.h"

#include "model/layer_geometry.h"
#include "model/records.h"
#include "model/services.h"
#include "model/state.h"

namespace {

void ShiftCoordinate(double& c, double d) {
  if (!IsUnplaced(c)) c += d;
}

// Adds delta[k] to coordinate k of the atoms and polar hydrogens (all, or
// those of selected groups), of the label points and, when asked, of the
// axis points and box corners.
void ShiftLayer(LayerRecord& L, const double delta[3], bool selectedOnly, bool frameParts) {
  for (const auto& g : L.groups) {
    if (selectedOnly && !(g->flags & kGroupSelected)) continue;
    for (size_t i = 0; i + 2 < g->coords.size(); i += 3)
      for (int k = 0; k < 3; ++k) ShiftCoordinate(g->coords[i + k], delta[k]);
  }
  for (PolarHydrogen& h : L.polarHydrogens) {
    if (selectedOnly) {
      if (h.group >= L.groups.size() || !(L.groups[h.group]->flags & kGroupSelected)) continue;
    }
    for (int k = 0; k < 3; ++k) ShiftCoordinate(h.coords[k], delta[k]);
  }
  for (DistanceLabel& label : L.labels) {
    for (int k = 0; k < 3; ++k) {
      ShiftCoordinate(label.point1[k], delta[k]);
      ShiftCoordinate(label.point2[k], delta[k]);
    }
  }
  if (!frameParts) return;
  for (auto& p : L.axisPoints)
    for (int k = 0; k < 3; ++k) p[k] += delta[k];
  for (auto& p : L.boxCorners)
    for (int k = 0; k < 3; ++k) ShiftCoordinate(p[k], delta[k]);
}

void TranslateLayerAxis(int layer, int axis, double d) {
  if (layer < 0 || layer >= kMaxLayers) return;
  double delta[3] = {0, 0, 0};
  delta[axis] = d;
  ShiftLayer(gLayer[layer], delta, false, true);
}

}  // namespace

void TranslateLayerX(int layer, double dx) { TranslateLayerAxis(layer, 0, dx); }
void TranslateLayerY(int layer, double dy) { TranslateLayerAxis(layer, 1, dy); }
void TranslateLayerZ(int layer, double dz) { TranslateLayerAxis(layer, 2, dz); }

void TranslateAllLayersZ(double dz) {
  if (dz == 0) return;
  for (int i = 0; i <= gLastLayer && i < kMaxLayers; ++i) TranslateLayerZ(i, dz);
}

void ShiftMovableLayers(bool selectedOnly) {
  for (int i = 0; i <= gLastLayer && i < kMaxLayers; ++i) {
    LayerRecord& L = gLayer[i];
    if (!(L.flags & kLayerCanMove)) continue;
    ShiftLayer(L, gCenterShift, selectedOnly, !selectedOnly);
    if (selectedOnly) ComputeBoundingBox(i);
  }
}
