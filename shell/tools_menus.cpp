// The Tools, Fit and Build menus. Most rows call one operation of another
// part of the program: the handlers choose the layers (the current one, or
// every layer with Shift), run the command's settings dialog first, guard
// raw-sequence layers and set the dirty bits.
#include <cmath>
#include <string>

#include "analysis/alignment.h"
#include "analysis/best_fit.h"
#include "analysis/bulk_edits.h"
#include "analysis/group_edits.h"
#include "analysis/layer_alignment.h"
#include "analysis/pick_state.h"
#include "analysis/sse_matching.h"
#include "analysis/terminal_groups.h"
#include "analysis/threading.h"
#include "analysis/three_pair_fit.h"
#include "build/add_residue.h"
#include "build/force_field.h"
#include "build/hydrogens.h"
#include "build/torsion_edit.h"
#include "maps/cavities.h"
#include "maps/electrostatics.h"
#include "maps/fragment_fit.h"
#include "maps/molecular_surface.h"
#include "maps/triangulate_map.h"
#include "model/alerts.h"
#include "model/change_mark_watch.h"
#include "model/dialog_services.h"
#include "model/frames.h"
#include "model/hbonds.h"
#include "model/layer_geometry.h"
#include "model/layer_lifecycle.h"
#include "model/layer_writer.h"
#include "model/map_slots.h"
#include "model/paths.h"
#include "model/records.h"
#include "model/secondary_structure.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/symmetry.h"
#include "model/undo_records.h"
#include "model/window_slots.h"
#include "prefs/analysis_dialogs.h"
#include "prefs/job_dialogs.h"
#include "prefs/prompts.h"
#include "shell/align_window.h"
#include "shell/analysis_commands.h"
#include "shell/build_link.h"
#include "shell/command_menus.h"
#include "shell/control_panel.h"
#include "shell/info_windows.h"
#include "shell/menu_support.h"
#include "shell/surface_commands.h"
#include "shell/text_window_clicks.h"
#include "shell/text_windows.h"
#include "toolbox/menus.h"
#include "ui/window_slots.h"
#include "view/color_schemes.h"
#include "view/redraw.h"
#include "view/surface_colors.h"
#include "view/view_fitting.h"

namespace {

// Keeps the drawing-busy word as it was on every path out of a command.
class DrawingBusy {
 public:
  // Guards can nest: each one remembers the value it found, so an inner guard puts back 1 and the
  // outermost restores the word as it was before the command.
  DrawingBusy() : saved_(gDrawingBusy) { gDrawingBusy = 1; }
  ~DrawingBusy() { gDrawingBusy = saved_; }
  // A copy would run the destructor a second time and put the word back while the command is still
  // drawing, so copying is ruled out.
  DrawingBusy(const DrawingBusy&) = delete;
  DrawingBusy& operator=(const DrawingBusy&) = delete;

