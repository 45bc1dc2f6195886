// Event Manager over Xt: WaitNextEvent flushes what was drawn, pumps the Xt
// application context (other widgets' callbacks run inside it, as the 3D
// display window needs), and answers from the layer's queue: pending
// activate events first, then the queued mouse, key and other events in
// order, then update events of windows with invalid areas. X key and button
// events of the layer's windows are turned into event records here; a key
// pressed again while held (X auto-repeat) becomes autoKey.
#include "toolbox/events.h"

#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <set>
#include <thread>

#include "toolbox/kit_private.h"
#include "toolbox/quickdraw.h"
#include "toolbox/scripted.h"
#include "toolbox/windows.h"
#include "toolbox/x_events.h"

namespace {

// Input waits here in order of arrival, oldest in front. Activates and updates that windows still
// owe are not kept here; NextEvent asks for them separately.
std::deque<QueuedEvent> gQueue;
// Copy of the last event handed out with removal. It keeps the window, part and menu choice, which
// an EventRecord has no room for, and means something only while gHaveCurrent is set.
QueuedEvent gCurrent;
bool gHaveCurrent = false;
// NextEvent ANDs this with the caller's mask, so a caller passing everyEvent still gets no keyUp
// until SetEventMask lets it through.
uint16_t gEventMask = everyEvent & ~keyUpMask;
std::set<unsigned int> gKeysDown;  // X keycodes pressed in the layer's windows
// The last key release seen, and whether its press was the layer's: a key
// held down since it was pressed in a file box (whose Return closed it)
// repeats into the window under the pointer, and is not that window's key.
struct {
  unsigned int keycode = 0;
  Time time = 0;
  bool wasDown = false;
} gLastRelease;

// Scripted input (toolbox/scripted.h): a test's mouse and held keys.
bool gScriptedMouse = false;
// Button() runs this before it answers, so a script can move a drag along while a tracking loop
// polls the button.
std::function<void()> gScriptedMouseStep;
Point gScriptedPoint;
bool gScriptedButton = false;
std::set<int> gScriptedKeys;

// A steady clock, so setting the system time does not shift ticks or deadlines.
const auto gStart = std::chrono::steady_clock::now();

uint64_t NowMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - gStart).count());
}

struct KeyChar {
  KeySym keysym;
  uint8_t ch;
};
// Keys without a printing character and the codes the program reads.
constexpr KeyChar kSpecialKeys[] = {
    {XK_Return, kReturnChar},       {XK_KP_Enter, kEnterChar},     {XK_Tab, kTabChar},
    {XK_ISO_Left_Tab, kTabChar},    {XK_BackSpace, kBackspaceChar}, {XK_Delete, kDeleteChar},
    {XK_KP_Delete, kDeleteChar},    {XK_Escape, kEscapeChar},       {XK_Left, kLeftArrowChar},
    {XK_Right, kRightArrowChar},    {XK_Up, kUpArrowChar},          {XK_Down, kDownArrowChar},
    {XK_KP_Left, kLeftArrowChar},   {XK_KP_Right, kRightArrowChar}, {XK_KP_Up, kUpArrowChar},
    {XK_KP_Down, kDownArrowChar},   {XK_Home, kHomeChar},           {XK_KP_Home, kHomeChar},
    {XK_End, kEndChar},             {XK_KP_End, kEndChar},          {XK_Page_Up, kPageUpChar},
    {XK_KP_Page_Up, kPageUpChar},   {XK_Page_Down, kPageDownChar},  {XK_KP_Page_Down, kPageDownChar},
    {XK_Help, kHelpChar},           {XK_Insert, kHelpChar},
};

}  // namespace

