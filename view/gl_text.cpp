// Bitmap text of the 3D view: a raster position at the view-mapped point,
// then one glBitmap per character with the pixel-store state saved, set to
// tight byte rows and restored.
//
// Departures: lighting is off while the text is drawn in every rendering
// mode (not only with solid rendering), so a label shows the colour it was
// given instead of a lit shade of it; the text is depth-tested a little
// nearer the eye than its point, and group labels are drawn after the
// scene, so that labels are not hidden inside the solid atoms and sticks
// they name.
#include "view/gl_text.h"

#include <GL/gl.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/frames.h"
#include "model/settings.h"
#include "model/state.h"
#include "view/bitmap_fonts.h"
#include "view/camera.h"
#include "view/displayed_atoms.h"

namespace {

struct QueuedText {
  double point[3];
  std::string text;
  RGBColor color;
};
std::vector<QueuedText> gQueuedTexts;

// Moves a view point kLabelLift towards the eye of the pass, along its line
// of sight; a point closer to the eye than that stays.
void LiftTowardsEye(Point3& v) {
  const double to[3] = {gCamera.eyeOffset - v.x, -v.y, gCamera.eyeDistance - v.z};
  const double length = std::sqrt(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);
  if (!(length > 2 * kLabelLift) || !std::isfinite(length)) return;
  const double s = kLabelLift / length;
  v.x += to[0] * s;
  v.y += to[1] * s;
  v.z += to[2] * s;
}

}  // namespace

const BitmapFont& FontForTextSize(int32_t size) {
  if (size <= 8) return gFixedFont10;
  if (size <= 11) return gFixedFont13;
  return gFixedFont20;
}

void DrawGlText(const double modelPoint[3], const char* text, const RGBColor& color) {
  if (!text || !AtomHasPosition(modelPoint)) return;
  Point3 v = MapPointToFrame(modelPoint[0], modelPoint[1], modelPoint[2], gViewFrame);
  LiftTowardsEye(v);
  const double at[3] = {v.x, v.y, v.z};
  DrawGlTextAt(at, text, color);
}

void DrawGlTextAt(const double point[3], const char* text, const RGBColor& color) {
  if (!text) return;
  const Point3 v(point[0], point[1], point[2]);
  const GLboolean lighting = glIsEnabled(GL_LIGHTING);
  if (lighting) glDisable(GL_LIGHTING);
  glPushMatrix();
  glColor3f(color.red / 65535.0f, color.green / 65535.0f, color.blue / 65535.0f);
  glRasterPos3d(v.x, v.y, v.z);
  const BitmapFont& font = FontForTextSize(gLabelTextSize);

  const GLenum names[6] = {GL_UNPACK_SWAP_BYTES, GL_UNPACK_LSB_FIRST, GL_UNPACK_ROW_LENGTH,
                           GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS, GL_UNPACK_ALIGNMENT};
  const GLint wanted[6] = {0, 0, 0, 0, 0, 1};
  GLint saved[6];
  for (int i = 0; i < 6; ++i) {
    glGetIntegerv(names[i], &saved[i]);
    glPixelStorei(names[i], wanted[i]);
  }
  for (const char* c = text; *c; ++c) {
    const int code = static_cast<signed char>(*c);
    if (code < font.firstCode || code >= font.firstCode + font.glyphCount) continue;
    const BitmapGlyph* g = font.glyphs[code - font.firstCode];
    if (!g) continue;
    glBitmap(g->width, g->height, static_cast<float>(g->xOrigin), static_cast<float>(g->yOrigin),
             g->advance, 0.0f, g->rows);
  }
  for (int i = 0; i < 6; ++i) glPixelStorei(names[i], saved[i]);
  glPopMatrix();
  if (lighting) glEnable(GL_LIGHTING);
}

void QueueGlText(const double modelPoint[3], const char* text, const RGBColor& color) {
  if (!text) return;
  gQueuedTexts.push_back({{modelPoint[0], modelPoint[1], modelPoint[2]}, text, color});
}

void DrawQueuedGlText() {
  for (const QueuedText& t : gQueuedTexts) DrawGlText(t.point, t.text.c_str(), t.color);
  gQueuedTexts.clear();
}
