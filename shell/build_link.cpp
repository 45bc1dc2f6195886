// Connects the model-building library to the 3D view's mutation pop-up,
// the idle service and the menus.
#include "shell/build_link.h"

#include "build/add_residue.h"
#include "build/build_hooks.h"
#include "build/build_services.h"
#include "build/force_field.h"
#include "build/hydrogens.h"
#include "build/mutation.h"
#include "build/sidechain_fixing.h"
#include "build/torsion_edit.h"
#include "build/torsions.h"
#include "model/command_hooks.h"
#include "model/services.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "shell/idle.h"
#include "shell/menus.h"
#include "toolbox/events.h"
#include "view/display_window.h"
#include "view/view_hooks.h"

namespace {

bool ShiftHeld() { return (gEventModifiers & shiftKey) != 0; }

// The pop-up starts at the residue's own letter; without a display window
// the residue keeps its type.
void OpenMutationPopUp() {
  gMutationNewCode = gMutationOldCode;
  if (gDisplayWindowSlot.window) ShowMutationMenu();
  else MutatePickedGroup();
}
char PopUpChoice() { return gMutationNewCode; }

void DoFixSidechainsMenu(int item) { DoFixSidechainsCommand(item, ShiftHeld()); }
void DoSetPhiPsiMenu(int item) { DoSetPhiPsiCommand(item); }

}  // namespace

void InstallBuildLinks() {
  InstallBuildServices();
  gViewHooks.MutatePickedGroup = MutatePickedGroup;
  gBuildHooks.ShowMutationMenu = OpenMutationPopUp;
  gBuildHooks.ChosenMutationCode = PopUpChoice;
  SetRedrawService(kRedrawRotamerStatus, ShowRotamerStatus);
  SetRedrawService(kRedrawTorsionStatus, ShowTorsionStatus);
  gCommandHooks.SetPhiPsiOmega = SetPhiPsiOmega;
  gCommandHooks.GetPhiPsi = MeasurePhiPsi;
  SetMenuHandler(kFixSidechainsMenuId, DoFixSidechainsMenu);
  SetMenuHandler(kSetPhiPsiMenuId, DoSetPhiPsiMenu);
  gCommandHooks.BuildHydrogenTable = BuildHydrogenTable;
  gCommandHooks.ComputeEnergy = ComputeEnergy;
  gCommandHooks.MinimizeSteepestDescent = [](int layer, int steps) { MinimizeSteepestDescent(layer, steps); };
}