int KeyEventCharacter(XEvent* event, unsigned long* keysymOut) {
  char buffer[10];
  KeySym keysym = NoSymbol;
  const int n = XLookupString(&event->xkey, buffer, sizeof buffer, &keysym, nullptr);
  if (keysymOut) *keysymOut = keysym;
  // The table goes before the typed text because some of these keys yield text too: keypad Enter
  // gives a carriage return there, but must be reported as kEnterChar.
  for (const KeyChar& s : kSpecialKeys)
    if (s.keysym == keysym) return s.ch;
  if (keysym >= XK_F1 && keysym <= XK_F35) return kFunctionKeyChar;
  // The cast keeps bytes above 127 positive (0xE9 gives 233, not -23), so they cannot be taken for
  // the -1 that means no character.
  if (n == 1) return static_cast<uint8_t>(buffer[0]);
  return -1;
}

namespace {

struct VirtualKey {
  KeySym keysym;
  int code;
};
// Virtual key codes of the classic keyboard (US layout), the codes GetKeys
// reports and that the key events carry in their second byte.
constexpr VirtualKey kVirtualKeys[] = {
    {XK_a, 0},          {XK_s, 1},           {XK_d, 2},          {XK_f, 3},         {XK_h, 4},
    {XK_g, 5},          {XK_z, 6},           {XK_x, 7},          {XK_c, 8},         {XK_v, 9},
    {XK_b, 11},         {XK_q, 12},          {XK_w, 13},         {XK_e, 14},        {XK_r, 15},
    {XK_y, 16},         {XK_t, 17},          {XK_1, 18},         {XK_2, 19},        {XK_3, 20},
    {XK_4, 21},         {XK_6, 22},          {XK_5, 23},         {XK_equal, 24},    {XK_9, 25},
    {XK_7, 26},         {XK_minus, 27},      {XK_8, 28},         {XK_0, 29},        {XK_bracketright, 30},
    {XK_o, 31},         {XK_u, 32},          {XK_bracketleft, 33}, {XK_i, 34},      {XK_p, 35},
    {XK_Return, 36},    {XK_l, 37},          {XK_j, 38},         {XK_apostrophe, 39}, {XK_k, 40},
    {XK_semicolon, 41}, {XK_backslash, 42},  {XK_comma, 43},     {XK_slash, 44},    {XK_n, 45},
    {XK_m, 46},         {XK_period, 47},     {XK_Tab, 48},       {XK_space, 49},    {XK_grave, 50},
    {XK_BackSpace, 51}, {XK_Escape, 53},     {XK_Alt_L, 55},     {XK_Alt_R, 55},    {XK_Meta_L, 55},
    {XK_Shift_L, 56},   {XK_Shift_R, 56},    {XK_Caps_Lock, 57}, {XK_Super_L, 58},  {XK_Super_R, 58},
    {XK_Control_L, 59}, {XK_Control_R, 59},  {XK_KP_Enter, 76},  {XK_Home, 115},    {XK_Page_Up, 116},
    {XK_Delete, 117},   {XK_End, 119},       {XK_Page_Down, 121}, {XK_Left, 123},   {XK_Right, 124},
    {XK_Down, 125},     {XK_Up, 126},        {XK_Help, 114},     {XK_F1, 122},      {XK_F2, 120},
    {XK_F3, 99},        {XK_F4, 118},        {XK_F5, 96},        {XK_F6, 97},       {XK_F7, 98},
    {XK_F8, 100},       {XK_F9, 101},        {XK_F10, 109},      {XK_F11, 103},     {XK_F12, 111},
};

// Kinds 0 to 15 test their own bit: keyDown, 3, tests 0x0008. Kind 23 does not fit in 16 bits and
// has a mask of its own; other kinds match nothing, not even everyEvent.
bool MatchesMask(int16_t what, uint16_t mask) {
  if (what == kHighLevelEvent) return mask & highLevelEventMask;
  return what >= 0 && what < 16 && (mask & (1u << what));
}

// A key press or release as an event; false for one that is not the
// layer's (held since it was pressed elsewhere) or has no character.
bool KeyEvent(XEvent* xe, EventRecord* e) {
  if (xe->type == KeyPress) {
    unsigned int kc = xe->xkey.keycode;
    // X repeats a held key as a release and a press with the same time.
    const bool xRepeat = xe->xkey.time != 0 && kc == gLastRelease.keycode && xe->xkey.time == gLastRelease.time;
    // Returning before the insert keeps the key out of gKeysDown, so its next release again
    // records wasDown as false and the following repeat is refused as well.
    if (xRepeat && !gLastRelease.wasDown) return false;  // held since it was pressed outside the layer's windows
    // A repeat shows in two ways: as a release and press pair with one time, where the release has
    // already erased the key, or as a press with no release before it, where the key is still in
    // the set.
    bool repeat = xRepeat || gKeysDown.count(kc) > 0;
    // Recorded before the conversion, so keys without a character, such as Shift alone, are
    // tracked although they make no event.
    gKeysDown.insert(kc);
    if (!ConvertXInputEvent(xe, e)) return false;
    if (repeat) e->what = autoKey;
    return true;
  }
  // erase returns how many entries it removed, so this both forgets the key and notes whether its
  // press was ours. It must come before the early return, because the next press compares itself
  // with this record.
  gLastRelease = {xe->xkey.keycode, xe->xkey.time, gKeysDown.erase(xe->xkey.keycode) > 0};
  if (!gLastRelease.wasDown) return false;  // pressed in a file box or another program's window
  return ConvertXInputEvent(xe, e);
}

// Keys typed over the menu bar: they belong to no window, and go where
// every key goes (the menus with the command key, else the window in
// front).
void BarKeyHandler(Widget, XtPointer, XEvent* xe, Boolean*) {
  if (xe->type != KeyPress && xe->type != KeyRelease) return;
  QueuedEvent q;
  if (KeyEvent(xe, &q.event)) QueueEventEntry(q);
}

void CanvasInputHandler(Widget, XtPointer client, XEvent* xe, Boolean*) {
  auto* w = static_cast<GrafPtr>(client);
  // The pointer was given to Xt when the handler was registered, so it is checked against the live
  // windows before any field is read.
  if (!IsValidWindow(w)) return;
  EventRecord e;
  if (xe->type == KeyPress || xe->type == KeyRelease) {
    if (!KeyEvent(xe, &e)) return;
  } else if (!ConvertXInputEvent(xe, &e)) {
    return;
  }
  QueuedEvent q;
  q.event = e;
  if (e.what == mouseDown) {
    // The click belongs to the window X gave it to, whatever the layer's
    // own stacking order says.
    q.window = w;
    // The event's point is global; taking off the window's origin makes it local, as the size box
    // test needs. With the origin at h 100, a click at h 390 is at local h 290.
    Point local = e.where;
    local.h = static_cast<int16_t>(local.h - w->globalOrigin.h);
    local.v = static_cast<int16_t>(local.v - w->globalOrigin.v);
    // The size box is the square in the bottom right corner, and just these two window kinds have
    // one here. A click anywhere else on the canvas counts as content.
    bool grow = (w->procID == documentProc || w->procID == zoomDocProc) && local.h >= w->width - kSizeBoxSize &&
                local.v >= w->height - kSizeBoxSize;
    q.part = grow ? inGrow : inContent;
  }
  QueueEventEntry(q);
}

// Finds the oldest event that fits the mask; those skipped keep their places for a later call with
// another mask. Without remove, neither the queue nor gCurrent changes.
bool TakeFromQueue(uint16_t mask, EventRecord* e, bool remove) {
  for (auto it = gQueue.begin(); it != gQueue.end(); ++it) {
    if (!MatchesMask(it->event.what, mask)) continue;
    *e = it->event;
    if (remove) {
      // Copied before the erase, which invalidates the iterator.
      gCurrent = *it;
      gHaveCurrent = true;
      gQueue.erase(it);
    }
    return true;
  }
  return false;
}

// Shared by the three calls that fetch events. Activates come ahead of input that was queued
// earlier, and updates come last, so redrawing waits until the matching input has been taken.
bool NextEvent(uint16_t mask, EventRecord* e, bool remove) {
  mask &= gEventMask;
  if (TakePendingActivate(mask, e, remove)) {
    if (remove) {
      // Starting from a fresh entry drops the window, part and menu choice of the event before,
      // which would otherwise seem to belong to this one.
      gCurrent = QueuedEvent{};
      gCurrent.event = *e;
      gHaveCurrent = true;
    }
    return true;
  }
  if (TakeFromQueue(mask, e, remove)) return true;
  if (TakePendingUpdate(mask, e, remove)) {
    if (remove) {
      gCurrent = QueuedEvent{};
      gCurrent.event = *e;
      gHaveCurrent = true;
    }
    return true;
  }
  return false;
}

// Describes the present moment instead of an event. gCurrent is left alone, so CurrentEventEntry
// still gives the last real event after an empty wait.
void NullEvent(EventRecord* e) {
  *e = EventRecord{};
  e->what = nullEvent;
  e->when = TickCount();
  e->where = LastPointerGlobal();
  e->modifiers = CurrentModifiers();
}

}  // namespace

