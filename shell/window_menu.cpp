// The Window menu: opening the program's windows or bringing them to the
// front, re-showing the toolbar, linking the 3D window to the toolbar and
// the cavity list of the current layer's surface. The windows themselves
// (Control Panel, Align, info windows, Ramachandran plot) are opened through
// their services in model/command_hooks.h.
#include <new>

#include "model/alerts.h"
#include "model/command_hooks.h"
#include "model/map_slots.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "shell/command_menus.h"
#include "shell/menu_support.h"
#include "toolbox/windows.h"
#include "ui/window_slots.h"
#include "view/display_window.h"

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
}

void ShowAlignWindow() {
  if (gAlignSlot.window) {
    if (gModellingSettings && gModellingSettings->alignPlot) {
      // The plot area is laid out when the window is made.
      DisposeWindowRef(&gAlignSlot);
      gCommandHooks.OpenAlignWindow(0);
    } else {
      BringWindowToFront(gAlignSlot.window);
    }
  } else {
    gCommandHooks.OpenAlignWindow(0);
  }
}

void ShowEdmInfo() {
  if (gMapInfoSlot.window) BringWindowToFront(gMapInfoSlot.window);
  else gCommandHooks.OpenEdmInfo();
}

bool FirstMapHoldsGrid() { return !gMapSlots[0].data.empty(); }

void ShowCavities() {
  const int layer = gCurrentLayer;
  if (!IsLoadedLayer(layer)) return;
  LayerRecord& L = gLayer[layer];
  if (L.cavities.empty()) {
    gCommandHooks.FindSurfaceCavities(layer);
    const int count = L.cavityCount < 0 ? 0 : L.cavityCount;
    try {
      L.cavities.assign(static_cast<size_t>(count) + 1, CavityRecord{});
    } catch (const std::bad_alloc&) {
      L.cavities.clear();
      ShowAlertWithNumber("Not enough memory for Cavity window. Cavities detected: ", count);
    }
    gCommandHooks.ColorSurfaceByCavity(layer);
    if (!L.cavities.empty()) gCommandHooks.MeasureCavities(layer);
  }
  if (L.cavities.empty()) return;
  if (gSurfaceInfoSlot.window) BringWindowToFront(gSurfaceInfoSlot.window);
  else gCommandHooks.OpenSurfaceInfo(layer);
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

bool WindowItemAvailable(int item) {
  const CommandHooks& h = gCommandHooks;
  switch (item) {
    case 2: return Have(h.OpenControlPanel);
    case 3: return Have(h.OpenAlignWindow);
    case 4:
      if (ShiftHeld()) return !FirstMapHoldsGrid() || gMapInfoSlot.window || Have(h.OpenEdmInfo);
      return gLayerInfoSlot.window || Have(h.OpenLayerInfo);
    case 6: return Have(h.OpenRamaPlot);
    case 7: return gMapInfoSlot.window || Have(h.OpenEdmInfo);
    case 8:
      return Have(h.FindSurfaceCavities, h.ColorSurfaceByCavity, h.MeasureCavities, h.OpenSurfaceInfo);
    default: return true;
  }
}

void DoWindowMenu(int item) {
  switch (item) {
    case 1:
      ShowToolbar();
      break;
    case 2:
      gCommandHooks.OpenControlPanel(gCurrentLayer);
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
        gCommandHooks.OpenLayerInfo();
      }
      break;
    case 6:
      gCommandHooks.OpenRamaPlot(gCurrentLayer);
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
      BringWindowToFront(gTextWindows[0].window);
      break;
    default:
      break;
  }
}
