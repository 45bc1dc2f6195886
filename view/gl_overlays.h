// The per-layer overlays of the 3D view that are drawn straight from the
// layer's tables: atom labels of labelled groups, the user's distance
// labels, the layer axes, the view's axes and the force arrows.
#pragma once

#include <string>

#include "model/records.h"

// Labels of kind gLabelKind (2 atom name, 3 element, 4 charge, 5 force-field
// code) on the atoms of every labelled group shown in the layer.
void DrawAtomLabels(int layer);
// Each distance label: a dashed yellow line and its text at the midpoint.
void DrawUserLabels(int layer);
// The layer's axes (x red, y green, z blue) from the model origin to 1.75
// times each axis tip; nothing when global is set.
void DrawLayerAxes(int layer, bool global);
// Display > Show Axis: the three axes of the model's coordinate frame as the
// view frame turns them (x red, y green, z blue, each labelled), a small
// cross of lines in the lower left corner of the window. Needs a current
// OpenGL context; leaves the matrices, lighting and depth test as found.
void DrawViewAxes();
// A dashed arrow of 0.75 A along each atom's force, coloured by its size on
// the ramp (blue 0, red 5000 units and above).
void DrawForceVectors(int layer);

// The text of one atom label of the given kind ("" for other kinds).
std::string AtomLabelText(int kind, const AtomInfo& info);
// The colour of a force of size m on the label ramp.
RGBColor ForceColor(double magnitude);
