// Triangle output by output target.
#include "maps/emit_triangle.h"

#include "maps/contour.h"
#include "maps/maps_hooks.h"
#include "maps/polygonise.h"
#include "model/state.h"

// Passes one contour triangle on according to gOutputTarget, either as its three edges through a
// line hook or whole to a sink. An unset hook or sink drops the triangle without notice.
void (*gSurfaceTriangleSink)(int a, int b, int c) = nullptr;
void (*gFitTriangleSink)(const double a[3], const double b[3], const double c[3], int orientation) = nullptr;

void EmitTriangle(int a, int b, int c) {
  const double* p = gCellVertexList[a];
  const double* q = gCellVertexList[b];
  const double* r = gCellVertexList[c];
  switch (gOutputTarget) {
    case kTargetOpenGL: {
      auto line = gContourDotted ? gMapsHooks.DrawDashedLine : gMapsHooks.DrawLine;
      if (!line) return;
      line(p, q);
      line(q, r);
      line(r, p);
      return;
    }
    case kTargetPovRay:
      if (!gMapsHooks.WritePovLine) return;
      gMapsHooks.WritePovLine(p, q);
      gMapsHooks.WritePovLine(q, r);
      gMapsHooks.WritePovLine(r, p);
      return;
    case kTargetSurface:
      // This sink gets vertex indices instead of coordinates, so it has to look them up while
      // gCellVertexList still holds the current cell.
      if (gSurfaceTriangleSink) gSurfaceTriangleSink(a, b, c);
      return;
    default:
      if (gDensityFitMode && gFitTriangleSink) gFitTriangleSink(p, q, r, gCellOrientationFlag);
      return;
  }
}
