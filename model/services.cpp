// The hook table of model/services.h with its least-body defaults.
#include "model/services.h"

#include <algorithm>

#include "model/records.h"
#include "model/state.h"

namespace {

int NoRibbonProfiles() { return 1; }
int NoDrag(int, int, int, int, int, int) { return 1; }
void NoDisplayGeometry() {}
void NoForceField() {}

// The box over every placed heavy atom of the layer, corners in the order
// max, min, then the six mixed ones; a layer without placed atoms keeps the
// start values (+1e7 as minimum, -1e7 as maximum).
void BoundingBoxOfAtoms(int layer) {
  if (layer < 0 || layer >= kMaxLayers) return;
  LayerRecord& L = gLayer[layer];
  double lo[3] = {1e7, 1e7, 1e7}, hi[3] = {-1e7, -1e7, -1e7};
  for (const auto& g : L.groups) {
    for (int a = 0; a < g->atomCount && 3 * a + 2 < static_cast<int>(g->coords.size()); ++a) {
      const double* p = g->atom(a);
      if (IsUnplaced(p[0]) || IsUnplaced(p[1]) || IsUnplaced(p[2])) continue;
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], p[k]);
        hi[k] = std::max(hi[k], p[k]);
      }
    }
  }
  const double corners[8][3] = {
      {hi[0], hi[1], hi[2]}, {lo[0], lo[1], lo[2]}, {lo[0], lo[1], hi[2]}, {lo[0], hi[1], lo[2]},
      {hi[0], lo[1], lo[2]}, {lo[0], hi[1], hi[2]}, {hi[0], lo[1], hi[2]}, {hi[0], hi[1], lo[2]},
  };
  for (int c = 0; c < 8; ++c)
    for (int k = 0; k < 3; ++k) L.boxCorners[c][k] = corners[c][k];
}

}  // namespace

// Members are named so that a new hook added to the table cannot shift the others.
ModelServices gServices = {
    .InitRibbonProfiles = NoRibbonProfiles,
    .RotateDrag = NoDrag,
    .ReadDisplayWindowGeometry = NoDisplayGeometry,
    .ComputeBoundingBox = BoundingBoxOfAtoms,
    .InitForceField = NoForceField,
};
