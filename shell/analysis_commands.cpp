// Menu rows, toolbar buttons and the Escape key of the superposition and
// the pick tools (see analysis_commands.h).
#include "shell/analysis_commands.h"

#include <string>

#include "analysis/analysis_hooks.h"
#include "analysis/bond_tools.h"
#include "analysis/measure_tools.h"
#include "analysis/neighbor_tools.h"
#include "analysis/pick_state.h"
#include "analysis/superposition.h"
#include "build/add_residue.h"
#include "build/build_hooks.h"
#include "build/mutation.h"
#include "build/torsion_edit.h"
#include "model/alerts.h"
#include "model/dialog_services.h"
#include "model/frames.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "shell/event_loop.h"
#include "shell/menus.h"
#include "shell/not_available.h"
#include "shell/toolbar.h"
#include "toolbox/events.h"
#include "view/display_window.h"
#include "view/mouse_drags.h"
#include "view/redraw.h"
#include "view/view_fitting.h"

namespace {

constexpr char kEscape = 0x1B;

// The fit layers of the Fit and Tools rows: the reference and the current
// layer, then the RMS options (which may change them). False on Cancel.
bool ChooseFitLayers() {
  gFitReferenceLayer = gReferenceLayer;
  gFitMovingLayer = gCurrentLayer;
  return gDialogs.RunRmsDialog() == 0;
}

// Every pick-tool start from a menu or button first ends the running tool
// and takes the modifiers of the event at hand.
void StartTool(int (*start)()) {
  EndPickTool();
  gPickModifiers = gEventModifiers;
  start();
}

bool FitRow(int item) {
  switch (item) {
    case 7: DoFitSelectedResidues(); return true;
    case 11: DoUnfitCurrentLayer(); return true;
    case 12: DoUnfitOtherFollow(); return true;
    default: return false;
  }
}

bool ToolsRow(int item) {
  if (item != 11) return false;
  DoCalculateRms();
  return true;
}

bool BuildRow(int item) {
  switch (item) {
    case 10: StartTool(PickAddBond); return true;
    case 11: StartTool(PickAddHBond); return true;
    case 16: StartTool(PickRemoveBond); return true;
    case 17: StartTool(PickRemoveHBond); return true;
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

template <int16_t kMenu>
void AnalysisRowsOnly(int item) {
  if (!DoAnalysisMenuRow(kMenu, item)) ShowMenuItemNotAvailableYet(kMenu, item);
}

// Waits out the double-click interval after a drag-tool click; true when a
// second click came (it is taken off the queue and the click does nothing).
bool SecondClickFollows() {
  const uint32_t until = gEvent.when + GetDblTime();
  while (TickCount() < until) {
    EventRecord probe;
    if (EventAvail(mDownMask, &probe)) break;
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
  RaiseDisplayWindow(gDisplayWindowSlot.window);
  gPickModifiers = gEventModifiers;
  if (start) start();
  else ShowNotAvailableYet("this tool");
}

void ToolbarClick(Point local, uint16_t modifiers) {
  gEventModifiers = modifiers;
  if (local.v >= 4 && local.v <= 37 && local.h <= 440) ClickToolbarButton(local.h);
}

void KeyWithoutHandler(WindowPtr, char character, bool, bool, bool) { HandlePickToolKey(character); }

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
int MutateTool(int confirm, int rotamer) { return PickMutateGroup(confirm, rotamer); }
int TorsionTool() {
  PickTorsion();
  return 0;
}
int PhiPsiTool() {
  PickShowPhiPsi();
  return 0;
}
int AddResidueTool() {
  PickAddResidue();
  return 0;
}
int MutateTool() { return PickMutateGroup(1, -1); }

void ConnectBuildTools() {
  gBuildHooks.BeginPickTool = StartBuildTool;
  gBuildHooks.CurrentPick = BuildToolPick;
  gAnalysisHooks.PickMutateGroup = MutateTool;
  gAnalysisHooks.PickTorsion = TorsionTool;
  gAnalysisHooks.PickShowPhiPsi = PhiPsiTool;
  gAnalysisHooks.PickAddResidue = AddResidueTool;
}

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
  for (int l = 0; l <= gLastLayer; ++l) {
    if (l == gCurrentLayer) continue;
    InvertFrame(gLayer[l].frame, frame);
    TransformLayer(l, gLayer[l].frame, 0);
    gLayer[l].flags |= kLayerFrameMoved;
    MarkLayerChanged(l);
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
    case 0: ShowNotAvailableYet("the display window settings"); return;
    case 1:
    case 2:
    case 3: {
      if (SecondClickFollows()) return;
      EndPickTool();
      RaiseDisplayWindow(gDisplayWindowSlot.window);
      gMotionHandler = button == 1 ? TranslateDrag : button == 2 ? ZoomDrag : RotateDrag;
      gToolbarTool = button;
      gRedrawFlags |= kRedrawToolbar;
      return;
    }
    case 4: StartPickButton(kPickDistance, PickDistance); return;
    case 5: StartPickButton(kPickAngle, PickAngle); return;
    case 6:
      StartPickButton(kPickDihedral, controlOrOption ? PickDihedral : gAnalysisHooks.PickShowPhiPsi);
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
    case 10: StartPickButton(kPickThreePairs, nullptr); return;
    case 11: StartPickButton(kPickMutate, MutateTool); return;
    case 12: StartPickButton(kPickTorsion, gAnalysisHooks.PickTorsion); return;
    default: return;
  }
}

bool HandlePickToolKey(char character) {
  if (character != kEscape || gPickTool == kNoPickTool) return false;
  EndPickTool();
  return true;
}

void InstallAnalysisCommands() {
  ConnectBuildTools();
  if (!GetMenuHandler(kFitMenuId)) SetMenuHandler(kFitMenuId, AnalysisRowsOnly<kFitMenuId>);
  if (!GetMenuHandler(kToolsMenuId)) SetMenuHandler(kToolsMenuId, AnalysisRowsOnly<kToolsMenuId>);
  if (!GetMenuHandler(kBuildMenuId)) SetMenuHandler(kBuildMenuId, AnalysisRowsOnly<kBuildMenuId>);
  if (!GetMenuHandler(kSelectMenuId)) SetMenuHandler(kSelectMenuId, AnalysisRowsOnly<kSelectMenuId>);
  if (!gKeyHandler) gKeyHandler = KeyWithoutHandler;
  WindowHandlers toolbar;
  toolbar.draw = DrawToolbar;
  toolbar.click = ToolbarClick;
  SetWindowHandlers(&gToolbarSlot, toolbar);
  gPromptLineDrawer = DrawPromptLine;
}
