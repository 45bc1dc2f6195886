// The one way the 3D view is redrawn: RenderDisplayWindow draws a whole
// frame, mono or as a stereo pair, under the busy guard, and presents it.
// RedrawDisplayWindow is what the rest of the program calls; the dialog
// runners erase the view first in above/below stereo.
#pragma once

#include <cstdint>

// gDrawingBusy while the display window is closed and opened again.
constexpr uint32_t kDisplayRebuildBusy = 0x4;

// Set by every frame; saved and restored around a drag; read by
// IsGlOutputActive and the translation scale.
extern uint8_t gGlFrameDrawn;

// Draws one complete frame and presents it. Returns at once while
// gDrawingBusy is set, and when the display window or its GL context does
// not exist.
void RenderDisplayWindow();
// The frame drawn while the program is busy behind a dialog, alert, file box
// or progress box, from the model as it stands (layers still being read are
// left out), so the view never shows grey behind a box. False, drawing
// nothing, while a frame is being drawn, the display window is being
// rebuilt, or there is no window or context.
bool RedrawDisplayWhileBusy();
void RedrawDisplayWindow();
void EraseDisplayWindow();
// Clears the view to the background colour and presents it (when open).
void ClearDisplayWindow();

// Draws the frame into the back buffer without presenting it, for reading
// the picture back (the image export). False when nothing could be drawn
// (busy, no window or context).
bool RenderDisplayFrameUnswapped();
