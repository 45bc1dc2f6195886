// Triangulate Map: the shown contour levels of the current map become the
// current layer's surface, every vertex owned by a group of the layer.
//
// + A density map's grid points find their nearest atom in a spatial grid
//   of the layer's atoms (the same atom the search over every atom finds).
// + Normals point out of the contoured region for every level above 0, of
//   a density map as of a potential map (the contour engine turns them
//   toward higher values).
#include "maps/triangulate_map.h"

#include <cmath>
#include <new>

#include "maps/contour.h"
#include "maps/emit_triangle.h"
#include "maps/surface_owners.h"
#include "maps/surface_store.h"
#include "model/alerts.h"
#include "model/crystal.h"
#include "model/frames.h"
#include "model/layer_lifecycle.h"
#include "model/map_slots.h"
#include "model/paths.h"
#include "model/state.h"
#include "toolbox/events.h"
#include "toolbox/quickdraw.h"

namespace {

SurfaceStore* gStore = nullptr;
void Store(int a, int b, int c) {
  if (gStore) gStore->AddTriangle(a, b, c);
}

// Owners of a density map's grid points; false on cancel.
bool NearestAtomOwners(int layer, MapSlot& slot, std::vector<SurfaceOwner>& owners) {
  LayerAtoms atoms;
  BuildLayerAtoms(layer, atoms, 4.0);
  const LayerRecord& L = gLayer[layer];
  const bool moved = L.flags & kLayerFrameMoved;
  const uint8_t coarse[3] = {slot.coarse[0], slot.coarse[1], slot.coarse[2]};
  slot.coarse[0] = slot.coarse[1] = slot.coarse[2] = 0;
  ComputeCellVectors();
  for (int k = 0; k < 3; ++k) slot.coarse[k] = coarse[k];
  const Point3 a = CellStepA(), b = CellStepB(), c = CellStepC();
  const Point3 shift(slot.originShift[0], slot.originShift[1], slot.originShift[2]);
  uint32_t deadline = TickCount() + 30;
  size_t i = 0;
  for (int32_t z = slot.first[2]; z <= slot.last[2]; ++z) {
    for (int32_t y = slot.first[1]; y <= slot.last[1]; ++y)
      for (int32_t x = slot.first[0]; x <= slot.last[0]; ++x, ++i) {
        Point3 p = a * x + b * y + c * z + shift;
        if (moved) p = MapPointToFrame(p, L.frame);
        const double q[3] = {p.x, p.y, p.z};
        int64_t best = -1;
        for (double radius = 4.0; best < 0 && radius < 1e5; radius *= 2) best = NearestAtom(atoms, q, radius, 9e7);
        owners[i].group = best >= 0 ? atoms.group[static_cast<size_t>(best)] : 0;
        owners[i].atom = best >= 0 ? static_cast<uint16_t>(atoms.atom[static_cast<size_t>(best)]) : 0;
        owners[i].flags = 1;
      }
    if (TickCount() > deadline) {
      if (UpdateProgress(23, slot.extent[2], z - slot.first[2]) == 1) {
        CloseProgress();
        return false;
      }
      deadline = TickCount() + 30;
    }
  }
  CloseProgress();
  return true;
}

}  // namespace

void TriangulateMap(int layer) {
  if (!IsLoadedLayer(layer) || gCurrentMap < 0 || gCurrentMap >= kMapSlotCount) return;
  MapSlot& slot = gMapSlots[gCurrentMap];
  LayerRecord& L = gLayer[layer];
  const uint64_t points = slot.data.size();
  if (points == 0 || L.groups.size() < 2) return;
  std::vector<SurfaceOwner> owners;
  try {
    owners.assign(points, SurfaceOwner{});
  } catch (const std::bad_alloc&) {
    ShowAlert("Not enough Memory for grid. Choose a lower resolution");
    return;
  }
  if (slot.kind == 0) {
    if (!NearestAtomOwners(layer, slot, owners)) return;
  } else {
    for (size_t i = 0; i < points; ++i) owners[i] = SurfaceOwner{slot.data[i] > 0 ? 0u : 1u, 0, 1};
  }
  FreeLayerSurface(layer);

  const std::string temp = PathFor(kPathTemp, "tmpsrf.bin");
  SurfaceStore store;
  if (temp.empty() || !store.Begin(layer, temp)) {
    if (temp.empty()) ShowAlert("Cannot write temp. surf file");
    return;
  }
  gSurfaceOwnerGrid.swap(owners);
  gStore = &store;
  auto savedSink = gSurfaceTriangleSink;
  gSurfaceTriangleSink = Store;
  const int32_t savedTarget = gOutputTarget;
  gOutputTarget = kTargetSurface;
  const uint8_t drawCell = slot.drawCell;
  slot.drawCell = 0;
  const float levels[2] = {slot.sigma * slot.level1, slot.sigma * slot.level2};
  const bool on[2] = {slot.level1On != 0, slot.level2On != 0};
  // Each level's colour goes on its vertices; the groups' own surface
  // colours stay the user's, so later surfaces are not tinted.
  const int32_t colors[2] = {Color2Index(&slot.level1Color), Color2Index(&slot.level2Color)};
  for (int l = 0; l < 2; ++l) {
    if (!on[l]) continue;
    store.SetFlipNormals(levels[l] > 0);
    store.SetVertexColor(colors[l]);
    ContourGrid(levels[l]);
  }
  slot.drawCell = drawCell;
  gOutputTarget = savedTarget;
  gSurfaceTriangleSink = savedSink;
  gStore = nullptr;
  std::vector<SurfaceOwner>().swap(gSurfaceOwnerGrid);
  const bool written = store.Finish();
  std::vector<uint64_t> groupStart;
  if (!written || !store.Distribute(layer, groupStart)) {
    FreeLayerSurface(layer);
    std::remove(temp.c_str());
    ShowAlert("not enough memory for vertices");
    return;
  }
  ReadSurfaceTriangles(layer, temp, store.TriangleCount(), groupStart);
}
