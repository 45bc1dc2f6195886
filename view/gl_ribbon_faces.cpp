// Facets of the solid ribbon in single precision: facets 3 to 6 are the
// top, 2 and 7 the sides, 0, 1, 8 and 9 the bottom; each facet is two
// triangles with the before- and after-normals of its corners.
//
// Departure: a structure class outside 0..2 is drawn as coil.
#include "view/gl_ribbon_faces.h"

#include <GL/gl.h>

#include "model/settings.h"
#include "view/gl_lines.h"
#include "view/scene_primitives.h"

namespace {

void Vertex(const double* p, const double* n) {
  glNormal3f(static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2]));
  glVertex3f(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]));
}

int FacetPart(int facet) {
  if (facet >= 3 && facet <= 6) return 0;
  if (facet == 2 || facet == 7) return 1;
  return 2;
}

}  // namespace

void RibbonFaceColor(int structureClass, int part, float out[3]) {
  if (structureClass < 0 || structureClass > 2) structureClass = 2;
  const int entry = 3 * structureClass + part;
  if (gRibbonSettings && gRibbonSettings->useColor[entry]) {
    const RGBColor& c = gRibbonSettings->colors[entry];
    out[0] = c.red / 65535.0f;
    out[1] = c.green / 65535.0f;
    out[2] = c.blue / 65535.0f;
    return;
  }
  IndexToGlColor(gCurrentColorIndex, out);
}

void DrawRibbonSegmentFaces(const RibbonRing& a, const RibbonRing& b, int structureClass) {
  glBegin(GL_TRIANGLES);
  for (int i = 0; i < 10; ++i) {
    const int j = (i + 1) % 10;
    float color[3];
    RibbonFaceColor(structureClass, FacetPart(i), color);
    glColor3fv(color);
    Vertex(a.P(i), a.F(i));
    Vertex(a.P(j), a.B(j));
    Vertex(b.P(j), b.B(j));
    Vertex(b.P(j), b.B(j));
    Vertex(b.P(i), b.F(i));
    Vertex(a.P(i), a.F(i));
  }
  glEnd();
  ++gGroupsEmitted;
}

void DrawRibbonCap(const RibbonRing& ring, int structureClass, int isEnd) {
  float color[3];
  RibbonFaceColor(structureClass, 1, color);
  glColor3fv(color);
  const double* n = isEnd ? ring.F(10) : ring.B(10);
  glBegin(GL_TRIANGLES);
  glNormal3f(static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2]));
  for (int i = 0; i < 10; ++i) {
    const double* p[3] = {ring.P(10), ring.P(i), ring.P((i + 1) % 10)};
    for (const double* v : p) glVertex3f(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
  }
  glEnd();
}
