// The hook table of build/build_hooks.h with its least-body defaults.
#include "build/build_hooks.h"

#include "build/mutation.h"
#include "model/state.h"

// Supplies stand-alone defaults for the building tools: starting a tool resets its state, picks
// come from two preset slots, and a mutation runs at once with the old code.
BuildPick gBuildPicks[2];

namespace {

void StartTool(int tool, const std::string& prompt) {
  gPickTool = tool;
  // With this tool set and a step other than 999, PickAddResidue's next call reads a pick instead
  // of starting over.
  gPickStep = 0;
  gPromptText = prompt;
  gResultText.clear();
  gRedrawFlags |= kRedrawPromptLine | kRedrawToolbar;
}

bool StoredPick(int index, BuildPick& pick) {
  if (index < 0 || index > 1) return false;
  // Copied before the layer check, so pick changes even when the result is false.
  pick = gBuildPicks[index];
  return IsLoadedLayer(pick.layer);
}

void MutateAtOnce() { MutatePickedGroup(); }
char SameCode() { return gMutationOldCode; }

}  // namespace

// PickAddResidue calls the first two entries unchecked, so they need a body; it skips null density
// fits.
BuildHooks gBuildHooks = {
    .BeginPickTool = StartTool,
    .CurrentPick = StoredPick,
    .ShowMutationMenu = MutateAtOnce,
    .ChosenMutationCode = SameCode,
    .FitRotamerToDensity = nullptr,
    .FitAppendedResidueToDensity = nullptr,
    .FitPrependedResidueToDensity = nullptr,
    .RefreshRamaPlot = nullptr,
    .AddCTerminalOxygens = nullptr,
    .AddNTerminalHydrogens = nullptr,
    .FitNTerminalGroup = nullptr,
    .LayerThreadingEnergy = nullptr,
    .CountLoopRamaOutliers = nullptr,
};
