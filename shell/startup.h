// Start-up and shutdown: the environment, the single instance, the Toolbox
// layer and the menu bar, the global state, the cursors and the
// preferences, the toolbar, the high-level events, the rotamer library, the
// recent files and the files named on the command line; then, after the
// event loop, the shutdown that every quit goes through.
#pragma once

#include <cstdint>

#include "toolbox/cursors.h"

// Start-up state.
extern uint32_t gStartFreeMemory;
extern CursHandle gWatchCursor;
constexpr int kColorCursorCount = 9;   // 'crsr' 128-131, 134-137, 133
constexpr int kSpinnerCursorCount = 8;  // 'CURS' 330-337
extern CCrsrHandle gColorCursors[kColorCursorCount];
extern CursHandle gCursors[kSpinnerCursorCount];

// StartTalmira's answer when the event loop should run.
constexpr int kRunEventLoop = -1;

// The start-up up to the event loop. kRunEventLoop, or the exit status when
// the program ends here: 0 when the files went to a running copy, 1 when a
// directory variable is missing (after its fatal line) or the Toolbox layer
// cannot start. A start-up failure after the layer started (the rotamer
// library) sets the quit flag: the loop is skipped and the shutdown runs.
int StartTalmira(int& argc, char** argv);
// Points every subsystem's service hooks at its functions and installs the
// menu handlers (start-up does it once; tests call it to see the program as
// it runs).
void InstallServices();
// Cursors, window-slot controls, the preferences file (a fresh one when it
// is missing or not valid), the display size and the colour indices.
void InitStartupResources();
// The shutdown after the loop: the hand-over area, the quit clean-up (recent
// files and preferences written, tables freed, temporary files removed),
// then alerts go back to standard error. The Toolbox layer is left running
// for the caller to stop.
void ShutDownTalmira();
// The whole program: start-up, loop, shutdown. Returns the exit status.
int TalmiraMain(int argc, char** argv);
