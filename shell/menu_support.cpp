// Layer ranges of the command handlers and bringing windows forward.
#include "shell/menu_support.h"

#include <Xm/Xm.h>

#include <algorithm>
#include <vector>

#include "model/state.h"
#include "model/window_slots.h"
#include "toolbox/kit.h"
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

namespace {

// The 3D view's drawing area on the screen; empty while it is not shown.
Rect ViewOnScreen() {
  Rect r{0, 0, 0, 0};
  if (!gDisplayWindowSlot.window || !gDisplayArea || !XtIsRealized(gDisplayArea)) return r;
  Position x = 0, y = 0;
  XtTranslateCoords(gDisplayArea, 0, 0, &x, &y);
  Dimension width = 0, height = 0;
  XtVaGetValues(gDisplayArea, XmNwidth, &width, XmNheight, &height, nullptr);
  SetRect(&r, x, y, x + width, y + height);
  return r;
}

// The depth of a strip of a window left in sight beside the view that a
// click can still reach.
constexpr int kStripInSight = 20;

// True for a text window the view over it would hide whole, or all but a
// strip too thin to click: the view stays behind such a window.
bool ViewWouldHide(WindowPtr w, const Rect& view) {
  if (EmptyRect(&view) || !IsWindowVisible(w)) return false;
  int screenW = 0, screenH = 0;
  GetScreenSize(&screenW, &screenH);
  Rect r;
  GetWindowContentGlobal(w, &r);
  Rect screen, shown;
  SetRect(&screen, 0, 0, screenW, screenH);
  if (!SectRect(&r, &screen, &shown) || !SectRect(&shown, &view, &r)) return false;
  const int beside = std::max({view.left - shown.left, shown.right - view.right, view.top - shown.top,
                               shown.bottom - view.bottom});
  return beside < kStripInSight;
}

bool IsTextWindow(WindowPtr w) {
  for (const WindowSlot& s : gTextWindows)
    if (s.window == w) return true;
  return false;
}

}  // namespace

void BringViewToFront() {
  if (gDisplayWindowSlot.window) {
    // The text windows go behind, in their order: the view comes over
    // them, and the tables stay over the view as everywhere. A text the
    // view would hide whole stays over it, so no click in the view puts a
    // report out of sight.
    const Rect view = ViewOnScreen();
    std::vector<WindowPtr> texts;
    for (WindowPtr w = FrontWindow(); w; w = GetNextWindow(w))
      if (IsTextWindow(w) && IsWindowVisible(w) && !ViewWouldHide(w, view)) texts.push_back(w);
    for (WindowPtr w : texts) SendBehind(w, nullptr);
    RaiseViewBehindTables();
  }
  // The toolbar stands for the view among the Toolbox windows.
  if (auto* toolbar = static_cast<WindowPtr>(gToolbarSlot.window)) SelectWindow(toolbar);
}

void RaiseViewBehindTables() {
  if (!gDisplayWindowSlot.window) return;
  const Rect view = ViewOnScreen();
  WindowPtr hindmost = nullptr;
  for (WindowPtr w = FrontWindow(); w; w = GetNextWindow(w)) {
    for (const WindowSlot* s : {&gToolbarSlot, &gControlPanelSlot, &gLayerInfoSlot, &gSurfaceInfoSlot, &gMapInfoSlot,
                                &gAlignSlot, &gRamaSlot})
      if (s->window == w) hindmost = w;
    if (IsTextWindow(w) && ViewWouldHide(w, view)) hindmost = w;
  }
  RaiseDisplayWindowBehind(hindmost);
}
