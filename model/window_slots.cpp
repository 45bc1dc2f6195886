// The program's window slots. Their positions and sizes are set at start-up
// from the screen size (InitApplicationState, model/settings.cpp).
#include "model/window_slots.h"

WindowSlot gDisplayWindowSlot;
WindowSlot gToolbarSlot;
WindowSlot gControlPanelSlot;
WindowSlot gLayerInfoSlot;
WindowSlot gSurfaceInfoSlot;
WindowSlot gMapInfoSlot;
WindowSlot gAlignSlot;
WindowSlot gTextWindows[kTextWindowCount];
WindowSlot gRamaSlot;
WindowSlot gProgressWindow;
