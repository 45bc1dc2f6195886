// The toolbar window: the program's first window, a 670 x 55 strip with the
// display-settings button, the three drag tools, the nine pick tools, the
// name of the current standard view and the status band with its two small
// buttons and the tool prompt.
#pragma once

#include <cstdint>

constexpr int kToolbarWidth = 670;
constexpr int kToolbarHeight = 55;

// Index 0 to 5 of the orientation last chosen in the View submenu ("Front",
// "Top", "Bottom", "Left", "Right", "Back"); the toolbar shows its name.
extern int32_t gViewOrientation;

// 0 when the toolbar exists afterwards (made now or already open), 1 when
// it could not be made.
int OpenToolbar();
// Redraws the whole toolbar; nothing when it is closed.
void DrawToolbar();
// Asks for the toolbar's redrawing when a tool's button would be drawn
// otherwise than it was: a mutation or torsion edit ends from many places
// (Accept, Discard, its layer closed, another command settling it), and
// the button comes up again with it. The idle service calls it.
void RedrawToolbarIfToolsChanged();