 private:
  uint32_t saved_;
};

// The question before the operations that need a complete protein; true
// to go on.
bool RawSequenceGuard() {
  // An empty slot or an ordinary layer passes without a question, so true does not mean that a
  // layer is loaded. Callers that go on to index gLayer need their own check, as MinimisationRow
  // has.
  if (!IsLoadedLayer(gCurrentLayer) || !(gLayer[gCurrentLayer].flags & kLayerRawSequence)) return true;
  return ConfirmAlert(
             "Performing this operation on a 'raw sequence' is possible ONLY for proteins with all loops and "
             "sidechains present (for example those that return from Orlanda). Otherwise a CRASH might occur. "
             "Do you really want to proceed?") == 1;
}

// Runs f on each loaded layer of the command's range, both ends included. The range is read once
// before the loop, and free slots inside it are skipped, so f may use its layer without testing
// it.
template <typename F>
void ForRange(F f) {
  const LayerRange r = CommandRange();
  for (int l = r.first; l <= r.last; ++l)
    if (IsLoadedLayer(l)) f(l);
}

// The index is tested before the slot is read, since gCurrentMap can lie outside the table. A slot
// without data counts as no map.
bool CurrentMapHoldsGrid() {
  return gCurrentMap >= 0 && gCurrentMap < kMapSlotCount && !gMapSlots[gCurrentMap].data.empty();
}

// --- Tools -------------------------------------------------------------------

// Puts a layer moved away from its file coordinates back there for a
// computation; PutLayerBack returns it to its place.
void TakeLayerFrameOff(int layer) {
  LayerRecord& L = gLayer[layer];
  // A layer that was not moved keeps both flags as they are, which makes the later PutLayerBack do
  // nothing for it.
  if (!(L.flags & kLayerFrameMoved)) return;
  TransformLayer(layer, L.frame, kTransformInverse);
  // The two flags change over together: Moved off and Removed on tell PutLayerBack that the frame
  // must be applied again. Setting one without the other would lose the layer's place or apply the
  // frame twice.
  L.flags = (L.flags & ~kLayerFrameMoved) | kLayerFrameRemoved;
}
// Applies the same L.frame forwards that TakeLayerFrameOff applied inversely, so the frame must
// not change in between. It can be called on every way out, because without the Removed flag it
// returns at once.
void PutLayerBack(int layer) {
  LayerRecord& L = gLayer[layer];
  if (!(L.flags & kLayerFrameRemoved)) return;
  TransformLayer(layer, L.frame, 0);
  L.flags = (L.flags & ~kLayerFrameRemoved) | kLayerFrameMoved;
}

// Computes the surface of the current layer in file coordinates, then colours it by
// gSurfaceColoring: 1 by element, 0 by cavity, and otherwise by electrostatic potential. Each exit
// after TakeLayerFrameOff has to call PutLayerBack and set gCurrentMap to 0 again.
void ComputeMolecularSurfaceRow() {
  const int layer = gCurrentLayer;
  if (!IsLoadedLayer(layer)) return;
  DrawingBusy busy;
  TakeLayerFrameOff(layer);
  // The work is done with the current map at index gMapCount; with three maps counted that is
  // index 3, past slots 0 to 2. Both ways out set it back to 0.
  gCurrentMap = gMapCount;
  // Potential colouring needs the terminal oxygens and hydrogens in the model. They are added
  // before the bounding box and the surface are computed, so that both follow the completed layer.
  if (gSurfaceColoring == 2) {
    FreeForceField();
    AddCTerminalOxygens(layer);
    PlaceForceFieldHydrogens(layer);
  }
  ComputeBoundingBox(layer);
  // Anything but 0 is a failure. The layer goes back to its place and the display is not asked to
  // redraw, only the panel rows and the map information.
  if (ComputeMolecularSurface(layer, 1) != 0) {
    PutLayerBack(layer);
    gCurrentMap = 0;
    gRedrawFlags |= kRedrawPanelRows | kRedrawMapInfo;
    return;
  }
  LayerRecord& L = gLayer[layer];
  if (gSurfaceColoring == 1) {
    ColorSurfaceByElement(layer);
  } else if (gSurfaceColoring == 0) {
    // The information window is closed before the cavity records it belongs to are replaced, and
    // OpenSurfaceInfo makes a new one once they are measured.
    if (gSurfaceInfoSlot.window) DisposeWindowRef(&gSurfaceInfoSlot);
    FindSurfaceCavities(layer);
    // A negative count is taken as 0. The list gets one record more than the count, so 3 cavities
    // give indexes 0 to 3 and a surface without cavities still has one record.
    const int count = L.cavityCount < 0 ? 0 : L.cavityCount;
    L.cavities.assign(static_cast<size_t>(count) + 1, CavityRecord{});
    ColorSurfaceByCavity(layer);
    MeasureCavities(layer);
    OpenSurfaceInfo(layer);
  } else if (gPotentialMethod == 1) {
    if (gPotentialMethod == 1)
      ShowAlert("Your settings require Poisson-Boltzmann, please use the Compute Electrostatic Potential from "
                "the Tools menu.");
    // The potential is not computed here for this method, so the surface gets element colours
    // instead.
    ColorSurfaceByElement(layer);
  } else {
    // For this one call the potential is set to be mapped onto the surface and its map not to be
    // kept. The user's two settings are saved here and put back right after it.
    const uint8_t keep = gKeepPotentialMap, map = gMapPotentialToSurface;
    gKeepPotentialMap = 0;
    gMapPotentialToSurface = 1;
    ComputeElectrostaticPotential(layer, 0);
    gKeepPotentialMap = keep;
    gMapPotentialToSurface = map;
  }
  // The layer returns to its place only after the colouring, which therefore works in the same
  // coordinates as the surface computation.
  PutLayerBack(layer);
  gCurrentMap = 0;
  gRedrawFlags |= kRedrawDisplay | kRedrawPanelRows | kRedrawMapInfo;
}

void ElectrostaticRow() {
  if (!RawSequenceGuard()) return;
  if (RunElectrostaticDialog() != 0) return;
  // A result of 0 is success, and only then is the map information window fitted. The redraw bits
  // below are set after a failure too.
  if (ComputeElectrostaticPotential(gCurrentLayer, gMapCount) == 0) FitEdmInfoWindow();
  gRedrawFlags |= kRedrawDisplay | kRedrawPanelRows | kRedrawMapInfo;
}

void TriangulateRow() {
  if (!IsLoadedLayer(gCurrentLayer)) return;
  if (gLayer[gCurrentLayer].groupCount() < 2) {
    ShowAlert("Sorry, you need at least two residues for this operation, as each contouring value will be "
              "attached to its own different residue.");
    return;
  }
  // This has to come before TriangulateMap, and it also ensures that gCurrentMap is a valid slot
  // when CloseMapSlot is called with it below.
  if (!CurrentMapHoldsGrid()) {
    ShowAlert("You must load an electron density map first.");
    return;
  }
  TriangulateMap(gCurrentLayer);
  if (ConfirmAlert("Do you want to discard the map?") == 1) {
    CloseMapSlot(gCurrentMap);
    gResultText.clear();
    gRedrawFlags |= kRedrawPromptLine;
  }
}

void ForceFieldEnergyRow() {
  if (!RawSequenceGuard()) return;
  if (RunForceFieldDialog() != 0) return;
  // Each layer is computed over its own full group count. The bits 0x100 and 0x200 are added to
  // the chosen terms for this call, while gEnergyTerms itself stays unchanged.
  ForRange([](int l) { ComputeEnergy(l, 0, gLayer[l].groupCount(), gEnergyTerms | 0x100 | 0x200); });
  if (gEnergyKind == 1) gRedrawFlags |= kRedrawAlign;
}

void MinimisationRow() {
  if (!RawSequenceGuard() || !IsLoadedLayer(gCurrentLayer)) return;
  DrawingBusy busy;
  bool anySelected = false;
  // One selected group anywhere in the layer is enough; an empty layer leaves the flag false and
  // ends with the alert.
  for (const auto& g : gLayer[gCurrentLayer].groups) anySelected = anySelected || (g->flags & kGroupSelected);
  if (!anySelected) {
    ShowAlert("No residues selected for minimization");
    return;
  }
  int done = 0;  // the first three enabled steps, in order
  for (const MinimizeStep& step : gLocalMinimizeSteps) {
    if (done == 3) break;
    if (!step.enabled) continue;
    // The step is counted before its method is looked at, so an enabled step that only brings up
    // the alert still uses one of the three places. With steps 1, 3, 4 and 5 enabled, steps 1, 3
    // and 4 are taken and 5 is not reached.
    ++done;
    if (step.method != 1) {
      ShowAlert("Conjugate Gradients not yet available");
      continue;
    }
    // A cancel ends the whole run, not only its current step.
    bool cancelled = false;
    MinimizeSteepestDescent(gCurrentLayer, step.steps, &cancelled);
    if (cancelled) break;
  }
  // This is reached after a cancel as well, since earlier steps may already have moved atoms.
  gRedrawFlags |= kRedrawDisplay;
}

void ApplyTransformationRow() {
  if (RunMatrixDialog() == 0) ApplyTransformationWithUndo();
  gRedrawFlags |= kRedrawDisplay;
}

void SymmetryRow(bool moving) {
  // Symmetry works in the current layer's own CRYST1 cell.
  if (const std::string refusal = LayerCellRefusal(gCurrentLayer); !refusal.empty()) {
    ShowAlert(refusal);
    return;
  }
  // With Control held the operator is typed in and applied directly, without the list window. The
  // row that moves the layer ignores the key and opens its list.
  if (!moving && ControlHeld()) {
    std::string op;
    if (AskText(op, 0, 255) != 0) return;
    if (ApplySymmetryLine(op, -1, 0, false) != 0) ShowAlert("No symmetry operator was found in \"" + op + "\".");
    gRedrawFlags |= kRedrawDisplay;
    return;
  }
  // No operator is applied here. The user picks one by clicking a line of the window that opens.
  OpenDataTextFile(moving ? "crystmov.txt" : "crystsym.txt");
}

void ContactSurfaceRow() {
  const int layer = gCurrentLayer, reference = gReferenceLayer;
  if (!IsLoadedLayer(layer) || !IsLoadedLayer(reference)) return;
  if (layer == reference) {
    ShowAlert("Contact Surface are only detected between the current Layer and the reference Layer; switch to an "
              "other layer.");
    return;
  }
  // Detection works on two finished surfaces, so a layer without triangles on either side ends the
  // command before the information window is closed.
  if (gLayer[layer].surfaceTriangles.empty() || gLayer[reference].surfaceTriangles.empty()) {
    ShowAlert("Please, compute both molecular surfaces first.");
    return;
  }
  if (gSurfaceInfoSlot.window) DisposeWindowRef(&gSurfaceInfoSlot);
  DetectContactSurface(layer, reference);
  gRedrawFlags |= kRedrawLayerInfo;
}

void RandomizeRow() {
  double value = 0.5;
  RealRange range;
  range.minimum = 0;
  range.minimumExcluded = true;
  range.maximum = 100;
  if (AskReal("Shake !! Can't be undone !!", "displacement", value, range) != 0) return;
  // The value is tested again after the dialog. A NaN is not caught by value <= 0, because every
  // ordered comparison with it is false, hence the separate isfinite test.
  if (!std::isfinite(value) || value <= 0) {
    ShowAlert("The displacement must be a positive number of Angstroms.");
    return;
  }
  ForRange([value](int l) { RandomizeSelectedGroups(l, value); });
  gRedrawFlags |= kRedrawDisplay;
}

void ToggleMoveCTerminal() {
  gMoveCTerminal = gMoveCTerminal ? 0 : 1;
  // The setting has changed by now even if the menu cannot be found; only the check mark depends
  // on the handle.
  if (MenuHandle tools = GetMenuHandle(kToolsMenuId)) CheckItem(tools, 25, gMoveCTerminal != 0);
}

// --- Fit ---------------------------------------------------------------------

// The sequence fit of layer onto the reference; dirty names what the row
// redraws when no threading follows.
void SequenceFit(int layer, uint32_t dirty) {
  // Fit again as it stood, the layer is marked changed by none of the
  // steps' marks.
  const ChangeMarkWatch watch(layer);
  int count = 0;
  // This makes the alignment that the next three steps refine in turn: gaps are shifted, isolated
  // residues joined, then gaps adjusted by backbone distance. They must stay after it and in this
  // order, since each works on what the one before left.
  FitBySequenceAlignment(gReferenceLayer, layer, -1, count);
  ShiftIsolatedGaps(gReferenceLayer, RawSequenceLayer());
  JoinIsolatedResidues(gReferenceLayer, RawSequenceLayer());
  RefineGapsByBackboneDistance(gReferenceLayer, RawSequenceLayer());
  // The refinement can change the gaps, so the scroll range is set after it.
  SetAlignScrollRange();
  gPendingCurrentLayer = layer;
  gRedrawFlags |= kRedrawPanelRows | kRedrawAlign | kRedrawLayerInfo;
  const bool raw = IsLoadedLayer(layer) && (gLayer[layer].flags & kLayerRawSequence);
  // Threading needs the modelling settings to exist, their automatic update to be on and the layer
  // to be a raw sequence. If any of these fails, the caller's dirty bits are added instead: the
  // alignment alone from MagicFitRow, four windows from RawSequenceFitRow.
  if (gModellingSettings && gModellingSettings->autoUpdateThreading && raw)
    ThreadModelOnTemplate(gReferenceLayer, layer);
  else
    gRedrawFlags |= dirty;
  // This must stay the last step, after a possible threading, so that the layer is compared in its
  // final state.
  watch.GiveBackMarkUnlessChanged();
}

void RawSequenceFitRow() {
  // Only the first loaded raw sequence is fitted; later ones are left alone, and without any the
  // row does nothing.
  for (int l = 0; l <= gLastLayer; ++l)
    if (IsLoadedLayer(l) && (gLayer[l].flags & kLayerRawSequence)) {
      SequenceFit(l, kRedrawPanelRows | kRedrawAlign | kRedrawRama | kRedrawLayerInfo);
      return;
    }
}

void MagicFitRow(bool improving) {
  if (!IsLoadedLayer(gCurrentLayer)) return;
  // A raw sequence, or any layer with Option held, takes the sequence path and skips the RMS
  // dialog. The others are fitted by sequence or, when improving, by structure.
  if (OptionHeld() || (gLayer[gCurrentLayer].flags & kLayerRawSequence)) {
    if (gCurrentLayer == gReferenceLayer) ShowAlert("Cannot fit a seq onto itself (Current Layer is the Reference Layer)");
    else SequenceFit(gCurrentLayer, kRedrawAlign);
    return;
  }
  gFitReferenceLayer = gReferenceLayer;
  gFitMovingLayer = gCurrentLayer;
  if (RunRmsDialog() != 0) return;
  // The test looks at the fitting pair after the dialog, not at the current and reference layers,
  // so a pair chosen there is covered too.
  if (gFitReferenceLayer == gFitMovingLayer) {
    ShowAlert("Cannot fit a seq onto itself (Current Layer is the Reference Layer)");
    return;
  }
  RedrawDisplayWindow();
  if (!improving) {
    int count = 0;
    // The number returned in count is not used here; the call needs somewhere to put it.
    FitBySequenceAlignment(gFitReferenceLayer, gFitMovingLayer, -1, count);
  } else if (BestStructuralFit() != 0) {
    ShowAlert("Protein does not fit well; aborting. You'll have to regenerate the structural alignment of "
              "previously aligned proteins");
  }
  SetAlignScrollRange();
  gPendingCurrentLayer = gCurrentLayer;
  gRedrawFlags |= kRedrawDisplay | kRedrawPanelRows | kRedrawAlign | kRedrawRama | kRedrawLayerInfo;
}

void AlternateFitsRow() {
  gFitReferenceLayer = gReferenceLayer;
  gFitMovingLayer = gCurrentLayer;
  if (RunRmsDialog() != 0) return;
  if (gFitReferenceLayer == gFitMovingLayer) {
    ShowAlert("Cannot fit a seq onto itself");
    return;
  }
  // The atom set is saved after the dialog, so a choice made there is what comes back. The
  // matching itself runs with set 1.
  const int32_t atomSet = gRmsAtomSet;
  gRmsAtomSet = 1;
  MatchSecondaryStructures(6, 0.3, 1.65);
  gRmsAtomSet = atomSet;
}

void ImproveFitRow() {
  if (gCurrentLayer == gReferenceLayer) {
    ShowAlert("Cannot fit a seq onto itself (Current Layer is the Reference Layer)");
    return;
  }
  gFitReferenceLayer = gReferenceLayer;
  gFitMovingLayer = gCurrentLayer;
  // A failed fit is reported but does not end the row: the scroll range and the windows are
  // refreshed in both cases.
  if (ImproveLayerFit() != 0) ShowAlert("Protein does not fit well; aborting.");
  SetAlignScrollRange();
  gPendingCurrentLayer = gCurrentLayer;
  gRedrawFlags |= kRedrawDisplay | kRedrawPanelRows | kRedrawAlign | kRedrawRama | kRedrawLayerInfo;
}

void StructuralAlignmentRow() {
  for (int l = 0; l <= gLastLayer; ++l) {
    if (l == gReferenceLayer || !IsLoadedLayer(l)) continue;
    // The alignment is saved anew for each layer, so a failure takes back that layer's attempt
    // alone. With reference 0 and layers 1 to 3, a failure at 2 keeps the result of 1 and goes on
    // to 3.
    SaveAlignment();
    if (GenerateStructuralAlignment(gReferenceLayer, l) != 0) {
      RestoreAlignment();
      ShowAlert("These structures seem to be too badly superimposed to compute a strucural alignment");
    }
    SetAlignScrollRange();
  }
  gRedrawFlags |= kRedrawAlign;
}

// --- Build -------------------------------------------------------------------

bool EditUnderWay() {
  // The alert is shown here, so callers simply stop when this returns true.
  if (!gMutationActive && !gTorsionActive) return false;
  ShowAlert("You cannot rebuild loop while a mutation or torsion is under process.");
  return true;
}

void ScanLoopsRow() {
  EndPickTool();  // a running tool's step would take the row for a pick
  if (EditUnderWay()) return;
  // The list opens only when the pick succeeded and at least one loop was found; gPath must then
  // still name the list file, as nothing between the two calls sets it.
  if (PickLoopAnchors(1) == 0 && gLoopsFound != 0) OpenTextFileWindow(gPath);
}

void PeptidesRow() {
  if (!CurrentMapHoldsGrid()) {
    ShowAlert("You must load an electron density map before trying to fit peptides onto a backbone.");
    return;
  }
  // Here a result other than 0 leads on to the redraw and the list, the reverse of the calls above
  // where 0 means success.
  if (FitSequenceToFragment(gCurrentLayer) != 0) {
    RedrawDisplayWindowIfLoaded();
    OpenTextFileWindow(PathFor(kPathTemp, "bestfit.txt"));
  }
}

void RemoveSelectedRow() {
  ForRange([](int l) { DeleteSelectedGroups(l); });
  ClearUndo();  // records that name groups no longer hold
  // Deleting groups can shorten the current layer's list, so the panel's scroll range is set again
  // after the deletion.
  SetControlPanelScrollRange(gCurrentLayer);
  gPendingCurrentLayer = gCurrentLayer;
  gRedrawFlags |= kRedrawDisplay | kRedrawPanelRows | kRedrawAlign | kRedrawRama | kRedrawLayerInfo;
}

// Ends a running pick tool before the next one starts, so two never overlap. It takes a plain
// function pointer, so the lambdas passed to it cannot capture anything.
void StartPick(void (*start)()) {
  EndPickTool();
  start();
}

// Rows the surface and map commands run themselves (shell/surface_commands.cpp).
bool SurfaceRow(int item) { return item == 2 || item == 4 || item == 19; }

// Rows the analysis commands run themselves (shell/analysis_commands.cpp).
bool AnalysisRow(int16_t menu, int item) {
  // These numbers are menu rows and have to follow any renumbering in the three menu functions
  // below. A listed row is only offered to DoAnalysisMenuRow; when that returns false, the row
  // goes on to the function's own switch.
  switch (menu) {
    case kToolsMenuId: return item == 11;
    case kFitMenuId: return item == 1 || item == 3 || item == 4 || item == 7 || item == 8 || item == 9 || item == 11 || item == 12;
    case kBuildMenuId:
      return item == 1 || item == 2 || item == 5 || item == 6 || item == 7 || item == 10 || item == 11 || item == 12 ||
             item == 15 || item == 16 || item == 17 || item == 19;
    default: return false;
  }
}

}  // namespace

