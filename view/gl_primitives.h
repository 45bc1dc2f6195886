// The OpenGL back end of the scene primitives: atom spheres and bond
// cylinders (or lines) drawn in immediate mode from view coordinates, and
// the colour state they are drawn in. Spheres and cylinders are display-list
// calls under a matrix push; the frame builds the lists before the layers
// are drawn: 1 the bond cylinder (unit length along z, radius gBondRadius),
// 2 the atom sphere (radius gAtomRadius), 3 the unit sphere of space-filled
// atoms, 4 the dashed H-bond cylinder (radius gHBondRadius).
//
// The colour functions touch no GL: they keep the colours the next sphere
// and bond are drawn in, so the group emitters and the tests use them
// without a context.
#pragma once

#include <cstdint>

// Display lists the frame must build.
constexpr unsigned kBondCylinderList = 1;
constexpr unsigned kAtomSphereList = 2;
constexpr unsigned kUnitSphereList = 3;
constexpr unsigned kDashedCylinderList = 4;

// Current sphere and bond colours (fractions of full intensity).
extern float gGlSphereColor[3];
extern float gGlBondColor[3];
// Copies of the user colours C, H, N, O, P, S, other atoms, SS-bond, strong
// H-bond, weak H-bond, clash (LoadGlAtomColors).
extern float gGlElementColors[11][3];

// Refreshes gGlElementColors from gUserColors.
void LoadGlAtomColors();
// The OpenGL colour of an element: H, C, N, O, P and S their own, any other
// element the "other atoms" colour.
const float* GlElementColor(int element);

// gColorByElement = (index is gBackgroundIndex); otherwise the colour of the
// index becomes the sphere colour and, unless the group is space-filled, the
// bond colour.
void SetGlColorFromIndex(int32_t index);
void SetSphereColorFromIndex(int32_t index);

// The colour the next sphere or bond is drawn in: while gColorByElement is
// set, the element colour of gCurrentElement, which then also becomes the
// current sphere or bond colour (as the drawing leaves it).
const float* TakeGlSphereColor();
const float* TakeGlBondColor();

// Whether a sphere or a cylinder is drawn at all with the current settings
// and drawing state, and the sphere's scale factor for its display list.
bool GlSphereIsDrawn();
double GlSphereScale();
bool GlCylinderIsSolid();

// The back-end entry points (view coordinates).
void DrawGlSphere(const double centre[3]);
void DrawGlCylinder(const double a[3], const double b[3]);
