// Layer ranges of the command handlers and bringing windows forward.
#include "shell/menu_support.h"

#include <vector>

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

void BringViewToFront() {
  if (gDisplayWindowSlot.window) {
    // The text windows go behind, in their order: the view comes over
    // them, and the tables stay over the view as everywhere.
    std::vector<WindowPtr> texts;
    for (WindowPtr w = FrontWindow(); w; w = GetNextWindow(w))
      for (const WindowSlot& s : gTextWindows)
        if (s.window == w && IsWindowVisible(w)) texts.push_back(w);
    for (WindowPtr w : texts) SendBehind(w, nullptr);
    RaiseViewBehindTables();
  }
  // The toolbar stands for the view among the Toolbox windows.
  if (auto* toolbar = static_cast<WindowPtr>(gToolbarSlot.window)) SelectWindow(toolbar);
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
