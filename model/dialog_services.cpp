// The dialog hooks of model/dialog_services.h with their defaults: until the
// dialogs are installed every prompt and dialog answers Cancel and changes
// nothing.
#include "model/dialog_services.h"

namespace {

int CancelReal(const std::string&, const std::string&, double&, const RealRange&) { return 1; }
int CancelText(std::string&, int, size_t) { return 1; }
int CancelAngles(double&, double&, double&) { return 1; }
int Cancel() { return 1; }
int CancelFlag(bool) { return 1; }
int CancelJob() { return 2; }
int CancelImport(std::string&, int16_t) { return 0; }
int CancelBudget(int64_t) { return 1; }
void Nothing() {}
int RefuseLayer(int) { return 1; }
void KeepSurface(int, int) {}
int NoMatrixFile(const std::string&) { return 1; }
void KeepContourBox(int, const int32_t[3], const int32_t[3]) {}

}  // namespace

DialogServices gDialogs = {
    .AskReal = CancelReal,
    .AskText = CancelText,
    .AskPhiPsiOmega = CancelAngles,
    .RunRmsDialog = Cancel,
    .RunMatrixDialog = Cancel,
    .RunDisplayRadiusDialog = CancelFlag,
    .RunMapContourDialog = Cancel,
    .RunForceFieldDialog = Cancel,
    .RunCharmmDialog = Cancel,
    .RunAmberDialog = Cancel,
    .RunAnnealDialog = Cancel,
    .RunMinimizeJobDialog = CancelJob,
    .RunImportDialog = CancelImport,
    .RunNetworkDialog = Cancel,
    .RunModellingPrefsDialog = Cancel,
    .RunFindDialog = Cancel,
    .RunDisplayWindowDialog = CancelBudget,
    .RunRenameLayerDialog = Nothing,
    .CheckSelectedHetatms = RefuseLayer,
    .RunRenameHetatmDialog = Nothing,
};

DialogActions gDialogActions = {
    .ProjectMapOnSurface = KeepSurface,
    .ReadSubstitutionMatrix = NoMatrixFile,
    .SetMapContourBox = KeepContourBox,
    .LeaveHardwareStereo = Nothing,
};
