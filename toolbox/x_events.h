// The conversion of X input into Toolbox event records, open to the layer's
// tests. See toolbox/events.h for the modifier convention.
#pragma once

#include <X11/Xlib.h>

#include "toolbox/events.h"

// Key presses and releases, button presses and releases -> keyDown, keyUp,
// mouseDown, mouseUp with the global point, the modifiers and, for keys, the
// character and key code. False for other events, for keys that give no
// single character (modifier keys alone, compose sequences) and for buttons
// other than the three mouse buttons.
bool ConvertXInputEvent(XEvent* xe, EventRecord* out);
// Toolbox modifier bits of an X state word; keyEvent chooses the convention.
uint16_t ModifiersFromXState(unsigned int state, bool keyEvent);
// The classic keyboard's virtual key code of an X keysym, -1 when none.
int VirtualKeyCode(KeySym keysym);
