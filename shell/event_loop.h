// The event loop and the dispatch of events by kind: mouse-downs by window
// part and window, command keys through the menus, other keys to the key
// handler, updates, activation, suspend/resume, disk and high-level events.
// Every dispatch first runs the idle service, and after mouse, key, update
// and activate events the menus are brought in line with the state.
#pragma once

#include <cstdint>

#include "model/window_slots.h"
#include "toolbox/events.h"
#include "toolbox/types.h"

// The one event record filled by WaitNextEvent.
extern EventRecord gEvent;

// What a program window does with its content: the window's module installs
// it on its slot. Every member may be null.
struct WindowHandlers {
  void (*draw)() = nullptr;                              // redraws the whole content
  void (*click)(Point local, uint16_t modifiers) = nullptr;
  void (*grown)(int width, int height) = nullptr;        // after the size changed
  // The pointer over the content: called when it moved, and every half
  // second while it rests (blink alternates); leave when it went elsewhere.
  void (*hover)(Point local, bool blink) = nullptr;
  void (*leave)() = nullptr;
  // Size limits: min width, min height, max width, max height (0: none).
  int16_t minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
};
void SetWindowHandlers(WindowSlot* slot, const WindowHandlers& handlers);

// One turn of the loop: waits for an event (10 ticks at most), lets the
// master serve the hand-over, adjusts the cursor and dispatches the event.
void RunEventLoopOnce();
// Turns until the quit flag is set.
void RunEventLoop();

void DispatchEvent();
// The window keys act on: the one in front, wherever the pointer rests, as
// the window commands do. The toolbar stands for the 3D view among the
// program's windows (a click in the view puts it in front): with it in
// front, or no window, keys follow the view's rules.
WindowPtr KeyWindow();
void HandleMouseDown();
void HandleUpdate(WindowPtr window);
void DrawWindowContents(WindowPtr window);
// What a modal box lets the other windows draw while it is up (the Toolbox
// layer calls it between the box's events): pending redraws and updates.
void ServeWindowsBehindModalBox();
void HandleActivate(WindowPtr window, bool active);
void HandleSuspendResume();
void AdjustCursor();
