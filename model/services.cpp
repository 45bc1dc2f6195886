// The hook table of model/services.h with its least-body defaults.
#include "model/services.h"

namespace {

int NoRibbonProfiles() { return 1; }
int NoDrag(int, int, int, int, int, int) { return 1; }
void NoForceField() {}

}  // namespace

ModelServices gServices = {
    NoRibbonProfiles,
    NoDrag,
    NoForceField,
};
