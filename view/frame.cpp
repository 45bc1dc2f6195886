// A pass of the 3D view. OpenGL sees a fixed camera on the z axis looking
// at the origin (every vertex was mapped through the view frame in
// software); the camera matrices come from view/camera.cpp and are loaded
// with glLoadMatrixd, the same numbers gluPerspective and gluLookAt give.
// The lights are directional, the first enabled setting on GL_LIGHT0.
//
// Departures: GL_NORMALIZE is on, so spheres and cylinders scaled to any
// radius or length shade right; the near and far planes follow the scene
// (view/camera.h); no GL call is made without a current context; colour
// material is switched on before the frame's display lists are compiled
// and its first primitive is drawn (switched on only with the first
// layer's material, Mesa drew the first bonds of a new context's first
// solid frame in the dark bare material).
#include "view/frame.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "model/settings.h"
#include "model/state.h"
#include "view/camera.h"
#include "view/display_window.h"
#include "view/gl_overlays.h"
#include "view/gl_primitives.h"
#include "view/gl_text.h"
#include "view/layer_drawing.h"
#include "view/scene_buffers.h"

int gSpaceFillSlices = 11;
int gAtomSlices = 7;
int gBondSlices = 7;

namespace {

void CompileSphere(unsigned list, double radius, int slices) {
  GLUquadric* q = gluNewQuadric();
  if (!q) return;
  glNewList(list, GL_COMPILE);
  gluSphere(q, radius, slices, slices);
  glEndList();
  gluDeleteQuadric(q);
}

void CompileCylinder(unsigned list) {
  GLUquadric* q = gluNewQuadric();
  if (!q) return;
  glNewList(list, GL_COMPILE);
  gluCylinder(q, gBondRadius, gBondRadius, 1.0, gBondSlices, 1);
  glEndList();
  gluDeleteQuadric(q);
}

// Five dashes starting at 1/11, 3/11, ..., 9/11 of the unit length.
void CompileDashedCylinder(unsigned list) {
  GLUquadric* q = gluNewQuadric();
  if (!q) return;
  glNewList(list, GL_COMPILE);
  for (int i = 0; i < 5; ++i) {
    glPushMatrix();
    glTranslated(0, 0, (2.0 * i + 1) / 11.0);
    gluCylinder(q, gHBondRadius, gHBondRadius, 1.0 / 9.0, gBondSlices, gBondSlices);
    glPopMatrix();
  }
  glEndList();
  gluDeleteQuadric(q);
}

}  // namespace

void SetupCamera() {
  gCamera = ComputeCamera();
  if (!DisplayContextReady()) return;
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixd(gCamera.projection);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixd(gCamera.modelview);
  glViewport(gCamera.viewport[0], gCamera.viewport[1], gCamera.viewport[2], gCamera.viewport[3]);
}

void SetupLights() {
  int entry[3];
  bool enabled[3];
  AssignGlLights(entry, enabled);
  for (int k = 0; k < 3; ++k) {
    const GLenum light = GL_LIGHT0 + k;
    if (entry[k] < 0) {
      glDisable(light);
      continue;
    }
    const LightSource& s = gLights[entry[k]];
    const float ambient[4] = {0.4f * s.intensity, 0.4f * s.intensity, 0.4f * s.intensity, 1.0f};
    const float position[4] = {s.x, s.y, s.z, 0.0f};
    glLightfv(light, GL_AMBIENT, ambient);
    glLightfv(light, GL_POSITION, position);
    if (enabled[k]) glEnable(light);
    else glDisable(light);
  }
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
  glEnable(GL_LIGHTING);
}

void DrawFrame() {
  if (!DisplayContextReady()) return;
  SetupCamera();
  const bool stereo = StereoIsDrawn();
  if (stereo && gStereoMode == 0) {
    glScalef(1.0f, 0.5f, 1.0f);
    ScaleCameraModelview(gCamera, 1.0, 0.5, 1.0);
  }
  glShadeModel(gUseMeshes ? GL_SMOOTH : GL_FLAT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glClearDepth(1.0);
  glEnable(GL_NORMALIZE);
  SetupLights();
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  glEnable(GL_COLOR_MATERIAL);

  gSpaceFillSlices = SlicesFromSmoothness(gSpaceFillSmoothness);
  gAtomSlices = SlicesFromSmoothness(gAtomSmoothness);
  gBondSlices = SlicesFromSmoothness(gBondSmoothness);
  CompileSphere(kAtomSphereList, gAtomRadius, gAtomSlices);
  CompileSphere(kUnitSphereList, 1.0, gSpaceFillSlices);
  CompileCylinder(kBondCylinderList);
  CompileDashedCylinder(kDashedCylinderList);

  if (!stereo || gStereoMode == 2 || gStereoMode == 3 || gStereoEye == 0) {
    glClearColor(gBackgroundColor.red / 65535.0f, gBackgroundColor.green / 65535.0f,
                 gBackgroundColor.blue / 65535.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  // Layers still being read (a note shown halfway through a load) wait.
  for (int layer = 0; layer <= LastCompleteLayer() && layer < kMaxLayers; ++layer) DrawLayer(layer);
  ReleaseSceneBuffersFrom(gLastLayer + 1);  // closed layers keep no buffers
  DrawQueuedGlText();  // group labels, over the whole scene of the pass
  if (gShowAxis) DrawViewAxes();
  glDeleteLists(1, 4);
}
