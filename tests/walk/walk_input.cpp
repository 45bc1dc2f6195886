/*
 * Feeds synthetic input to the program along two routes: scripted Toolbox events for menus, keys
 * and window clicks, and X events sent to the drawing area for the 3D view. After sending, the
 * input functions turn the event loop through SettleProgram, so callers see the input's effects
 * unless a time limit ran out first. For picks, ClickGroup tries ClickAtom, which sends a click
 * only where AtomClickPoint's hit test names that atom. Texts gather in gShownTexts and two logs
 * until TakeShownTexts empties them.
 */
#include "walk_input.h"

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

#include <chrono>

#include "analysis/pick_dispatch.h"
#include "analysis/pick_state.h"
#include "model/alerts.h"
#include "model/records.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "shell/event_loop.h"
#include "toolbox/dialog_script.h"
#include "toolbox/events.h"
#include "toolbox/kit.h"
#include "toolbox/quickdraw.h"
#include "toolbox/scripted.h"
#include "toolbox/windows.h"
#include "view/display_window.h"
#include "view/window_projection.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> gShownTexts;

// LocalToGlobal converts in the current port, so the window's port is set for the call and the
// former one put back.
Point GlobalPoint(void* window, Point local) {
  GrafPtr keep;
  GetPort(&keep);
  SetPort(static_cast<WindowPtr>(window));
  LocalToGlobal(&local);
  SetPort(keep);
  return local;
}

// Turns the loop until the queued input is taken.
void TurnUntilTaken(int maxMs = 10000) {
  const auto end = Clock::now() + std::chrono::milliseconds(maxMs);
  while (ScriptQueuedEventCount() > 0 && Clock::now() < end) RunEventLoopOnce();
}

// In X, state holds the buttons and modifiers as they were just before the event: a press leaves
// out its own button, motion and release include it. Motion ignores the button argument.
void SendViewEvent(int type, unsigned button, int x, int y, unsigned state) {
  Display* d = DisplayConnection();
  XEvent e{};
  const Window w = XtWindow(gDisplayArea);
  if (type == MotionNotify) {
    e.xmotion.type = MotionNotify;
    e.xmotion.display = d;
    e.xmotion.window = w;
    e.xmotion.root = DefaultRootWindow(d);
    e.xmotion.x = x;
    e.xmotion.y = y;
    e.xmotion.state = state;
    e.xmotion.same_screen = True;
    XSendEvent(d, w, False, ButtonMotionMask, &e);
    return;
  }
  e.xbutton.type = type;
  e.xbutton.display = d;
  e.xbutton.window = w;
  e.xbutton.root = DefaultRootWindow(d);
  e.xbutton.x = x;
  e.xbutton.y = y;
  e.xbutton.state = state;
  e.xbutton.button = button;
  e.xbutton.same_screen = True;
  XSendEvent(d, w, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
}

bool ViewReady() { return gDisplayArea && XtIsRealized(gDisplayArea) && gDisplayWindowSlot.window; }

}  // namespace

void SettleProgram(int quietTurns, int maxMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(maxMs);
  Display* d = GetLatitudeDisplay();
  int quiet = 0;
  while (quiet < quietTurns && Clock::now() < end) {
    // Whatever the server has for the program is in its queue first.
    if (d) XSync(d, False);
    // Sampled before the turn, because the turn may use up the very work that makes it count as
    // busy.
    const bool pending = ScriptQueuedEventCount() > 0 || gRedrawFlags != 0 || (d && XPending(d) > 0);
    // An idle turn without waiting for an event that will not come.
    if (!pending) {
      EventRecord idle;
      idle.what = nullEvent;
      ScriptPostEvent(idle);
    }
    RunEventLoopOnce();
    // Any busy turn restarts the count: with quietTurns 3, two quiet turns and a busy one still
    // need three more.
    if (pending || gEvent.what != nullEvent || gRedrawFlags != 0) quiet = 0;
    else ++quiet;
  }
}

bool ChooseMenu(int16_t menu, int16_t item, uint16_t modifiers) {
  SettleProgram(1, 200);  // the menus follow the state as the bar shows it
  if (!ScriptChooseMenuItem(menu, item, modifiers)) return false;
  TurnUntilTaken();
  SettleProgram();
  return true;
}

void ClickInWindow(void* window, Point local, uint16_t modifiers, const std::vector<Point>& path) {
  if (!window) return;
  const Point at = GlobalPoint(window, local);
  std::vector<Point> visits;
  for (const Point& p : path) visits.push_back(GlobalPoint(window, p));
  // Without a path the press point is the only visit, so back() below always has an element.
  if (visits.empty()) visits.push_back(at);
  // The button goes up at the last point the tracking asks for.
  size_t next = 0;
  ScriptSetMouse(at, true);
  // With a path of two points, the first two calls move the held mouse to them and the third
  // releases it at the second.
  ScriptSetMouseStep([&visits, &next] {
    if (next < visits.size()) ScriptSetMouse(visits[next++], true);
    else ScriptSetMouse(visits.back(), false);
  });
  EventRecord e;
  e.what = mouseDown;
  e.where = at;
  e.modifiers = modifiers;
  ScriptPostEvent(e);
  TurnUntilTaken();
  // The step refers to the locals visits and next, so it must be gone before they are.
  ScriptSetMouseStep(nullptr);
  ScriptReleaseMouse();
  SettleProgram();
}

