// The toolbar window: made at start-up in its remembered place and drawn in
// full by DrawToolbar from the tool state: grey bands and separators, the
// program icon (the display-settings button), the drag-tool icons with the
// chosen one pressed, the pick-tool icons with the running one pressed (the
// superposition tool dimmed while fewer than two layers are loaded), the
// help icon, the view name and the status band with the cycle and
// layer-file buttons. Icons are the ICON resources; a pressed icon that the
// resources lack leaves its cell empty, as it always has.
#include "shell/toolbar.h"

#include <string>

#include "analysis/pick_state.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "ui/window_slots.h"
#include "toolbox/menus.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows.h"

int32_t gViewOrientation = 0;

namespace {

constexpr int kViewMenuID = 52;
const RGBColor kToolbarGrey{49152, 49152, 49152};

void Plot(int top, int left, int bottom, int right, int16_t id, int16_t transform = kTransformNone) {
  Rect r;
  SetRect(&r, left, top, right, bottom);
  PlotIconID(&r, kAlignAbsoluteCenter, transform, id);
}

bool PickToolActive(int tool) {
  return gPickTool == tool || (tool == 7 && gMutationActive) || (tool == 8 && gTorsionActive);
}

// The buttons drawn pressed at the last drawing, one bit per button: the
// three drag modes, then the nine pick tools.
uint32_t PressedButtons() {
  uint32_t bits = 0;
  for (int i = 1; i <= 3; ++i)
    if (i == gToolbarTool) bits |= 1u << (i - 1);
  for (int i = 0; i <= 8; ++i)
    if (PickToolActive(i)) bits |= 1u << (3 + i);
  return bits;
}
uint32_t gDrawnPressed = 0;

}  // namespace

void RedrawToolbarIfToolsChanged() {
  if (gToolbarSlot.window && PressedButtons() != gDrawnPressed) gRedrawFlags |= kRedrawToolbar;
}

int OpenToolbar() {
  if (gToolbarSlot.window) return 0;
  Rect& b = gToolbarSlot.bounds;
  b.bottom = kToolbarHeight;
  b.right = kToolbarWidth;
  Rect r = b;
  OffsetRect(&r, gToolbarSlot.left, gToolbarSlot.top);
  PlaceWindowOnScreen(gToolbarSlot, r);
  WindowPtr w = NewCWindow(nullptr, &r, "Talmira", false, noGrowDocProc, kFirstWindowOfClass, true, 0);
  if (!w) return 1;
  gToolbarSlot.window = w;
  ShowWindow(w);
  return 0;
}

void DrawToolbar() {
  auto* w = static_cast<WindowPtr>(gToolbarSlot.window);
  if (!w) return;
  GrafPtr savedPort;
  GetPort(&savedPort);
  SetPort(w);
  RGBColor savedFore;
  GetForeColor(&savedFore);
  const int W = kToolbarWidth, H = kToolbarHeight;

  RGBForeColor(&kToolbarGrey);
  const int areas[][4] = {
      {0, 0, 3, W + 15},       // top band
      {H - 20, 0, H - 2, W + 15},  // status band
      {0, 0, H - 2, 3},        // left band
      {0, 35, H - 2, 41},      // separators
      {0, 137, H - 2, 143},
      {0, 431, H - 2, 437},
      {0, 431, H - 2, W + 15},  // right area
  };
  for (const auto& a : areas) {
    Rect r;
    SetRect(&r, a[1], a[0], a[3], a[2]);
    FillRect(&r, &kBlackPattern);
  }
  const int16_t cycleIcon = gToolbarCycleState == 1 ? 250 : gToolbarCycleState == 2 ? 252 : 251;
  Plot(H - 19, 5, H - 3, 21, cycleIcon);
  Plot(H - 19, 25, H - 3, 41, 253);

  RGBForeColor(&savedFore);
  MoveTo(0, H - 1);
  LineTo(W + 15, H - 1);

  std::string viewName;
  if (MenuHandle view = GetMenuHandle(kViewMenuID)) GetMenuItemText(view, static_cast<int16_t>(gViewOrientation + 1), &viewName);
  TextFont(applFont);
  TextSize(9);
  TextFace(normal);
  MoveTo(441, 33);
  DrawString(viewName);
  DrawPromptLine();

  Plot(5, 440, 21, 456, 255);
  Plot(3, 3, 35, 35, 300);
  for (int i = 1; i <= 3; ++i) {
    int left = 41 + 32 * (i - 1);
    Plot(3, left, 35, left + 32, static_cast<int16_t>(i == gToolbarTool ? 400 + i : 300 + i));
  }
  gDrawnPressed = PressedButtons();
  for (int i = 0; i <= 8; ++i) {
    int left = 143 + 32 * i;
    if (i == 6 && gLastLayer < 1) {
      Plot(3, left, 35, left + 32, 310, kTransformDisabled);
    } else {
      Plot(3, left, 35, left + 32, static_cast<int16_t>(PickToolActive(i) ? 404 + i : 304 + i));
    }
  }
  SetPort(savedPort);
}
