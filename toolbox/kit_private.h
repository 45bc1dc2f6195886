// Shared inside the Toolbox layer only: the X connection, the record behind
// every port and window, and the few calls one manager makes into another.
// Nothing outside toolbox/ includes this file.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "toolbox/events.h"
#include "toolbox/types.h"

// A drawing port. Every port draws into its own pixmap (the backing store);
// a window's pixmap is copied to its X window after drawing and on expose,
// so nothing is lost when windows overlap.
struct GrafPort {
  // Drawing surface. Pixel (0, 0) of the pixmap is local point
  // (portRect.top, portRect.left); SetOrigin moves portRect.
  Pixmap pixmap = 0;
  GC gc = nullptr;
  int width = 0;
  int height = 0;
  Rect portRect;
  Rect clipRect;      // ClipRect, local coordinates
  Rect visRect;       // the drawable part (the update area between BeginUpdate and EndUpdate)
  Point pnLoc;
  Point pnSize{1, 1};  // v, h
  int16_t pnMode = 8;  // patCopy
  Pattern pnPat{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
  int pnVis = 0;       // HidePen count; drawing shows while 0
  RGBColor fgColor{0, 0, 0};
  RGBColor bgColor{65535, 65535, 65535};
  int16_t txFont = 0;
  int16_t txSize = 0;
  int16_t txFace = 0;
  int16_t txMode = 1;  // srcOr
  Rect screenDirty;    // drawn since the last copy to the screen (pixmap coordinates)

  // Window part (isWindow false for offscreen ports).
  bool isWindow = false;
  Widget shell = nullptr;
  Widget canvas = nullptr;
  int16_t procID = 0;
  bool goAwayFlag = false;
  bool visible = false;
  bool hilited = false;
  long refCon = 0;
  int16_t windowKind = 8;  // userKind
  std::string title;
  Rect invalid;            // union of the invalidated rectangles, local to portRect origin 0
  bool inUpdate = false;
  Point globalOrigin;      // global position of the content's top-left corner
  bool mapped = false;     // seen mapped at least once
  bool closeRequested = false;  // the window manager asked to close it
  bool wmMoved = false;         // the window manager moved it (DragWindow has nothing to do)
  int wmWidth = 0;              // size the window manager gave it, 0 when none pending
  int wmHeight = 0;
};

// An event in the layer's queue, with what the layer knows about where it
// came from: FindWindow and MenuSelect answer for the event being handled
// from here, so an X click is found in the window X gave it to.
struct QueuedEvent {
  EventRecord event;
  GrafPtr window = nullptr;
  int16_t part = -1;        // FindWindow part, -1 when unknown
  int32_t menuChoice = 0;   // (menu << 16) | item of a menu choice
};

struct KitState {
  bool started = false;
  Display* display = nullptr;
  XtAppContext app = nullptr;
  Widget appShell = nullptr;
  int screen = 0;
  Visual* visual = nullptr;
  Colormap colormap = 0;
  int depth = 0;
  Window root = 0;
  int screenWidth = 0;
  int screenHeight = 0;
  std::vector<GrafPtr> windows;  // front to back
  GrafPtr currentPort = nullptr;
  GrafPtr screenPort = nullptr;  // the port of the whole screen (the desktop)
  // Every port not yet disposed: SetPort refuses any other, so a port saved
  // before its window was closed is never drawn into afterwards.
  std::unordered_set<GrafPtr> livePorts;
  Atom wmDeleteWindow = 0;
  Atom wmProtocols = 0;
};

KitState& Kit();
bool KitReady();  // started and connected

// quickdraw.cpp
GrafPtr NewPortOfSize(int width, int height);
void DisposePortStorage(GrafPtr port);
void ResizePortStorage(GrafPtr port, int width, int height);  // keeps the old pixels
void MarkScreenDirty(GrafPtr port, int x, int y, int w, int h);
void FlushPortToScreen(GrafPtr port);
void FlushAllPorts();
unsigned long PixelOfColor(const RGBColor& c);
RGBColor ColorOfPixel(unsigned long pixel);

// windows.cpp
void HandleCanvasExpose(GrafPtr window, int x, int y, int w, int h);
void HandleShellConfigure(GrafPtr window);
void HandleWindowDeleteRequest(GrafPtr window);
GrafPtr WindowOfXWindow(Window xwin);
void RegisterCanvasHandlers(GrafPtr window);
// Lets keys typed over the menu bar reach the event queue.
void RegisterMenuBarKeyHandler(Widget bar);
// The front window's activate/deactivate events wait here (they come first).
bool TakePendingActivate(uint16_t mask, EventRecord* event, bool remove);
bool TakePendingUpdate(uint16_t mask, EventRecord* event, bool remove);

// dialogs.cpp: drops the controls and the dialog record of a window being
// disposed.
void ForgetWindowControlsAndItems(GrafPtr window);

// events.cpp
void PumpXEvents(int timeoutMs);  // 0: only what is pending
void QueueEventEntry(const QueuedEvent& entry);
// The queue entry of the event the program took last (null before any).
const QueuedEvent* CurrentEventEntry();
void ForgetWindowEvents(GrafPtr window);  // drops queued events of a disposed window
uint16_t CurrentModifiers();     // from the held keys and button now
void NoteButtonState(bool down);
Point LastPointerGlobal();

// menus.cpp
void CreateMenuBarShell();
int MenuBarHeight();
bool PointInMenuBar(Point global);

// cursors.cpp
void ApplyCurrentCursor(Window xwin);

// text.cpp (fonts)
void ReleaseFonts();

// events.cpp: the menu choice carried by the event being handled; taking it
// clears it, so a choice is returned once.
int32_t TakeCurrentMenuChoice(Point where);

// text.cpp: UTF-8 text as the core fonts and Motif labels show it (Latin-1,
// the ellipsis as "...").
std::string DisplayText(const std::string& utf8);

// Caches tied to the X connection or the resource text, emptied at stop.
void ReleaseCursors();
void ReleasePatterns();
void ForgetIcons();
