// The GLSL programs of the 3D view's buffered drawing: bond lines, atom
// spheres and bond cylinders drawn from per-instance data, one instance per
// primitive, with the lighting the fixed pipeline gives the immediate-mode
// drawing (the lights and material set by the frame, colour material,
// local viewer, one-sided), so both ways of drawing give the same picture.
//
// - Lines: an instance is a bond a-b with one colour per half, drawn as one
//   GL line whose pixels take the first colour up to the midpoint and the
//   second after it (half as many lines for the renderer to set up as two
//   lines per bond), lit with the normal (0, 0, 1) of view space as the
//   immediate-mode bond lines are.
// - Spheres: a screen-facing square around the sphere, each pixel traced
//   against the exact sphere and given its depth and lighting. With flat
//   shading the normal is taken per facet of the tessellated sphere the
//   immediate mode draws (slices x stacks, poles on the view axis), so the
//   spheres look faceted alike.
// - Cylinders: the same for an open tube a-b of one radius (no end caps,
//   the inside visible through an open end, as the tessellated tube shows
//   it), one colour per half, facets as the immediate-mode tube has them.
//   The radius is the same for every cylinder of a draw.
// - Ribbon lines: the flat ribbon's GL lines from its own vertex arrays
//   (gl_Vertex in model coordinates, gl_Color), for flat shading only: a
//   line takes the colour of its second point, lit there with the normal
//   (0, 1, 0) of view space as the immediate-mode lines are. One colour
//   per line is all the renderer carries to the line's pixels.
//
// Instances are read by the vertex shaders from a buffer texture (two
// RGBA32UI texels, 32 bytes, per instance) by vertex number: vertex v draws
// corner v % 4 of instance v / 4 (lines: end v % 2 of instance v / 2). Nothing is repeated per vertex and no
// instanced draw is needed (a software renderer runs each instance of an
// instanced draw as a draw of its own). Layout of an instance, in 32-bit
// words: line and cylinder: a.x a.y a.z colourA, b.x b.y b.z colourB;
// sphere: centre.x centre.y centre.z radius, colour 0 0 0. Coordinates are
// floats in model coordinates (the shaders apply the view frame, then the
// camera matrices the frame loaded into OpenGL); a colour is four bytes
// red, green, blue, alpha in memory order.
#pragma once

#include <cstdint>

enum class SceneProgram { kLines, kSpheres, kCylinders, kRibbonLines };

// Builds the first three programs for the current context once (the functions of
// view/gl_functions.h must be loaded). False when a program does not
// compile or link; the reason goes to standard error once.
bool BuildScenePrograms();
// Forgets the programs (their context is gone).
void ForgetScenePrograms();

// What a draw tells its program besides the GL state.
struct SceneUniforms {
  float view[16] = {};      // the view frame, column-major
  float eye[3] = {};        // the eye of the pass in view coordinates
  int slices = 0;           // facets of spheres and tubes; 0 smooth
  float radius = 0;         // of every cylinder of the draw
};

// Makes the program current and sets its uniforms, the GL lights that are
// on and the buffer texture unit 0 as the instance data. False (and no
// program current) when the program for this lighting does not build.
bool UseSceneProgram(SceneProgram program, const SceneUniforms& uniforms);
// Back to the fixed pipeline.
void EndSceneProgram();
