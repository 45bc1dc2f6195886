// The camera of the 3D view as numbers: the viewport of each stereo eye, the
// eye position, the perspective and look-at matrices and the depth range,
// worked out in software from the view settings and then loaded into
// OpenGL by the frame (view/frame.h). Keeping the matrices here lets the
// fitting and the picking projection work with or without a GL context, and
// lets the projection of a model point be the same numbers GL draws with.
//
// The scene never goes through the model-view matrix: every vertex is
// mapped through gViewFrame in software first, so the camera only ever
// looks from (±e, 0, d) at the origin with y up, d = gCameraDistance /
// gZoom and e the stereo eye offset.
//
// Departure: the near and far planes follow the scene (the box of the
// displayed atoms, kept by UpdateSceneBox) instead of sitting at 10 and
// 1000, so a lone ion seen from 1 A and a 500 A assembly seen from 2000 A
// are both inside the depth range; without a scene the planes are 10 and
// 1000.
#pragma once

#include <cstdint>

struct CameraSetup {
  int viewport[4] = {0, 0, 1, 1};  // x, y, width, height in window pixels (y up)
  double projection[16] = {};      // column-major, as OpenGL keeps it
  double modelview[16] = {};
  double eyeDistance = 0;          // d
  double eyeOffset = 0;            // e, signed (+ right eye, - left eye)
  double zNear = 10, zFar = 1000;
};

// The camera of the last SetupCamera (view/frame.h), with the stereo squash
// of the frame folded into its model-view matrix.
extern CameraSetup gCamera;

// The pass being drawn: 0 the first pass (right eye), 1 the second (left).
extern int32_t gStereoEye;

// True when this frame draws a stereo pair: stereo on and, during a drag,
// real-time stereo on.
bool StereoIsDrawn();

// The camera for the current gStereoEye and settings (pure: no GL).
CameraSetup ComputeCamera();
// Multiplies the model-view matrix by a scale (the side-by-side squash).
void ScaleCameraModelview(CameraSetup& camera, double sx, double sy, double sz);

// Window position of a point given in view coordinates, with window y up as
// OpenGL counts it; false when the point lies in the eye plane (no
// projection).
bool ProjectViewPoint(const CameraSetup& camera, const double view[3], double& winX, double& winY);

// Tessellation of the display lists: 2 q + 3 slices for smoothness q
// (1..13; values outside are taken as the nearest end).
int SlicesFromSmoothness(int smoothness);

// Which of the three light settings each GL light takes: GL light k takes
// entry first + k of gLights, where first is the first enabled entry;
// -1 for a GL light past the last entry. enabled[k] tells whether it is on.
void AssignGlLights(int entry[3], bool enabled[3]);

// ---------------------------------------------------------------------------
// Scene box: the model-space box of what the frame draws, padded by a
// margin for atom spheres, read by the depth range.

struct SceneBox {
  bool empty = true;
  double min[3] = {0, 0, 0};
  double max[3] = {0, 0, 0};
};
extern SceneBox gSceneBox;
// Recomputes gSceneBox from the displayed atoms of the visible layers (the
// rule of the fitting, view/view_fitting.h), padded by kSceneMargin.
void UpdateSceneBox();
constexpr double kSceneMargin = 5.0;  // Angstrom: a large sphere, a label, a force arrow

// The near and far planes for an eye at distance d looking at the view
// origin, from the scene box mapped through the view frame: the nearest
// and farthest view depth of its corners, kept in front of the eye. Without
// a scene, 10 and 1000.
void SceneDepthRange(double eyeDistance, double& zNear, double& zFar);