// A row is offered to the analysis commands first, then to the surface commands, and the switch
// runs it only when neither took it. Row 2, for example, reaches ComputeMolecularSurfaceRow only
// if DoSurfaceToolsItem returned false.
void DoToolsMenu(int item) {
  if (AnalysisRow(kToolsMenuId, item) && DoAnalysisMenuRow(kToolsMenuId, item)) return;
  if (SurfaceRow(item) && DoSurfaceToolsItem(item)) return;
  // These rows change coordinates or B-factors directly, so a running pick tool is ended before
  // they start.
  if (item == 12 || item == 14 || item == 23) EndPickTool();
  switch (item) {
    case 1:
      ForRange([](int l) { ComputeLayerHBonds(l); });
      gRedrawFlags |= kRedrawDisplay;
      return;
    case 2: ComputeMolecularSurfaceRow(); return;
    case 3: ElectrostaticRow(); return;
    case 4: TriangulateRow(); return;
    case 6: {
      const LayerRange r = CommandRange();
      // The whole range goes into one call instead of one call per layer, and the alignment is
      // redrawn only when it returns 0.
      if (ComputeThreadingEnergy(r.first, r.last, 0, 1) == 0) gRedrawFlags |= kRedrawAlign;
      return;
    }
    case 7: ForceFieldEnergyRow(); return;
    case 8: MinimisationRow(); return;
    case 11: DoCalculateRms(); return;
    case 12:
      SetStdDevIntoBFactors();
      // The colouring covers layers 0 to gLastLayer whether or not Shift is held, unlike the rows
      // that use CommandRange.
      ColorByBFactor(0, gLastLayer);
      gRedrawFlags |= kRedrawDisplay;
      return;
    case 14: ApplyTransformationRow(); return;
    case 15: SymmetryRow(false); return;
    case 16: SymmetryRow(true); return;
    case 18: ShowAlert("In Development"); return;
    case 19: ContactSurfaceRow(); return;
    case 20:
      ForRange([](int l) { AssignSecondaryStructure(l); });
      gRedrawFlags |= kRedrawDisplay | kRedrawPanelRows;
      return;
    case 22: DoFixNomenclatureCommand(ShiftHeld()); return;
    case 23: RandomizeRow(); return;
    case 25: ToggleMoveCTerminal(); return;
    default: return;
  }
}

