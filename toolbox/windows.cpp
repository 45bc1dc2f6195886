// Window Manager over Xt and Motif: each window a top-level shell with a
// drawing area whose X background is the port's pixmap, so the X server
// itself repaints any exposed part from the backing store. The layer keeps
// the front-to-back order, the active window and its activate events, one
// invalid rectangle per window for update events, and turns the window
// manager's close, move and resize of a window into the mouse-downs the
// program handles (see windows.h).
#include "toolbox/windows.h"

#include <Xm/DrawingA.h>
#include <Xm/MwmUtil.h>
#include <Xm/Protocols.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <deque>

#include "toolbox/events.h"
#include "toolbox/kit_private.h"
#include "toolbox/menus.h"
#include "toolbox/quickdraw.h"

namespace {

// One activate or deactivate owed to the program. The pointer is not owned, so DisposeWindow has
// to drop the entries of a window before deleting it.
struct PendingActivate {
  GrafPtr window;
  bool active;
};
// Oldest first: TakePendingActivate hands out the front entry, so a deactivate queued before an
// activate also reaches the program first.
std::deque<PendingActivate> gActivates;
// The window last given an activate, or null. Deactivate leaves it alone, so a caller must either
// clear it or call Activate for another window right after.
GrafPtr gActiveWindow = nullptr;

// Three dialog kinds have no title bar and every other procID counts as titled. The window's
// decorations, its close box and the hit test in FindWindow all rest on this answer.
bool HasTitle(int16_t procID) { return procID != dBoxProc && procID != plainDBox && procID != altDBoxProc; }
bool HasGrowBox(int16_t procID) { return procID == documentProc || procID == zoomDocProc; }

std::vector<GrafPtr>& List() { return Kit().windows; }

// Setting a background pixmap paints nothing by itself; the clear makes the server fill the window
// from it at once. Before the canvas is realized there is no X window and the call does nothing,
// so it is repeated after realizing, showing and resizing.
void SetBackingBackground(GrafPtr w) {
  if (w->canvas && XtIsRealized(w->canvas)) {
    XSetWindowBackgroundPixmap(Kit().display, XtWindow(w->canvas), w->pixmap);
    XClearWindow(Kit().display, XtWindow(w->canvas));
  }
}

// Content area in screen coordinates, right and bottom excluded: origin h 100, v 50 with a size of
// 300 x 200 gives left 100, top 50, right 400, bottom 250.
Rect ContentGlobal(GrafPtr w) {
  Rect r;
  SetRect(&r, w->globalOrigin.h, w->globalOrigin.v, w->globalOrigin.h + w->width, w->globalOrigin.v + w->height);
  return r;
}

void Deactivate(GrafPtr w) {
  gActivates.push_back({w, false});
  w->hilited = false;
}

void Activate(GrafPtr w) {
  // A deactivate still waiting for the same window cancels out.
  gActivates.push_back({w, true});
  w->hilited = true;
  gActiveWindow = w;
}

// The frontmost visible window becomes the active one when none is.
void ActivateFrontIfNone() {
  if (gActiveWindow) return;
  if (GrafPtr f = FrontWindow()) Activate(f);
}

// Queues a mouse-down that no button press caused. The part travels with the event, so FindWindow
// can answer from it instead of working the part out from the point.
void PostWindowMouseDown(GrafPtr w, Point where, int16_t part) {
  QueuedEvent e;
  e.event.what = mouseDown;
  e.event.when = TickCount();
  e.event.where = where;
  // In the Toolbox convention a set btnState means the button is up, so a mouse-down carries it
  // cleared.
  e.event.modifiers = CurrentModifiers() & ~btnState;
  e.window = w;
  e.part = part;
  QueueEventEntry(e);
}

// A point inside the close box as FindWindow measures it: 14 pixels from the left edge lies within
// its range of 8 to 19, at half the title bar's height.
Point GoAwayPoint(GrafPtr w) {
  Point p;
  SetPt(&p, w->globalOrigin.h + 14, w->globalOrigin.v - kTitleBarHeight / 2);
  return p;
}

void ShellStructureHandler(Widget, XtPointer client, XEvent* xe, Boolean*) {
  auto* w = static_cast<GrafPtr>(client);
  // Xt passes back a raw pointer that may outlive its window; it is looked up in the list before
  // anything is read through it.
  if (!IsValidWindow(w)) return;
  if (xe->type == ConfigureNotify || xe->type == MapNotify) HandleShellConfigure(w);
}

void DeleteWindowCallback(Widget, XtPointer client, XtPointer) {
  auto* w = static_cast<GrafPtr>(client);
  if (IsValidWindow(w)) HandleWindowDeleteRequest(w);
}

}  // namespace

