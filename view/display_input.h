// Mouse and keyboard input of the 3D display window: an Xt translation
// table binds button presses, pointer motion, button releases and key
// releases of the drawing area to nine action procedures. A press starts a
// drag with the handler chosen by button and modifiers (Shift + button 1
// the slab, button 2 translation, button 3 zoom, button 1 the current mode)
// or, while a pick tool runs, goes to the pick dispatcher; motion feeds the
// drag; the release ends it and redraws. A key release becomes one
// character with Toolbox modifiers: Alt plays the command key and sends the
// key to the menus, any other key goes to the key handler. A key counts only
// when both its press and its release happened in the view.
#pragma once

#include <X11/Intrinsic.h>

#include <cstdint>

extern XtActionsRec DisplayActions[];
constexpr int kDisplayActionCount = 9;
extern const char DisplayTranslations[];

// Toolbox modifier bits handed to the key routing.
constexpr int kCommandModifier = 0x0100;
constexpr int kShiftModifier = 0x0200;
constexpr int kControlModifier = 0x1000;

extern int32_t gLastPointerX;
extern int32_t gLastPointerY;
extern int32_t gLastPointerState;
extern int32_t gMotionReentry;
extern int32_t gKeyModifiers;

// The nine actions (widget, event, params, count).
void initmotion(Widget w, XEvent* event, String* params, Cardinal* count);
void finishmotion(Widget w, XEvent* event, String* params, Cardinal* count);
void domotion(Widget w, XEvent* event, String* params, Cardinal* count);
void dokey(Widget w, XEvent* event, String* params, Cardinal* count);
void dokeyC(Widget w, XEvent* event, String* params, Cardinal* count);
void dokeyS(Widget w, XEvent* event, String* params, Cardinal* count);
void dokeyA(Widget w, XEvent* event, String* params, Cardinal* count);
void dokeySA(Widget w, XEvent* event, String* params, Cardinal* count);
void dokeySC(Widget w, XEvent* event, String* params, Cardinal* count);

// Notes a key pressed in the drawing area (an Xt event handler): its
// release acts only after a press seen here.
void DisplayKeyPressHandler(Widget w, XtPointer client, XEvent* event, Boolean* dispatch);
// Ends the button session whose release the view never got (a dialog or
// pop-up took it, or a modal box came up during the press): the view is
// then no longer in motion. The program's redraw calls it before a frame.
void EndButtonSessionIfReleased();

// With the command bit: the menu shortcut of the character; otherwise the
// key handler (shift and control from the modifiers, command clear).
void DispatchDisplayKey(char character, int modifiers);
// The pointer position after the window opens: (-1, -1).
void ResetDisplayPointer();
// The three modifier flags of the drag handlers from an X state word.
void DragModifierFlags(unsigned state, int& controlOnly, int& optionOnly, int& controlAndOption);