// --- Conversion -----------------------------------------------------------------

uint16_t ModifiersFromXState(unsigned int state, bool keyEvent) {
  uint16_t m = 0;
  if (state & ShiftMask) m |= shiftKey;
  if (state & LockMask) m |= alphaLock;
  if (state & ControlMask) m |= controlKey;
  if (state & Mod1Mask) m |= keyEvent ? cmdKey : optionKey;
  if (state & Mod4Mask) m |= keyEvent ? optionKey : cmdKey;
  // btnState is inverted: set means no button is down. Shift and Alt on a key event with no button
  // held give 0x0200 + 0x0100 + 0x0080 = 0x0380.
  if (!(state & (Button1Mask | Button2Mask | Button3Mask))) m |= btnState;
  return m;
}

int VirtualKeyCode(KeySym keysym) {
  // The table lists letters in lower case only, so a letter typed with Shift is folded first and
  // gets the same code.
  if (keysym >= XK_A && keysym <= XK_Z) keysym += XK_a - XK_A;
  for (const VirtualKey& k : kVirtualKeys)
    if (k.keysym == keysym) return k.code;
  return -1;
}

bool ConvertXInputEvent(XEvent* xe, EventRecord* out) {
  *out = EventRecord{};
  switch (xe->type) {
    case ButtonPress:
    case ButtonRelease: {
      const XButtonEvent& b = xe->xbutton;
      // Higher buttons, such as 4 and 5 that X uses for the scroll wheel, make no event.
      if (b.button < Button1 || b.button > Button3) return false;
      out->what = xe->type == ButtonPress ? mouseDown : mouseUp;
      out->when = TickCount();
      SetPt(&out->where, b.x_root, b.y_root);
      // X reports the state as it was just before the event: a press does not yet show its own
      // button and a release still does. The bit is therefore set by hand in both cases.
      out->modifiers = ModifiersFromXState(b.state, false) & ~btnState;
      if (xe->type == ButtonRelease) out->modifiers |= btnState;
      return true;
    }
    case KeyPress:
    case KeyRelease: {
      XKeyEvent& k = xe->xkey;
      KeySym keysym = NoSymbol;
      const int ch = KeyEventCharacter(xe, &keysym);
      if (ch < 0) return false;
      int code = VirtualKeyCode(keysym);
      if (code < 0) {
        // A shifted symbol is not in the table, so the key's unshifted symbol is tried next. On a
        // US layout Shift+1 gives an exclamation mark, which is not found, then 1, which has code
        // 18.
        KeySym base = XkbKeycodeToKeysym(k.display, static_cast<::KeyCode>(k.keycode), 0, 0);
        code = VirtualKeyCode(base);
      }
      out->what = xe->type == KeyPress ? keyDown : keyUp;
      out->when = TickCount();
      SetPt(&out->where, k.x_root, k.y_root);
      // Return has character 0x0D and code 36 (0x24), so its message is 0x240D. A key the table
      // does not know carries code 0, which is also the code of the A key.
      out->message = static_cast<uint32_t>(ch) | (static_cast<uint32_t>(code < 0 ? 0 : code) << 8);
      out->modifiers = ModifiersFromXState(k.state, true);
      return true;
    }
    default:
      return false;
  }
}