// Compares addresses only and never reads through w, so null or the pointer of a disposed window
// may be passed. Most entry points below start with this check and quietly do nothing when it
// fails.
bool IsValidWindow(WindowPtr w) {
  return w && std::find(List().begin(), List().end(), w) != List().end();
}

// Builds the port, then the shell and canvas, and enters the window in the list before showing it.
// The storage argument is ignored: the record is allocated here and freed by DisposeWindow.
// Returns null when the kit is not ready or no port could be made.
WindowPtr NewCWindow(void*, const Rect* bounds, const char* title, bool visible, int16_t procID, WindowPtr behind,
                     bool goAwayFlag, long refCon) {
  if (!KitReady()) return nullptr;
  // X refuses windows of zero size, so empty or inverted bounds become at least 1 x 1: left 10 and
  // right 10 give width 1.
  int width = std::max(1, bounds->right - bounds->left), height = std::max(1, bounds->bottom - bounds->top);
  GrafPtr w = NewPortOfSize(width, height);
  if (!w) return nullptr;
  w->isWindow = true;
  w->procID = procID;
  // A window without a title bar has nowhere to put a close box, so the flag is dropped for it.
  w->goAwayFlag = goAwayFlag && HasTitle(procID);
  w->refCon = refCon;
  w->title = title ? title : "";
  SetPt(&w->globalOrigin, bounds->left, bounds->top);

  int decorations = MWM_DECOR_BORDER;
  int functions = MWM_FUNC_MOVE;
  if (HasTitle(procID)) {
    decorations |= MWM_DECOR_TITLE | MWM_DECOR_MENU;
    if (w->goAwayFlag) functions |= MWM_FUNC_CLOSE;
  }
  if (HasGrowBox(procID)) {
    decorations |= MWM_DECOR_RESIZEH;
    functions |= MWM_FUNC_RESIZE;
  }
  if (procID == plainDBox) decorations = 0;
  Arg args[20];
  int n = 0;
  XtSetArg(args[n], XmNx, bounds->left), ++n;
  XtSetArg(args[n], XmNy, bounds->top), ++n;
  XtSetArg(args[n], XmNwidth, width), ++n;
  XtSetArg(args[n], XmNheight, height), ++n;
  XtSetArg(args[n], XmNtitle, w->title.c_str()), ++n;
  XtSetArg(args[n], XmNiconName, w->title.c_str()), ++n;
  XtSetArg(args[n], XmNallowShellResize, True), ++n;
  // Motif would otherwise destroy the shell on a close request. Here the request only becomes a
  // mouse-down, and the program decides whether the window goes.
  XtSetArg(args[n], XmNdeleteResponse, XmDO_NOTHING), ++n;
  XtSetArg(args[n], XmNmwmDecorations, decorations), ++n;
  XtSetArg(args[n], XmNmwmFunctions, functions), ++n;
  // The program places its windows itself.
  XtSetArg(args[n], XmNgeometry, nullptr), ++n;
  XtSetArg(args[n], XmNwaitForWm, False), ++n;
  // Equal minimum and maximum keep the window manager from resizing a window without a grow box.
  // SizeWindow has to move these limits along with the size.
  if (!HasGrowBox(procID)) {
    XtSetArg(args[n], XmNminWidth, width), ++n;
    XtSetArg(args[n], XmNmaxWidth, width), ++n;
    XtSetArg(args[n], XmNminHeight, height), ++n;
    XtSetArg(args[n], XmNmaxHeight, height), ++n;
  }
  w->shell = XtCreatePopupShell("talmaWindow", topLevelShellWidgetClass, Kit().appShell, args, n);
  w->canvas = XtVaCreateManagedWidget("canvas", xmDrawingAreaWidgetClass, w->shell, XmNwidth, width, XmNheight,
                                      height, XmNmarginWidth, 0, XmNmarginHeight, 0, XmNresizePolicy, XmRESIZE_NONE,
                                      XmNshadowThickness, 0, XmNtraversalOn, True, nullptr);
  XtAddEventHandler(w->shell, StructureNotifyMask, False, ShellStructureHandler, w);
  XmAddWMProtocolCallback(w->shell, Kit().wmDeleteWindow, DeleteWindowCallback, w);
  RegisterCanvasHandlers(w);
  XtRealizeWidget(w->shell);
  // USPosition: the program's own placement is to be honoured.
  XSizeHints hints{};
  hints.flags = USPosition | PPosition;
  hints.x = bounds->left;
  hints.y = bounds->top;
  XSetWMNormalHints(Kit().display, XtWindow(w->shell), &hints);
  // Has to follow XtRealizeWidget, since neither the backing pixmap nor the cursor can be set on a
  // canvas without an X window.
  SetBackingBackground(w);
  ApplyCurrentCursor(XtWindow(w->canvas));

  // New windows go to the front for kFirstWindowOfClass, directly after a valid behind window, and
  // to the very back when behind is null or unknown.
  if (behind == kFirstWindowOfClass || List().empty()) {
    List().insert(List().begin(), w);
  } else if (!behind || !IsValidWindow(behind)) {
    List().push_back(w);
  } else {
    List().insert(std::find(List().begin(), List().end(), behind) + 1, w);
  }
  // Comes last because ShowWindow ignores a window that is not in the list yet, and picks the
  // active window by list order.
  if (visible) ShowWindow(w);
  return w;
}

