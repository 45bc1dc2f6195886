// Points the model's hooks for preferences services at this folder's
// functions (the quit clean-up writes the preferences file through it).
#pragma once

void InstallPrefsServices();
