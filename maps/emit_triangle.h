// The single exit of the contour engine: one triangle of the current cell
// (three indices into gCellVertexList, in the order that carries its
// orientation) sent to the current output target: lines in the 3D view
// (1), thin cylinders in the scene file (2), density-fit scoring (3), the
// molecular-surface store (4).
#pragma once

void EmitTriangle(int a, int b, int c);

// Target 4 goes to this sink while surface building runs; empty: dropped.
extern void (*gSurfaceTriangleSink)(int a, int b, int c);