WindowPtr NewWindow(void* storage, const Rect* bounds, const char* title, bool visible, int16_t procID,
                    WindowPtr behind, bool goAwayFlag, long refCon) {
  return NewCWindow(storage, bounds, title, visible, procID, behind, goAwayFlag, refCon);
}

// Takes the window out of every list and queue that holds its pointer before the record is
// deleted. A second call with the same pointer finds it unlisted and returns.
void DisposeWindow(WindowPtr w) {
  if (!IsValidWindow(w)) return;
  // Its controls and dialog items go with it.
  ForgetWindowControlsAndItems(w);
  bool wasActive = gActiveWindow == w;
  // Erased before a successor is chosen, or FrontWindow could return the window being closed. The
  // closing window gets no deactivate event, and those still queued for it are removed.
  List().erase(std::find(List().begin(), List().end(), w));
  std::erase_if(gActivates, [w](const PendingActivate& a) { return a.window == w; });
  ForgetWindowEvents(w);
  if (wasActive) {
    gActiveWindow = nullptr;
    ActivateFrontIfNone();
  }
  if (w->shell) {
    // Off the screen now: while an X event is being dispatched (a key in
    // the 3D view running a command, whose dialog or alert closes before
    // the key's handling ends), Xt puts the destruction off until that
    // dispatch ends, and the window would stay on the screen, dead, over
    // whatever the command does next.
    if (XtIsRealized(w->shell)) {
      XUnmapWindow(Kit().display, XtWindow(w->shell));
      XFlush(Kit().display);
    }
    XtDestroyWidget(w->shell);
  }
  w->shell = w->canvas = nullptr;
  DisposePortStorage(w);
  delete w;
}

// Does nothing for a window already visible. A window shown behind another visible one is drawn
// but not activated; only the frontmost takes over, and the old active window's deactivate is
// queued ahead of the new activate.
void ShowWindow(WindowPtr w) {
  if (!IsValidWindow(w) || w->visible) return;
  w->visible = true;
  XtPopup(w->shell, XtGrabNone);
  SetBackingBackground(w);
  // Shown content is to be drawn: the whole window becomes invalid.
  Rect all;
  // The invalid rectangle is kept in pixels from the content's top left corner, whatever
  // portRect's origin is, so it starts at 0, 0.
  SetRect(&all, 0, 0, w->width, w->height);
  UnionRect(&w->invalid, &all, &w->invalid);
  if (FrontWindow() == w && gActiveWindow != w) {
    if (gActiveWindow) Deactivate(gActiveWindow);
    Activate(w);
  }
}

