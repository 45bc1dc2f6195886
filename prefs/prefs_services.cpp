// The preferences services the other folders reach through the hook tables
// of the model (model/services.h, model/dialog_services.h).
#include "prefs/prefs_services.h"

#include "model/dialog_services.h"
#include "model/services.h"
#include "prefs/preferences.h"
#include "prefs/prompts.h"

void InstallPrefsServices() {
  gServices.WritePreferences = WritePreferences;
  gServices.AskModelsToLoad = AskModelsToLoad;
  gDialogs.AskReal = AskReal;
  gDialogs.AskInteger = AskInteger;
  gDialogs.AskText = AskText;
  gDialogs.AskPhiPsiOmega = AskPhiPsiOmega;
}
