// Lines, dashed lines and points between model points for the 3D view,
// each point mapped through gViewFrame in software, in the colour of
// gCurrentColorIndex; the colour helpers of the GL side. Points without a
// position (a coordinate above 9e80) are never drawn.
#pragma once

#include <cstdint>

void DrawGlLine(const double a[3], const double b[3]);
// The same with line stipple 0xF0F0, factor 1, for that line only.
void DrawGlDashedLine(const double a[3], const double b[3]);
void DrawGlPoint(const double p[3]);
// DrawGlDashedLine when dashed is set, else DrawGlLine.
void DrawGlModelLine(const double a[3], const double b[3], int dashed);
// An H-bond distance at the bond's model midpoint: the number with
// gMeasureDecimals decimals, 0.3 A to -x and 0.1 A to +z of the midpoint,
// in the bond colour (gGlBondColor) and the measure text size.
void DrawGlDistanceLabel(const double midpoint[3], double distance);
void SetGlColorAlpha(float red, float green, float blue, float alpha);
// The OpenGL colour of a colour index (each 16-bit component / 65535).
void IndexToGlColor(int32_t index, float out[3]);