void HideWindow(WindowPtr w) {
  if (!IsValidWindow(w) || !w->visible) return;
  // Cleared before ActivateFrontIfNone, which would otherwise find this same window in front and
  // activate it again.
  w->visible = false;
  XtPopdown(w->shell);
  if (gActiveWindow == w) {
    Deactivate(w);
    gActiveWindow = nullptr;
    ActivateFrontIfNone();
  }
}

// Changes the stacking only, in the list and on the screen; the active window stays as it was.
// SelectWindow adds the activation.
void BringToFront(WindowPtr w) {
  if (!IsValidWindow(w)) return;
  List().erase(std::find(List().begin(), List().end(), w));
  List().insert(List().begin(), w);
  if (XtIsRealized(w->shell)) XRaiseWindow(Kit().display, XtWindow(w->shell));
}

void SelectWindow(WindowPtr w) {
  if (!IsValidWindow(w)) return;
  BringToFront(w);
  // A hidden window still moves to the front of the list but gets no activate; ShowWindow gives it
  // one when it appears there.
  if (gActiveWindow == w || !w->visible) return;
  if (gActiveWindow) Deactivate(gActiveWindow);
  Activate(w);
}

// Puts w directly after behind, or at the very back when behind is null or not a window. The list
// and the X stacking order are changed together, so that FindWindow's front-to-back search matches
// the screen.
void SendBehind(WindowPtr w, WindowPtr behind) {
  if (!IsValidWindow(w) || w == behind) return;
  // Erasing shifts the list, so the position of behind is looked up afterwards and not before.
  List().erase(std::find(List().begin(), List().end(), w));
  if (behind && IsValidWindow(behind)) {
    List().insert(std::find(List().begin(), List().end(), behind) + 1, w);
    if (XtIsRealized(w->shell) && XtIsRealized(behind->shell)) {
      XWindowChanges ch{};
      ch.sibling = XtWindow(behind->shell);
      ch.stack_mode = Below;
      XConfigureWindow(Kit().display, XtWindow(w->shell), CWSibling | CWStackMode, &ch);
    }
  } else {
    List().push_back(w);
    if (XtIsRealized(w->shell)) XLowerWindow(Kit().display, XtWindow(w->shell));
  }
  // An active window sent back gives way to the frontmost visible one. If that is still w, for
  // instance as the only visible window, it receives a deactivate followed by an activate.
  if (gActiveWindow == w) {
    Deactivate(w);
    gActiveWindow = nullptr;
    ActivateFrontIfNone();
  }
}

// Sets the flag only: no activate event is queued and the active window does not change.
void HiliteWindow(WindowPtr w, bool on) {
  if (IsValidWindow(w)) w->hilited = on;
}

WindowPtr FrontWindow() {
  for (GrafPtr w : List())
    if (w->visible) return w;
  return nullptr;
}

// Follows the list order and includes hidden windows. Returns null after the last window and for a
// window that is not listed.
WindowPtr GetNextWindow(WindowPtr w) {
  auto it = std::find(List().begin(), List().end(), w);
  if (it == List().end() || ++it == List().end()) return nullptr;
  return *it;
}

void MoveWindow(WindowPtr w, int h, int v, bool front) {
  if (!IsValidWindow(w)) return;
  // Recorded before the shell moves: HandleShellConfigure compares against this origin, so a move
  // reported at the same place is not taken for the user's drag.
  SetPt(&w->globalOrigin, h, v);
  XtVaSetValues(w->shell, XmNx, h, XmNy, v, nullptr);
  if (front) SelectWindow(w);
}

