// Camera numbers of the 3D view: viewports of mono and the four stereo
// modes, the eye offset of half the stereo angle, gluPerspective and
// gluLookAt written out as matrices, the projection of a view point to the
// window (gluProject), the tessellation counts and the light assignment.
// The near and far planes come from the scene box instead of the fixed 10
// and 1000 (see camera.h).
#include "view/camera.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/frames.h"
#include "model/settings.h"
#include "model/state.h"
#include "view/displayed_atoms.h"
#include "view/scene_primitives.h"

CameraSetup gCamera;
int32_t gStereoEye = 0;
SceneBox gSceneBox;

namespace {

constexpr double kPi = 3.14159265358979323846;

void Identity(double m[16]) {
  std::fill(m, m + 16, 0.0);
  m[0] = m[5] = m[10] = m[15] = 1.0;
}

// out = a b (column-major 4 x 4).
void Multiply(const double a[16], const double b[16], double out[16]) {
  double r[16];
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += a[k * 4 + row] * b[col * 4 + k];
      r[col * 4 + row] = s;
    }
  std::copy(r, r + 16, out);
}

void Perspective(double fovy, double aspect, double zNear, double zFar, double m[16]) {
  std::fill(m, m + 16, 0.0);
  const double f = 1.0 / std::tan(fovy * kPi / 360.0);
  m[0] = f / aspect;
  m[5] = f;
  m[10] = (zFar + zNear) / (zNear - zFar);
  m[11] = -1.0;
  m[14] = 2.0 * zFar * zNear / (zNear - zFar);
}

// gluLookAt from (ex, 0, ez) at the origin with y up.
void LookAt(double ex, double ez, double m[16]) {
  double f[3] = {-ex, 0, -ez};
  const double fl = std::sqrt(f[0] * f[0] + f[2] * f[2]);
  Identity(m);
  if (!(fl > 0)) return;
  for (double& v : f) v /= fl;
  // s = f x up, up = (0, 1, 0)
  double s[3] = {-f[2], 0, f[0]};
  const double sl = std::sqrt(s[0] * s[0] + s[2] * s[2]);
  if (sl > 0) {
    s[0] /= sl;
    s[2] /= sl;
  }
  // u = s x f
  const double u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
  const double rows[3][3] = {{s[0], s[1], s[2]}, {u[0], u[1], u[2]}, {-f[0], -f[1], -f[2]}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[c * 4 + r] = rows[r][c];
  const double eye[3] = {ex, 0, ez};
  for (int r = 0; r < 3; ++r)
    m[12 + r] = -(rows[r][0] * eye[0] + rows[r][1] * eye[1] + rows[r][2] * eye[2]);
}

}  // namespace

bool StereoIsDrawn() { return gStereoOn && (!gInMotion || gRealTimeStereo); }

int SlicesFromSmoothness(int smoothness) { return 2 * std::clamp(smoothness, 1, 13) + 3; }

void AssignGlLights(int entry[3], bool enabled[3]) {
  int first = kLightCount;
  for (int i = 0; i < kLightCount; ++i)
    if (gLights[i].enabled) {
      first = i;
      break;
    }
  for (int k = 0; k < 3; ++k) {
    const int e = first + k;
    entry[k] = e < kLightCount ? e : -1;
    enabled[k] = e < kLightCount && gLights[e].enabled;
  }
}

void SceneDepthRange(double eyeDistance, double& zNear, double& zFar) {
  zNear = 10.0;
  zFar = 1000.0;
  if (gSceneBox.empty || !std::isfinite(eyeDistance)) return;
  double nearest = 1e300, farthest = -1e300;
  for (int corner = 0; corner < 8; ++corner) {
    const double x = (corner & 1) ? gSceneBox.max[0] : gSceneBox.min[0];
    const double y = (corner & 2) ? gSceneBox.max[1] : gSceneBox.min[1];
    const double z = (corner & 4) ? gSceneBox.max[2] : gSceneBox.min[2];
    const double depth = eyeDistance - MapPointToFrame(x, y, z, gViewFrame).z;
    nearest = std::min(nearest, depth);
    farthest = std::max(farthest, depth);
  }
  if (!std::isfinite(nearest) || !std::isfinite(farthest) || farthest <= 0) return;
  // 24-bit depth keeps about 4000:1 between the planes usable.
  zFar = farthest;
  zNear = std::max(nearest, zFar / 4000.0);
}

