// The preferences services the model reaches through model/services.h.
#include "prefs/prefs_services.h"

#include "model/services.h"
#include "prefs/preferences.h"

void InstallPrefsServices() { gServices.WritePreferences = WritePreferences; }