// Resizes the port's storage, then canvas and shell, and with update set marks the gained area
// invalid. Sizes of zero or less and an unchanged size are ignored.
void SizeWindow(WindowPtr w, int width, int height, bool update) {
  if (!IsValidWindow(w) || width <= 0 || height <= 0) return;
  int oldW = w->width, oldH = w->height;
  if (width == oldW && height == oldH) return;
  ResizePortStorage(w, width, height);
  if (!HasGrowBox(w->procID)) {
    XtVaSetValues(w->shell, XmNminWidth, width, XmNmaxWidth, width, XmNminHeight, height, XmNmaxHeight, height,
                  nullptr);
  }
  XtVaSetValues(w->canvas, XmNwidth, width, XmNheight, height, nullptr);
  XtVaSetValues(w->shell, XmNwidth, width, XmNheight, height, nullptr);
  // The background is set again from w->pixmap, since the port's storage has just been resized.
  SetBackingBackground(w);
  if (update) {
    Rect strip;
    // Growing from 200 x 100 to 250 x 120 adds a right strip 200 to 250 and a bottom strip 100 to
    // 120. As one rectangle has to hold both, their union is the whole 250 x 120; growing in one
    // direction leaves just the strip.
    if (width > oldW) {
      SetRect(&strip, oldW, 0, width, height);
      UnionRect(&w->invalid, &strip, &w->invalid);
    }
    if (height > oldH) {
      SetRect(&strip, 0, oldH, width, height);
      UnionRect(&w->invalid, &strip, &w->invalid);
    }
  }
  Rect all;
  SetRect(&all, 0, 0, width, height);
  // After shrinking, an old invalid part may lie outside the content; it is cut away so that no
  // update is raised for it.
  SectRect(&w->invalid, &all, &w->invalid);
}

// Finishes a drag in one of two ways: a move the window manager has already made is just
// acknowledged, while a real press is followed to its release and the window moved by the
// distance.
void DragWindow(WindowPtr w, Point start, const Rect* limits) {
  if (!IsValidWindow(w)) return;
  SelectWindow(w);
  if (w->wmMoved) {  // the window manager has moved it already
    w->wmMoved = false;
    return;
  }
  while (WaitMouseUp()) {
  }
  Point now;
  // GetMouse answers in the current port's coordinates, so the screen port is set for the call to
  // get global ones comparable with start. The caller's port is put back at once.
  GrafPtr keep = CurrentPort();
  SetPort(Kit().screenPort);
  GetMouse(&now);
  SetPort(keep);
  if (limits && !PtInRect(now, limits)) return;  // released outside: the move is cancelled
  int dh = now.h - start.h, dv = now.v - start.v;
  if (dh || dv) MoveWindow(w, w->globalOrigin.h + dh, w->globalOrigin.v + dv, false);
}

// Returns the wanted size without applying it, height in the high 16 bits and width in the low:
// 300 x 200 gives 200 * 65536 + 300 = 13107500. Zero means no change. The caller applies the
// result with SizeWindow.
long GrowWindow(WindowPtr w, Point start, const Rect* sizeRect) {
  if (!IsValidWindow(w)) return 0;
  int width, height;
  // A size left by HandleShellConfigure is used once and cleared, so the next call measures the
  // mouse again.
  if (w->wmWidth > 0) {
    width = w->wmWidth;
    height = w->wmHeight;
    w->wmWidth = w->wmHeight = 0;
  } else {
    while (WaitMouseUp()) {
    }
    Point now;
    GrafPtr keep = CurrentPort();
    SetPort(Kit().screenPort);
    GetMouse(&now);
    SetPort(keep);
    // The size changes by the distance dragged: width 300, pressed at h 500 and released at 540,
    // gives 340.
    width = w->width + now.h - start.h;
    height = w->height + now.v - start.v;
  }
  // sizeRect is no area but a set of limits: left and right are the least and greatest width, top
  // and bottom those of the height. The inner max keeps the upper limit from falling below the
  // lower, which std::clamp requires.
  if (sizeRect) {
    width = std::clamp(width, static_cast<int>(sizeRect->left), std::max<int>(sizeRect->left, sizeRect->right));
    height = std::clamp(height, static_cast<int>(sizeRect->top), std::max<int>(sizeRect->top, sizeRect->bottom));
  }
  if (width == w->width && height == w->height) {
    // The window manager may have stretched the shell: put it back.
    XtVaSetValues(w->shell, XmNwidth, w->width, XmNheight, w->height, nullptr);
    return 0;
  }
  return (static_cast<long>(height) << 16) | width;
}

