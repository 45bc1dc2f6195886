// Layer ranges of the command handlers and bringing windows forward.
#include "shell/menu_support.h"

#include "model/state.h"
#include "model/window_slots.h"
#include "toolbox/windows.h"
#include "view/display_window.h"

LayerRange CurrentLayerRange() {
  if (!IsLoadedLayer(gCurrentLayer)) return {};
  return {gCurrentLayer, gCurrentLayer};
}

LayerRange AllLayersRange() {
  if (gLastLayer < 0) return {};
  return {0, gLastLayer < kMaxLayers ? gLastLayer : kMaxLayers - 1};
}

LayerRange CommandRange() { return ShiftHeld() ? AllLayersRange() : CurrentLayerRange(); }

void BringWindowToFront(void* window) {
  if (!window) return;
  if (window == gDisplayWindowSlot.window) RaiseDisplayWindow(window);
  else SelectWindow(static_cast<WindowPtr>(window));
}

void RaiseViewBehindTables() {
  if (!gDisplayWindowSlot.window) return;
  WindowPtr hindmost = nullptr;
  for (WindowPtr w = FrontWindow(); w; w = GetNextWindow(w))
    for (const WindowSlot* s : {&gToolbarSlot, &gControlPanelSlot, &gLayerInfoSlot, &gSurfaceInfoSlot, &gMapInfoSlot,
                                &gAlignSlot, &gRamaSlot})
      if (s->window == w) hindmost = w;
  RaiseDisplayWindowBehind(hindmost);
}
