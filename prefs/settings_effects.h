// What follows a change of settings beyond storing them: a new background
// colour carried into the group colours that meant "by element", a new
// label colour into the labels that used the old one, the display window
// kept on the screen, and a preferences file read while the program runs
// taking effect the way start-up applies it.
#pragma once

#include <string>

#include "toolbox/values.h"

// gBackgroundColor becomes color; in every layer each group colour equal
// to the old background's index takes the new one's (those groups are
// drawn by element); the 3D view is redrawn.
void ApplyBackgroundColor(const RGBColor& color);
// gLabelColor becomes color; every layer's labels drawn in the old label
// colour take the new one; gLabelColorIndex follows.
void ApplyLabelColor(const RGBColor& color);

// The display window's size (gDisplayWidth, gDisplayHeight) limited to the
// screen, copied into its slot and the image size, and the open window
// resized to it.
void ApplyDisplaySize(int width, int height);

// Reads a preferences file while the program runs (Prefs > Open, a file
// handed over) and makes what it changed take effect the way start-up
// applies it: every window slot fitted to the screen, the display window's
// size and place, the colour indices, the old background and label colours
// carried into the group colours, and a redraw of every window. Returns
// ReadPreferences' result (1: not a preferences file, nothing changed).
int ReadPreferencesWhileRunning(const std::string& path);