CameraSetup ComputeCamera() {
  CameraSetup c;
  const int w = std::max<int>(gDisplayWidth, 1);
  const int h = std::max<int>(gDisplayHeight, 1);
  double zoom = gZoom;
  if (!(zoom > 0) || !std::isfinite(zoom)) zoom = 1.0;
  c.eyeDistance = static_cast<float>(gCameraDistance / zoom);
  SceneDepthRange(c.eyeDistance, c.zNear, c.zFar);

  double angle = 0;
  bool stereo = StereoIsDrawn();
  const bool leftEye = gStereoEye == 1;
  if (stereo && gStereoMode == 0) {
    angle = gStereoAngle;
    if (leftEye) c.viewport[0] = 0;
    else c.viewport[0] = w / 2;
    c.viewport[1] = 0;
    c.viewport[2] = w / 2;
    c.viewport[3] = h;
  } else if (stereo && gStereoMode == 1) {
    angle = gStereoAngleHardware;
    const int o = gStereoVerticalOffset + 30;
    c.viewport[0] = 0;
    c.viewport[1] = leftEye ? h / 2 + o : 0;
    c.viewport[2] = w;
    c.viewport[3] = h / 2 - o;
  } else {
    if (stereo) angle = gStereoAngleHardware;
    c.viewport[0] = c.viewport[1] = 0;
    c.viewport[2] = w;
    c.viewport[3] = h;
  }
  c.viewport[2] = std::max(c.viewport[2], 1);
  c.viewport[3] = std::max(c.viewport[3], 1);
  if (stereo) {
    const double e = c.eyeDistance * std::sin(kPi * angle / 360.0);
    c.eyeOffset = leftEye ? -e : e;
  }
  double fov = gFieldOfView;
  if (!(fov > 0 && fov < 180)) fov = 20.0;
  Perspective(fov, static_cast<double>(w) / h, c.zNear, c.zFar, c.projection);
  LookAt(c.eyeOffset, c.eyeDistance, c.modelview);
  return c;
}

void ScaleCameraModelview(CameraSetup& camera, double sx, double sy, double sz) {
  double s[16];
  Identity(s);
  s[0] = sx;
  s[5] = sy;
  s[10] = sz;
  Multiply(camera.modelview, s, camera.modelview);
}

bool ProjectViewPoint(const CameraSetup& camera, const double view[3], double& winX, double& winY) {
  double mvp[16];
  Multiply(camera.projection, camera.modelview, mvp);
  double clip[4];
  for (int row = 0; row < 4; ++row)
    clip[row] = mvp[row] * view[0] + mvp[4 + row] * view[1] + mvp[8 + row] * view[2] + mvp[12 + row];
  if (clip[3] == 0.0 || !std::isfinite(clip[3])) return false;
  const double nx = clip[0] / clip[3], ny = clip[1] / clip[3];
  winX = camera.viewport[0] + (nx + 1.0) * 0.5 * camera.viewport[2];
  winY = camera.viewport[1] + (ny + 1.0) * 0.5 * camera.viewport[3];
  return std::isfinite(winX) && std::isfinite(winY);
}

// Taken at every frame: the atoms passed have a position (finite
// coordinates), so the box starts out inverted and every atom widens it
// without a test.
void UpdateSceneBox() {
  constexpr double kHuge = std::numeric_limits<double>::max();
  double low[3] = {kHuge, kHuge, kHuge}, high[3] = {-kHuge, -kHuge, -kHuge};
  bool empty = true;
  ForEachDisplayedAtom([&](const double* p) {
    for (int k = 0; k < 3; ++k) {
      low[k] = std::min(low[k], p[k]);
      high[k] = std::max(high[k], p[k]);
    }
    empty = false;
  });
  SceneBox box;
  if (!empty) {
    box.empty = false;
    for (int k = 0; k < 3; ++k) {
      box.min[k] = low[k] - kSceneMargin;
      box.max[k] = high[k] + kSceneMargin;
    }
  }
  gSceneBox = box;
}
