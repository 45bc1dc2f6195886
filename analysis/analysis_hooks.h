// What the analysis library calls in the shell above it: the Control Panel's
// and the Align window's scrolling, the fitting of two windows to their
// contents and the loop search's result window. (Settings dialogs and
// prompts come through model/dialog_services.h; the building tools and the
// loop searches are called directly.) The shell fills the table at start-up;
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
};

extern AnalysisHooks gAnalysisHooks;