// True when the window is to be closed. A request from the window manager is answered at once and
// its flag used up; a real press counts only if released within 8 pixels of start and still in
// this window's close box.
bool TrackGoAway(WindowPtr w, Point start) {
  if (!IsValidWindow(w)) return false;
  if (w->closeRequested) {
    w->closeRequested = false;
    return true;
  }
  while (WaitMouseUp()) {
  }
  Point now;
  GrafPtr keep = CurrentPort();
  SetPort(Kit().screenPort);
  GetMouse(&now);
  SetPort(keep);
  WindowPtr hit = nullptr;
  return std::abs(now.h - start.h) <= 8 && std::abs(now.v - start.v) <= 8 && FindWindow(now, &hit) == inGoAway &&
         hit == w;
}

bool TrackBox(WindowPtr w, Point, int16_t) {
  while (WaitMouseUp()) {
  }
  return IsValidWindow(w);
}

// Names the part of the screen under a global point and stores its window, or null for the menu
// bar and the desk. Windows are tried front to back, content before title bar, so the first hit is
// the topmost.
int16_t FindWindow(Point pt, WindowPtr* which) {
  *which = nullptr;
  const QueuedEvent* cur = CurrentEventEntry();
  // A point equal to the current event's takes the part stored with that event. This makes the
  // posted mouse-downs work, as their made-up points need not hit the intended part by geometry.
  if (cur && cur->part >= 0 && cur->event.where.h == pt.h && cur->event.where.v == pt.v &&
      (cur->window == nullptr || IsValidWindow(cur->window))) {
    *which = cur->window;
    return cur->part;
  }
  if (PointInMenuBar(pt)) return inMenuBar;
  for (GrafPtr w : List()) {
    if (!w->visible) continue;
    Rect c = ContentGlobal(w);
    if (PtInRect(pt, &c)) {
      *which = w;
      if (HasGrowBox(w->procID) && pt.h >= c.right - kSizeBoxSize && pt.v >= c.bottom - kSizeBoxSize) return inGrow;
      return inContent;
    }
    if (HasTitle(w->procID)) {
      Rect title = c;
      // The title bar is not part of the content: it is the strip of kTitleBarHeight directly
      // above it, equally wide.
      title.bottom = c.top;
      title.top = static_cast<int16_t>(c.top - kTitleBarHeight);
      if (PtInRect(pt, &title)) {
        *which = w;
        if (w->goAwayFlag && pt.h >= c.left + 8 && pt.h < c.left + 20) return inGoAway;
        return inDrag;
      }
    }
  }
  return inDesk;
}

void SetWTitle(WindowPtr w, const char* title) {
  if (!IsValidWindow(w)) return;
  w->title = title ? title : "";
  XtVaSetValues(w->shell, XmNtitle, w->title.c_str(), XmNiconName, w->title.c_str(), nullptr);
}
void GetWTitle(WindowPtr w, std::string* title) { *title = IsValidWindow(w) ? w->title : std::string(); }
long GetWRefCon(WindowPtr w) { return IsValidWindow(w) ? w->refCon : 0; }
void SetWRefCon(WindowPtr w, long refCon) {
  if (IsValidWindow(w)) w->refCon = refCon;
}
int16_t GetWindowKind(WindowPtr w) { return IsValidWindow(w) ? w->windowKind : 0; }
void SetWindowKind(WindowPtr w, int16_t kind) {
  if (IsValidWindow(w)) w->windowKind = kind;
}
bool IsWindowVisible(WindowPtr w) { return IsValidWindow(w) && w->visible; }
int16_t GetWindowProcID(WindowPtr w) { return IsValidWindow(w) ? w->procID : 0; }
// For an invalid window the caller's rectangle is left untouched, here and in
// GetWindowContentGlobal, so it should hold something sensible beforehand.
void GetWindowPortBounds(WindowPtr w, Rect* r) {
  if (IsValidWindow(w)) *r = w->portRect;
}
void GetWindowContentGlobal(WindowPtr w, Rect* r) {
  if (IsValidWindow(w)) *r = ContentGlobal(w);
}

