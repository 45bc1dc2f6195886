// The dialogs that set what happens when structures are loaded and how the
// program reaches outside resources: general and loading preferences, the
// data server and local PDB folder, the Import dialog and the user's
// modelling-server settings. Results: 0 on OK, 1 on Cancel or when the
// dialog cannot be made.
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/dialogs.h"

constexpr int16_t kGeneralDialogId = 131;
constexpr int16_t kModellingPrefsDialogId = 143;
constexpr int16_t kLoadingPrefsDialogId = 149;
constexpr int16_t kNetworkDialogId = 167;
constexpr int16_t kImportDialogId = 168;

int RunGeneralPrefsDialog();
int RunLoadingPrefsDialog();
int RunNetworkDialog();
int RunModellingPrefsDialog();
// The Import dialog of the given DLOG: 0 on Cancel (name unchanged), else
// the button hit with the typed name in name; for DLOG 168 buttons 1 and 5
// are exchanged, so 5 is the PDB file from disk and 1 the one from the
// server.
int RunImportDialog(std::string& name, int16_t dialogId);

void FillGeneralDialog(DialogPtr d);
bool ApplyGeneralDialog(DialogPtr d);
void FillLoadingPrefsDialog(DialogPtr d);
bool ApplyLoadingPrefsDialog(DialogPtr d);
void FillNetworkDialog(DialogPtr d);
bool ApplyNetworkDialog(DialogPtr d);
void FillModellingPrefsDialog(DialogPtr d);
bool ApplyModellingPrefsDialog(DialogPtr d);
