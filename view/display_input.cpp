// The input actions of the 3D display window and the key routing. Every
// action is given only the drawing area's own events by Xt; the busy flag
// drops all input while a frame or a long operation runs.
//
// Departures: queued motion events of the drawing area are merged into one
// drag step (the handler redraws at every step, and a slow frame must not
// leave a backlog of steps to replay); a release after a press that went to
// a pick tool, or that came during a busy spell, ends no drag (so it does
// not record a view change that never happened for Undo); with several
// buttons down, the first press chooses the drag and saves the mode in
// force, further presses are ignored, and the release of the last button
// ends the drag and puts the saved mode back (a press with a second button
// held no longer saves the first button's mode as the one to return to);
// a press with no button held first ends a drag whose release was lost.
#include "view/display_input.h"

#include <X11/Xutil.h>

#include <bitset>

#include "build/command_checks.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "toolbox/dialogs.h"
#include "toolbox/events.h"
#include "toolbox/windows.h"
#include "view/display_window.h"
#include "view/mouse_drags.h"
#include "view/redraw.h"
#include "view/scene_primitives.h"
#include "view/view_hooks.h"

int32_t gLastPointerX = -1;
int32_t gLastPointerY = -1;
int32_t gLastPointerState = 0;
int32_t gMotionReentry = 0;
int32_t gKeyModifiers = 0;

namespace {

// The buttons that drag; 4 and 5 are the wheel.
constexpr unsigned kDragButtons = Button1Mask | Button2Mask | Button3Mask;

DragHandler gSavedMotionHandler = RotateDrag;
bool gDragStarted = false;
// From the first press of a button to the release of the last one held
// with it. Only the first press chooses the mode and saves the one it
// replaces; only the last release puts that back.
bool gButtonSession = false;

void EndButtonSession() {
  gMotionHandler = gSavedMotionHandler;
  gMotionReentry = 0;
  gDragStarted = false;
  gButtonSession = false;
}

DragHandler CurrentHandler() { return gMotionHandler ? gMotionHandler : RotateDrag; }

// A drag is one user action from its first step to its last, checked as
// it ends like a menu command.
void CallHandler(int phase, int dx, int dy, unsigned state) {
  int c = 0, o = 0, co = 0;
  DragModifierFlags(state, c, o, co);
  if (phase == 1) NoteBeforeUserAction();
  CurrentHandler()(phase, dx, dy, c, o, co);
  if (phase == 2) CheckAfterUserAction("a drag in the 3D view");
}

// The keys pressed in the view and not yet released, by X keycode, and the
// modal-box count when the last of them was pressed. A key acts on its
// release only when its press was the view's too and no modal box came up
// in between: the release of the Return that closed a dialog or file box
// lands in the view once the box has gone, and is not the view's.
std::bitset<256> gKeysPressedHere;
uint32_t gModalBoxesAtKeyPress = 0;

void ForgetKeysIfABoxCameUp() {
  if (ModalBoxesOpened() == gModalBoxesAtKeyPress) return;
  gKeysPressedHere.reset();
  gModalBoxesAtKeyPress = ModalBoxesOpened();
}

// The last release the view refused (its press was elsewhere). X repeats
// a held key as a release and a press with the same time: a press that
// follows a refused release of the same key at the same time is the
// repeat of a key held down since a dialog, and is not the view's either.
unsigned gRefusedKeycode = 0;
Time gRefusedTime = 0;

// Takes the key's press off the record; true when it was there.
bool TakeKeyPress(const XKeyEvent& key) {
  ForgetKeysIfABoxCameUp();
  if (key.keycode >= gKeysPressedHere.size() || !gKeysPressedHere.test(key.keycode)) {
    gRefusedKeycode = key.keycode;
    gRefusedTime = key.time;
    return false;
  }
  gKeysPressedHere.reset(key.keycode);
  return true;
}

void KeyAction(XEvent* event, int modifiers) {
  if (event->type != KeyRelease) return;
  const bool pressedHere = TakeKeyPress(event->xkey);
  if (gDrawingBusy || ModalDialogActive() || !pressedHere) return;
  // Arrows, Home, End, the page keys and Enter arrive with their codes.
  const int character = KeyEventCharacter(event);
  if (character <= 0) return;
  // The modifiers are the release's own, and hold only while it is handled.
  gKeyModifiers = modifiers;
  DispatchDisplayKey(static_cast<char>(character), modifiers);
  gKeyModifiers = 0;
}

// The drag buttons held now, as the server knows them.
bool DragButtonHeld(Widget w) {
  Window root = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  if (!XQueryPointer(XtDisplay(w), XtWindow(w), &root, &child, &rx, &ry, &wx, &wy, &mask)) return false;
  return (mask & kDragButtons) != 0;
}

uint32_t gModalBoxesAtPress = 0;  // the modal-box count at the session's first press

// Ends the open button session as its release would have: a drag ends with
// its last step, the saved mode comes back and the view is no longer in
// motion.
void EndLostButtonSession() {
  if (gDragStarted) CallHandler(2, 0, 0, 0);
  gInMotion = 0;
  EndButtonSession();
}

}  // namespace