void TypeKeyInWindow(void* window, char character, uint16_t modifiers) {
  if (window && FrontWindow() != window) {
    SelectWindow(static_cast<WindowPtr>(window));
    SettleProgram(2, 1000);
  }
  EventRecord e;
  e.what = keyDown;
  // The unsigned cast keeps codes above 127 from sign-extending into the message's upper bits.
  e.message = static_cast<uint8_t>(character);
  e.modifiers = modifiers;
  ScriptPostEvent(e);
  TurnUntilTaken();
  SettleProgram();
}

void DragInView(unsigned button, unsigned xState, int x, int y, const std::vector<std::pair<int, int>>& steps) {
  if (!ViewReady()) return;
  // X's button masks are consecutive bits: button 3 gives 256 << 2 = 1024, Button3Mask. button
  // must be at least 1.
  const unsigned held = xState | (Button1Mask << (button - 1));
  SendViewEvent(ButtonPress, button, x, y, xState);
  // Steps add up: from (100, 100), steps (5, 0) and (5, 2) move to (105, 100) and (110, 102),
  // where the button is released.
  for (const auto& [dx, dy] : steps) {
    x += dx;
    y += dy;
    SendViewEvent(MotionNotify, 0, x, y, held);
  }
  SendViewEvent(ButtonRelease, button, x, y, held);
  XFlush(DisplayConnection());
  SettleProgram();
}

void ClickInView(int x, int y, unsigned xState) {
  if (!ViewReady()) return;
  SendViewEvent(ButtonPress, Button1, x, y, xState);
  SendViewEvent(ButtonRelease, Button1, x, y, xState | Button1Mask);
  XFlush(DisplayConnection());
  SettleProgram();
}

bool AtomClickPoint(int layer, int group, int atom, int& x, int& y) {
  // The range checks come before the indexing they protect.
  if (!ViewReady() || layer < 0 || layer > gLastLayer || group < 0 || group >= gLayer[layer].groupCount()) return false;
  const GroupRecord& g = *gLayer[layer].groups[group];
  if (atom < 0 || atom >= g.atomCount || IsUnplaced(g.atom(atom)[0])) return false;
  if (!ProjectPointToWindowWide(g.atom(atom), x, y)) return false;
  // x and y may already be overwritten when this last test fails.
  PickRecord probe;
  return HitTestAtoms(probe, x, y) == 0 && probe.layer == layer && static_cast<int>(probe.group) == group &&
         static_cast<int>(probe.atom) == atom;
}

bool ClickAtom(int layer, int group, int atom, unsigned xState) {
  int x = 0, y = 0;
  if (!AtomClickPoint(layer, group, atom, x, y)) return false;
  ClickInView(x, y, xState);
  return true;
}

bool ClickGroup(int layer, int group, unsigned xState) {
  if (layer < 0 || layer > gLastLayer || group < 0 || group >= gLayer[layer].groupCount()) return false;
  // A refused atom sends no click, so the group gets one click at most.
  for (int a = 0; a < gLayer[layer].groups[group]->atomCount; ++a)
    if (ClickAtom(layer, group, a, xState)) return true;
  return false;
}

void ClickToolbarButton(int button, uint16_t modifiers) {
  int h = 0;
  // Centres lie 32 apart within each run: buttons 1 to 3 at 57, 89 and 121, button 4 at 159,
  // button 11 at 383.
  if (button == 0) h = 18;
  else if (button <= 3) h = 41 + 32 * (button - 1) + 16;
  else h = 143 + 32 * (button - 4) + 16;
  Point local;
  SetPt(&local, static_cast<int16_t>(h), 20);
  ClickInWindow(gToolbarSlot.window, local, modifiers);
}

std::vector<std::string> TakeShownTexts() {
  // Texts come out grouped by source, not by time: noted ones, then alerts, then dialogs.
  for (const LoggedAlert& a : AlertLog()) gShownTexts.push_back(a.text);
  ClearAlertLog();
  for (const ShownDialog& d : ScriptDialogLog()) {
    if (d.kind == ShownDialog::kDialog || d.kind == ShownDialog::kOpenFile || d.kind == ShownDialog::kSaveFile ||
        d.kind == ShownDialog::kColorPicker)
      continue;
    std::string text;
    for (const std::string& t : d.texts) text += t;
    gShownTexts.push_back(text);
  }
  ScriptClearDialogLog();
  std::vector<std::string> out;
  // The swap hands over the list and leaves the global one empty for the next step.
  out.swap(gShownTexts);
  return out;
}

void NoteShownText(const std::string& text) { gShownTexts.push_back(text); }
