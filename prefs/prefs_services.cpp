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
  d.AskReal = AskReal;
  d.AskText = AskText;
  d.AskPhiPsiOmega = AskPhiPsiOmega;
  d.RunRmsDialog = RunRmsDialog;
  d.RunMatrixDialog = RunMatrixDialog;
  d.RunDisplayRadiusDialog = RunDisplayRadiusDialog;
  d.RunMapContourDialog = RunMapContourDialog;
  d.RunForceFieldDialog = RunForceFieldDialog;
  d.RunCharmmDialog = RunCharmmDialog;
  d.RunAmberDialog = RunAmberDialog;
  d.RunAnnealDialog = RunAnnealDialog;
  d.RunMinimizeJobDialog = RunMinimizeJobDialog;
  d.RunImportDialog = RunImportDialog;
  d.RunNetworkDialog = RunNetworkDialog;
  d.RunModellingPrefsDialog = RunModellingPrefsDialog;
  d.RunFindDialog = RunFindDialog;
  d.RunDisplayWindowDialog = RunDisplayWindowDialog;
  d.RunRenameLayerDialog = RunRenameLayerDialog;
  d.CheckSelectedHetatms = CheckSelectedHetatms;
  d.RunRenameHetatmDialog = RunRenameHetatmDialog;
}
