// Installs the analysis services into the model's and the view's hook
// tables (see analysis_services.h).
#include "analysis/analysis_services.h"

#include "analysis/alignment.h"
#include "analysis/alignment_export.h"
#include "analysis/analysis_hooks.h"
#include "analysis/gap_edits.h"
#include "analysis/group_edits.h"
#include "analysis/layer_alignment.h"
#include "analysis/pick_dispatch.h"
#include "analysis/pick_state.h"
#include "analysis/ramachandran.h"
#include "analysis/substitution_matrix.h"
#include "analysis/threading.h"
#include "analysis/threading_energy.h"
#include "analysis/superposition.h"
#include "analysis/terminal_groups.h"
#include "model/dialog_services.h"
#include "model/services.h"
#include "model/state.h"
#include "view/view_hooks.h"

namespace {

void EndTool() { EndPickTool(); }
void DeleteSelection(int layer) { DeleteSelectedGroups(layer); }
void NumberLayer(int layer) { ResetLayerAlignment(layer); }

}  // namespace

void InstallAnalysisServices() {
  gServices.EndPickTool = EndTool;
  gServices.DeleteSelectedGroups = DeleteSelection;
  gServices.BuildOxtGroup = BuildOxtGroup;
  gViewHooks.DispatchPick = DispatchPick;
  gViewHooks.FitCoordinateSets = FitCoordinateSets;
  gViewHooks.FindGroupByColumn = [](int layer, uint32_t column, uint32_t start) {
    return FindGroupByColumn(layer, column, start);
  };
  gViewHooks.AlignmentCharAt = AlignmentCharAt;
  gViewHooks.ComputeBackboneRmsd = ComputeBackboneRmsd;
  gServices.ResetLayerAlignment = NumberLayer;
  gServices.BuildAlignmentRowOrder = BuildAlignmentRowOrder;
  gDialogActions.ReadSubstitutionMatrix = ReadSubstitutionMatrix;
  gServices.FreeMeanForceTables = FreeMeanForceTables;
  gViewHooks.ComputeThreadingEnergy = [](int first, int last, int table) {
    return ComputeThreadingEnergy(first, last, table, 1);
  };
  gViewHooks.CheckRamaZones = CheckRamaZones;
}
