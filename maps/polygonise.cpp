// The cell polygoniser: corner preparation, then the case's polygons and
// face pieces from the case table, triangles through EmitTriangle.
//
// + The region-2 test looks the selected atoms up in a spatial grid: the
//   cells kept are exactly those with corner 0, 6, 2 or 4 closer than
//   1.5 Angstrom to a selected atom.
#include "maps/polygonise.h"

#include "maps/case_table.h"
#include "maps/contour.h"
#include "maps/emit_triangle.h"
#include "maps/maps_hooks.h"
#include "model/crystal.h"
#include "model/frames.h"
#include "model/map_slots.h"
#include "model/settings.h"
#include "model/spatial_grid.h"
#include "model/state.h"
#include "toolbox/quickdraw.h"

// Queried with cell corners that have already been moved into the layer's frame when one applies,
// so its points must be in those same coordinates.
extern SpatialGrid gRegionSelection;

// Entries are rewritten just for edges with a usable crossing fraction. The others keep the values
// of an earlier cell.
double gCellEdgePoint[12][3];
double gCellVertexList[28][3];
uint16_t gCellVertexCount = 0;
uint8_t gCellOrientationFlag = 0;
double gCellCornerPoint[8][3];

namespace {

// The order within a pair matters, because the crossing fraction runs from the first corner to the
// second. On edge 3 a fraction of 0.25 lies a quarter of the way from corner 3 towards corner 0.
constexpr int kEdgeCorners[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                     {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
// Used just to average four corners, so the order within a row has no effect on the result.
constexpr int kFaceCorners[6][4] = {{0, 1, 5, 4}, {3, 2, 6, 7}, {0, 3, 7, 4},
                                    {1, 2, 6, 5}, {0, 1, 2, 3}, {4, 5, 6, 7}};
// Entry n names the cube corner stored in place n of gCellCornerPoint: place 2 receives corner 4.
constexpr int kOwnerOrder[8] = {0, 1, 4, 5, 3, 2, 7, 6};

// Points are not merged: an edge used by two polygons takes two places.
int AppendPoint(const double p[3]) {
  const int index = gCellVertexCount;
  if (index >= 28) return 27;  // never reached: the largest case uses 12 places
  gCellVertexList[index][0] = p[0];
  gCellVertexList[index][1] = p[1];
  gCellVertexList[index][2] = p[2];
  ++gCellVertexCount;
  return index;
}

bool NearSelection(const double corner[3]) {
  bool found = false;
  VisitPointsWithin(gRegionSelection, corner, 1.5, [&](uint32_t, double d2) {
    // The comparison is on squared distance, 1.5 * 1.5 = 2.25, and is strict, so an atom at
    // exactly 1.5 does not count.
    if (d2 < 2.25) found = true;
    return !found;
  });
  return found;
}

void MapCorner(double c[3], const ReferenceFrame& frame) {
  MapPointToFrameOut(c, c[0], c[1], c[2], frame);
}

void SetOutlineColor(double red, double green, double blue) {
  if (!gMapsHooks.SetDrawColor) return;
  RGBColor color;
  SetRGBColor(color, red, green, blue);
  gMapsHooks.SetDrawColor(Color2Index(&color));
}

void DrawCellOutline(const double corner[8][3]) {
  const MapSlot& slot = gMapSlots[gCurrentMap];
  // Negative interval counts become 0 before the cast, since -1 as unsigned would ask for billions
  // of dashes.
  const unsigned na = static_cast<unsigned>(slot.intervals[0] > 0 ? slot.intervals[0] : 0);
  const unsigned nb = static_cast<unsigned>(slot.intervals[1] > 0 ? slot.intervals[1] : 0);
  const unsigned nc = static_cast<unsigned>(slot.intervals[2] > 0 ? slot.intervals[2] : 0);
  // Read before the first colour change, so that the nine edges not touching corner 0 can be drawn
  // in the caller's colour and that colour stays set afterwards.
  const int32_t caller = gMapsHooks.GetDrawColor ? gMapsHooks.GetDrawColor() : 0;
  SetOutlineColor(1, 0, 0);
  DrawDashedSegment(corner[0], corner[3], na);
  SetOutlineColor(0, 1, 0);
  DrawDashedSegment(corner[0], corner[1], nb);
  SetOutlineColor(0.3, 0.3, 1.0);
  DrawDashedSegment(corner[0], corner[4], nc);
  if (gMapsHooks.SetDrawColor) gMapsHooks.SetDrawColor(caller);
  DrawDashedSegment(corner[3], corner[2], nb);
  DrawDashedSegment(corner[4], corner[5], nb);
  DrawDashedSegment(corner[7], corner[6], nb);
  DrawDashedSegment(corner[1], corner[2], na);
  DrawDashedSegment(corner[5], corner[6], na);
  DrawDashedSegment(corner[4], corner[7], na);
  DrawDashedSegment(corner[1], corner[5], nc);
  DrawDashedSegment(corner[2], corner[6], nc);
  DrawDashedSegment(corner[3], corner[7], nc);
}

}  // namespace

// A hexagon gives 4 triangles and 6 places as a fan, or 6 triangles and 7 places around its mean.
// The corners are appended first and in order, which PolygoniseCell relies on when it predicts
// their places.
void TriangulatePolygon(const double points[][3], int n) {
  int index[7];
  for (int i = 0; i < n; ++i) index[i] = AppendPoint(points[i]);
  if (!gContourCentroids) {
    for (int i = 1; i + 1 < n; ++i) EmitTriangle(index[0], index[i], index[i + 1]);
    return;
  }
  double c[3] = {0, 0, 0};
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) c[k] += points[i][k];
  for (int k = 0; k < 3; ++k) c[k] = n == 6 ? c[k] * 0.16666666667 : c[k] / n;
  const int centre = AppendPoint(c);
  for (int i = 0; i < n; ++i) EmitTriangle(index[i], index[(i + 1) % n], centre);
}

// The edge fractions, the centre flag, the current map and the output target must be set before
// the call. A cell rejected by the early tests leaves the previous cell's vertex count and
// orientation flag untouched.
void PolygoniseCell(int caseIndex, const float origin[3]) {
  if (gCurrentMap < 0 || gCurrentMap >= kMapSlotCount || caseIndex < 0 || caseIndex > 255) return;
  const MapSlot& slot = gMapSlots[gCurrentMap];
  const bool building = gOutputTarget == kTargetSurface;
  double corner[8][3];
  for (int n = 0; n < 8; ++n)
    for (int k = 0; k < 3; ++k) corner[n][k] = static_cast<double>(origin[k]) + gCellCorners[n][k];

  const bool moved = !building && IsLoadedLayer(slot.layer) && (gLayer[slot.layer].flags & kLayerFrameMoved);
  const ReferenceFrame* frame = moved ? &gLayer[slot.layer].frame : nullptr;
  // Corners go into the layer's frame, where its atoms (moved with it) are
  // stored; in surface building the map's own coordinates are kept.
  if (frame)
    for (auto& c : corner) MapCorner(c, *frame);
  // This test and the slab test come before the case is looked at, so they can also suppress the
  // unit-cell outline of case 0.
  if (slot.region == 2) {
    if (!NearSelection(corner[0]) && !NearSelection(corner[6]) && !NearSelection(corner[2]) &&
        !NearSelection(corner[4]))
      return;
  }
  // Corner 0 alone decides, so a cell straddling a slab limit is kept or dropped whole.
  if (!building && gSlabOn) {
    double v[3];
    MapPointToFrameOut(v, corner[0][0], corner[0][1], corner[0][2], gViewFrame);
    if (v[2] < gSlabNear || v[2] > gSlabFar) return;
  }
  if (building)
    for (int n = 0; n < 8; ++n)
      for (int k = 0; k < 3; ++k) gCellCornerPoint[n][k] = corner[kOwnerOrder[n]][k];

  for (int e = 0; e < 12; ++e) {
    const float f = gCellEdgeFraction[e];
    // Written as a negated comparison so that a NaN fraction is skipped along with the negative
    // ones.
    if (!(f >= 0)) continue;
    const double* p = corner[kEdgeCorners[e][0]];
    const double* q = corner[kEdgeCorners[e][1]];
    for (int k = 0; k < 3; ++k) gCellEdgePoint[e][k] = p[k] + f * (q[k] - p[k]);
  }

  int reduced = caseIndex;
  gCellOrientationFlag = 0;
  // Complementary cases share one table entry with the facing reversed: case 254 becomes case 1
  // with the flag set.
  if (reduced > 127) {
    reduced = 255 - reduced;
    gCellOrientationFlag = 1;
  }
  gCellVertexCount = 0;
  if (reduced == 0) {
    // Case 255 also reduces to 0 but must draw nothing, hence the check on the original index.
    if (caseIndex == 0) DrawCellOutline(corner);
    return;
  }
  const CellCase& entry = kCellCases[reduced];
  // Exclusive or, because two reversals cancel: a complemented case whose entry also flips ends
  // with flag 0.
  if (entry.flip) gCellOrientationFlag ^= 1;

  // Remembers the first place each edge's point took in the vertex list, so face pieces can reuse
  // it. Pieces may name only edges that some polygon used; otherwise -1 would reach EmitTriangle.
  int edgeIndex[12];
  for (int& i : edgeIndex) i = -1;
  for (int p = 0; p < entry.polygonCount; ++p) {
    const CellPolygon& polygon = entry.polygons[p];
    if (polygon.count == 3) {
      int index[3];
      for (int i = 0; i < 3; ++i) {
        index[i] = AppendPoint(gCellEdgePoint[polygon.edge[i]]);
        if (edgeIndex[polygon.edge[i]] < 0) edgeIndex[polygon.edge[i]] = index[i];
      }
      EmitTriangle(index[0], index[1], index[2]);
      continue;
    }
    double points[6][3];
    for (int i = 0; i < polygon.count; ++i) {
      for (int k = 0; k < 3; ++k) points[i][k] = gCellEdgePoint[polygon.edge[i]][k];
      // The place is worked out before the point is appended: after one triangle the count is 3,
      // so corner i = 2 will land in place 5. This must therefore run before TriangulatePolygon
      // raises the count.
      if (edgeIndex[polygon.edge[i]] < 0) edgeIndex[polygon.edge[i]] = gCellVertexCount + i;
    }
    TriangulatePolygon(points, polygon.count);
  }
  if (!gCellCentreAbove) return;
  for (int f = 0; f < entry.pieceCount; ++f) {
    const CellFacePiece& piece = entry.pieces[f];
    int idx[4];
    for (int i = 0; i < piece.count; ++i) idx[i] = edgeIndex[piece.edge[i]];
    if (piece.count == 3) {
      EmitTriangle(idx[0], idx[1], idx[2]);
    } else if (!gContourCentroids) {
      EmitTriangle(idx[0], idx[1], idx[2]);
      EmitTriangle(idx[0], idx[2], idx[3]);
    } else {
      // The hub is the centre of the cube face itself, not the mean of the four crossing points,
      // so it does not depend on where the contour cuts the edges.
      double c[3] = {0, 0, 0};
      for (int n : kFaceCorners[piece.face])
        for (int k = 0; k < 3; ++k) c[k] += corner[n][k] * 0.25;
      const int centre = AppendPoint(c);
      for (int i = 0; i < 4; ++i) EmitTriangle(idx[i], idx[(i + 1) % 4], centre);
    }
  }
}
