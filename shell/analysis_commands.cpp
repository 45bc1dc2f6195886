// Menu rows, toolbar buttons and the Escape key of the superposition and
// the pick tools (see analysis_commands.h).
#include "shell/analysis_commands.h"

#include <chrono>
#include <string>
#include <thread>

#include "analysis/alignment.h"
#include "analysis/analysis_hooks.h"
#include "analysis/best_fit.h"
#include "analysis/bond_tools.h"
#include "analysis/bulk_edits.h"
#include "analysis/group_edits.h"
#include "analysis/layer_alignment.h"
#include "analysis/measure_tools.h"
#include "analysis/neighbor_tools.h"
#include "analysis/pick_state.h"
#include "analysis/superposition.h"
#include "analysis/terminal_groups.h"
#include "analysis/threading.h"
#include "analysis/three_pair_fit.h"
#include "build/add_residue.h"
#include "build/mutation.h"
#include "build/torsion_edit.h"
#include "model/alerts.h"
#include "model/change_mark_watch.h"
#include "model/frames.h"
#include "model/services.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "prefs/analysis_dialogs.h"
#include "prefs/display_dialogs.h"
#include "shell/align_window.h"
#include "shell/control_panel.h"
#include "shell/event_loop.h"
#include "shell/idle.h"
#include "shell/info_windows.h"
#include "shell/menus.h"
#include "shell/text_windows.h"
#include "shell/toolbar.h"
#include "toolbox/events.h"
#include "ui/file_dialogs.h"
#include "view/color_schemes.h"
#include "shell/menu_support.h"
#include "view/display_window.h"
#include "view/mouse_drags.h"
#include "view/redraw.h"
#include "view/torsion_controls.h"
#include "view/view_fitting.h"

