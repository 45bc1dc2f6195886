// The preferences services the other folders reach through the hook tables
// of the model (model/services.h, model/dialog_services.h).
#include "prefs/prefs_services.h"

#include "model/dialog_services.h"
#include "model/services.h"
#include "prefs/analysis_dialogs.h"
#include "prefs/display_dialogs.h"
#include "prefs/general_dialogs.h"
#include "prefs/job_dialogs.h"
#include "prefs/preferences.h"
#include "prefs/prompts.h"
#include "prefs/rename_dialogs.h"

void InstallPrefsServices() {
  gServices.WritePreferences = WritePreferences;
  gServices.AskModelsToLoad = AskModelsToLoad;
  DialogServices& d = gDialogs;
  d.AskPhiPsiOmega = AskPhiPsiOmega;
  d.RunForceFieldDialog = RunForceFieldDialog;
  d.RunAnnealDialog = RunAnnealDialog;
}
