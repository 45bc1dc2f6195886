// The Window menu: opening the program's windows or bringing them to the
// front (the toolbar with the 3D view; the text windows one after the other,
// not only the first), re-showing the toolbar, linking the 3D window to the
// toolbar and the cavity list of the current layer's surface.
#include <new>

#include "maps/cavities.h"
#include "model/alerts.h"
#include "model/map_slots.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "shell/align_window.h"
#include "shell/command_menus.h"
#include "shell/control_panel.h"
#include "shell/info_windows.h"
#include "shell/menu_support.h"
#include "shell/rama_window.h"
#include "toolbox/windows.h"
#include "ui/window_slots.h"
#include "view/display_window.h"
#include "view/surface_colors.h"

namespace {

// Toolbar, with the display window linked below it.
constexpr int kLinkedDisplayOffset = 71;

void ShowToolbar() {
  auto* toolbar = static_cast<WindowPtr>(gToolbarSlot.window);
  if (!toolbar) return;
  const bool othersOpen = gRamaSlot.window || gAlignSlot.window || gControlPanelSlot.window ||
                          gTextWindows[0].window || gLayerInfoSlot.window || gMapInfoSlot.window ||
                          gSurfaceInfoSlot.window;
  if (!othersOpen) {
    // Hidden and shown again: the window manager puts it back in its place.
    HideWindow(toolbar);
    ShowWindow(toolbar);
  } else if (FrontWindow() == toolbar) {
    SendBehind(toolbar, nullptr);
    SelectWindow(toolbar);
  } else {
    SelectWindow(toolbar);
  }
  // The toolbar stands for the view: the view comes up with it, as with a
  // click on the toolbar, so a view hidden behind other windows comes back.
  BringViewToFront();
}

// Each choice brings the text window that lies furthest back to the front,
// so that choosing the item again and again brings every open text window
// in turn, wherever the others and the view left it.
void ShowNextTextWindow() {
  WindowPtr hindmost = nullptr;
  for (WindowPtr w = FrontWindow(); w; w = GetNextWindow(w))
    for (const WindowSlot& s : gTextWindows)
      if (s.window == w && IsWindowVisible(w)) hindmost = w;
  BringWindowToFront(hindmost);
}

void ShowAlignWindow() {
  if (gAlignSlot.window) {
    if (gModellingSettings && gModellingSettings->alignPlot) {
      // The plot area is laid out when the window is made.
      DisposeWindowRef(&gAlignSlot);
      OpenAlignWindow(0);
    } else {
      BringWindowToFront(gAlignSlot.window);
    }
  } else {
    OpenAlignWindow(0);
  }
}

void ShowEdmInfo() {
  if (gMapInfoSlot.window) BringWindowToFront(gMapInfoSlot.window);
  else OpenEdmInfo();
}

bool FirstMapHoldsGrid() { return !gMapSlots[0].data.empty(); }

void ShowCavities() {
  const int layer = gCurrentLayer;
  if (!IsLoadedLayer(layer)) return;
  LayerRecord& L = gLayer[layer];
  if (L.cavities.empty()) {
    FindSurfaceCavities(layer);
    const int count = L.cavityCount < 0 ? 0 : L.cavityCount;
    try {
      L.cavities.assign(static_cast<size_t>(count) + 1, CavityRecord{});
    } catch (const std::bad_alloc&) {
      L.cavities.clear();
      ShowAlertWithNumber("Not enough memory for Cavity window. Cavities detected: ", count);
    }
    ColorSurfaceByCavity(layer);
    if (!L.cavities.empty()) MeasureCavities(layer);
  }
  if (L.cavities.empty()) return;
  if (gSurfaceInfoSlot.window) BringWindowToFront(gSurfaceInfoSlot.window);
  else OpenSurfaceInfo(layer);
}

void ToggleDisplayLink() {
  gLinkToolbarToDisplay = !gLinkToolbarToDisplay;
  gSavedLinkToolbarToDisplay = gLinkToolbarToDisplay;
  if (gLinkToolbarToDisplay) {
    gDisplayWindowSlot.left = gToolbarSlot.left;
    gDisplayWindowSlot.top = gToolbarSlot.top + kLinkedDisplayOffset;
    if (gDisplayWindowSlot.window) MoveDisplayWindow(gDisplayWindowSlot.left, gDisplayWindowSlot.top);
    FollowToolbarWindow();
  }
  gRedrawFlags |= kRedrawMenus;
}

}  // namespace

void DoWindowMenu(int item) {
  switch (item) {
    case 1:
      ShowToolbar();
      break;
    case 2:
      OpenControlPanel(gCurrentLayer);
      break;
    case 3:
      ShowAlignWindow();
      break;
    case 4:
      if (ShiftHeld()) {
        if (FirstMapHoldsGrid()) ShowEdmInfo();
      } else if (gLayerInfoSlot.window) {
        BringWindowToFront(gLayerInfoSlot.window);
      } else {
        OpenLayerInfo();
      }
      break;
    case 6:
      OpenRamaPlot(gCurrentLayer);
      BringWindowToFront(gRamaSlot.window);
      break;
    case 7:
      ShowEdmInfo();
      break;
    case 8:
      ShowCavities();
      break;
    case 10:
      ToggleDisplayLink();
      break;
    case 12:
      ShowNextTextWindow();
      break;
    default:
      break;
  }
}
