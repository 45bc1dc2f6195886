// The contour engine: one level of the current map slot (gCurrentMap)
// turned into triangles over the slot's display box, cell by cell, each
// triangle handed to the current output target (gOutputTarget) through
// EmitTriangle; and the dashed outline of the map's unit cell.
//
// Grid cells and their corners: a cell lies between grid point (i, j, k)
// and the next point along each axis (the point after next along a coarse
// axis). Corners 0 (0,0,0), 1 (0,1,0), 2 (1,1,0), 3 (1,0,0), 4 (0,0,1),
// 5 (0,1,1), 6 (1,1,1), 7 (1,0,1); edges 0-1, 1-2, 2-3, 3-0, 4-5, 5-6, 6-7,
// 7-4, 0-4, 1-5, 2-6, 3-7 are numbered 0 to 11. The case index has bit
// 7 - n set when corner n is at or below the level. The corner offsets are
// gCellCorners of model/crystal.h.
#pragma once

#include <cstdint>
#include <vector>

// Cell state of the cell being contoured, shared with the polygoniser and
// the triangle output. gContourCentroids (model/settings.h) is set at every
// run: 1 when polygons are split around their centroid.
extern float gCellEdgeFraction[12];   // crossing fraction of each edge, -1 when not crossed
extern uint8_t gCellCentreAbove;      // the centre test: (sum of the corners) / 6 above the level
extern int16_t gCellCaseIndex;        // case index (surface building)
extern int32_t gCellPlane;            // the cell's third grid index (surface building)
// The atom whose surface a grid point is nearest (surface building).
constexpr uint32_t kNoSurfaceOwner = 0xFFFFFFFFu;
struct SurfaceOwner {
  uint32_t group = kNoSurfaceOwner;  // index of the group in its layer
  uint16_t atom = 0;                 // index of the atom in its group
  uint8_t flags = 0;                 // the surface builder's open and swept marks
};
extern SurfaceOwner gCellCornerOwner[8];  // corner order 0 1 4 5 3 2 7 6 (surface building)

// One owner per grid point, laid out like MapSlot.data; surface building
// fills it before contouring in target 4.
extern std::vector<SurfaceOwner> gSurfaceOwnerGrid;

// Set while density fitting contours around the centre group (target 3).
extern uint8_t gDensityFitMode;

// Stores the contour box of the current slot, each bound clamped into the
// slot's first..last range.
void SetMapContourBox(int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1, int32_t z1);

// Contours the current slot at level (map units) into gOutputTarget, and
// draws its unit cell when MapSlot.drawCell is set. Nothing at all when the
// slot's cell is unusable (alpha 0 or a below 1.1); only the outline when
// the slot has no grid or the level is above 9999.9. Region 0 uses the
// stored box, region 1 a box around the centre atom (the last box when that
// atom is gone), region 2 the whole map with cells kept only near selected
// residues. Esc or Command-period stops the walk between planes.
void ContourGrid(float level);

// One unit-cell edge from a to b as n - 1 steps: with grid data every
// second step is drawn and the one starting at step 8, 18, ... in user
// colour 5; without grid data a solid line. Nothing when n is 1 or less.
void DrawDashedSegment(const double a[3], const double b[3], unsigned n);

// True when the current slot holds a grid that matches its extents.
bool CurrentSlotHoldsGrid();

// Walks the cells of the current slot's stored box (fromSection..toSection,
// as SetMapContourBox left it) at level into gOutputTarget, without the
// cancel look and without the outline. The caller has made the cell
// vectors (ComputeCellVectors) for the slot's steps.
void ContourStoredBox(float level);

// Builds the lookup of selected atoms that region 2 tests cells against;
// ContourGrid does it at every run, other walkers of the grid call it once
// before their first PolygoniseCell.
void PrepareRegionSelection();

// The corner offsets of a whole unit cell (gCellCorners scaled by the
// interval counts along each step vector), for the outline and tests.
void WholeCellCorners(double corners[8][3]);