// --- Inside the layer -------------------------------------------------------------

void RegisterCanvasHandlers(GrafPtr w) {
  XtAddEventHandler(w->canvas, KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask, False,
                    CanvasInputHandler, w);
}

void RegisterMenuBarKeyHandler(Widget bar) {
  XtAddEventHandler(bar, KeyPressMask | KeyReleaseMask, False, BarKeyHandler, nullptr);
}

void QueueEventEntry(const QueuedEvent& entry) { gQueue.push_back(entry); }

// Points at the one static entry, so its contents change when the next event is removed from the
// queue.
const QueuedEvent* CurrentEventEntry() { return gHaveCurrent ? &gCurrent : nullptr; }

// To be called when a window goes away. Clicks name their window in the entry, updates and
// activates in the message, so both are compared; key events name no window and stay queued.
void ForgetWindowEvents(GrafPtr w) {
  std::erase_if(gQueue, [w](const QueuedEvent& q) {
    return q.window == w || ((q.event.what == updateEvt || q.event.what == activateEvt) &&
                             q.event.message == reinterpret_cast<uintptr_t>(w));
  });
  // The current event may be the one being handled, so it is kept but cut loose from the window.
  if (gHaveCurrent && gCurrent.window == w) gCurrent.window = nullptr, gCurrent.part = -1;
}

