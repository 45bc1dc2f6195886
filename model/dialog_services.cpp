// The dialog hooks of model/dialog_services.h with their defaults: until the
// dialogs are installed every prompt and dialog answers Cancel and changes
// nothing.
#include "model/dialog_services.h"

namespace {

int CancelAngles(double&, double&, double&) { return 1; }
int Cancel() { return 1; }
void Nothing() {}
int NoMatrixFile(const std::string&) { return 1; }

}  // namespace

DialogServices gDialogs = {
    .AskPhiPsiOmega = CancelAngles,
    .RunForceFieldDialog = Cancel,
    .RunAnnealDialog = Cancel,
};

DialogActions gDialogActions = {
    .ReadSubstitutionMatrix = NoMatrixFile,
    .LeaveHardwareStereo = Nothing,
};
