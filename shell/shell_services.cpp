// The shell's side of the model's service hooks.
#include "shell/shell_services.h"

#include "model/dialog_services.h"
#include "model/records.h"
#include "model/services.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "prefs/prefs_menu.h"
#include "shell/align_window.h"
#include "shell/control_panel.h"
#include "shell/hardware_stereo.h"
#include "shell/import.h"
#include "shell/info_windows.h"
#include "shell/menus.h"
#include "shell/quit.h"
#include "shell/recent_files.h"
#include "shell/text_windows.h"
#include "toolbox/menus.h"
#include "toolbox/windows.h"
#include "ui/window_slots.h"

namespace {

// Menu items count from 1, so items 1 to 4 are fixed and outlast every rebuild; saved view 0
// becomes item 5, view 1 item 6.
constexpr int16_t kFirstSavedViewItem = 5;

void DisposeSlot(WindowSlot& slot) { DisposeWindowRef(&slot); }

// Reads the position from the slot, so the caller sets left and top first. The false keeps the
// toolbar from coming to the front.
void MoveToolbar() {
  if (gToolbarSlot.window)
    MoveWindow(static_cast<WindowPtr>(gToolbarSlot.window), gToolbarSlot.left, gToolbarSlot.top, false);
}

void RebuildViews(int layer) { RebuildViewsMenu(layer); }

}  // namespace

std::string SavedViewItemText(const std::string& name) {
  // An empty text or "-" alone would make a separator of the item.
  if (name.empty() || name == "-") return " " + name;
  return name;
}

int RebuildViewsMenu(int layer) {
  MenuHandle views = GetMenu(kViewsMenuId);
  // Deleting from the end needs no renumbering: with 7 items, 7, 6 and 5 go and the loop stops at
  // 4.
  if (views)
    while (CountMenuItems(views) >= kFirstSavedViewItem) DeleteMenuItem(views, CountMenuItems(views));
  // Cleared before the layer check, so -1 or an unloaded layer leaves no saved views and a count
  // of 0.
  gViewsMenuCount = 0;
  if (!IsLoadedLayer(layer)) return 0;
  const LayerRecord& L = gLayer[layer];
  if (views)
    for (const SavedView& view : L.savedViews)
      AppendMenuItemText(views, SavedViewItemText(view.name).c_str());
  // Set even when the menu is missing, so it counts the layer's views, not the items appended.
  gViewsMenuCount = L.savedViewCount();
  gRedrawFlags |= kRedrawMenus;
  return L.savedViewCount();
}

void InstallShellServices() {
  gServices.DisposeWindowRef = DisposeSlot;
  gServices.MoveToolbarWindow = MoveToolbar;
  gServices.RebuildViewsMenu = RebuildViews;
  gServices.WriteRecentFiles = SaveRecentFiles;
  gServices.OpenTextWindow = OpenTextFileWindow;
  gDialogActions.LeaveHardwareStereo = LeaveHardwareStereo;
  SetMenuHandler(kPrefsMenuId, DoPrefsMenu);
  InstallTextWindows();
  InstallControlPanel();
  InstallInfoWindows();
  InstallAlignWindow();
}
