// Installs the analysis services into the model's and the view's hook
// tables (see analysis_services.h).
#include "analysis/analysis_services.h"

#include "analysis/pick_dispatch.h"
#include "analysis/pick_state.h"
#include "analysis/superposition.h"
#include "model/services.h"
#include "view/view_hooks.h"

namespace {

void EndTool() { EndPickTool(); }

}  // namespace

void InstallAnalysisServices() {
  gServices.EndPickTool = EndTool;
  gViewHooks.DispatchPick = DispatchPick;
  gViewHooks.FitCoordinateSets = FitCoordinateSets;
}
