// Plain lines of the 3D view gathered into one vertex array and drawn with
// one call, instead of one glBegin/glEnd pair per bond: a software renderer
// spends most of a line frame on the per-call work. The arrays keep their
// room from frame to frame, so a frame allocates nothing once they have
// grown. Lines are flushed before anything that changes how lines are drawn
// (width, stipple) and at the end of each layer.
#pragma once

// While a layer is drawn the batch is open; outside it lines are drawn at
// once by their callers.
void OpenGlLineBatch();
void CloseGlLineBatch();  // flushes
bool GlLineBatchOpen();
// Adds the line a-b (view coordinates) in the colour given.
void BatchGlLine(const double a[3], const double b[3], const float color[3]);
// Draws the gathered lines (normal (0, 0, 1), the current line width) and
// empties the batch; nothing when it is empty.
void FlushGlLines();