namespace {
void (*gEventPassTask)() = nullptr;
// Set while the task runs, so a task that itself reaches PumpXEvents is not started a second time
// inside itself.
bool gInEventPassTask = false;

void RunEventPassTask() {
  if (!gEventPassTask || gInEventPassTask) return;
  gInEventPassTask = true;
  gEventPassTask();
  gInEventPassTask = false;
}
}  // namespace

void SetEventPassTask(void (*task)()) { gEventPassTask = task; }

// The timeout is a full duration: events that arrive are handled at once, but the loop goes on
// until the deadline. With 0 it handles what is pending and returns.
void PumpXEvents(int timeoutMs) {
  RunEventPassTask();
  if (!KitReady()) return;
  FlushAllPorts();
  uint64_t deadline = NowMs() + static_cast<uint64_t>(std::max(0, timeoutMs));
  for (;;) {
    while (XtAppPending(Kit().app)) XtAppProcessEvent(Kit().app, XtIMAll);
    uint64_t now = NowMs();
    if (now >= deadline) break;
    pollfd pfd{ConnectionNumber(Kit().display), POLLIN, 0};
    // The poll wakes for X input but not for Xt timers, so it is cut into slices of at most 10 ms
    // to let the loop look at those too.
    poll(&pfd, 1, static_cast<int>(std::min<uint64_t>(deadline - now, 10)));
  }
  // Callbacks run in the loop may have drawn, so the ports are flushed again.
  FlushAllPorts();
}

Point LastPointerGlobal() {
  Point p;
  if (gScriptedMouse || !KitReady()) return gScriptedPoint;
  Window rootRet, childRet;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned int mask = 0;
  XQueryPointer(Kit().display, Kit().root, &rootRet, &childRet, &rx, &ry, &wx, &wy, &mask);
  SetPt(&p, rx, ry);
  return p;
}

// Reads the live keyboard through virtual key codes: 56 is Shift, 59 Control, 55 Alt and 58 Super,
// with Alt as command as on key events. Caps Lock is not reported here.
uint16_t CurrentModifiers() {
  uint16_t m = 0;
  KeyMap keys;
  GetKeys(&keys);
  if (keys.IsDown(56)) m |= shiftKey;
  if (keys.IsDown(59)) m |= controlKey;
  if (keys.IsDown(55)) m |= cmdKey;
  if (keys.IsDown(58)) m |= optionKey;
  // With a scripted mouse this call also runs the script's step, so building a null event or
  // posting one moves the script along.
  if (!Button()) m |= btnState;
  return m;
}

void NoteButtonState(bool) {}

// --- The Event Manager calls ------------------------------------------------------

uint32_t TickCount() { return static_cast<uint32_t>(NowMs() * 60 / 1000); }

bool GetNextEvent(uint16_t mask, EventRecord* e) {
  PumpXEvents(0);
  if (NextEvent(mask, e, true)) return true;
  NullEvent(e);
  return false;
}

