// The Color menu: colour schemes over the current layer or (Shift) every
// layer, written into the colour target (gColorTarget). Every scheme saves
// the colours it replaces first, so that Edit > Undo puts them back; a
// scheme that changed nothing (a cancelled colour picker, a refusal) leaves
// the undo as it was.
#include "model/accessibility.h"
#include "model/alerts.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/undo_records.h"
#include "shell/command_menus.h"
#include "shell/menu_support.h"
#include "view/color_schemes.h"
#include "view/comparison_colors.h"

namespace {

// Runs the scheme with the colours of the range saved for the undo.
template <typename Scheme>
void ColorWithUndo(const LayerRange& range, Scheme scheme) {
  const int undoKind = gUndoKind, redoKind = gRedoKind, undoLayer = gUndoLayer;
  SaveColorsForUndo(range.first, range.last);
  scheme();
  if (ColorsChangedSinceSave()) return;
  // Nothing changed: the previous undo stays, unless it was a colouring
  // whose saved colours were just replaced.
  if (undoKind == kUndoColors || redoKind == kUndoColors) {
    ClearUndo();
  } else {
    gUndoKind = undoKind;
    gRedoKind = redoKind;
    gUndoLayer = undoLayer;
  }
}

// CPK and Other Color: without Shift the current layer (the selected groups
// only with Control); with Shift the selected groups of every layer.
void ColorGroups(bool byElement) {
  if (ShiftHeld()) {
    const LayerRange all = AllLayersRange();
    ColorWithUndo(all, [&] { SetGroupColor(all.first, all.last, 1, byElement); });
  } else {
    const LayerRange current = CurrentLayerRange();
    ColorWithUndo(current, [&] { SetGroupColor(current.first, current.last, ControlHeld(), byElement); });
  }
}

void ColorByRmsToReference() {
  if (!ShiftHeld()) {
    if (gCurrentLayer == gReferenceLayer) {
      ShowAlert("Current layer is the reference layer. (RMSd to itself = 0; doesn't make sense to color it)");
      return;
    }
    ColorWithUndo(CurrentLayerRange(), [&] { ColorByRms(gCurrentLayer); });
  } else {
    const LayerRange all = AllLayersRange();
    ColorWithUndo(all, [&] {
      for (int l = all.first; l <= all.last; ++l) ColorByRms(l);
    });
  }
  MarkColorsChanged();
}

}  // namespace

void DoColorMenu(int item) {
  const LayerRange range = CommandRange();
  if (range.empty()) return;
  const int first = range.first, last = range.last;
  switch (item) {
    case 3: ColorGroups(true); break;
    case 4: ColorWithUndo(range, [&] { ColorByType(first, last); }); break;
    case 5: ColorByRmsToReference(); break;
    case 6: ColorWithUndo(range, [&] { ColorByBFactor(first, last); }); break;
    case 7: ColorWithUndo(range, [&] { ColorBySecondaryStructure(first, last); }); break;
    case 8: ColorWithUndo(range, [&] { ColorBySecondaryStructureSuccession(first, last); }); break;
    case 10: ColorWithUndo(range, [&] { ColorBySelection(first, last); }); break;
    case 11: ColorWithUndo(AllLayersRange(), [] { ColorByLayer(); }); break;
    case 12: ColorWithUndo(range, [&] { ColorByChain(first, last); }); break;
    case 14:
      if (gLastLayer > 0) ColorWithUndo(range, [&] { ColorByAlignmentDiversity(first, last); });
      else ShowAlert("No sequence alignment for coloring.");
      MarkColorsChanged();
      break;
    case 15:
      ColorWithUndo(range, [&] {
        for (int l = first; l <= last; ++l) ComputeAccessibility(l, true);
      });
      MarkColorsChanged();
      break;
    case 16: ColorWithUndo(range, [&] { ColorByThreadingEnergy(first, last, true); }); break;
    case 17: ColorWithUndo(range, [&] { ColorByForceFieldEnergy(first, last, true); }); break;
    case 18: ColorWithUndo(range, [&] { ColorByProteinProblems(first, last); }); break;
    case 20: ColorGroups(false); break;
    case 21: ColorWithUndo(range, [&] { CopyTargetColors(first, last, 1, gColorTarget); }); break;
    case 22: ColorWithUndo(range, [&] { CopyTargetColors(first, last, 2, gColorTarget); }); break;
    case 23: ColorWithUndo(range, [&] { CopyTargetColors(first, last, 3, gColorTarget); }); break;
    case 24: ColorWithUndo(range, [&] { CopyTargetColors(first, last, 5, gColorTarget); }); break;
    case 25: ColorWithUndo(range, [&] { CopyTargetColors(first, last, 4, gColorTarget); }); break;
    default: break;
  }
}
