// Immediate-mode OpenGL drawing of atom spheres and bond cylinders from view
// coordinates, and the sphere and bond colours they use. A cylinder is the
// unit bond list turned from the z axis onto the bond and stretched to its
// length; in line mode (no solid rendering, or a drag without "Solid 3D
// stays in Motion") it is one GL line, stippled for dotted H-bonds.
//
// While a layer is drawn, plain lines go to the line batch
// (view/gl_line_batch.h) and are drawn together; dotted H-bond lines, and
// every line outside a layer, are drawn at once.
//
// Departures: a cylinder of zero length draws nothing, and one along the
// view axis turns about x instead of about a zero axis, so no NaN reaches
// GL; an element index outside the table draws with the radius and colour
// of the unknown element.
#include "view/gl_primitives.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "model/dictionary.h"
#include "model/settings.h"
#include "model/state.h"
#include "view/color_index.h"
#include "view/gl_line_batch.h"
#include "view/scene_primitives.h"

float gGlSphereColor[3] = {1, 1, 1};
float gGlBondColor[3] = {1, 1, 1};
float gGlElementColors[11][3] = {};

namespace {

void IndexToFloats(int32_t index, float out[3]) {
  RGBColor c;
  Index2Color(index, c);
  out[0] = c.red / 65535.0f;
  out[1] = c.green / 65535.0f;
  out[2] = c.blue / 65535.0f;
}

bool DragHidesSolids() { return gInMotion && !gSolidInMotion; }

}  // namespace

void LoadGlAtomColors() {
  static const int kEntries[11] = {0, 1, 2, 3, 4, 5, 6, 11, 12, 13, 14};
  for (int i = 0; i < 11; ++i) {
    RGBColor c;
    if (static_cast<size_t>(kEntries[i]) < gUserColors.size()) c = gUserColors[kEntries[i]];
    gGlElementColors[i][0] = c.red / 65535.0f;
    gGlElementColors[i][1] = c.green / 65535.0f;
    gGlElementColors[i][2] = c.blue / 65535.0f;
  }
}

const float* GlElementColor(int element) {
  return gGlElementColors[ElementColorEntry(element)];
}

void SetGlColorFromIndex(int32_t index) {
  gColorByElement = (index == gBackgroundIndex);
  if (gColorByElement) return;
  IndexToFloats(index, gGlSphereColor);
  if (!gSpaceFill) IndexToFloats(index, gGlBondColor);
}

void SetSphereColorFromIndex(int32_t index) { IndexToFloats(index, gGlSphereColor); }

const float* TakeGlSphereColor() {
  if (gColorByElement) std::copy_n(GlElementColor(gCurrentElement), 3, gGlSphereColor);
  return gGlSphereColor;
}

const float* TakeGlBondColor() {
  if (gColorByElement) std::copy_n(GlElementColor(gCurrentElement), 3, gGlBondColor);
  return gGlBondColor;
}

bool GlSphereIsDrawn() {
  if (gRender3D) return !DragHidesSolids() && (gShowAtoms || gSpaceFill);
  return gSpaceFill != 0;
}

double GlSphereScale() {
  const int element = (gCurrentElement >= 0 && gCurrentElement < kElementCount) ? gCurrentElement : 0;
  double r = ElementTable[element].radius;
  if (!gKeepAtomProportions && !gSpaceFill) r = 1;
  if (gCurrentIsCA && !gSpaceFill) r *= gCaSizePercent / 100.0;
  return r;
}

bool GlCylinderIsSolid() { return gRender3D && !DragHidesSolids(); }

void DrawGlSphere(const double centre[3]) {
  if (!GlSphereIsDrawn()) return;
  const double r = GlSphereScale();
  const float* color = TakeGlSphereColor();
  glPushMatrix();
  glColor3fv(color);
  glTranslatef(static_cast<float>(centre[0]), static_cast<float>(centre[1]), static_cast<float>(centre[2]));
  glScaled(r, r, r);
  glCallList(gSpaceFill ? kUnitSphereList : kAtomSphereList);
  glPopMatrix();
}

void DrawGlCylinder(const double a[3], const double b[3]) {
  if (gSpaceFill && !gInMotion) return;
  const float* color = TakeGlBondColor();
  const bool dashed = gDashedBonds && gDottedHBonds;
  if (!GlCylinderIsSolid() && !dashed && GlLineBatchOpen()) {
    BatchGlLine(a, b, color);  // drawn with the layer's other lines
    return;
  }
  if (!GlCylinderIsSolid()) {
    if (dashed) {
      glLineStipple(1, 0xF0F0);
      glEnable(GL_LINE_STIPPLE);
    }
    glColor3fv(color);
    glBegin(GL_LINES);
    glNormal3d(0, 0, 1);
    glVertex3dv(a);
    glVertex3dv(b);
    glEnd();
    if (dashed) glDisable(GL_LINE_STIPPLE);
    return;
  }
  const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (!(length > 0) || !std::isfinite(length)) return;
  double axis[3] = {d[1], -d[0], 0};
  const double axisLength = std::hypot(axis[0], axis[1]);
  if (axisLength > 0) {
    axis[0] /= axisLength;
    axis[1] /= axisLength;
  } else {
    axis[0] = 1;  // along the view axis: any axis in the x-y plane turns z onto it
    axis[1] = 0;
  }
  const double c = std::clamp(d[2] / length, -1.0, 1.0);
  const double angle = -std::atan2(std::sqrt(1 - c * c), c) * 180 / M_PI;
  glPushMatrix();
  glColor3fv(color);
  glTranslated(a[0], a[1], a[2]);
  glRotated(angle, axis[0], axis[1], axis[2]);
  glScaled(1, 1, length);
  glCallList(dashed ? kDashedCylinderList : kBondCylinderList);
  glPopMatrix();
}