bool EventAvail(uint16_t mask, EventRecord* e) {
  PumpXEvents(0);
  if (NextEvent(mask, e, false)) return true;
  NullEvent(e);
  return false;
}

bool WaitNextEvent(uint16_t mask, EventRecord* e, uint32_t sleepTicks, const void*) {
  // Widened to 64 bits before multiplying, since a long sleep times 1000 would overflow 32. 60
  // ticks make 1000 ms. A sleep of 0 still gets one full pass.
  uint64_t deadline = NowMs() + uint64_t(sleepTicks) * 1000 / 60;
  for (;;) {
    PumpXEvents(0);
    if (NextEvent(mask, e, true)) return true;
    uint64_t now = NowMs();
    // Without a display there is no connection to wait on, so the call gives up after one pass.
    if (now >= deadline || !KitReady()) break;
    pollfd pfd{ConnectionNumber(Kit().display), POLLIN, 0};
    poll(&pfd, 1, static_cast<int>(std::min<uint64_t>(deadline - now, 10)));
  }
  NullEvent(e);
  return false;
}

void FlushEvents(uint16_t whichMask, uint16_t stopMask) {
  for (auto it = gQueue.begin(); it != gQueue.end();) {
    // The stop mask is tested first, so an event in both masks ends the flush and stays queued. A
    // stop mask of 0 runs through the whole queue.
    if (MatchesMask(it->event.what, stopMask)) break;
    if (MatchesMask(it->event.what, whichMask)) {
      it = gQueue.erase(it);
    } else {
      ++it;
    }
  }
}

// The event goes in whatever the event mask says; the mask is applied when events are fetched.
OSErr PostEvent(int16_t what, uint32_t message) {
  QueuedEvent q;
  q.event.what = what;
  q.event.message = message;
  q.event.when = TickCount();
  q.event.where = LastPointerGlobal();
  q.event.modifiers = CurrentModifiers();
  gQueue.push_back(q);
  return noErr;
}

void SetEventMask(uint16_t mask) { gEventMask = mask; }

void Delay(uint32_t ticks, uint32_t* finalTicks) {
  // Nothing is pumped during the delay, so earlier drawing must be flushed now to be seen
  // meanwhile.
  FlushAllPorts();
  uint32_t target = TickCount() + ticks;
  while (TickCount() < target) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (finalTicks) *finalTicks = TickCount();
}

uint32_t GetDblTime() { return 30; }
uint32_t GetCaretTime() { return 30; }

int gBeepCount = 0;

void SysBeep(int) {
  ++gBeepCount;
  if (KitReady()) XBell(Kit().display, 0);
}

// Scripted keys are added to the real ones, except under a scripted mouse, when the real keyboard
// is left out so that a test does not depend on it.
void GetKeys(KeyMap* keys) {
  *keys = KeyMap{};
  auto set = [keys](int code) {
    // Code 56 sets bit 0 of byte 7. The range test also drops the -1 that VirtualKeyCode gives for
    // unknown keys.
    if (code >= 0 && code < 128) keys->bytes[code >> 3] |= static_cast<uint8_t>(1u << (code & 7));
  };
  for (int code : gScriptedKeys) set(code);
  if (!KitReady() || gScriptedMouse) return;
  char xmap[32];
  XQueryKeymap(Kit().display, xmap);
  // X keycodes start at 8. The unshifted symbol is looked up, so a key has the same code whether
  // or not Shift is held.
  for (int kc = 8; kc < 256; ++kc) {
    if (!(xmap[kc >> 3] & (1 << (kc & 7)))) continue;
    set(VirtualKeyCode(XkbKeycodeToKeysym(Kit().display, static_cast<::KeyCode>(kc), 0, 0)));
  }
}

bool Button() {
  // Run before the state is read, so the answer already reflects what the step has set.
  if (gScriptedMouse && gScriptedMouseStep) gScriptedMouseStep();
  if (gScriptedMouse || !KitReady()) return gScriptedButton;
  Window rootRet, childRet;
  int rx, ry, wx, wy;
  unsigned int mask = 0;
  XQueryPointer(Kit().display, Kit().root, &rootRet, &childRet, &rx, &ry, &wx, &wy, &mask);
  return mask & (Button1Mask | Button2Mask | Button3Mask);
}

