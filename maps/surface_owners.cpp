// Owners of surface vertices and map values on a surface.
//
// + The nearest atom is looked up in a spatial grid of the layer's atoms;
//   the atom found is the one the plain search over every atom finds (the
//   smallest distance, the first in group and atom order on a tie).
// + Map values are taken at grid points placed with the map's origin
//   shift (potential maps whose centre falls between steps).
#include <cmath>

#include "maps/surface_files.h"
#include "maps/surface_owners.h"
#include "model/alerts.h"
#include "model/frames.h"
#include "model/state.h"
#include "toolbox/events.h"

// Ties a layer's surface to its atoms and to map values. BuildLayerAtoms flattens the atoms of
// every group into one point list, and the position in that list is what NearestAtom returns and
// what indexes the group and atom arrays. MapSurfaceToAtoms uses both to write an owner into each
// vertex, while ProjectMapOnSurface works without atoms and writes only the vertex values.
void BuildLayerAtoms(int layer, LayerAtoms& out, double cellSize) {
  out.group.clear();
  out.atom.clear();
  std::vector<double> points;
  if (IsLoadedLayer(layer)) {
    const LayerRecord& L = gLayer[layer];
    for (size_t g = 0; g < L.groups.size(); ++g) {
      const GroupRecord* group = L.groups[g].get();
      if (!group) continue;
      // Stops at the last atom with three whole coordinates, even when atomCount promises more.
      for (int a = 0; a < group->atomCount && 3 * static_cast<size_t>(a) + 2 < group->coords.size(); ++a) {
        points.insert(points.end(), group->atom(a), group->atom(a) + 3);
        out.group.push_back(static_cast<uint32_t>(g));
        out.atom.push_back(static_cast<uint32_t>(a));
      }
    }
  }
  BuildSpatialGrid(out.grid, std::move(points), cellSize);
}

int64_t NearestAtom(const LayerAtoms& atoms, const double p[3], double radius, double below) {
  int64_t best = -1;
  double bestD2 = below;
  VisitPointsWithin(atoms.grid, p, radius, [&](uint32_t i, double d2) {
    // The index test makes ties independent of the order in which the grid visits points.
    // Requiring best >= 0 keeps the bound strict: with below = 25, a point at exactly 25 is
    // refused.
    if (d2 < bestD2 || (d2 == bestD2 && best >= 0 && i < best)) {
      bestD2 = d2;
      best = i;
    }
  });
  return best;
}

void MapSurfaceToAtoms(int layer) {
  if (!IsLoadedLayer(layer)) return;
  LayerRecord& L = gLayer[layer];
  LayerAtoms atoms;
  BuildLayerAtoms(layer, atoms, 5.0);
  uint64_t unmatched = 0;
  uint32_t deadline = TickCount() + 30;
  const long total = static_cast<long>(L.surfaceVertices.size());
  for (size_t v = 0; v < L.surfaceVertices.size(); ++v) {
    SurfaceVertex& vertex = L.surfaceVertices[v];
    double p[3];
    MapFloatPointToFrame(p, vertex.position[0], vertex.position[1], vertex.position[2], L.frame);
    // The two limits agree: 25 is the square of the radius 5.
    const int64_t i = NearestAtom(atoms, p, 5.0, 25.0);
    if (i >= 0) {
      vertex.atom = atoms.atom[static_cast<size_t>(i)];
      vertex.group = atoms.group[static_cast<size_t>(i)];
    } else {
      vertex.atom = vertex.group = 0;
      ++unmatched;
    }
    if (TickCount() > deadline) {
      if (UpdateProgress(99, total, static_cast<long>(v)) == 1) {
        CloseProgress();
        // A cancel resets every vertex, so no partly assigned surface remains.
        for (SurfaceVertex& w : L.surfaceVertices) w.atom = w.group = 0;
        return;
      }
      deadline = TickCount() + 30;
    }
  }
  CloseProgress();
  if (unmatched > L.surfaceVertices.size() / 2)
    ShowAlert("WARNING: This surface does pobably not belong to the currently active molecule.");
  else if (unmatched > 0)
    ShowAlert("Warning: Parts of this surface do not cover the currently active molecule.");
}

int ProjectMapOnSurface(int slot, int layer) {
  if (!IsLoadedLayer(layer) || gLayer[layer].surfaceVertices.empty()) return 1;
  if (slot < 0 || slot >= kMapSlotCount) return 1;
  const MapSlot& map = gMapSlots[slot];
  // A slot whose size disagrees with its extents is not indexed; its vertices get 0 and the call
  // still returns 0.
  const bool grid = !map.data.empty() && map.extent[0] > 0 && map.extent[1] > 0 && map.extent[2] > 0 &&
                    static_cast<uint64_t>(map.extent[0]) * map.extent[1] * map.extent[2] == map.data.size();
  float r[3];
  for (int k = 0; k < 3; ++k) r[k] = map.spacing[k] > 0 ? static_cast<float>(1.0 / map.spacing[k]) : 0.0f;
  for (SurfaceVertex& v : gLayer[layer].surfaceVertices) {
    int64_t i[3];
    bool inside = grid;
    for (int k = 0; k < 3 && inside; ++k) {
      // Rounds to the nearest grid point: position 3.2, shift 0 and spacing 0.5 give floor(6.4 +
      // 0.5) = 6. The range test is done in double, before the cast to integer.
      const double g = std::floor((v.position[k] - map.originShift[k]) * r[k] + 0.5);
      inside = g >= map.first[k] && g <= map.last[k];
      i[k] = inside ? static_cast<int64_t>(g) - map.first[k] : 0;
    }
    // x runs fastest: extents 10 and 20 with i = (3, 2, 1) give (1 * 20 + 2) * 10 + 3 = 223.
    v.value = inside ? map.data[static_cast<size_t>((i[2] * map.extent[1] + i[1]) * map.extent[0] + i[0])] : 0.0f;
  }
  return 0;
}