// --- Update regions ----------------------------------------------------------

void InvalWindowRect(WindowPtr w, const Rect* r) {
  if (!IsValidWindow(w)) return;
  Rect px = *r, all;
  // From the port's local coordinates to pixels: with portRect.left at 50, a local left of 60
  // becomes 10. The result is clipped to the content, and a rectangle wholly outside adds nothing.
  OffsetRect(&px, -w->portRect.left, -w->portRect.top);
  SetRect(&all, 0, 0, w->width, w->height);
  if (SectRect(&px, &all, &px)) UnionRect(&w->invalid, &px, &w->invalid);
}

void ValidWindowRect(WindowPtr w, const Rect* r) {
  if (!IsValidWindow(w) || EmptyRect(&w->invalid)) return;
  Rect px = *r;
  OffsetRect(&px, -w->portRect.left, -w->portRect.top);
  // One rectangle cannot hold a hole: it shrinks only when a whole side is
  // covered, and vanishes when it is covered entirely.
  Rect& inv = w->invalid;
  // Covers the full width: with 0 to 100 invalid from top to bottom, validating 0 to 40 leaves 40
  // to 100, while validating 30 to 60 changes nothing. The second branch does the same for the
  // full height.
  if (px.left <= inv.left && px.right >= inv.right) {
    if (px.top <= inv.top && px.bottom >= inv.bottom) {
      SetRect(&inv, 0, 0, 0, 0);
    } else if (px.top <= inv.top && px.bottom > inv.top) {
      inv.top = px.bottom;
    } else if (px.bottom >= inv.bottom && px.top < inv.bottom) {
      inv.bottom = px.top;
    }
  } else if (px.top <= inv.top && px.bottom >= inv.bottom) {
    if (px.left <= inv.left && px.right > inv.left) {
      inv.left = px.right;
    } else if (px.right >= inv.right && px.left < inv.right) {
      inv.right = px.left;
    }
  }
  if (EmptyRect(&inv)) SetRect(&inv, 0, 0, 0, 0);
}

// Both work on the current port and do nothing when it is not a listed window.
void InvalRect(const Rect* r) { InvalWindowRect(CurrentPort(), r); }
void ValidRect(const Rect* r) { ValidWindowRect(CurrentPort(), r); }

// Gives the invalid area in the port's local coordinates, the reverse of the shift in
// InvalWindowRect, and an empty rectangle when nothing is pending.
void GetWindowUpdateRect(WindowPtr w, Rect* r) {
  SetRect(r, 0, 0, 0, 0);
  if (!IsValidWindow(w) || EmptyRect(&w->invalid)) return;
  *r = w->invalid;
  OffsetRect(r, w->portRect.left, w->portRect.top);
}

// Moves the invalid area into visRect, in local coordinates, to limit the drawing that follows. It
// has to be paired with EndUpdate, which lifts the limit again.
void BeginUpdate(WindowPtr w) {
  if (!IsValidWindow(w)) return;
  w->inUpdate = true;
  Rect vis = w->invalid;
  OffsetRect(&vis, w->portRect.left, w->portRect.top);
  w->visRect = vis;  // empty when nothing was invalid: nothing is drawn
  // Emptied before the program draws, so that anything invalidated during the drawing raises a
  // fresh update event.
  SetRect(&w->invalid, 0, 0, 0, 0);
}

void EndUpdate(WindowPtr w) {
  if (!IsValidWindow(w)) return;
  w->inUpdate = false;
  // Nearly the whole 16-bit range, so drawing outside an update is not limited by visRect.
  SetRect(&w->visRect, -32767, -32767, 32767, 32767);
  FlushPortToScreen(w);
}

