// Points the model's hooks for preferences services and settings dialogs
// (model/services.h, model/dialog_services.h) at this folder's functions.
#pragma once

void InstallPrefsServices();