#define TRANSLATION_GAP "\n                                    "
const char DisplayTranslations[] =
    "<BtnDown>: initmotion()" TRANSLATION_GAP "<BtnUp>: finishmotion()" TRANSLATION_GAP
    "Button1<MotionNotify>: domotion()" TRANSLATION_GAP "Button2<MotionNotify>: domotion()" TRANSLATION_GAP
    "Button3<MotionNotify>: domotion()" TRANSLATION_GAP "Shift Alt<KeyUp>: dokeySA()" TRANSLATION_GAP
    "Shift Ctrl<KeyUp>: dokeySC()" TRANSLATION_GAP "Shift<KeyUp>: dokeyS()" TRANSLATION_GAP
    "Ctrl<KeyUp>: dokeyC()" TRANSLATION_GAP "Alt<KeyUp>: dokeyA()" TRANSLATION_GAP "<KeyUp>: dokey()";
#undef TRANSLATION_GAP

XtActionsRec DisplayActions[kDisplayActionCount] = {
    {const_cast<char*>("initmotion"), initmotion}, {const_cast<char*>("finishmotion"), finishmotion},
    {const_cast<char*>("domotion"), domotion},     {const_cast<char*>("dokey"), dokey},
    {const_cast<char*>("dokeyC"), dokeyC},         {const_cast<char*>("dokeyS"), dokeyS},
    {const_cast<char*>("dokeyA"), dokeyA},         {const_cast<char*>("dokeySA"), dokeySA},
    {const_cast<char*>("dokeySC"), dokeySC},
};

void DragModifierFlags(unsigned state, int& controlOnly, int& optionOnly, int& controlAndOption) {
  const unsigned s = state & (ControlMask | Mod1Mask);
  controlOnly = s == ControlMask;
  optionOnly = s == Mod1Mask;
  controlAndOption = s == (ControlMask | Mod1Mask);
}

void ResetDisplayPointer() {
  gLastPointerX = -1;
  gLastPointerY = -1;
  gKeysPressedHere.reset();
}

void initmotion(Widget, XEvent* event, String*, Cardinal*) {
  if (gDrawingBusy || ModalDialogActive() || event->type != ButtonPress) return;
  const XButtonEvent& b = event->xbutton;
  // The state of a press holds the buttons that were down before it.
  const bool otherButtonsDown = (b.state & kDragButtons) != 0;
  if (gButtonSession && otherButtonsDown) return;  // the first button's drag goes on
  if (gButtonSession) {  // the last release of the previous drag never came
    if (gDragStarted) CallHandler(2, 0, 0, 0);
    EndButtonSession();
  }
  gButtonSession = true;
  gModalBoxesAtPress = ModalBoxesOpened();
  // A click in the view brings it to the front with its toolbar, so the
  // window commands (Close) and keys act on the layers rather than on a
  // window the view lay behind.
  if (gViewHooks.ViewClicked) gViewHooks.ViewClicked();
  else if (WindowPtr toolbar = static_cast<WindowPtr>(gToolbarSlot.window); toolbar && FrontWindow() != toolbar)
    SelectWindow(toolbar);
  gLastPointerState = static_cast<int32_t>(b.state);
  gInMotion = 1;
  gLastPointerX = b.x;
  gLastPointerY = b.y;
  gSavedMotionHandler = CurrentHandler();
  gDragStarted = false;
  if (gPickStep != 999) {
    if (gViewHooks.DispatchPick) {
      NoteBeforeUserAction();
      gViewHooks.DispatchPick(1, b.x, b.y, (b.state & ShiftMask) != 0, (b.state & ControlMask) != 0,
                              (b.state & Mod1Mask) != 0);
      CheckAfterUserAction("a pick in the 3D view");
    }
    return;
  }
  if (b.button == Button1 && (b.state & ShiftMask)) gMotionHandler = SlabDrag;
  else if (b.button == Button2) gMotionHandler = TranslateDrag;
  else if (b.button == Button3) gMotionHandler = ZoomDrag;
  gDragStarted = true;
  CallHandler(1, 0, 0, b.state);
}

