// Whether a window placement remembered in the preferences file is taken
// for the current screen: a window whose remembered place would put it off
// the screen keeps the position it got at start-up.
#pragma once

#include <cstdint>

struct WindowSlot;

// The normal placement: taken when top >= -8, left + width < screen width - 8
// and top + height < screen height - 8 (gScreenWidth, gScreenHeight). Then
// top and left go to the slot's top and left and width and height to the
// right and bottom of its bounds; otherwise the slot is left as it was.
// True when taken.
bool RestoreWindowRect(WindowSlot& slot, int16_t left, int16_t top, uint16_t width, uint16_t height);

// The stereo-mode placement: taken when top >= -8, width < screen width and
// top + height < half the screen height; then stored in the slot's
// stereoTop and the right and bottom of its stereoBounds.
bool RestoreStereoRect(WindowSlot& slot, int16_t top, uint16_t width, uint16_t height);

// Every window slot fitted to the screen after the preferences were read:
// no window larger than the screen, and a window that would lie off the
// screen (less than a 40-pixel corner of it on the screen, or its top above
// the screen) goes back to its start-up place. The display window is also
// made no larger than the screen leaves from where it will stand (under
// the toolbar while it follows it); its size is copied
// into gDisplayWidth, gDisplayHeight and the image size.
void FitWindowSlotsToScreen();
