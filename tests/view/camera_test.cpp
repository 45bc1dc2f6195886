// The camera numbers of the 3D view, headless: viewports and eye offsets of
// mono and the stereo modes, tessellation, light assignment, the window
// projection of a point on the view axis, and the depth range that follows
// the scene (a lone ion close up and a 600 A assembly far away).
#include "view/camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model/frames.h"
#include "model/settings.h"
#include "model/state.h"
#include "view/scene_primitives.h"
#include "view/support_scene.h"
#include "view/window_projection.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct ViewportCase {
  const char* what;
  uint8_t stereoOn;
  int mode;
  int inMotion;
  uint8_t realTimeStereo;
  int eye;
  int expected[4];
  bool offset;  // the eye is displaced
};

TEST(Camera, ViewportsAndEyeOffsetsOfEveryMode) {
  const ViewportCase cases[] = {
      {"mono", 0, 0, 0, 1, 0, {0, 0, 600, 400}, false},
      {"side by side, left eye", 1, 0, 0, 1, 1, {0, 0, 300, 400}, true},
      {"side by side, right eye", 1, 0, 0, 1, 0, {300, 0, 300, 400}, true},
      {"above/below, left eye", 1, 1, 0, 1, 1, {0, 230, 600, 170}, true},
      {"above/below, right eye", 1, 1, 0, 1, 0, {0, 0, 600, 170}, true},
      {"quad-buffered", 1, 2, 0, 1, 1, {0, 0, 600, 400}, true},
      {"dragging without real-time stereo", 1, 0, 1, 0, 1, {0, 0, 600, 400}, false},
      {"dragging with real-time stereo", 1, 0, 1, 1, 1, {0, 0, 300, 400}, true},
  };
  for (const ViewportCase& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSceneState();
    gDisplayWidth = 600;
    gDisplayHeight = 400;
    gStereoOn = c.stereoOn;
    gStereoMode = c.mode;
    gStereoVerticalOffset = 0;
    gInMotion = c.inMotion;
    gRealTimeStereo = c.realTimeStereo;
    gStereoEye = c.eye;
    gStereoAngle = 6;
    gStereoAngleHardware = 4;
    gCameraDistance = 100;
    gZoom = 2;
    const CameraSetup cam = ComputeCamera();
    for (int k = 0; k < 4; ++k) EXPECT_EQ(cam.viewport[k], c.expected[k]) << k;
    EXPECT_DOUBLE_EQ(cam.eyeDistance, 50.0);
    if (!c.offset) {
      EXPECT_EQ(cam.eyeOffset, 0.0);
    } else {
      const double angle = c.mode == 0 ? 6 : 4;
      const double e = 50.0 * std::sin(kPi * angle / 360.0);
      EXPECT_NEAR(cam.eyeOffset, c.eye == 1 ? -e : e, 1e-9);
    }
  }
  gInMotion = 0;
}

TEST(Camera, TessellationFromSmoothness) {
  EXPECT_EQ(SlicesFromSmoothness(1), 5);
  EXPECT_EQ(SlicesFromSmoothness(13), 29);
  EXPECT_EQ(SlicesFromSmoothness(0), 5);    // out of range: nearest end
  EXPECT_EQ(SlicesFromSmoothness(99), 29);
}

TEST(Camera, GlLightsTakeTheEnabledSettingsInOrder) {
  ResetSceneState();
  int entry[3];
  bool enabled[3];
  gLights[0].enabled = 0;
  gLights[1].enabled = 1;
  gLights[2].enabled = 1;
  AssignGlLights(entry, enabled);
  EXPECT_EQ(entry[0], 1);
  EXPECT_EQ(entry[1], 2);
  EXPECT_EQ(entry[2], -1);
  EXPECT_TRUE(enabled[0] && enabled[1] && !enabled[2]);

  gLights[1].enabled = gLights[2].enabled = 0;
  AssignGlLights(entry, enabled);
  EXPECT_FALSE(enabled[0] || enabled[1] || enabled[2]);
}

TEST(Camera, PointOnTheViewAxisProjectsToTheWindowCentre) {
  ResetSceneState();
  gDisplayWidth = 640;
  gDisplayHeight = 480;
  gCameraDistance = 500;
  gZoom = 1.7;
  RotateFrameY(gViewFrame, 0.7);
  StorePoint(gViewFrame.m[3], {3, -4, 5});
  gCamera = ComputeCamera();
  // The view centre maps to the view origin, on the axis.
  const double centre[3] = {3, -4, 5};
  ProjectedPoint out;
  ProjectPointToWindow(out, centre);
  EXPECT_EQ(out.x, 320);
  EXPECT_EQ(out.y, 240);
  // Points further along the view axis land there too.
  const Point3 back = MapPointFromFrame(0, 0, -30, gViewFrame);
  const double p[3] = {back.x, back.y, back.z};
  ProjectPointToWindow(out, p);
  EXPECT_EQ(out.x, 320);
  EXPECT_EQ(out.y, 240);
}

// A box of scene atoms of half-size h around the origin.
void SceneOfSize(double h) {
  gSceneBox.empty = false;
  for (int k = 0; k < 3; ++k) {
    gSceneBox.min[k] = -h;
    gSceneBox.max[k] = h;
  }
}

TEST(Camera, DepthRangeFollowsTheScene) {
  ResetSceneState();
  struct Case {
    const char* what;
    double halfSize;
    double eyeDistance;
  } cases[] = {
      {"lone ion seen from 3 A", 2.0 + kSceneMargin, 3.0 + kSceneMargin},
      {"protein", 25, 150},
      {"600 A assembly from 2000 A", 300, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SceneOfSize(c.halfSize);
    double zNear = 0, zFar = 0;
    SceneDepthRange(c.eyeDistance, zNear, zFar);
    EXPECT_GT(zNear, 0);
    EXPECT_LT(zNear, zFar);
    // Every atom of the box lies between the planes.
    const double nearestCentreDepth = c.eyeDistance - c.halfSize;
    EXPECT_LE(zNear, std::max(nearestCentreDepth, zFar / 4000) + 1e-9);
    EXPECT_GE(zFar, c.eyeDistance + c.halfSize - 1e-9);
  }
  // Without a scene the planes are the classic 10 and 1000.
  gSceneBox = SceneBox{};
  double zNear = 0, zFar = 0;
  SceneDepthRange(100, zNear, zFar);
  EXPECT_EQ(zNear, 10);
  EXPECT_EQ(zFar, 1000);
}

}  // namespace
