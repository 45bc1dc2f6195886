// The window-slot routines: closing any window by its slot, the display
// window's slot, the part of a picture a scrolled window shows, and the
// program's size-box glyph. The WindowSlot record and the slots themselves
// are in model/window_slots.h.
#pragma once

#include <cstdint>

#include "model/window_slots.h"
#include "toolbox/types.h"

// The 3D display window's own routines. The display window is an X window
// of its own, outside the layer's window list; its code installs these.
// Until it does, closing its slot only empties the slot and nothing draws.
struct DisplayWindowCalls {
  void (*close)() = nullptr;                    // remembers position and size, destroys the X window
  void (*render)() = nullptr;                   // draws the 3D view now
  int (*open)(int width, int height) = nullptr;  // 0 when the window exists afterwards
};
extern DisplayWindowCalls gDisplayWindowCalls;

// Places a program window about to open, its global rectangle r (the
// slot's top and left and its size), wholly on the screen: no larger than
// the screen below the menu bar, below the menu bar, below the toolbar
// where it would meet it, and beside the Control Panel rather than over it.
// A text window keeps clear of the tables and of the other text windows,
// and opens smaller (r shrinks) where the free space is smaller than it.
// The slot's top and left follow, so the window opens there next time too.
void PlaceWindowOnScreen(WindowSlot& slot, Rect& r);

// Closes the slot's window; nothing when it is closed already.
void DisposeWindowRef(WindowSlot* slot);
void DisposeDisplayWindow();
// 0 when it redrew the 3D view, 1 when there was nothing to draw.
int RedrawDisplayWindowIfLoaded();
// The part of a width x height picture the slot's window shows, from the
// percentages its scroll bars hold.
void GetScrolledViewRect(const WindowSlot* slot, int16_t width, int16_t height, Rect* out);
// The size-box glyph, a 15 x 15 square with its top-left corner at h, v, in
// the current port.
void DrawSizeBox(int16_t h, int16_t v);
// Toggles the display window between the whole screen and its remembered
// size (kept for the display window's zoom request, which nothing raises).
void ZoomDisplayWindow();
