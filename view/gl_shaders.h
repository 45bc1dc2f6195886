// The GLSL programs of the 3D view's buffered drawing: bond lines, atom
// spheres and bond cylinders drawn from per-instance data, one instance per
// primitive, with the lighting the fixed pipeline gives the immediate-mode
// drawing (the lights and material set by the frame, colour material,
// local viewer, one-sided), so both ways of drawing give the same picture.
//
// - Lines: an instance is a bond a-b with one colour per half, drawn as two
//   GL lines split at the midpoint, lit with the normal (0, 0, 1) of view
//   space as the immediate-mode bond lines are.
// - Spheres: a screen-facing square around the sphere, each pixel traced
//   against the exact sphere and given its depth and lighting. With flat
//   shading the normal is taken per facet of the tessellated sphere the
//   immediate mode draws (slices x stacks, poles on the view axis), so the
//   spheres look faceted alike.
// - Cylinders: the same for an open tube a-b of one radius (no end caps,
//   the inside visible through an open end, as the tessellated tube shows
//   it), one colour per half, facets as the immediate-mode tube has them.
//
// Instance data is in model coordinates; the vertex shaders apply the view
// frame (uniform), then the camera matrices the frame loaded into OpenGL.
#pragma once

#include <cstdint>

// Attribute locations. 0 is the corner index of the instance's vertices
// (a per-vertex array, so attribute 0 is always an enabled array, as
// compatibility contexts want); the others are per instance.
constexpr unsigned kCornerAttribute = 0;
constexpr unsigned kLineStartAttribute = 1;   // vec3
constexpr unsigned kLineEndAttribute = 2;     // vec3
constexpr unsigned kLineColorAAttribute = 3;  // 4 unsigned bytes, normalised
constexpr unsigned kLineColorBAttribute = 4;
constexpr unsigned kSphereAttribute = 1;      // vec4: centre, radius
constexpr unsigned kSphereColorAttribute = 2;
constexpr unsigned kCylinderStartAttribute = 1;  // vec4: a, radius
constexpr unsigned kCylinderEndAttribute = 2;    // vec3: b
constexpr unsigned kCylinderColorAAttribute = 3;
constexpr unsigned kCylinderColorBAttribute = 4;

enum class SceneProgram { kLines, kSpheres, kCylinders };

// Builds the three programs for the current context once (the functions of
// view/gl_functions.h must be loaded). False when a program does not
// compile or link; the reason goes to standard error once.
bool BuildScenePrograms();
// Forgets the programs (their context is gone).
void ForgetScenePrograms();

// Makes the program current and sets its uniforms for this pass: the view
// frame as a matrix, the eye in view coordinates, the GL lights that are
// on, and the facet counts (slices 0: smooth, per-pixel normals).
void UseSceneProgram(SceneProgram program, const float view[16], const float eye[3], int slices);
// Back to the fixed pipeline.
void EndSceneProgram();