void domotion(Widget w, XEvent* event, String*, Cardinal*) {
  if (gDrawingBusy || gMotionReentry || ModalDialogActive() || event->type != MotionNotify) return;
  XEvent latest = *event;
  XEvent next;
  while (XCheckTypedWindowEvent(XtDisplay(w), XtWindow(w), MotionNotify, &next)) latest = next;
  const XMotionEvent& m = latest.xmotion;
  const int dx = m.x - gLastPointerX, dy = m.y - gLastPointerY;
  gLastPointerX = m.x;
  gLastPointerY = m.y;
  gMotionReentry = 1;
  gLastPointerState = static_cast<int32_t>(m.state);
  if (gDragStarted && (m.state & kDragButtons)) CallHandler(0, dx, dy, m.state);
  gMotionReentry = 0;
}

void finishmotion(Widget, XEvent* event, String*, Cardinal*) {
  if (event->type != ButtonRelease) return;
  const XButtonEvent& b = event->xbutton;
  // The state of a release still holds the released button.
  const unsigned released = b.button >= Button1 && b.button <= Button5 ? Button1Mask << (b.button - Button1) : 0u;
  if (gButtonSession && (b.state & kDragButtons & ~released) != 0) return;  // not the last button
  if (gButtonSession && (ModalDialogActive() || ModalBoxesOpened() != gModalBoxesAtPress)) {
    // A box came up during the press (a pick tool's dialog): the release
    // ends the session, and moves nothing.
    EndLostButtonSession();
    return;
  }
  if (gDrawingBusy || ModalDialogActive()) return;
  gLastPointerState = static_cast<int32_t>(b.state);
  if (gDragStarted) CallHandler(2, b.x - gLastPointerX, b.y - gLastPointerY, b.state);
  gDragStarted = false;
  gInMotion = 0;
  RenderDisplayWindow();
  EndButtonSession();
}

void DisplayKeyPressHandler(Widget, XtPointer, XEvent* event, Boolean*) {
  if (event->type != KeyPress) return;
  ForgetKeysIfABoxCameUp();
  if (ModalDialogActive()) return;
  const XKeyEvent& key = event->xkey;
  if (key.time != 0 && key.keycode == gRefusedKeycode && key.time == gRefusedTime) return;  // a repeat
  if (key.keycode < gKeysPressedHere.size()) gKeysPressedHere.set(key.keycode);
}

void EndButtonSessionIfReleased() {
  if (!gButtonSession) return;
  if (ModalBoxesOpened() != gModalBoxesAtPress || !gDisplayArea || !XtIsRealized(gDisplayArea) ||
      !DragButtonHeld(gDisplayArea))
    EndLostButtonSession();
}

void dokey(Widget, XEvent* e, String*, Cardinal*) { KeyAction(e, 0); }
void dokeyC(Widget, XEvent* e, String*, Cardinal*) { KeyAction(e, kControlModifier); }
void dokeyS(Widget, XEvent* e, String*, Cardinal*) { KeyAction(e, kShiftModifier); }
void dokeyA(Widget, XEvent* e, String*, Cardinal*) { KeyAction(e, kCommandModifier); }
void dokeySA(Widget, XEvent* e, String*, Cardinal*) { KeyAction(e, kCommandModifier | kShiftModifier); }
void dokeySC(Widget, XEvent* e, String*, Cardinal*) { KeyAction(e, kControlModifier | kShiftModifier); }

void DispatchDisplayKey(char character, int modifiers) {
  if (modifiers & kCommandModifier) {
    if (gViewHooks.DoMenuKey) gViewHooks.DoMenuKey(character, modifiers);
    return;
  }
  if (gViewHooks.HandleKeyDown)
    gViewHooks.HandleKeyDown(character, (modifiers & kShiftModifier) != 0, (modifiers & kControlModifier) != 0, 0);
}
