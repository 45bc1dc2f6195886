// Window Manager: every window is an X top-level shell holding one Motif
// drawing area (its canvas), with a port whose pixmap backs the canvas.
// Bounds given to NewCWindow are the content rectangle in global (screen)
// coordinates. The layer keeps its own front-to-back order of its windows.
//
// Window parts. Windows with a title are taken to have a 19-pixel title
// strip above their content (the window manager draws the real one); its
// left end from 8 to 20 pixels is the go-away box. Growable windows
// (documentProc, zoomDocProc) have their size box in the 15 x 15 pixels at
// the bottom-right of the content. When the window manager closes, moves or
// resizes a window, the layer posts the mouse-down the program would have
// seen (in the go-away box, the title strip or the size box) so that the
// program's own handling runs: TrackGoAway then says yes, DragWindow finds
// the window already moved and GrowWindow returns the new size.
//
// Invalidated rectangles of a visible window gather into one rectangle and
// come back as one update event; BeginUpdate limits drawing to it.
#pragma once

#include <string>

#include "toolbox/types.h"

// Window definitions (procIDs).
constexpr int16_t documentProc = 0;
constexpr int16_t dBoxProc = 1;
constexpr int16_t plainDBox = 2;
constexpr int16_t altDBoxProc = 3;
constexpr int16_t noGrowDocProc = 4;
constexpr int16_t movableDBoxProc = 5;
constexpr int16_t zoomDocProc = 8;
constexpr int16_t zoomNoGrow = 12;
constexpr int16_t rDocProc = 16;

// FindWindow parts.
constexpr int16_t inDesk = 0;
constexpr int16_t inMenuBar = 1;
constexpr int16_t inSysWindow = 2;
constexpr int16_t inContent = 3;
constexpr int16_t inDrag = 4;
constexpr int16_t inGrow = 5;
constexpr int16_t inGoAway = 6;
constexpr int16_t inZoomIn = 7;
constexpr int16_t inZoomOut = 8;

constexpr int kTitleBarHeight = 19;
constexpr int kSizeBoxSize = 15;

// Passed as `behind`: the new window goes in front of all others.
inline WindowPtr const kFirstWindowOfClass = reinterpret_cast<WindowPtr>(-1);

// Null when the layer is not started or X refuses. storage is ignored.
WindowPtr NewCWindow(void* storage, const Rect* bounds, const char* title, bool visible, int16_t procID,
                     WindowPtr behind, bool goAwayFlag, long refCon);
WindowPtr NewWindow(void* storage, const Rect* bounds, const char* title, bool visible, int16_t procID,
                    WindowPtr behind, bool goAwayFlag, long refCon);
void DisposeWindow(WindowPtr window);
bool IsValidWindow(WindowPtr window);  // made by NewCWindow and not disposed

void ShowWindow(WindowPtr window);
void HideWindow(WindowPtr window);
void SelectWindow(WindowPtr window);  // front, active (activate events follow)
void BringToFront(WindowPtr window);  // front, activation unchanged
void SendBehind(WindowPtr window, WindowPtr behind);  // behind null: to the back
void HiliteWindow(WindowPtr window, bool on);
WindowPtr FrontWindow();  // the frontmost visible window, or null
WindowPtr GetNextWindow(WindowPtr window);  // the next in front-to-back order

void MoveWindow(WindowPtr window, int h, int v, bool front);  // content top-left, global
void SizeWindow(WindowPtr window, int width, int height, bool update);
void DragWindow(WindowPtr window, Point start, const Rect* limits);
// The new size as (height << 16) | width, or 0 when the size did not change.
// sizeRect: left min width, top min height, right max width, bottom max height.
long GrowWindow(WindowPtr window, Point start, const Rect* sizeRect);
bool TrackGoAway(WindowPtr window, Point start);
bool TrackBox(WindowPtr window, Point start, int16_t part);

int16_t FindWindow(Point global, WindowPtr* window);

void SetWTitle(WindowPtr window, const char* title);
void GetWTitle(WindowPtr window, std::string* title);
long GetWRefCon(WindowPtr window);
void SetWRefCon(WindowPtr window, long refCon);
int16_t GetWindowKind(WindowPtr window);
void SetWindowKind(WindowPtr window, int16_t kind);
bool IsWindowVisible(WindowPtr window);
int16_t GetWindowProcID(WindowPtr window);
void GetWindowPortBounds(WindowPtr window, Rect* bounds);
// The content rectangle in global coordinates.
void GetWindowContentGlobal(WindowPtr window, Rect* bounds);

// Update region of the current port's window (local coordinates).
void InvalRect(const Rect* r);
void ValidRect(const Rect* r);
void InvalWindowRect(WindowPtr window, const Rect* r);
void ValidWindowRect(WindowPtr window, const Rect* r);
void GetWindowUpdateRect(WindowPtr window, Rect* r);  // empty when nothing is invalid
void BeginUpdate(WindowPtr window);
void EndUpdate(WindowPtr window);