void DoFitMenu(int item) {
  if (AnalysisRow(kFitMenuId, item) && DoAnalysisMenuRow(kFitMenuId, item)) return;
  switch (item) {
    case 1: RawSequenceFitRow(); return;
    // With Shift this row does the same as row 4, the improved fit.
    case 3: MagicFitRow(ShiftHeld()); return;
    case 4: MagicFitRow(true); return;
    case 5: AlternateFitsRow(); return;
    case 7: DoFitSelectedResidues(); return;
    case 8: ImproveFitRow(); return;
    case 9: StructuralAlignmentRow(); return;
    case 11: DoUnfitCurrentLayer(); return;
    case 12: DoUnfitOtherFollow(); return;
    default: return;
  }
}

void DoBuildMenu(int item) {
  if (AnalysisRow(kBuildMenuId, item) && DoAnalysisMenuRow(kBuildMenuId, item)) {
    // A row handled by the analysis commands returns before the switch, where rows 5 and 15 clear
    // the undo records themselves, so it is done here as well.
    if (item == 5 || item == 15) ClearUndo();  // records that name groups no longer hold
    return;
  }
  switch (item) {
    case 1:
      EndPickTool();
      if (!EditUnderWay()) PickLoopAnchors(0);
      return;
    case 2: ScanLoopsRow(); return;
    case 3: PeptidesRow(); return;
    case 5: ForRange([](int l) { AddCTerminalOxygens(l); }); ClearUndo(); gRedrawFlags |= kRedrawDisplay; return;
    case 6: StartPick([] { PickBreakBackbone(); }); return;
    case 7: StartPick([] { PickLigateBackbone(); }); return;
    case 9:
      EndPickTool();
      PickAddResidue();
      return;
    case 10:
    case 11:
    case 16:
    case 17: DoAnalysisMenuRow(kBuildMenuId, item); return;
    case 12: StartPick([] { PickAddWater(); }); return;
    case 13:
      if (!RawSequenceGuard()) return;
      ForRange([](int l) {
        // The watch has to be made before the hydrogens are built, because it compares the layer's
        // state from this point on.
        const ModelTextWatch watch(l);
        BuildHydrogenTable(l);
        gLayer[l].flags |= kLayerShowHydrogens;
        // Every hydrogen there already: the hydrogens were placed again
        // all the same, which the tables built from the model follow.
        if (watch.Changed()) MarkLayerChanged(l);
        else CountModelEdit(l);
      });
      gRedrawFlags |= kRedrawDisplay;
      return;
    case 15: RemoveSelectedRow(); return;
    case 18: {
      const LayerRange r = CommandRange();
      // An empty range ends the row before its bounds are passed on, with no redraw requested.
      if (r.empty()) return;
      RemoveHydrogens(r.first, r.last, true);
      gRedrawFlags |= kRedrawDisplay;
      return;
    }
    case 19:
      ForRange([](int l) { RemoveNonPolarHydrogens(l); });
      gRedrawFlags |= kRedrawDisplay;
      return;
    default: return;
  }
}

