// Asking before unsaved changes are lost, and the quit request shared by the
// menu and the quit event. The classic program closed layers without a
// question; here a layer marked changed (MarkLayerChanged) is only thrown
// away when the user says so.
#include "shell/quit.h"

#include "model/alerts.h"
#include "model/layer_lifecycle.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "shell/hardware_stereo.h"
#include "ui/window_slots.h"


bool ConfirmDiscardLayer(int layer) {
  if (!IsLoadedLayer(layer) || !gLayer[layer].unsavedChanges) return true;
  return ConfirmAlertDefaultNo("The layer \"" + gLayer[layer].name +
                               "\" has changes that are not saved. Close it anyway?") == 1;
}

bool ConfirmDiscardAllLayers(bool quitting) {
  int changed = 0;
  std::string names;
  for (int i = 0; i <= gLastLayer && i < kMaxLayers; ++i) {
    if (!gLayer[i].unsavedChanges) continue;
    if (changed++ < 5) names += (names.empty() ? "\"" : ", \"") + gLayer[i].name + "\"";
  }
  if (changed == 0) return true;
  if (changed > 5) names += ", ...";
  const std::string what = changed == 1 ? "The layer " + names + " has" : "The layers " + names + " have";
  return ConfirmAlertDefaultNo(what + " changes that are not saved. " +
                               (quitting ? "Quit anyway?" : "Close anyway?")) == 1;
}

void LeaveStereoForQuit() {
  if (!gStereoOn || gStereoMode < 1 || gStereoMode > 3) return;
  LeaveHardwareStereo();
  gStereoOn = 0;
}

void QuitApplication() {
  CloseAllLayers();
  DisposeWindowRef(&gToolbarSlot);
  gQuitFlag = 1;
}

bool RequestQuit() {
  if (!ConfirmDiscardAllLayers(true)) return false;
  LeaveStereoForQuit();
  QuitApplication();
  return true;
}
