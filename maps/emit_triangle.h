// The single exit of the contour engine: one triangle of the current cell
// (three indices into gCellVertexList, in the order that carries its
// orientation) sent to the current output target: lines in the 3D view
// (1), thin cylinders in the scene file (2), density-fit scoring (3), the
// molecular-surface store (4).
#pragma once

void EmitTriangle(int a, int b, int c);

// Target 4 goes to this sink while surface building runs; empty: dropped.
extern void (*gSurfaceTriangleSink)(int a, int b, int c);

// Target 3 goes to this sink while density fitting runs (gDensityFitMode);
// InstallDensityFitServices points it at the fit's scoring, and the fit
// swaps it for a moment to capture a contour's triangles. Empty: dropped.
extern void (*gFitTriangleSink)(const double a[3], const double b[3], const double c[3], int orientation);
