// Text at a model point of the 3D view in one of the three bitmap fonts
// (view/bitmap_fonts.h), chosen by the label text size setting.
#pragma once

#include <cstdint>

#include "toolbox/values.h"

struct BitmapFont;

// 8 or less: the 10-pixel font; 9 to 11: the 13-pixel font; 12 or more:
// the 20-pixel font.
const BitmapFont& FontForTextSize(int32_t size);
// Draws the text with its first character's origin at the projected point.
// Characters from 128 up (negative as signed bytes) and codes without a
// glyph draw nothing. The text is depth-tested kLabelLift Angstrom nearer
// the eye than its point (on the line to the eye, so it stays where the
// point projects), so a label at an atom is not hidden inside the atom's
// own sphere or bonds.
void DrawGlText(const double modelPoint[3], const char* text, const RGBColor& color);
constexpr double kLabelLift = 2.0;
// The same text at a point given in the current GL coordinates, as it is
// (no view frame, no lift): the overlays drawn in window pixels use it.
void DrawGlTextAt(const double point[3], const char* text, const RGBColor& color);  // clears the largest common van der Waals sphere

// Group labels are kept while the layers are drawn and drawn after the
// whole scene of the pass: QueueGlText is the OpenGL target's group-label
// back end, DrawQueuedGlText draws and forgets what was queued.
void QueueGlText(const double modelPoint[3], const char* text, const RGBColor& color);
void DrawQueuedGlText();
