// What the analysis library calls in parts of the program above it or built
// beside it: the shell's windows, the building tools that share the pick
// dispatcher and the loop searches. (Settings dialogs and prompts come
// through model/dialog_services.h.) The shell fills the table at start-up;
// tests fill what they watch.
#pragma once

#include <string>

struct AnalysisHooks {
  // --- Shell windows. Empty: nothing.
  void (*ScrollControlPanelToGroup)(int group) = nullptr;
  void (*ScrollAlignToGroup)(int layer, int group) = nullptr;
  // Fit the Align and Layers Infos windows to their contents.
  void (*FitAlignWindow)() = nullptr;
  void (*FitLayerInfoWindow)() = nullptr;
  // Opens the loop search's result file (gPath) in a new text window.
  void (*OpenLoopResults)() = nullptr;

  // --- Building tools stepped by the pick dispatcher. Empty: the tool
  // cannot start; the dispatcher ends it.
  int (*PickShowPhiPsi)() = nullptr;
  int (*PickMutateGroup)(int accept, int code) = nullptr;
  int (*PickTorsion)() = nullptr;
  int (*PickAddResidue)() = nullptr;
  // Mutates group of layer to the amino acid of one-letter code; 0 done.
  int (*MutateGroup)(int layer, int group, char code) = nullptr;

  // --- Loop searches between two anchors (first, count of groups after
  // it). Set gLoopsFound.
  int (*SearchLoopDb)(int layer, int first, int count) = nullptr;
  int (*BuildLoopsByPhiPsi)(int layer, int first, int count) = nullptr;
};

extern AnalysisHooks gAnalysisHooks;
