// The cell polygoniser: one contoured cell's case index and corner-0
// position turned into triangles through EmitTriangle, from the fixed case
// table (maps/case_table.h); ambiguous cube faces are settled by the
// cell's centre test. Case 0 draws the unit-cell outline.
#pragma once

#include <cstdint>

extern double gCellEdgePoint[12][3];     // crossing point of each edge
extern double gCellVertexList[28][3];    // points of the current cell; EmitTriangle takes indices
extern uint16_t gCellVertexCount;
extern uint8_t gCellOrientationFlag;     // 0: triangles face the corners at or below the level
extern double gCellCornerPoint[8][3];    // corners kept for surface building, order 0 1 4 5 3 2 7 6

// Corner preparation (layer frame, depth slab, region-2 selection test),
// then the case's polygons and, with the centre test set, its face pieces.
void PolygoniseCell(int caseIndex, const float origin[3]);

// Appends n points (4 to 6) and emits the polygon's triangles: a fan from
// the first point, or with gContourCentroids triangles around their mean.
void TriangulatePolygon(const double points[][3], int n);
