// Relative solvent accessibility of the groups of a layer, by sampling 108
// points on every atom's sphere of van der Waals radius + 1.4 A (probe).
#pragma once

#include <vector>

#include "toolbox/values.h"

// Probe-expanded sphere radius of an atom of that element.
float ExpandedRadius(int element);

// Accessible sample points of a fully exposed amino acid of that one-letter
// code; 0 for codes without a value (B, J, O, U, X and non-amino acids).
int MaxAccessiblePoints(char code);

// Colour of a group of that relative accessibility on the ramp blue (0),
// cyan, green, yellow, red (1); amino acids are scaled by 4/3 first, and
// values beyond the red end stay red.
RGBColor AccessibilityColor(double accessibility, bool aminoAcid);

// The relative accessibility of every group of the layer, in group order:
// free points over the table value for amino acids, over the points free of
// the group's own atoms for other groups (so 1 for a lone molecule); values
// above 1 are possible for exposed amino acids. Reports progress; when the
// user cancels, out holds the groups done so far and 1 is returned, else 0.
int ComputeGroupAccessibilities(int layer, std::vector<double>& out);

// Select > "Accessible aa…" (colourMode false): selects the groups whose
// accessibility in percent reaches gAccessibilityThreshold and deselects the
// others. Color menu accessibility (colourMode true): colours every group
// along the blue-cyan-green-yellow-red ramp (amino acids scaled by 4/3, so
// 75 % is red) into the colour fields chosen by gColorTarget. Groups not
// reached before a cancel keep their selection or colour.
void ComputeAccessibility(int layer, bool colourMode);
