// gluProject and gluUnProject over the camera of view/camera.h, so the
// answer is the same with or without a GL context and matches what the
// frame drew. The 16-bit results are clamped instead of wrapping.
#include "view/window_projection.h"

#include <algorithm>
#include <cmath>

#include "model/frames.h"
#include "model/settings.h"
#include "model/state.h"
#include "view/camera.h"

namespace {

// The clamp comes before the cast because converting a double outside the int16_t range is
// undefined in C++; 40000.0 becomes 32767.
int16_t Clamp16(double v) { return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0)); }

bool ProjectView(const double view[3], int& x, int& y) {
  double wx = 0, wy = 0;
  if (!ProjectViewPoint(gCamera, view, wx, wy)) return false;
  // Keeps both casts below, and the subtraction from gDisplayHeight, inside the range of a 32-bit
  // int.
  if (std::fabs(wx) > 1e9 || std::fabs(wy) > 1e9) return false;
  x = static_cast<int>(std::trunc(wx));
  // Truncates before flipping, so wy = 10.7 in a window 600 high gives 590, not the 589 that
  // truncating 589.3 would give.
  y = gDisplayHeight - static_cast<int>(std::trunc(wy));
  return true;
}

// Inverse of a column-major 4 x 4 matrix by cofactors; false when singular.
bool Invert4(const double m[16], double inv[16]) {
  // Gauss-Jordan elimination on m with the identity beside it: once the left half is reduced to
  // the identity, the right half holds the inverse.
  double a[4][8];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      a[r][c] = m[c * 4 + r];
      a[r][c + 4] = (r == c) ? 1.0 : 0.0;
    }
  for (int col = 0; col < 4; ++col) {
    // Takes the largest remaining entry of the column as pivot, since a perspective matrix can
    // have zeros on its diagonal.
    int pivot = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    if (std::fabs(a[pivot][col]) < 1e-300) return false;
    for (int c = 0; c < 8; ++c) std::swap(a[col][c], a[pivot][c]);
    // Copied because the loop overwrites a[col][col] with 1 partway along the row; f below is
    // copied for the same reason.
    const double d = a[col][col];
    for (int c = 0; c < 8; ++c) a[col][c] /= d;
    for (int r = 0; r < 4; ++r) {
      if (r == col) continue;
      const double f = a[r][col];
      for (int c = 0; c < 8; ++c) a[r][c] -= f * a[col][c];
    }
  }
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) inv[c * 4 + r] = a[r][c + 4];
  return true;
}

}  // namespace

bool ProjectPointToWindowWide(const double p[3], int& x, int& y) {
  const Point3 v = MapPointToFrame(p[0], p[1], p[2], gViewFrame);
  const double view[3] = {v.x, v.y, v.z};
  return ProjectView(view, x, y);
}

void ProjectPointToWindow(ProjectedPoint& out, const double p[3]) {
  const Point3 v = MapPointToFrame(p[0], p[1], p[2], gViewFrame);
  const double view[3] = {v.x, v.y, v.z};
  ProjectViewPointToWindow(out, view);
}

void ProjectViewPointToWindow(ProjectedPoint& out, const double view[3]) {
  double wx = 0, wy = 0;
  if (!ProjectViewPoint(gCamera, view, wx, wy)) {
    out.x = out.y = -32768;
    return;
  }
  out.x = Clamp16(std::trunc(wx));
  out.y = Clamp16(gDisplayHeight - std::trunc(wy));
}

bool UnprojectWindowPoint(int x, int y, double view[3]) {
  double product[16];
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row) {
      double s = 0;
      // Projection times modelview, column-major, so a single inversion undoes both.
      for (int k = 0; k < 4; ++k) s += gCamera.projection[k * 4 + row] * gCamera.modelview[col * 4 + k];
      product[col * 4 + row] = s;
    }
  double inv[16];
  if (!Invert4(product, inv)) return false;
  const double winY = gDisplayHeight - y;
  // Maps the viewport to -1..1: with origin 0 and width 800, x = 400 gives 0. The third value, -1,
  // is the near plane.
  const double ndc[4] = {(x - gCamera.viewport[0]) * 2.0 / gCamera.viewport[2] - 1.0,
                         (winY - gCamera.viewport[1]) * 2.0 / gCamera.viewport[3] - 1.0, -1.0, 1.0};
  double out[4];
  for (int row = 0; row < 4; ++row)
    out[row] = inv[row] * ndc[0] + inv[4 + row] * ndc[1] + inv[8 + row] * ndc[2] + inv[12 + row] * ndc[3];
  // With w zero the point lies at infinity and the divide below has no finite result.
  if (out[3] == 0.0) return false;
  for (int k = 0; k < 3; ++k) view[k] = out[k] / out[3];
  return true;
}
