// What the model-building library calls in the parts above it: the pick
// dispatcher and prompt line (analysis), the mutation pop-up of the 3D view
// (shell), the density fits (maps), the Ramachandran window (shell), and the
// terminal pseudo-groups, threading energy and Ramachandran counts of the
// analysis tools. (What build may link, the model and the Toolbox, it calls
// directly: the beep, the Accept/Discard question, the neighbour selection,
// the force field.)
// Each member starts with a body that does the least the building code needs
// (noted per member) and is replaced by the one start-up function of the
// part that owns the service: InstallAnalysisServices (analysis),
// InstallBuildLinks and InstallRamaPlot (shell), InstallDensityFitServices
// (maps). Tests set what they watch.
#pragma once

#include <string>

// The Ramachandran counts of a rebuilt loop, as the loop lists show them.
struct LoopRamaCounts {
  int bad = 0;      // outliers that are neither glycine nor proline, and weak prolines
  int badGly = 0;   // of those outliers, where the fragment had a glycine
  int weakPro = 0;  // prolines whose phi is below -80 or above -35
  int badPro = 0;   // prolines whose phi is below -100 or above -50
};

// One picked atom as the building tools read it.
struct BuildPick {
  int layer = -1;
  int group = -1;
  int atom = -1;
};

struct BuildHooks {
  // --- Pick machinery
  // Starts pick tool `tool` with the prompt (tool id and step 0, the prompt
  // line shown). Default: sets gPickTool, gPickStep = 0 and gPromptText.
  void (*BeginPickTool)(int tool, const std::string& prompt);
  // Pick number index (0 first, 1 second) of the running tool; false when
  // there is none. Default: gBuildPicks[index] when its layer is loaded.
  bool (*CurrentPick)(int index, BuildPick& pick);

  // --- 3D view
  // Opens the amino-acid pop-up for the picked residue; when it closes the
  // view calls MutatePickedGroup. Default (no view): MutatePickedGroup at
  // once with the residue's own code.
  void (*ShowMutationMenu)();
  // The one-letter code chosen in the pop-up. Default: gMutationOldCode.
  char (*ChosenMutationCode)();

  // --- Density fitting (null: no map, the contact score decides)
  // Rotamer of the mutated residue that fits the shown map best; -1 when no
  // map is shown.
  int (*FitRotamerToDensity)();
  // Fits the junction torsions of a residue just added after (C pick) or
  // before (N pick) a chain end; nothing without a map.
  void (*FitAppendedResidueToDensity)(int layer, int group);
  void (*FitPrependedResidueToDensity)(int layer, int group);

  // --- Analysis windows and edit operations
  // Refreshes the Ramachandran window for the layer when it is open. Null:
  // nothing.
  void (*RefreshRamaPlot)(int layer);
  // Adds the missing C-terminal oxygen pseudo-groups of the layer. Null:
  // nothing.
  void (*AddCTerminalOxygens)(int layer);
  // Adds the N-terminal hydrogen pseudo-groups (HHT) of the layer. Null:
  // nothing (a chain's first residue then places its amide hydrogen in the
  // plane of N, CA and C).
  void (*AddNTerminalHydrogens)(int layer);
  // Makes the N-terminal group before the amino acid at `group` right for
  // it after its type changed (a proline's NH2+, another's NH3+). Null:
  // nothing.
  void (*FitNTerminalGroup)(int layer, int group);

  // --- Loop scores
  // The threading energy of the layer against itself. Null: 0 (the loop
  // lists then show no threading score).
  double (*LayerThreadingEnergy)(int layer);
  // The Ramachandran counts of loop groups start + 1 .. start + length - 2
  // of the layer, outliers against the allowed regions; fragment[k] is the
  // letter the fragment had at group start + 1 + k. Null: no counts (the
  // loop lists then show 0).
  LoopRamaCounts (*CountLoopRamaOutliers)(int layer, int start, int length, const std::string& fragment);
};

extern BuildHooks gBuildHooks;

// The picks the default CurrentPick reads (tests and the headless driver
// fill them before calling a tool's entry).
extern BuildPick gBuildPicks[2];
