// Cursors: InitCursor shows the arrow; SetCursor shows a cursor of the
// resource text (CURS resources, and crsr for the colour cursors) over every
// window of the layer and every widget handed to TrackCursorInWidget (the 3D
// display window). A cursor resource is drawn out in 16 rows:
//
//   CURS 4 "watch"
//     hotspot 8 8        # vertical, horizontal
//     row ....XXXX....   # X black, o white, '.' transparent
//   end
//
// crsr resources may add "colors RRGGBB RRGGBB" for the two inks (X cursors
// have two colours).
#pragma once

#include <X11/Intrinsic.h>

#include "toolbox/types.h"

struct CursorRecord;
using CursHandle = CursorRecord*;
using CCrsrHandle = CursorRecord*;

constexpr int16_t iBeamCursor = 1;
constexpr int16_t crossCursor = 2;
constexpr int16_t plusCursor = 3;
constexpr int16_t watchCursor = 4;

// The cursor of CURS resource id (crsr for GetCCursor); null when missing.
// The same id gives the same handle.
CursHandle GetCursor(int16_t id);
CCrsrHandle GetCCursor(int16_t id);
void SetCursor(CursHandle cursor);  // null: the arrow
void SetCCursor(CCrsrHandle cursor);
void InitCursor();
void HideCursor();
void ShowCursor();
void ObscureCursor();
CursHandle CurrentCursor();        // null while the arrow shows
int16_t CursorResourceID(CursHandle cursor);
// A widget outside the layer's windows that follows SetCursor too.
void TrackCursorInWidget(Widget widget);
