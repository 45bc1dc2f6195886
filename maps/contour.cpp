// The contour walk over a map slot's box: per cell the eight corner values,
// the case index, the centre test and the edge crossings, then the
// polygoniser; and the unit-cell outline.
//
// + When the centre atom no longer exists the box around it stays as it
//   was last.
// + The outline scales the three grid-step vectors by their interval
//   counts, so oblique cells are outlined correctly.
// + The cancel look takes only Esc and Command-period off the queue.
// + Box bounds are clamped into the slot's grid at every run and a slot
//   whose grid does not match its extents draws only its outline.
// + Values that are not numbers (NaN, infinities) lie below every level,
//   and an edge to one is crossed at its middle.
#include "maps/contour.h"

#include <algorithm>
#include <cmath>

#include "maps/density_fit.h"
#include "maps/maps_hooks.h"
#include "maps/polygonise.h"
#include "model/crystal.h"
#include "model/frames.h"
#include "model/map_slots.h"
#include "model/settings.h"
#include "model/spatial_grid.h"
#include "model/state.h"
#include "toolbox/events.h"

float gCellEdgeFraction[12];
uint8_t gCellCentreAbove = 0;
int16_t gCellCaseIndex = 0;
int32_t gCellPlane = 0;
SurfaceOwner gCellCornerOwner[8];
std::vector<SurfaceOwner> gSurfaceOwnerGrid;
uint8_t gDensityFitMode = 0;

// The selected atoms of region 2 (maps/polygonise.cpp reads them).
SpatialGrid gRegionSelection;

namespace {

constexpr int kCornerOffset[8][3] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0},
                                     {0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}};
