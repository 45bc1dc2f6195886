// Immediate-mode lines and points of the 3D view from model points: the
// view mapping is done here in software; GL only receives view
// coordinates. A line carries the normal (0, 1, 0) for the lighting.
#include "view/gl_lines.h"

#include <GL/gl.h>

#include "model/frames.h"
#include "model/number_format.h"
#include "model/settings.h"
#include "model/records.h"
#include "model/state.h"
#include "view/color_index.h"
#include "view/displayed_atoms.h"
#include "view/gl_primitives.h"
#include "view/gl_text.h"
#include "view/scene_primitives.h"

namespace {

// Draws single lines, points and distance labels from model coordinates, each in its own
// glBegin/glEnd pair. Lines and points take their colour from gCurrentColorIndex and their mapping
// from gViewFrame, so both must be set before a call. Dashed lines go through the solid routine
// with stippling switched on around it.
void ViewVertex(const double p[3]) {
  const Point3 v = MapPointToFrame(p[0], p[1], p[2], gViewFrame);
  glVertex3d(v.x, v.y, v.z);
}

void CurrentColor() {
  float c[3];
  IndexToGlColor(gCurrentColorIndex, c);
  glColor3fv(c);
}

}  // namespace

void IndexToGlColor(int32_t index, float out[3]) {
  RGBColor c;
  Index2Color(index, c);
  out[0] = c.red / 65535.0f;
  out[1] = c.green / 65535.0f;
  out[2] = c.blue / 65535.0f;
}

void DrawGlLine(const double a[3], const double b[3]) {
  // One end without a position drops the whole line, before any GL state is touched.
  if (!AtomHasPosition(a) || !AtomHasPosition(b)) return;
  CurrentColor();
  glNormal3d(0, 1, 0);
  glBegin(GL_LINES);
  ViewVertex(a);
  ViewVertex(b);
  glEnd();
}

void DrawGlDashedLine(const double a[3], const double b[3]) {
  // Lowest bit first, the pattern leaves four pixels out and then draws four; stippling goes off
  // again afterwards so that later lines stay solid.
  glLineStipple(1, 0xF0F0);
  glEnable(GL_LINE_STIPPLE);
  DrawGlLine(a, b);
  glDisable(GL_LINE_STIPPLE);
}

void DrawGlPoint(const double p[3]) {
  if (!AtomHasPosition(p)) return;
  CurrentColor();
  glBegin(GL_POINTS);
  ViewVertex(p);
  glEnd();
}

void DrawGlModelLine(const double a[3], const double b[3], int dashed) {
  if (dashed) DrawGlDashedLine(a, b);
  else DrawGlLine(a, b);
}

void DrawGlDistanceLabel(const double midpoint[3], double distance) {
  const double at[3] = {midpoint[0] - 0.3, midpoint[1], midpoint[2] + 0.1};
  RGBColor color;
  // The cast cuts off: 0.5 becomes 32767. Components must lie within 0 to 1 to fit 16 bits.
  color.red = static_cast<uint16_t>(gGlBondColor[0] * 65535.0f);
  color.green = static_cast<uint16_t>(gGlBondColor[1] * 65535.0f);
  color.blue = static_cast<uint16_t>(gGlBondColor[2] * 65535.0f);
  const int32_t savedSize = gLabelTextSize;
  // The measuring size is in force only during this call; restoring the saved one keeps other
  // labels at theirs.
  gLabelTextSize = gMeasureTextSize;
  DrawGlText(at, FormatReal(distance, gMeasureDecimals).c_str(), color);
  gLabelTextSize = savedSize;
}

void SetGlColorAlpha(float red, float green, float blue, float alpha) {
  const float c[4] = {red, green, blue, alpha};
  glColor4fv(c);
}
