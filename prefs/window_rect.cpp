// Acceptance of remembered window placements against the screen size. The
// test is on the numbers only: nothing is moved or clamped, so a window
// either comes back exactly where it was or stays at its start-up place.
// Then, beyond that test, every window is fitted to the screen: a file from
// a larger screen, or with a size the test does not look at (the display
// window follows the image size), never makes a window larger than the
// screen, and a window placed far to the left is brought back; the 3D view
// ends where the Control Panel begins.
#include "prefs/window_rect.h"

#include "model/settings.h"
#include "prefs/display_limits.h"
#include "model/window_slots.h"

#include <algorithm>

bool RestoreWindowRect(WindowSlot& slot, int16_t left, int16_t top, uint16_t width, uint16_t height) {
  // Wide arithmetic: the sums of 16-bit values never overflow here.
  long t = top, l = left, w = width, h = height;
  if (t < -8 || l + w >= gScreenWidth - 8L || t + h >= gScreenHeight - 8L) return false;
  slot.top = top;
  slot.left = left;
  slot.bounds.right = static_cast<int16_t>(width);
  slot.bounds.bottom = static_cast<int16_t>(height);
  return true;
}

bool RestoreStereoRect(WindowSlot& slot, int16_t top, uint16_t width, uint16_t height) {
  long t = top, w = width, h = height;
  if (t < -8 || w >= gScreenWidth || t + h >= gScreenHeight / 2) return false;
  slot.stereoTop = top;
  slot.stereoBounds.right = static_cast<int16_t>(width);
  slot.stereoBounds.bottom = static_cast<int16_t>(height);
  return true;
}

namespace {

// How much of a window must stay on the screen to be reached with the mouse.
constexpr int kVisibleCorner = 40;
// The menu bar along the top of the screen, which the toolbar stays under.
constexpr int kMenuBarAllowance = 32;

void FitSlot(WindowSlot& slot) {
  const int W = std::max<int>(gScreenWidth, kVisibleCorner * 2);
  const int H = std::max<int>(gScreenHeight, kVisibleCorner * 2);
  slot.bounds.right = static_cast<int16_t>(std::clamp<int>(slot.bounds.right, 0, W));
  slot.bounds.bottom = static_cast<int16_t>(std::clamp<int>(slot.bounds.bottom, 0, H));
  const long width = slot.bounds.right;
  const bool reachable = slot.top >= -8 && slot.top < H - kVisibleCorner && slot.left < W - kVisibleCorner &&
                         slot.left + std::max<long>(width, kVisibleCorner) > kVisibleCorner;
  if (reachable) return;
  int top = 0, left = 0;
  if (!DefaultWindowPlace(slot, top, left)) return;
  slot.top = top;
  slot.left = left;
}

}  // namespace

void FitWindowSlotsToScreen() {
  for (WindowSlot* slot : {&gDisplayWindowSlot, &gToolbarSlot, &gControlPanelSlot, &gLayerInfoSlot,
                           &gSurfaceInfoSlot, &gMapInfoSlot, &gAlignSlot, &gRamaSlot})
    FitSlot(*slot);
  for (WindowSlot& slot : gTextWindows) FitSlot(slot);
  // The 3D view fits the screen from where it will stand, so the whole of
  // it (and the molecule drawn in its middle) is on the screen. While it
  // follows the toolbar it stands 100 pixels under it, and the toolbar
  // under the menu bar.
  WindowSlot& display = gDisplayWindowSlot;
  int left = display.left, top = display.top;
  if (gLinkToolbarToDisplay) {
    left = gToolbarSlot.left;
    top = std::max<int>(gToolbarSlot.top, kMenuBarAllowance) + gToolbarSlot.bounds.bottom + 100;
  }
  if (left >= 0 && left + display.bounds.right > gScreenWidth)
    display.bounds.right = static_cast<int16_t>(std::max(gScreenWidth - left, 0));
  if (top >= 0 && top + display.bounds.bottom > gScreenHeight)
    display.bounds.bottom = static_cast<int16_t>(std::max(gScreenHeight - top, 0));
  // The 3D view and the Control Panel side by side: a view from a wider
  // screen ends where the panel begins; when the panel stands in the view's
  // way from its left, the panel goes to the screen's right edge.
  const WindowSlot& panel = gControlPanelSlot;
  const int panelWidth = panel.bounds.right + 15;
  auto panelOverlaps = [&] {
    return panel.left < left + display.bounds.right && left < panel.left + panelWidth &&
           panel.top < top + display.bounds.bottom && top < panel.top + panel.bounds.bottom;
  };
  if (panelOverlaps()) {
    if (panel.left - 4 - left >= kMinDisplayWidth) {
      display.bounds.right = static_cast<int16_t>(panel.left - 4 - left);
    } else if (gScreenWidth - panelWidth >= left + kMinDisplayWidth + 4) {
      gControlPanelSlot.left = gScreenWidth - panelWidth;
      if (panelOverlaps()) display.bounds.right = static_cast<int16_t>(gControlPanelSlot.left - 4 - left);
    }
  }
  // The display window keeps the dialog's least width and height.
  gDisplayWindowSlot.bounds.right = static_cast<int16_t>(std::max<int>(gDisplayWindowSlot.bounds.right, kMinDisplayWidth));
  gDisplayWindowSlot.bounds.bottom = static_cast<int16_t>(std::max<int>(gDisplayWindowSlot.bounds.bottom, kMinDisplayHeight));
  gDisplayWidth = gImageWidth = gDisplayWindowSlot.bounds.right;
  gDisplayHeight = gImageHeight = gDisplayWindowSlot.bounds.bottom;
}
