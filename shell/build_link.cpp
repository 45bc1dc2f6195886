// Connects the model-building library to the 3D view's mutation pop-up,
// the idle service and the menus.
#include "shell/build_link.h"

#include "analysis/analysis_hooks.h"
#include "build/add_residue.h"
#include "build/build_hooks.h"
#include "build/build_services.h"
#include "build/force_field.h"
#include "build/hydrogens.h"
#include "build/loop_database.h"
#include "build/loop_results.h"
#include "build/loop_search.h"
#include "build/mutation.h"
#include "build/sidechain_fixing.h"
#include "build/torsion_edit.h"
#include "build/torsions.h"
#include "model/paths.h"
#include "model/services.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "shell/idle.h"
#include "shell/menus.h"
#include "shell/text_windows.h"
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

void OpenLoopResults() { OpenTextFileWindow(gPath); }

}  // namespace

void InstallBuildLinks() {
  InstallBuildServices();
  gAnalysisHooks.OpenLoopResults = OpenLoopResults;
  gBuildHooks.ShowMutationMenu = OpenMutationPopUp;
  gBuildHooks.ChosenMutationCode = PopUpChoice;
  SetRedrawService(kRedrawRotamerStatus, ShowRotamerStatus);
  SetRedrawService(kRedrawTorsionStatus, ShowTorsionStatus);
  SetMenuHandler(kFixSidechainsMenuId, DoFixSidechainsMenu);
  SetMenuHandler(kSetPhiPsiMenuId, DoSetPhiPsiMenu);
}
