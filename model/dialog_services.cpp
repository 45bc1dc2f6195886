// The dialog hooks of model/dialog_services.h with their defaults: until the
// dialogs are installed every prompt and dialog answers Cancel and changes
// nothing.
#include "model/dialog_services.h"

namespace {

int CancelAngles(double&, double&, double&) { return 1; }
int Cancel() { return 1; }
void Nothing() {}
void KeepSurface(int, int) {}
int NoMatrixFile(const std::string&) { return 1; }
void KeepContourBox(int, const int32_t[3], const int32_t[3]) {}

}  // namespace

DialogServices gDialogs = {
    .AskPhiPsiOmega = CancelAngles,
    .RunForceFieldDialog = Cancel,
    .RunAnnealDialog = Cancel,
};

DialogActions gDialogActions = {
    .ProjectMapOnSurface = KeepSurface,
    .ReadSubstitutionMatrix = NoMatrixFile,
    .SetMapContourBox = KeepContourBox,
    .LeaveHardwareStereo = Nothing,
};