// --- Called by the rest of the layer ------------------------------------------

bool TakePendingActivate(uint16_t mask, EventRecord* e, bool remove) {
  if (!(mask & activMask) || gActivates.empty()) return false;
  PendingActivate a = gActivates.front();
  if (remove) gActivates.pop_front();
  e->what = activateEvt;
  e->message = reinterpret_cast<uintptr_t>(a.window);
  e->when = TickCount();
  e->where = LastPointerGlobal();
  e->modifiers = static_cast<uint16_t>((CurrentModifiers() & ~activeFlag) | (a.active ? activeFlag : 0));
  return true;
}

bool TakePendingUpdate(uint16_t mask, EventRecord* e, bool) {
  if (!(mask & updateMask)) return false;
  // The frontmost visible window with an invalid area is served first. A hidden window keeps its
  // area but raises no event.
  for (GrafPtr w : List()) {
    if (!w->visible || EmptyRect(&w->invalid)) continue;
    e->what = updateEvt;
    e->message = reinterpret_cast<uintptr_t>(w);
    e->when = TickCount();
    e->where = LastPointerGlobal();
    e->modifiers = CurrentModifiers();
    return true;  // the update stays pending until BeginUpdate takes it
  }
  return false;
}

// Accepts the X window of either the canvas or the shell. Widgets not yet realized are skipped
// because they have no X window to compare.
GrafPtr WindowOfXWindow(Window xwin) {
  for (GrafPtr w : List())
    if ((w->canvas && XtIsRealized(w->canvas) && XtWindow(w->canvas) == xwin) ||
        (w->shell && XtIsRealized(w->shell) && XtWindow(w->shell) == xwin))
      return w;
  return nullptr;
}

void HandleCanvasExpose(GrafPtr, int, int, int, int) {
  // The X server repaints exposed parts from the pixmap background itself.
}

// Compares the real place and size with the recorded ones and turns a difference into a mouse-down
// in the drag or grow part. A new position is recorded at once, but a new size is only noted for
// GrowWindow, so the port keeps its old size until the program calls SizeWindow.
void HandleShellConfigure(GrafPtr w) {
  if (!w->canvas || !XtIsRealized(w->canvas)) return;
  Window child;
  int x = 0, y = 0;
  // The canvas corner is asked for relative to the root window, since a window manager may have
  // put the shell inside its own frame, where its own coordinates no longer give the place on the
  // screen.
  XTranslateCoordinates(Kit().display, XtWindow(w->canvas), Kit().root, 0, 0, &x, &y, &child);
  Dimension cw = 0, ch = 0;
  XtVaGetValues(w->shell, XmNwidth, &cw, XmNheight, &ch, nullptr);
  if (!w->mapped) {
    // The first placement after mapping is the window manager's frame, not a move.
    XWindowAttributes attr;
    if (XGetWindowAttributes(Kit().display, XtWindow(w->shell), &attr) && attr.map_state == IsViewable) {
      w->mapped = true;
      SetPt(&w->globalOrigin, x, y);
    }
    return;
  }
  if (x != w->globalOrigin.h || y != w->globalOrigin.v) {
    SetPt(&w->globalOrigin, x, y);
    w->wmMoved = true;
    Point p;
    SetPt(&p, x + w->width / 2, y - kTitleBarHeight / 2);
    PostWindowMouseDown(w, p, inDrag);
  }
  // Both differences can occur together, as when the left edge is dragged; the drag event is then
  // queued ahead of the grow event.
  if ((cw != w->width || ch != w->height) && cw > 0 && ch > 0) {
    w->wmWidth = cw;
    w->wmHeight = ch;
    Point p;
    SetPt(&p, x + w->width - 2, y + w->height - 2);
    PostWindowMouseDown(w, p, inGrow);
  }
}

// The flag tells TrackGoAway to agree without following the mouse. The window stays open until the
// program, handling the mouse-down, disposes of it.
void HandleWindowDeleteRequest(GrafPtr w) {
  w->closeRequested = true;
  PostWindowMouseDown(w, GoAwayPoint(w), inGoAway);
}