namespace {


// The fit layers of the Fit and Tools rows: the reference and the current
// layer, then the RMS options (which may change them). False on Cancel.
bool ChooseFitLayers() {
  gFitReferenceLayer = gReferenceLayer;
  gFitMovingLayer = gCurrentLayer;
  return RunRmsDialog() == 0;
}

// Every pick-tool start from a menu or button first ends the running tool
// and takes the modifiers of the event at hand.
void StartTool(int (*start)()) {
  EndPickTool();
  gPickModifiers = gEventModifiers;
  start();
}

// The layers a command acts on: the current one, or all with Shift.
void LayerRange(int& first, int& last) {
  first = (gEventModifiers & shiftKey) ? 0 : gCurrentLayer;
  last = (gEventModifiers & shiftKey) ? gLastLayer : gCurrentLayer;
}

constexpr uint32_t kRedrawLayerViews = kRedrawDisplay | kRedrawPanelRows | kRedrawAlign | kRedrawRama | kRedrawLayerInfo;

void DoImproveFit() {
  if (gCurrentLayer == gReferenceLayer) {
    ShowAlert("Cannot fit a seq onto itself (Current Layer is the Reference Layer)");
    return;
  }
  gFitReferenceLayer = gReferenceLayer;
  gFitMovingLayer = gCurrentLayer;
  if (ImproveLayerFit() != 0) ShowAlert("Protein does not fit well; aborting.");
  SetAlignScrollRange();
  gPendingCurrentLayer = gCurrentLayer;
  gRedrawFlags |= kRedrawLayerViews;
}

// The sequence fit of layer onto the reference: SIM alignment, the
// selection of the aligned stretches, the superposition (a structure) or the
// reference's columns (the raw sequence); then its gaps are tidied.
// Fit again as it stood, the layer is marked changed by none of the steps'
// marks.
void SequenceFit(int layer, bool rawSequenceItem) {
  const ChangeMarkWatch watch(layer);
  int count = 0;
  FitBySequenceAlignment(gReferenceLayer, layer, -1, count);
  ShiftIsolatedGaps(gReferenceLayer, layer);
  if (rawSequenceItem) ThreadAfterSequenceFit(gReferenceLayer, layer);
  watch.GiveBackMarkUnlessChanged();
  SetAlignScrollRange();
  gPendingCurrentLayer = layer;
  gRedrawFlags |= kRedrawPanelRows | kRedrawAlign | kRedrawLayerInfo;
  gRedrawFlags |= rawSequenceItem ? kRedrawLayerViews : kRedrawAlign;
}

// Magic Fit (improving false) and Best (true): the sequence fit of the
// current layer, for a structure after the RMS settings; when improving,
// the best of the refined sequence fit and the refined placements of the
// secondary-structure window search (best_fit.h).
void DoMagicFit(bool improving) {
  const bool raw = IsLoadedLayer(gCurrentLayer) && (gLayer[gCurrentLayer].flags & kLayerRawSequence);
  if ((gEventModifiers & optionKey) || raw) {
    if (gCurrentLayer == gReferenceLayer) ShowAlert("Cannot fit a seq onto itself (Current Layer is the Reference Layer)");
    else SequenceFit(gCurrentLayer, false);
    return;
  }
  if (!ChooseFitLayers()) return;
  RedrawDisplayWindow();
  if (!improving) {
    int count = 0;
    FitBySequenceAlignment(gFitReferenceLayer, gFitMovingLayer, -1, count);
  } else if (BestStructuralFit() != 0) {
    ShowAlert(
        "Protein does not fit well; aborting. You'll have to regenerate the structural alignment of previously "
        "aligned proteins");
  }
  SetAlignScrollRange();
  gPendingCurrentLayer = gCurrentLayer;
  gRedrawFlags |= kRedrawLayerViews;
}

// Every structure layer against the reference; a raw sequence has no
// structure of its own and keeps the columns of its sequence fit.
void DoGenerateStructuralAlignment() {
  for (int l = 0; l <= gLastLayer; ++l) {
    if (l == gReferenceLayer || (gLayer[l].flags & kLayerRawSequence)) continue;
    SaveAlignment();
    if (GenerateStructuralAlignment(gReferenceLayer, l) != 0) {
      RestoreAlignment();
      ShowAlert("These structures seem to be too badly superimposed to compute a strucural alignment");
    }
    SetAlignScrollRange();
  }
  gRedrawFlags |= kRedrawAlign;
}

bool FitRow(int item) {
  switch (item) {
    case 1: {
      const int raw = RawSequenceLayer();
      if (raw < 0) ShowAlert("Please load a raw sequence first (Load Raw Sequence to Model…).");
      else if (raw == gReferenceLayer) ShowAlert("Cannot fit a seq onto itself (Current Layer is the Reference Layer)");
      else SequenceFit(raw, true);
      return true;
    }
    case 3: DoMagicFit(gEventModifiers & shiftKey); return true;
    case 4: DoMagicFit(true); return true;
    case 7: DoFitSelectedResidues(); return true;
    case 8:
      DoImproveFit();
      return true;
    case 11: DoUnfitCurrentLayer(); return true;
    case 12: DoUnfitOtherFollow(); return true;
    case 9: DoGenerateStructuralAlignment(); return true;
    default: return false;
  }
}

bool ToolsRow(int item) {
  switch (item) {
    case 11: DoCalculateRms(); return true;
    default: return false;
  }
}

// "Build Loop…" and "Scan Loop Database…": the two anchors, then the
// search; refused while a mutation or torsion edit is pending.
bool LoopRow(bool database) {
  EndPickTool();
  if (gMutationActive || gTorsionActive) {
    ShowAlert("You cannot rebuild loop while a mutation or torsion is under process.");
    return true;
  }
  gPickModifiers = gEventModifiers;
  PickLoopAnchors(database);
  return true;
}

// Commands that change groups or move atoms end a running tool first: its
// picks would name groups and places that no longer hold.
bool EndsTool(int16_t menu, int item) {
  switch (menu) {
    case kBuildMenuId: return item == 5 || item == 15 || item == 19;
    case kFitMenuId: return item == 1 || item == 3 || item == 4 || item == 7 || item == 8 || item == 9 || item == 11 || item == 12;
    default: return false;
  }
}

bool BuildRow(int item) {
  int first = 0, last = 0;
  LayerRange(first, last);
  switch (item) {
    case 1: return LoopRow(false);
    case 2: return LoopRow(true);
    case 5:
      for (int l = first; l <= last; ++l) AddCTerminalOxygens(l);
      return true;
    case 6: StartTool(PickBreakBackbone); return true;
    case 7: StartTool(PickLigateBackbone); return true;
    case 10: StartTool(PickAddBond); return true;
    case 11: StartTool(PickAddHBond); return true;
    case 12: StartTool(PickAddWater); return true;
    case 15:
      for (int l = first; l <= last; ++l) DeleteSelectedGroups(l);
      SetControlPanelScrollRange(gCurrentLayer);
      gPendingCurrentLayer = gCurrentLayer;
      gRedrawFlags |= kRedrawLayerViews;
      return true;
    case 16: StartTool(PickRemoveBond); return true;
    case 17: StartTool(PickRemoveHBond); return true;
    case 19:
      for (int l = first; l <= last; ++l) RemoveNonPolarHydrogens(l);
      gRedrawFlags |= kRedrawDisplay;
      return true;
    default: return false;
  }
}

// Control or Option: add to the selection instead of replacing it.
bool Adding() { return gEventModifiers & (controlKey | optionKey); }

void SelectionChanged() {
  gPendingCurrentLayer = gCurrentLayer;
  gRedrawFlags |= kRedrawPanelRows | kRedrawAlign | kRedrawRama | kRedrawLayerInfo;
}

bool SelectRow(int item) {
  switch (item) {
    case 5:
      EndPickTool();
      gPickModifiers = gEventModifiers;
      PickSelectGroups(Adding());
      return true;
    case 13:
      EndPickTool();
      gPickModifiers = gEventModifiers;
      PickSameColorGroups(Adding(), gEventModifiers & shiftKey);
      return true;
    case 17:
      if (MarkNeighborsOfSelection(true) == 0) gRedrawFlags |= kRedrawDisplay;
      SelectionChanged();
      return true;
    case 18:
      if (MarkGroupsNearOtherChains(true) == 0) gRedrawFlags |= kRedrawDisplay;
      SelectionChanged();
      return true;
    case 19:
      if (MarkGroupsNearOtherLayers(true) != 0) gRedrawFlags |= kRedrawDisplay;
      SelectionChanged();
      return true;
    default: return false;
  }
}

// Waits out the double-click interval after a drag-tool click; true when a
// second click came (it is taken off the queue and the click does nothing).
bool SecondClickFollows() {
  const uint32_t until = gEvent.when + GetDblTime();
  while (TickCount() < until) {
    EventRecord probe;
    if (EventAvail(mDownMask, &probe)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // no busy wait
  }
  EventRecord second;
  return GetNextEvent(mDownMask, &second);
}

void StartPickButton(int32_t tool, int (*start)()) {
  if (gPickTool == tool) {
    EndPickTool();
    return;
  }
  EndPickTool();
  RaiseViewBehindTables();
  gPickModifiers = gEventModifiers;
  start();
}

// While a torsion edit runs, the phi arrows reach two rows into the button
// strip, below the torsion tool's icon: a press there turns phi instead of
// ending the edit.
bool OnPhiPsiArrows(Point local) { return gTorsionActive && local.h >= 402 && local.h <= 428 && local.v > 35; }

void WaitForRelease() {
  while (WaitMouseUp()) {
  }
}

// The layer-file button: the current layer's own file, or with Option any
// text file, in a text window. A layer that was not read from a file (a
// new or pasted one) has nothing to show.
void ShowLayerFileText(uint16_t modifiers) {
  if (modifiers & optionKey) {
    if (int64_t size = 0; AskFileToOpen(true, 9, &size) == 0) OpenTextWindow();
    return;
  }
  if (!IsLoadedLayer(gCurrentLayer)) {
    ShowAlert("No layer is loaded.");
    return;
  }
  const std::string path = gLayer[gCurrentLayer].path;
  if (path.empty()) {
    ShowAlert("This layer was not read from a file.");
    return;
  }
  OpenTextFileWindow(path);  // alerts when the file is gone or unreadable
}

// The second row: the cycle and layer-file buttons and the status band at
// the left, the help icon at the top right, and the rotamer arrows while a
// mutation is pending.
bool ClickSecondRow(Point local, uint16_t modifiers) {
  const int h = local.h, v = local.v;
  if (h >= 442 && h <= 450 && v >= 3 && v <= 11) {
    OpenDataTextFile("DispWnd.hlp");
    return true;
  }
  if (const int left = RotamerArrowsLeft(); gMutationActive && h >= left && h <= left + 26 && v >= 39 && v <= 47) {
    StepRotamer(h <= left + 13 ? -1 : 1);
    return true;
  }
  if (v < 40) return false;
  if (h <= 15) {
    gToolbarCycleState = gToolbarCycleState == 0 ? 1 : 0;
    gRedrawFlags |= kRedrawToolbar;
    return true;
  }
  if (h >= 16 && h <= 35) {
    ShowLayerFileText(modifiers);
    WaitForRelease();
    return true;
  }
  if (h >= 50 && h <= 128) {
    gMoveSelectionOnly = gMoveSelectionOnly ? 0 : 1;
    EndPickTool();  // shows the new "Move" prompt
    WaitForRelease();
    return true;
  }
  return false;
}

void ToolbarClick(Point local, uint16_t modifiers) {
  gEventModifiers = modifiers;
  if (local.v >= 4 && local.v <= 37 && local.h <= 440 && !OnPhiPsiArrows(local)) {
    ClickToolbarButton(local.h);
    return;
  }
  if (ClickSecondRow(local, modifiers)) return;
  if (gTorsionActive) ClickTorsionControls(local.h, local.v);
}


int TorsionTool() {
  PickTorsion();
  return 0;
}
int PhiPsiTool() {
  PickShowPhiPsi();
  return 0;
}
int MutateTool() { return PickMutateGroup(1, -1); }

}  // namespace

void DoFitSelectedResidues() {
  if (!ChooseFitLayers()) return;
  const int32_t atomSet = gRmsAtomSet;
  gRmsAtomSet = 1;
  RedrawDisplayWindow();
  if (FitSelectedGroups(gFitReferenceLayer, gFitMovingLayer) == 0) {
    gRedrawFlags |= kRedrawDisplay;
    ComputeLayerRms(gFitReferenceLayer, gFitMovingLayer);
  }
  gRmsAtomSet = atomSet;
}

void DoUnfitCurrentLayer() {
  UndoLayerFrame(gCurrentLayer);
  gRedrawFlags |= kRedrawDisplay;
}

void DoUnfitOtherFollow() {
  if (!IsLoadedLayer(gCurrentLayer)) return;
  if (!(gLayer[gCurrentLayer].flags & kLayerFrameMoved)) return;  // nothing to undo or follow
  const ReferenceFrame frame = gLayer[gCurrentLayer].frame;
  if (!IsRigidFrame(frame)) {
    UndoLayerFrame(gCurrentLayer);  // gives the alert, moves nothing
    return;
  }
  // Every other layer moves by the inverse of the current layer's frame;
  // its own frame takes that move on, so that its UnFit still returns it to
  // its file coordinates.
  ReferenceFrame inverse;
  InvertFrame(inverse, frame);
  for (int l = 0; l <= gLastLayer; ++l) {
    if (l == gCurrentLayer || !IsLoadedLayer(l)) continue;
    MoveWholeLayer(l, inverse);
    gRedrawFlags |= kRedrawMenus;
  }
  DoUnfitCurrentLayer();
}

void DoCalculateRms() {
  if (!ChooseFitLayers()) return;
  RedrawDisplayWindow();
  ComputeLayerRms(gFitReferenceLayer, gFitMovingLayer);
}

bool DoAnalysisMenuRow(int16_t menu, int item) {
  if (EndsTool(menu, item)) EndPickTool();
  switch (menu) {
    case kFitMenuId: return FitRow(item);
    case kToolsMenuId: return ToolsRow(item);
    case kBuildMenuId: return BuildRow(item);
    case kSelectMenuId: return SelectRow(item);
    default: return false;
  }
}

void ClickToolbarButton(int h) {
  if (!gDisplayWindowSlot.window) return;
  int button = -1;
  if (h >= 4 && h <= 34) button = 0;
  else if (h >= 42 && h <= 136) button = 1 + (h - 41) / 32;
  else if (h >= 144 && h <= 430) button = 4 + (h - 143) / 32;
  if (button < 0) return;
  const bool controlOrOption = gEventModifiers & (controlKey | optionKey);
  switch (button) {
    case 0: {
      if (gLastLayer < 0) return;
      const double fieldOfView = gFieldOfView;
      if (RunDisplayWindowDialog(DisplayPixelBudget()) != 0) return;  // the dialog resizes the window
      if (gFieldOfView != fieldOfView) UpdateEyeDistance();
      gRedrawFlags |= kRedrawDisplay;
      return;
    }
    case 1:
    case 2:
    case 3: {
      if (SecondClickFollows()) return;
      EndPickTool();
      RaiseViewBehindTables();
      gMotionHandler = button == 1 ? TranslateDrag : button == 2 ? ZoomDrag : RotateDrag;
      gToolbarTool = button;
      gRedrawFlags |= kRedrawToolbar;
      return;
    }
    case 4: StartPickButton(kPickDistance, PickDistance); return;
    case 5: StartPickButton(kPickAngle, PickAngle); return;
    case 6:
      StartPickButton(kPickDihedral, controlOrOption ? PickDihedral : PhiPsiTool);
      return;
    case 7: StartPickButton(kPickLabel, PickLabelAtom); return;
    case 8: StartPickButton(kPickNeighbors, PickNeighborsOfAtom); return;
    case 9:
      if (gEventModifiers & (controlKey | optionKey | shiftKey)) {
        CenterViewOnDisplayed();
        return;
      }
      StartPickButton(kPickViewCenter, PickViewCenter);
      return;
    case 10: StartPickButton(kPickThreePairs, PickSuperposeThreeAtoms); return;
    case 11: StartPickButton(kPickMutate, MutateTool); return;
    case 12: StartPickButton(kPickTorsion, TorsionTool); return;
    default: return;
  }
}

void InstallAnalysisCommands() {
  gAnalysisHooks.ScrollControlPanelToGroup = ScrollControlPanelToGroup;
  gAnalysisHooks.ScrollAlignToGroup = ScrollAlignToGroup;
  gAnalysisHooks.FitAlignWindow = FitAlignWindow;
  gServices.SetAlignScrollRange = SetAlignScrollRange;
  gServices.SetControlPanelScrollRange = SetControlPanelScrollRange;
  gAnalysisHooks.FitLayerInfoWindow = FitLayerInfoWindow;
  WindowHandlers toolbar;
  toolbar.draw = DrawToolbar;
  toolbar.click = ToolbarClick;
  SetWindowHandlers(&gToolbarSlot, toolbar);
}

void StartPickSelectGroups(bool adding) {
  gPickModifiers = gEventModifiers;
  PickSelectGroups(adding);
}

void StartPickSameColorGroups(bool adding, bool shift) {
  gPickModifiers = gEventModifiers;
  PickSameColorGroups(adding, shift);
}
