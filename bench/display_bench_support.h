// The display window the drawing benches measure: the kit started, a
// toolbar and an 800 x 600 3D window open as at start-up, and the X events
// pumped meanwhile.
#pragma once

#include <X11/Intrinsic.h>

#include <chrono>
#include <cstdio>

#include "model/settings.h"
#include "model/window_slots.h"
#include "toolbox/kit.h"
#include "toolbox/windows.h"
#include "view/color_schemes.h"
#include "view/display_window.h"
#include "view/redraw.h"

// Handles the X events that arrive within ms milliseconds.
inline void Pump(int ms) {
  XtAppContext app = *GetXtAppContextPtr();
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
  }
}

// Settings for a 1280 x 1024 screen, the kit, the toolbar and the 3D
// window; false (with a message) when the GL view cannot be drawn.
inline bool OpenBenchDisplay(char** argv) {
  InitApplicationState(1280, 1024);
  UpdateColorIndices();
  LaunchRecord launch;
  int kitArgc = 1;  // the options are the bench's, not the kit's
  if (StartLatitude(kitArgc, argv, launch) != 0) return false;
  Rect bounds;
  bounds.top = 40;
  bounds.left = 20;
  bounds.bottom = 95;
  bounds.right = 690;
  gToolbarSlot.window = NewCWindow(nullptr, &bounds, "Tools", true, noGrowDocProc, kFirstWindowOfClass, false, 0);
  gDisplayWindowSlot.left = 20;
  gDisplayWindowSlot.top = 140;
  OpenDisplayWindow(800, 600);
  Pump(200);
  if (!DisplayContextReady()) {
    std::fprintf(stderr, "no display window\n");
    return false;
  }
  return true;
}