// A queued mouseDown also answers false: the button must have come up since the first press, even
// if it is down again now. The queue is left as it is.
bool StillDown() {
  PumpXEvents(0);
  for (const QueuedEvent& q : gQueue)
    if (q.event.what == mouseUp || q.event.what == mouseDown) return false;
  return Button();
}

// Makes one pass and returns, so the caller supplies the loop. Taking the mouseUp out keeps it
// from reaching the main event loop after the drag.
bool WaitMouseUp() {
  PumpXEvents(0);
  for (auto it = gQueue.begin(); it != gQueue.end(); ++it) {
    if (it->event.what == mouseUp) {
      gQueue.erase(it);
      return false;
    }
  }
  return Button();
}

bool TakeQueuedClick(WindowPtr w) {
  if (!w) return false;
  PumpXEvents(0);
  auto press = std::find_if(gQueue.begin(), gQueue.end(),
                            [w](const QueuedEvent& q) { return q.event.what == mouseDown && q.window == w; });
  if (press == gQueue.end()) return false;
  press = gQueue.erase(press);
  // The search starts where the press was, so a release left from an earlier click is not taken.
  // If the button is still held there is none, and its mouseUp arrives later as an ordinary event.
  auto release = std::find_if(press, gQueue.end(), [](const QueuedEvent& q) { return q.event.what == mouseUp; });
  if (release != gQueue.end()) gQueue.erase(release);
  return true;
}

void GetMouse(Point* local) {
  *local = LastPointerGlobal();
  GlobalToLocal(local);
}

void MovePointerTo(Point global) {
  if (gScriptedMouse || !KitReady()) {
    gScriptedPoint = global;
    return;
  }
  XWarpPointer(Kit().display, None, Kit().root, 0, 0, 0, 0, global.h, global.v);
  // Sent at once, because the caller may not return to the event loop soon.
  XFlush(Kit().display);
}

// --- Scripted input (declared in toolbox/scripted.h) -------------------------------

void ScriptSetMouse(Point global, bool buttonDown) {
  gScriptedMouse = true;
  gScriptedPoint = global;
  gScriptedButton = buttonDown;
}

// The scripted point and the scripted keys stay as they are; keys are let go by ScriptSetKeysDown
// with an empty list.
void ScriptReleaseMouse() {
  gScriptedMouse = false;
  gScriptedButton = false;
  gScriptedMouseStep = nullptr;
}

void ScriptSetMouseStep(std::function<void()> step) { gScriptedMouseStep = std::move(step); }

void ScriptSetKeysDown(const std::vector<int>& codes) { gScriptedKeys = std::set<int>(codes.begin(), codes.end()); }

void ScriptPostEvent(const EventRecord& event) {
  QueuedEvent q;
  q.event = event;
  // A time of 0 means now; a script may set another to control intervals such as that of a double
  // click.
  if (q.event.when == 0) q.event.when = TickCount();
  gQueue.push_back(q);
}

int ScriptQueuedEventCount() { return static_cast<int>(gQueue.size()); }
int ScriptBeepCount() { return gBeepCount; }

// Queued entries can hold window pointers, so StopLatitude calls this once its windows are gone.
// The scripted mouse and the beep count are not reset.
void ScriptResetEvents() {
  gQueue.clear();
  gHaveCurrent = false;
  gKeysDown.clear();
}

int32_t TakeCurrentMenuChoice(Point where) {
  if (!gHaveCurrent || gCurrent.menuChoice == 0) return 0;
  // The point must be that of the current event, so a choice is not given out for a different
  // click.
  if (gCurrent.event.where.h != where.h || gCurrent.event.where.v != where.v) return 0;
  int32_t choice = gCurrent.menuChoice;
  // Cleared on reading, so a choice is acted on once.
  gCurrent.menuChoice = 0;
  return choice;
}
