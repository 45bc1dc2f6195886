// Colours of a layer's molecular surface, written into each vertex's colour
// index (which the display and the scene export use): by electrostatic
// potential, by the element of the vertex's atom, by B-factor, by cavity;
// and one cavity's colour.
//
// + A red or blue potential equal to the white one gives that end's colour
//   outright; with a non-zero white potential the scale runs red at the red
//   potential, white at the white one, blue at the blue one. A value that is
//   not a number is white.
// + A zero-width B-factor range colours every vertex blue (t = 0).
// + Vertices whose atom or group does not exist, and triangle corners
//   outside the vertex table, are left alone; cavity numbers above 32 share
//   the last distinct colour.
// Layers outside the loaded ones, and layers without a surface, are left
// alone.
#pragma once

#include "toolbox/values.h"

void ColorSurfaceByPotential(int layer);
void ColorSurfaceByElement(int layer);
void ColorSurfaceByBFactor(int layer);
// Every triangle's vertices in the distinct colour of its cavity (0 the
// outer surface); the cavity records reset: colour, both measures 0, row =
// cavity number, shown.
void ColorSurfaceByCavity(int layer);
// Cavity c's record and the vertices of its triangles take the colour.
void SetCavityColor(int layer, int cavity, const RGBColor& color);

// The potential colour of a value for red, white and blue potentials.
RGBColor PotentialColor(double value, double red, double white, double blue);
