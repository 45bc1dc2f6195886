// The Display menu and its submenus: per-layer display bits and global
// display switches, named views saved with a layer ("Views"), the six fixed
// orientations ("Rotate View to See From") and the label kind. The commands
// change state and set dirty bits; the idle service draws.
//
// + Views > Reset also returns the orientation to Front, so that choosing
//   "Front" afterwards does not bring back the frame of an older turn.
// + A saved-view item beyond the current layer's views does nothing; a view
//   whose name prompt is cancelled is named "View n"; names are cut to 67
//   bytes at a whole UTF-8 character.
// + Stereo that needs the hardware switch says so while that switch is not
//   installed, and stays off.
#include <new>
#include <numbers>
#include <string>

#include "model/alerts.h"
#include "model/frames.h"
#include "model/hbonds.h"
#include "model/layer_lifecycle.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "prefs/prompts.h"
#include "shell/command_menus.h"
#include "shell/hardware_stereo.h"
#include "shell/menu_support.h"
#include "shell/quit.h"
#include "shell/shell_services.h"
#include "shell/toolbar.h"
#include "toolbox/menus.h"
#include "view/redraw.h"

ReferenceFrame gFrontViewFrame = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, {0, 0, 0}}};

namespace {

constexpr int16_t kFirstSavedViewItem = 5;
constexpr size_t kViewNameBytes = 67;

void ToggleLayerFlag(uint32_t flag, uint32_t dirty) {
  const LayerRange range = CommandRange();
  for (int l = range.first; l <= range.last; ++l) gLayer[l].flags ^= flag;
  gRedrawFlags |= dirty;
}

bool HardwareStereoKind() { return gStereoHardware == 1 || gStereoHardware == 2; }

void ToggleStereo() {
  if (gStereoOn) {
    if (gStereoMode >= 1 && gStereoMode <= 3) LeaveHardwareStereo();
    gStereoOn = 0;
  } else {
    gStereoOn = 1;
    if (HardwareStereoKind()) EnterHardwareStereo();
    else gStereoMode = 0;
  }
  gRedrawFlags |= kRedrawDisplay;
}

// The name cut to at most 67 bytes without splitting a UTF-8 character.
std::string ViewName(std::string name) {
  if (name.size() <= kViewNameBytes) return name;
  size_t end = kViewNameBytes;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  name.resize(end);
  return name;
}

void SaveView() {
  if (!IsLoadedLayer(gCurrentLayer)) return;
  LayerRecord& L = gLayer[gCurrentLayer];
  const int index = L.savedViewCount();
  SavedView view;
  view.frame = gViewFrame;
  view.cameraDistance = gCameraDistance;
  view.zoom = gZoom;
  view.fieldOfView = gFieldOfView;
  std::string name;
  if (AskText(name, 1, kViewNameBytes) != 0 || name.empty()) name = "View " + std::to_string(index + 1);
  view.name = ViewName(name);
  try {
    L.savedViews.push_back(std::move(view));
  } catch (const std::bad_alloc&) {
    ShowAlert("sorry, can't add another view...");
    return;
  }
  if (MenuHandle views = GetMenu(kViewsMenuId)) {
    AppendMenuItemText(views, SavedViewItemText(L.savedViews.back().name).c_str());
    EnableItem(views, static_cast<int16_t>(kFirstSavedViewItem + index));
  }
  gViewsMenuCount = L.savedViewCount();
  MarkLayerChanged(gCurrentLayer);
}

void RestoreView(int n) {
  if (!IsLoadedLayer(gCurrentLayer)) return;
  const LayerRecord& L = gLayer[gCurrentLayer];
  if (n < 0 || n >= L.savedViewCount()) return;
  const SavedView& view = L.savedViews[n];
  gViewFrame = view.frame;
  gViewOrientation = 0;
  gCameraDistance = view.cameraDistance;
  gZoom = view.zoom;
  gFieldOfView = view.fieldOfView;
  gRedrawFlags |= kRedrawDisplay;
}

}  // namespace

