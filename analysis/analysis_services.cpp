// Installs the analysis services into the model's, the view's and the
// building library's hook tables (see analysis_services.h).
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
#include "build/build_hooks.h"
#include "model/dialog_services.h"
#include "model/services.h"
#include "model/state.h"
#include "view/view_hooks.h"

namespace {

void EndTool() { EndPickTool(); }
void DeleteSelection(int layer) { DeleteSelectedGroups(layer); }
void NumberLayer(int layer) { ResetLayerAlignment(layer); }

// The building tools on the pick machinery: they start through the common
// start and read the dispatcher's picks (a polar hydrogen as atom -1).
void StartBuildTool(int tool, const std::string& prompt) { StartPickTool(tool, prompt); }
bool BuildToolPick(int index, BuildPick& pick) {
  if (index < 0 || index >= kPickCount || !IsLoadedLayer(gPicks[index].layer)) return false;
  pick.layer = gPicks[index].layer;
  pick.group = static_cast<int>(gPicks[index].group);
  pick.atom = gPicks[index].atom == kPolarHydrogenAtom ? -1 : static_cast<int>(gPicks[index].atom);
  return true;
}
void AddOxygens(int layer) { AddCTerminalOxygens(layer); }
void AddHydrogens(int layer) { AddNTerminalHydrogens(layer); }
// The threading energy of a layer against itself (0 when it cannot be
// computed), the PP score of the loop lists.
double LayerThreadingEnergy(int layer) {
  if (ComputeThreadingEnergy(layer, layer, 0, 0) != 0) return 0;
  return gLayer[layer].energies ? gLayer[layer].energies->totals[0] : 0;
}

// The Ramachandran counts of a rebuilt loop, as the loop lists show them.
LoopRamaCounts CountLoopRama(int layer, int start, int length, const std::string& fragment) {
  const RamaLoopScores s = ScoreLoopRamaZones(layer, start, length, fragment);
  LoopRamaCounts counts;
  counts.bad = s.bad;
  counts.badGly = s.badGly;
  counts.weakPro = s.weakPro;
  counts.badPro = s.badPro;
  return counts;
}

}  // namespace

void InstallAnalysisServices() {
  gServices.EndPickTool = EndTool;
  gServices.DeleteSelectedGroups = DeleteSelection;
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
  gBuildHooks.BeginPickTool = StartBuildTool;
  gBuildHooks.CurrentPick = BuildToolPick;
  gBuildHooks.AddCTerminalOxygens = AddOxygens;
  gBuildHooks.AddNTerminalHydrogens = AddHydrogens;
  gBuildHooks.FitNTerminalGroup = FitNTerminalGroup;
  gBuildHooks.LayerThreadingEnergy = LayerThreadingEnergy;
  gBuildHooks.CountLoopRamaOutliers = CountLoopRama;
}
