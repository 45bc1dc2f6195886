// The Prefs menu. Departures from the classic handler: a preferences file
// opened here takes effect the way start-up applies one (windows, colours,
// redraw; prefs/settings_effects.h), the line width is asked within its
// limits, and an item remembered in gLastPrefsDialog that is not a
// settings item (from a damaged file) repeats nothing.
#include "prefs/prefs_menu.h"

#include "model/alerts.h"
#include "model/dialog_services.h"
#include "model/paths.h"
#include "model/settings.h"
#include "model/state.h"
#include "prefs/analysis_dialogs.h"
#include "prefs/display_dialogs.h"
#include "prefs/general_dialogs.h"
#include "prefs/job_dialogs.h"
#include "prefs/preferences.h"
#include "prefs/prompts.h"
#include "prefs/setting_limits.h"
#include "prefs/settings_effects.h"
#include "ui/file_dialogs.h"
#include "view/color_schemes.h"

namespace {

constexpr int kOpenItem = 3;
constexpr int kSaveAsItem = 4;
constexpr int kLineWidthItem = 28;

void WriteDefaultPreferences() {
  const std::string path = PathFor(kPathUser, "Default.prf");
  if (!path.empty()) WritePreferences(path);
}

void OpenPreferences() {
  int64_t size = 0;
  if (AskFileToOpen(true, 3, &size) != 0) return;
  const std::string path = gPath;
  if (ReadPreferencesWhileRunning(path) != 0) {
    ShowAlert("This is not a valid Preferences file");
    return;
  }
  gRedrawFlags |= kRedrawDisplay;
}

void SavePreferencesAs() {
  if (AskFileToSave(3) != 0) return;
  if (WritePreferences(gPath) != 0) ShowAlert("Cannot save Prefs");
}

// While the dialog is up the view is held but still repainted where a menu
// or box uncovers it; only leaving hardware stereo rebuilds the display
// window, and it is held from redrawing for that alone.
void StereoDisplay() {
  gDrawingBusy |= 1;
  const int32_t hardware = gStereoHardware;
  if (RunStereoDialog() == 0) {
    if (gStereoHardware != hardware && gStereoOn && gStereoMode >= 1 && gStereoMode <= 3) {
      gDrawingBusy |= 4;
      gDialogActions.LeaveHardwareStereo();
    }
    gRedrawFlags |= kRedrawDisplay;
  }
  gDrawingBusy &= ~5u;
}

void LineWidth() {
  double width = gLineWidth;
  if (AskReal("Line Width (wireframe rendering)", "=", width, RangeOf(*FindSettingLimit(&gLineWidth))) == 0) {
    gLineWidth = static_cast<float>(width);
    gRedrawFlags |= kRedrawDisplay;
  }
}

// Runs a settings item; false when the item has no action.
bool RunPrefsItem(int item) {
  auto onOk = [](int result, uint32_t flags) {
    if (result == 0) gRedrawFlags |= flags;
  };
  switch (item) {
    case 6: RunGeneralPrefsDialog(); break;
    case 7: RunLoadingPrefsDialog(); break;
    case 8: RunRealTimeDialog(); break;
    case 9: RunRockAndRollDialog(); break;
    case 10: onOk(RunLabelsDialog(), kRedrawDisplay); break;
    case 11: {
      const int result = RunColorsDialog();
      if (result == 0) UpdateColorIndices();
      onOk(result, kRedrawDisplay);
      break;
    }
    case 12: onOk(RunRibbonsDialog(), kRedrawDisplay); break;
    case 14: onOk(RunSurfacesDialog(), kRedrawDisplay); break;
    case 15: onOk(RunElectrostaticDialog(), kRedrawDisplay); break;
    case 16: onOk(RunMapContourDialog(), kRedrawDisplay | kRedrawMapInfo); break;
    case 17: RunLocalMinimizeDialog(); break;
    case 19: RunHBondDialog(); break;
    case 20: onOk(RunRamachandranDialog(), kRedrawRama); break;
    case 21: onOk(RunAlignmentDialog(), kRedrawAlign); break;
    case 22: RunModellingPrefsDialog(); break;
    case 23: RunNetworkDialog(); break;
    case 25: RunSolid3DDialog(); break;
    case 26: RunLightsDialog(); break;
    case 27: StereoDisplay(); break;
    case kLineWidthItem: LineWidth(); break;
    default: return false;
  }
  return true;
}

}  // namespace

void DoPrefsMenu(int item) {
  if (item == 1) item = gLastPrefsDialog;
  if (item == kOpenItem) {
    OpenPreferences();
    gLastPrefsDialog = item;
    return;
  }
  if (item == kSaveAsItem) {
    SavePreferencesAs();
    gLastPrefsDialog = item;
    return;
  }
  if (!RunPrefsItem(item)) return;
  gLastPrefsDialog = item;
  WriteDefaultPreferences();
}
