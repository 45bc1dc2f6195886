// One pass of the 3D view for the current stereo eye: camera, shading,
// depth and lights, the four display lists the solid primitives call, the
// clear, every layer, and the lists deleted again.
#pragma once

// Tessellation counts of the current frame.
extern int gSpaceFillSlices;
extern int gAtomSlices;
extern int gBondSlices;

void DrawFrame();
// Works out the camera (view/camera.h) and, with a current GL context,
// loads its projection, model-view and viewport into OpenGL.
void SetupCamera();
void SetupLights();