constexpr int kEdgeCorners[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                     {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
// Corner order of the owner labels and the kept corner points.
constexpr int kOwnerOrder[8] = {0, 1, 4, 5, 3, 2, 7, 6};

MapSlot* CurrentSlot() {
  if (gCurrentMap < 0 || gCurrentMap >= kMapSlotCount) return nullptr;
  return &gMapSlots[gCurrentMap];
}

bool GridMatchesExtents(const MapSlot& slot) {
  if (slot.extent[0] <= 0 || slot.extent[1] <= 0 || slot.extent[2] <= 0) return false;
  const uint64_t n = static_cast<uint64_t>(slot.extent[0]) * static_cast<uint64_t>(slot.extent[1]) *
                     static_cast<uint64_t>(slot.extent[2]);
  if (n != slot.data.size()) return false;
  for (int k = 0; k < 3; ++k)
    if (static_cast<int64_t>(slot.last[k]) - slot.first[k] + 1 != slot.extent[k]) return false;
  return true;
}

int32_t TruncateIndex(double v) {
  if (!(v > -1e9)) return -1000000000;
  if (v > 1e9) return 1000000000;
  return static_cast<int32_t>(v);  // toward zero
}

double Det3(const Point3& u, const Point3& v, const Point3& w) { return Dot(u, Cross(v, w)); }

// The centre atom in the map's coordinates; false when it is gone.
bool CentreAtomInMap(const MapSlot& slot, Point3& out) {
  if (!IsLoadedLayer(gCenterLayer)) return false;
  const LayerRecord& centreLayer = gLayer[gCenterLayer];
  if (gCenterGroup < 0 || gCenterGroup >= centreLayer.groupCount()) return false;
  const GroupRecord* group = centreLayer.groups[gCenterGroup].get();
  if (!group || gCenterAtom < 0 || 3 * static_cast<size_t>(gCenterAtom) + 2 >= group->coords.size()) return false;
  const double* a = group->atom(gCenterAtom);
  if (!(std::fabs(a[0]) < 9e80 && std::fabs(a[1]) < 9e80 && std::fabs(a[2]) < 9e80)) return false;
  // Atoms are stored where their layer was moved to; the map's layer frame
  // takes the point back into the map's coordinates.
  Point3 p(a[0], a[1], a[2]);
  if (IsLoadedLayer(slot.layer) && (gLayer[slot.layer].flags & kLayerFrameMoved))
    p = MapPointFromFrame(p, gLayer[slot.layer].frame);
  out = p;
  return true;
}

// The fit atom table holds the centre group's atoms as stored (at most the
// table's 40), none of them near a vertex yet.
// The caller has found the centre atom (CentreAtomInMap).
void ResetFitTableForCentreGroup() {
  const GroupRecord& g = *gLayer[gCenterLayer].groups[gCenterGroup];
  const int count = std::min<int>(g.atomCount, static_cast<int>(g.coords.size() / 3));
  ResetFitAtomTable(reinterpret_cast<const double (*)[3]>(g.coords.data()), count);
}

void ChooseBox(MapSlot& slot) {
  const bool stereoHold = gStereoOn && gStereoPairOffset > gDisplayWidth / 2;
  if ((gDensityFitMode || slot.region == 1) && !stereoHold) {
    Point3 centre;
    if (CentreAtomInMap(slot, centre)) {
      if (gDensityFitMode) ResetFitTableForCentreGroup();
      centre = centre - Point3(slot.originShift[0], slot.originShift[1], slot.originShift[2]);
      const Point3 a = CellStepA(), b = CellStepB(), c = CellStepC();
      const double det = Det3(a, b, c);
      if (det != 0 && std::isfinite(det)) {
        const int32_t x = TruncateIndex(Det3(centre, b, c) / det);
        const int32_t y = TruncateIndex(Det3(a, centre, c) / det);
        const int32_t z = TruncateIndex(Det3(a, b, centre) / det);
        int32_t h[3];
        for (int k = 0; k < 3; ++k)
          h[k] = slot.spacing[k] > 0 ? std::clamp(TruncateIndex(slot.halfBox[k] / slot.spacing[k]), 0, 100000000) : 0;
        SetMapContourBox(x - h[0], y - h[1], z - h[2], x + h[0], y + h[1], z + h[2]);
      }
    }
  }
  if (slot.region == 2) SetMapContourBox(-999999, -999999, -999999, 999999, 999999, 999999);
}

// With deadline null the walk never looks for the cancel keys.
void WalkCells(MapSlot& slot, float level, uint32_t* deadline) {
  const int d[3] = {slot.coarse[0] ? 2 : 1, slot.coarse[1] ? 2 : 1, slot.coarse[2] ? 2 : 1};
  int32_t lo[3], hi[3];
  for (int k = 0; k < 3; ++k) {
    lo[k] = std::clamp(slot.fromSection[k], slot.first[k], slot.last[k]);
    hi[k] = std::clamp(slot.toSection[k], slot.first[k], slot.last[k]);
  }
  const int64_t ex = slot.extent[0];
  const int64_t exy = ex * slot.extent[1];
  int64_t cornerOffset[8];
  for (int n = 0; n < 8; ++n)
    cornerOffset[n] = d[0] * kCornerOffset[n][0] + d[1] * kCornerOffset[n][1] * ex + d[2] * kCornerOffset[n][2] * exy;
  const Point3 stepA = CellStepA(), stepB = CellStepB(), stepC = CellStepC();
  const bool building = gOutputTarget == kTargetSurface;
  const bool owners = building && gSurfaceOwnerGrid.size() == slot.data.size();
  const float* grid = slot.data.data();
  const double lv = level;

  for (int32_t k = lo[2]; static_cast<int64_t>(k) + d[2] <= hi[2]; k += d[2]) {
    for (int32_t j = lo[1]; static_cast<int64_t>(j) + d[1] <= hi[1]; j += d[1]) {
      const int64_t row = (k - slot.first[2]) * exy + (j - slot.first[1]) * ex - slot.first[0];
      for (int32_t i = lo[0]; static_cast<int64_t>(i) + d[0] <= hi[0]; i += d[0]) {
        const float* p = grid + row + i;
        float v[8];
        int index = 0;
        for (int n = 0; n < 8; ++n) {
          v[n] = p[cornerOffset[n]];
          // A value that is not a number (NaN, or an infinity) counts as below
          // every level: such holes in a map close their contours instead of
          // drawing across them.
          index |= !(std::isfinite(v[n]) && v[n] > level) << (7 - n);
        }
        if (index == 0 || index == 255) continue;
        double sum = 0;
        for (float value : v) sum += value;
        gCellCentreAbove = sum / 6.0 > lv ? 1 : 0;
        for (int e = 0; e < 12; ++e) {
          const int c1 = kEdgeCorners[e][0], c2 = kEdgeCorners[e][1];
          const bool below1 = (index >> (7 - c1)) & 1, below2 = (index >> (7 - c2)) & 1;
          if (below1 == below2) {
            gCellEdgeFraction[e] = -1.0f;
          } else if (std::isfinite(v[c1]) && std::isfinite(v[c2])) {
            const double t = (lv - v[c1]) / (static_cast<double>(v[c2]) - v[c1]);
            gCellEdgeFraction[e] = static_cast<float>(std::clamp(t, 0.0, 1.0));
          } else {
            gCellEdgeFraction[e] = 0.5f;  // a hole has no value to meet the level at: the edge's middle
          }
        }
        if (building) {
          for (int n = 0; n < 8; ++n)
            gCellCornerOwner[n] = owners ? gSurfaceOwnerGrid[static_cast<size_t>(p - grid) + cornerOffset[kOwnerOrder[n]]]
                                         : SurfaceOwner{};
          gCellCaseIndex = static_cast<int16_t>(index);
          gCellPlane = k;
        }
        const Point3 o = stepA * static_cast<double>(i) + stepB * static_cast<double>(j) +
                         stepC * static_cast<double>(k);
        const float origin[3] = {static_cast<float>(o.x + slot.originShift[0]),
                                 static_cast<float>(o.y + slot.originShift[1]),
                                 static_cast<float>(o.z + slot.originShift[2])};
        PolygoniseCell(index, origin);
      }
    }
    if (deadline && TickCount() > *deadline) {
      if (MapsCancelKeyPressed()) return;
      *deadline = TickCount() + 30;
    }
  }
}

void DrawOutline(MapSlot& slot) {
  if (slot.coarse[0] || slot.coarse[1] || slot.coarse[2]) {
    uint8_t saved[3] = {slot.coarse[0], slot.coarse[1], slot.coarse[2]};
    slot.coarse[0] = slot.coarse[1] = slot.coarse[2] = 0;
    ComputeCellVectors();
    for (int k = 0; k < 3; ++k) slot.coarse[k] = saved[k];
  }
  double steps[8][3];
  std::copy(&gCellCorners[0][0], &gCellCorners[0][0] + 24, &steps[0][0]);
  WholeCellCorners(gCellCorners);
  const float origin[3] = {static_cast<float>(slot.originShift[0]), static_cast<float>(slot.originShift[1]),
                           static_cast<float>(slot.originShift[2])};
  PolygoniseCell(0, origin);
  // Other walkers (density fitting) read the single-step offsets.
  std::copy(&steps[0][0], &steps[0][0] + 24, &gCellCorners[0][0]);
}

}  // namespace

void SetMapContourBox(int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1, int32_t z1) {
  MapSlot* slot = CurrentSlot();
  if (!slot) return;
  const int32_t lower[3] = {x0, y0, z0}, upper[3] = {x1, y1, z1};
  for (int k = 0; k < 3; ++k) {
    slot->fromSection[k] = std::min(slot->last[k], std::max(slot->first[k], lower[k]));
    slot->toSection[k] = std::max(slot->first[k], std::min(slot->last[k], upper[k]));
  }
}

bool CurrentSlotHoldsGrid() {
  const MapSlot* slot = CurrentSlot();
  return slot && !slot->data.empty() && GridMatchesExtents(*slot);
}

void ContourStoredBox(float level) {
  MapSlot* slot = CurrentSlot();
  if (!slot || slot->data.empty() || !GridMatchesExtents(*slot)) return;
  WalkCells(*slot, level, nullptr);
}

void WholeCellCorners(double corners[8][3]) {
  const MapSlot* slot = CurrentSlot();
  double a[3], b[3], c[3];
  for (int k = 0; k < 3; ++k) {
    a[k] = gCellCorners[3][k] * (slot ? slot->intervals[0] : 1);
    b[k] = gCellCorners[1][k] * (slot ? slot->intervals[1] : 1);
    c[k] = gCellCorners[4][k] * (slot ? slot->intervals[2] : 1);
  }
  for (int k = 0; k < 3; ++k) {
    corners[0][k] = 0;
    corners[1][k] = b[k];
    corners[2][k] = a[k] + b[k];
    corners[3][k] = a[k];
    corners[4][k] = c[k];
    corners[5][k] = b[k] + c[k];
    corners[6][k] = a[k] + b[k] + c[k];
    corners[7][k] = a[k] + c[k];
  }
}

void PrepareRegionSelection() {
  std::vector<double> points;
  for (int L = 0; L <= gLastLayer && L < kMaxLayers; ++L)
    for (const auto& g : gLayer[L].groups) {
      if (!g || !(g->flags & kGroupSelected)) continue;
      for (int n = 0; n < g->atomCount && 3 * static_cast<size_t>(n) + 2 < g->coords.size(); ++n)
        points.insert(points.end(), g->atom(n), g->atom(n) + 3);
    }
  BuildSpatialGrid(gRegionSelection, std::move(points), 1.5);
}

void ContourGrid(float level) {
  uint32_t deadline = TickCount() + 30;
  MapSlot* slot = CurrentSlot();
  if (!slot) return;
  if (slot->cell[3] == 0 || slot->cell[0] < 1.1) return;
  const bool hasGrid = !slot->data.empty() && GridMatchesExtents(*slot);
  ComputeCellVectors();
  if (hasGrid && level <= 9999.9f) {
    ChooseBox(*slot);
    gContourCentroids =
        gOutputTarget == kTargetSurface && (gSurfaceQuality == 2 || gSurfaceQuality == 4 || gSurfaceQuality == 6);
    if (slot->region == 2) PrepareRegionSelection();
    WalkCells(*slot, level, &deadline);
  }
  if (slot->drawCell && !gDensityFitMode) DrawOutline(*slot);
}

void DrawDashedSegment(const double a[3], const double b[3], unsigned n) {
  if (n <= 1) return;
  const MapSlot* slot = CurrentSlot();
  const bool hasGrid = slot && !slot->data.empty();
  const int32_t remembered = gMapsHooks.GetDrawColor ? gMapsHooks.GetDrawColor() : 0;
  double step[3], p[3];
  for (int k = 0; k < 3; ++k) {
    step[k] = (b[k] - a[k]) / (n - 1.0);
    p[k] = a[k];
  }
  const unsigned stride = hasGrid ? 2 : 1;
  for (unsigned t = 0; t < n - 1; t += stride) {
    const bool marked = hasGrid && t % 10 == 8 && gColorIndices.size() > 5 && gMapsHooks.SetDrawColor;
    if (marked) gMapsHooks.SetDrawColor(gColorIndices[5]);
    const double q[3] = {p[0] + step[0], p[1] + step[1], p[2] + step[2]};
    if (gOutputTarget == kTargetPovRay) {
      if (gMapsHooks.WritePovLine) gMapsHooks.WritePovLine(p, q);
    } else if (gOutputTarget == kTargetOpenGL) {
      if (gMapsHooks.DrawLine) gMapsHooks.DrawLine(p, q);
    }
    if (marked) gMapsHooks.SetDrawColor(remembered);
    for (int k = 0; k < 3; ++k) p[k] += stride * step[k];
  }
}
