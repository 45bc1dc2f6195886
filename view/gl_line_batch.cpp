// The line batch of the 3D view (see gl_line_batch.h): positions and
// colours in single precision, drawn with client-side arrays as GL_LINES.
#include "view/gl_line_batch.h"

#include <GL/gl.h>

#include <vector>

namespace {

std::vector<float> gPositions;  // 3 per vertex
std::vector<float> gColors;     // 3 per vertex
bool gOpen = false;

}  // namespace

void OpenGlLineBatch() { gOpen = true; }

void CloseGlLineBatch() {
  FlushGlLines();
  gOpen = false;
}

bool GlLineBatchOpen() { return gOpen; }

void BatchGlLine(const double a[3], const double b[3], const float color[3]) {
  for (const double* p : {a, b}) {
    gPositions.insert(gPositions.end(), {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])});
    gColors.insert(gColors.end(), {color[0], color[1], color[2]});
  }
}

void FlushGlLines() {
  if (gPositions.empty()) return;
  glNormal3f(0, 0, 1);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, gPositions.data());
  glColorPointer(3, GL_FLOAT, 0, gColors.data());
  glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(gPositions.size() / 3));
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  gPositions.clear();
  gColors.clear();
}