void DoDisplayMenu(int item) {
  switch (item) {
    case 5:
      gSlabOn = !gSlabOn;
      gRedrawFlags |= kRedrawDisplay;
      break;
    case 6:
      ToggleStereo();
      break;
    case 7:
      gShowAxis = !gShowAxis;
      gRedrawFlags |= kRedrawDisplay;
      break;
    case 9: ToggleLayerFlag(kLayerCaTrace, 0x21); break;
    case 10: ToggleLayerFlag(kLayerShowCarbonyl, 0x21); break;
    case 11: ToggleLayerFlag(kLayerSideChainMode, 0x21); break;
    case 12: ToggleLayerFlag(kLayerShowSurface, kRedrawDisplay); break;
    case 13: ToggleLayerFlag(kLayerShowForces, kRedrawDisplay); break;
    case 15: ToggleLayerFlag(kLayerShowHydrogens, 0x21); break;
    case 16: ToggleLayerFlag(kLayerShowHBonds, 0x21); break;
    case 17: {
      const LayerRange range = CommandRange();
      for (int l = range.first; l <= range.last; ++l) {
        gLayer[l].flags ^= kLayerShowHBondDistances;
        if (gLayer[l].flags & kLayerShowHBonds) gRedrawFlags |= kRedrawDisplay;
      }
      gRedrawFlags |= kRedrawLayerInfo;
      break;
    }
    case 18:
    case 19: {
      const LayerRange range = CommandRange();
      for (int l = range.first; l <= range.last; ++l) {
        if (item == 18) ShowHBondsOfSelection(l);
        else ShowGroupsWithVisibleHBonds(l);
      }
      gPendingCurrentLayer = gCurrentLayer;
      gRedrawFlags |= item == 18 ? 0x23 : 0xB;
      break;
    }
    case 21:
      gRender3D = !gRender3D;
      RenderDisplayWindow();
      break;
    case 22:
      gDither3D = !gDither3D;
      break;
    default:
      break;
  }
}

int DoViewMenu(int n) {
  if (n < 0 || n > 5) return 1;
  if (n == gViewOrientation) return 1;
  if (gViewOrientation != 0) {
    gViewFrame = gFrontViewFrame;
    gViewOrientation = 0;
  }
  gFrontViewFrame = gViewFrame;
  gUndoViewFrame = gViewFrame;
  gUndoKind = gRedoKind = 0;  // a turn cannot be undone
  constexpr double kQuarter = std::numbers::pi / 2;
  switch (n) {
    case 1: RotateFrameX(gViewFrame, kQuarter); break;
    case 2: RotateFrameX(gViewFrame, -kQuarter); break;
    case 3: RotateFrameY(gViewFrame, kQuarter); break;
    case 4: RotateFrameY(gViewFrame, -kQuarter); break;
    case 5: RotateFrameY(gViewFrame, std::numbers::pi); break;
    default: break;
  }
  gViewOrientation = n;
  gRedrawFlags |= kRedrawToolbar | kRedrawMenus;
  return 0;
}

void DoViewsMenu(int item) {
  switch (item) {
    case 1:
      SaveView();
      break;
    case 2:
      ShowAlert("To delete a view, simply select it while maintaining the Control or option key down.");
      break;
    case 3:
      gActiveView = 0;
      SetIdentityFrame(gViewFrame);
      gViewOrientation = 0;
      gRedrawFlags |= kRedrawDisplay | kRedrawToolbar;
      break;
    default:
      if (item < kFirstSavedViewItem) break;
      if (AddingHeld()) {
        if (IsLoadedLayer(gCurrentLayer) && item - kFirstSavedViewItem < gLayer[gCurrentLayer].savedViewCount()) {
          DeleteSavedView(item - kFirstSavedViewItem);
          gRedrawFlags |= kRedrawDisplay;
        }
      } else {
        RestoreView(item - kFirstSavedViewItem);
      }
      break;
  }
  gRedrawFlags |= kRedrawMenus;
}

void DeleteSavedView(int n) {
  if (!IsLoadedLayer(gCurrentLayer)) return;
  LayerRecord& L = gLayer[gCurrentLayer];
  if (n < 0 || n >= L.savedViewCount()) return;
  L.savedViews.erase(L.savedViews.begin() + n);
  if (L.savedViews.empty()) L.savedViews.shrink_to_fit();
  gActiveView = 0;
  if (MenuHandle views = GetMenu(kViewsMenuId))
    DeleteMenuItem(views, static_cast<int16_t>(kFirstSavedViewItem + n));
  gViewsMenuCount = L.savedViewCount();
  gRedrawFlags |= kRedrawMenus;
  MarkLayerChanged(gCurrentLayer);
}

void DoLabelKindMenu(int item) {
  if (item == 7) {
    const LayerRange range = CommandRange();
    for (int l = range.first; l <= range.last; ++l) ClearLayerLabels(l);
    gRedrawFlags |= kRedrawDisplay;
    return;
  }
  if (item < 1 || item > 5 || item == gLabelKind) return;
  gLabelKind = item;
  gRedrawFlags |= kRedrawDisplay;
}
