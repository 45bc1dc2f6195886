// The input actions of the 3D display window and the key routing. Every
// action is given only the drawing area's own events by Xt; the busy flag
// drops all input while a frame or a long operation runs.
//
// Departures: queued motion events of the drawing area are merged into one
// drag step (the handler redraws at every step, and a slow frame must not
// leave a backlog of steps to replay); a release after a press that went to
// a pick tool, or that came during a busy spell, ends no drag (so it does
// not record a view change that never happened for Undo).
#include "view/display_input.h"

#include <X11/Xutil.h>

#include "model/state.h"
#include "toolbox/dialogs.h"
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

DragHandler gSavedMotionHandler = RotateDrag;
bool gDragStarted = false;

DragHandler CurrentHandler() { return gMotionHandler ? gMotionHandler : RotateDrag; }

void CallHandler(int phase, int dx, int dy, unsigned state) {
  int c = 0, o = 0, co = 0;
  DragModifierFlags(state, c, o, co);
  CurrentHandler()(phase, dx, dy, c, o, co);
}

void KeyAction(XEvent* event, int modifiers) {
  gKeyModifiers = modifiers;
  if (gDrawingBusy || ModalDialogActive() || event->type != KeyRelease) return;
  char buffer[10] = {};
  const int n = XLookupString(&event->xkey, buffer, static_cast<int>(sizeof buffer) - 1, nullptr, nullptr);
  if (n == 1) DispatchDisplayKey(buffer[0], gKeyModifiers);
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
}

void initmotion(Widget, XEvent* event, String*, Cardinal*) {
  if (gDrawingBusy || ModalDialogActive() || event->type != ButtonPress) return;
  const XButtonEvent& b = event->xbutton;
  gLastPointerState = static_cast<int32_t>(b.state);
  gInMotion = 1;
  gLastPointerX = b.x;
  gLastPointerY = b.y;
  gSavedMotionHandler = CurrentHandler();
  gDragStarted = false;
  if (gPickStep != 999) {
    if (gViewHooks.DispatchPick)
      gViewHooks.DispatchPick(1, b.x, b.y, (b.state & ShiftMask) != 0, (b.state & ControlMask) != 0,
                              (b.state & Mod1Mask) != 0);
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
  if (gDragStarted && (m.state & (Button1Mask | Button2Mask | Button3Mask))) CallHandler(0, dx, dy, m.state);
  gMotionReentry = 0;
}

void finishmotion(Widget, XEvent* event, String*, Cardinal*) {
  if (gDrawingBusy || ModalDialogActive() || event->type != ButtonRelease) return;
  const XButtonEvent& b = event->xbutton;
  gLastPointerState = static_cast<int32_t>(b.state);
  if (gDragStarted) CallHandler(2, b.x - gLastPointerX, b.y - gLastPointerY, b.state);
  gDragStarted = false;
  gInMotion = 0;
  RenderDisplayWindow();
  gMotionHandler = gSavedMotionHandler;
  gMotionReentry = 0;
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
