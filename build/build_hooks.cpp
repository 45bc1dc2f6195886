// The hook table of build/build_hooks.h with its least-body defaults.
#include "build/build_hooks.h"

#include "build/mutation.h"
#include "model/alerts.h"
#include "model/selection.h"
#include "model/settings.h"
#include "model/state.h"
#include "toolbox/dialogs.h"
#include "toolbox/events.h"

BuildPick gBuildPicks[2];

namespace {

void StartTool(int tool, const std::string& prompt) {
  gPickTool = tool;
  gPickStep = 0;
  gPromptText = prompt;
  gResultText.clear();
  gRedrawFlags |= kRedrawPromptLine | kRedrawToolbar;
}

bool StoredPick(int index, BuildPick& pick) {
  if (index < 0 || index > 1) return false;
  pick = gBuildPicks[index];
  return IsLoadedLayer(pick.layer);
}

void Beep() { SysBeep(1); }

void MutateAtOnce() { MutatePickedGroup(); }
char SameCode() { return gMutationOldCode; }

int AcceptOrDiscard(const std::string& first, const std::string& second) {
  ParamText(first, second, "", "");
  const int16_t item = CautionAlert(197, nullptr);
  if (item == 1 || item == 2) return item;
  return ConfirmAlert(first + " --> " + second) == 1 ? 1 : 2;
}

void NeighboursByDistance(int layer) { ExtendSelectionByDistance(layer, gNeighborRadius); }

}  // namespace

BuildHooks gBuildHooks = {
    .BeginPickTool = StartTool,
    .CurrentPick = StoredPick,
    .Beep = Beep,
    .ShowMutationMenu = MutateAtOnce,
    .ChosenMutationCode = SameCode,
    .AskAcceptDiscard = AcceptOrDiscard,
    .FitRotamerToDensity = nullptr,
    .FitAppendedResidueToDensity = nullptr,
    .FitPrependedResidueToDensity = nullptr,
    .ComputeEnergy = nullptr,
    .RefreshRamaPlot = nullptr,
    .MarkNeighborsOfSelection = NeighboursByDistance,
    .AddCTerminalOxygens = nullptr,
    .AddNTerminalHydrogens = nullptr,
    .LayerThreadingEnergy = nullptr,
};
