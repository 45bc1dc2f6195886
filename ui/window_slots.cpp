// Window slots: every window of the program is closed through its slot, so
// the slot is empty exactly when the window is gone and its scroll bars are
// forgotten with it. The display window's slot holds a marker rather than a
// window and is closed by the display window's own routine. Also the view
// rectangle of scrolled pictures, the size-box glyph and the display
// window's zoom toggle.
#include "ui/window_slots.h"

#include <algorithm>
#include <cmath>

#include "model/settings.h"
#include "model/state.h"
#include "toolbox/controls.h"
#include "toolbox/kit.h"
#include "toolbox/menus.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows.h"

DisplayWindowCalls gDisplayWindowCalls;

namespace {

bool gDisplayZoomed = false;
int gZoomSavedWidth = 0;
int gZoomSavedHeight = 0;
int gZoomSavedTop = 0;
int gZoomSavedLeft = 0;

int ScrollBarValue(void* control) {
  auto* c = static_cast<ControlHandle>(control);
  return c && IsValidControl(c) ? GetControlValue(c) : 0;
}

// The global rectangle of an open slot's window (empty when closed).
Rect OpenRect(const WindowSlot& s) {
  Rect r{0, 0, 0, 0};
  if (!s.window || s.window == kDisplayWindowOpen) return r;
  SetRect(&r, s.left, s.top, s.left + s.bounds.right, s.top + s.bounds.bottom);
  return r;
}

bool Overlap(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

void PlaceWindowOnScreen(WindowSlot& slot, Rect& r) {
  int screenW = gScreenWidth, screenH = gScreenHeight;
  if (screenW <= 0 || screenH <= 0) GetScreenSize(&screenW, &screenH);
  const int menuBar = std::max(0, GetMBarHeight());
  const int requestedTop = r.top;
  int width = std::clamp(r.right - r.left, 1, std::max(1, screenW));
  int height = std::clamp(r.bottom - r.top, 1, std::max(1, screenH - menuBar));
  int left = std::clamp<int>(r.left, 0, std::max(0, screenW - width));
  int top = std::max<int>(r.top, menuBar);
  auto place = [&] { SetRect(&r, left, top, left + width, top + height); };
  place();
  // Beside the Control Panel, on whichever side has room, rather than over
  // its rows and pop-ups.
  const Rect panel = OpenRect(gControlPanelSlot);
  if (&slot != &gControlPanelSlot && Overlap(r, panel)) {
    if (panel.left - 4 - width >= 0) left = panel.left - 4 - width;
    else if (panel.right + 4 + width <= screenW) left = panel.right + 4;
    place();
  }
  // Below the toolbar where the two would meet, keeping the steps of
  // windows that open in a cascade from the top of the screen.
  const Rect toolbar = OpenRect(gToolbarSlot);
  if (&slot != &gToolbarSlot && Overlap(r, toolbar)) top = toolbar.bottom + std::max(0, requestedTop);
  if (top + height > screenH) {
    const int lowest = std::max(0, screenH - height);
    top = std::max(std::min(top, lowest), menuBar);
    if (&slot != &gToolbarSlot && toolbar.bottom > top && toolbar.left < left + width && left < toolbar.right)
      top = toolbar.bottom;
    height = std::max(1, std::min(height, screenH - top));
  }
  place();
  slot.left = r.left;
  slot.top = r.top;
}

void DisposeWindowRef(WindowSlot* slot) {
  if (!slot || !slot->window) return;
  if (slot->window == kDisplayWindowOpen) {
    if (gDisplayWindowCalls.close) gDisplayWindowCalls.close();
  } else {
    // Empty the slot first: anything the disposal sets off finds it closed.
    auto* window = static_cast<WindowPtr>(slot->window);
    slot->window = nullptr;
    DisposeWindow(window);
  }
  slot->scrollBar = nullptr;
  slot->scrollBar2 = nullptr;
  slot->window = nullptr;
}

void DisposeDisplayWindow() { DisposeWindowRef(&gDisplayWindowSlot); }

int RedrawDisplayWindowIfLoaded() {
  if (!gDisplayWindowSlot.window || gLastLayer == -1) return 1;
  if (gLastLayer < 0 || gLastLayer >= kMaxLayers || gLayer[gLastLayer].groupCount() == 0) return 1;
  if (gDisplayWindowCalls.render) gDisplayWindowCalls.render();
  return 0;
}

void GetScrolledViewRect(const WindowSlot* slot, int16_t width, int16_t height, Rect* out) {
  SetRect(out, 0, 0, width, height);
  if (slot->scrollBar2) {
    int v = ScrollBarValue(slot->scrollBar2);
    out->top = static_cast<int16_t>(std::floor(v / 100.0 * (height - slot->bounds.bottom)));
    out->bottom = static_cast<int16_t>(out->top + slot->bounds.bottom);
  }
  if (slot->scrollBar) {
    int h = ScrollBarValue(slot->scrollBar);
    out->left = static_cast<int16_t>(std::floor(h / 100.0 * (width - slot->bounds.right)));
    out->right = static_cast<int16_t>(out->left + slot->bounds.right);
  }
}

void DrawSizeBox(int16_t h, int16_t v) {
  RGBColor keep;
  GetForeColor(&keep);
  PenState pen;
  GetPenState(&pen);
  PenNormal();
  const RGBColor lightGrey{53248, 53248, 53248};
  const RGBColor black{0, 0, 0};
  Rect r;
  SetRect(&r, h, v, h + 15, v + 15);
  RGBForeColor(&lightGrey);
  PaintRect(&r);
  RGBForeColor(&black);
  MoveTo(h, v + 14);  // down the left edge and along the top
  LineTo(h, v);
  LineTo(h + 14, v);
  SetRect(&r, h + 3, v + 3, h + 8, v + 8);
  FrameRect(&r);
  // The larger window behind the small one: an open square whose top-left
  // part the small frame hides.
  MoveTo(h + 8, v + 5);
  LineTo(h + 11, v + 5);
  LineTo(h + 11, v + 11);
  LineTo(h + 5, v + 11);
  LineTo(h + 5, v + 8);
  SetPenState(&pen);
  RGBForeColor(&keep);
}

void ZoomDisplayWindow() {
  if (gStereoOn && gStereoMode == 1) return;
  gDrawingBusy |= 0x4;
  DisposeDisplayWindow();
  auto* toolbar = static_cast<WindowPtr>(gToolbarSlot.window);
  if (gDisplayZoomed) {
    gDisplayWidth = gZoomSavedWidth;
    gDisplayHeight = gZoomSavedHeight;
    if (gLinkToolbarToDisplay) {
      gToolbarSlot.top = gZoomSavedTop;
      gToolbarSlot.left = gZoomSavedLeft;
      gToolbarSlot.bounds.right = static_cast<int16_t>(std::max(gDisplayWidth, 670));
      if (toolbar) MoveWindow(toolbar, gToolbarSlot.left, gToolbarSlot.top, false);
    } else {
      gDisplayWindowSlot.top = gZoomSavedTop;
      gDisplayWindowSlot.left = gZoomSavedLeft;
    }
    gDisplayZoomed = false;
  } else {
    gZoomSavedWidth = gDisplayWidth;
    gZoomSavedHeight = gDisplayHeight;
    const WindowSlot& anchor = gLinkToolbarToDisplay ? gToolbarSlot : gDisplayWindowSlot;
    gZoomSavedTop = anchor.top;
    gZoomSavedLeft = anchor.left;
    gDisplayWidth = gScreenWidth;
    if (gLinkToolbarToDisplay) {
      gDisplayHeight = gScreenHeight - 90;
      gToolbarSlot.left = 0;
      gToolbarSlot.top = 18;
      if (toolbar) MoveWindow(toolbar, 0, 18, false);
    } else {
      gDisplayHeight = gScreenHeight - 32;
      gDisplayWindowSlot.left = 0;
      gDisplayWindowSlot.top = 32;
    }
    gDisplayZoomed = true;
  }
  if (gLastLayer != -1 && gDisplayWindowCalls.open) gDisplayWindowCalls.open(gDisplayWidth, gDisplayHeight);
  gDrawingBusy &= ~0x4u;
}
