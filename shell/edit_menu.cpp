// The Edit menu: Undo and Redo, the alignment's gaps, finding a sequence or
// a pattern, a merged layer of the selected groups, renaming, and assigning
// a secondary structure to the selected amino acids.
//
// + Create Merged Layer stops after the writer's alert when the merged file
//   could not be written (nothing half-written is loaded), and puts back
//   "centre on load" and "save original orientation" on every path.
// + Rename Selected HETATMs asks for nothing to be redrawn when the HET
//   groups cannot be renamed together (the check's alert says why).
#include <filesystem>
#include <string>

#include "analysis/gap_edits.h"
#include "analysis/pattern_search.h"
#include "model/alerts.h"
#include "model/layer_writer.h"
#include "model/paths.h"
#include "model/records.h"
#include "model/secondary_structure.h"
#include "model/selection.h"
#include "model/settings.h"
#include "model/state.h"
#include "prefs/analysis_dialogs.h"
#include "prefs/rename_dialogs.h"
#include "shell/align_window.h"
#include "shell/command_menus.h"
#include "shell/load_front_end.h"
#include "shell/menu_support.h"
#include "shell/undo.h"
#include "analysis/layer_alignment.h"

namespace {

void RemoveTemporary(const std::string& name) {
  if (!BuildPath(kPathTemp, name)) return;
  std::error_code ignored;
  std::filesystem::remove(gPath, ignored);
}

void CreateMergedLayer() {
  if (CountLayersWithSelection() < 2) {
    ShowAlert("You need to select at least one group in two layers to create a merged layer.");
    return;
  }
  if (!BuildPath(kPathTemp, "_merge_.pdb")) return;
  const std::string merged = gPath;
  RemoveTemporary("_merge_.pdb");
  const uint8_t saveOrientation = gSaveOriginalOrientation;
  const uint8_t centerOnLoad = gCenterOnLoad;
  gSaveOriginalOrientation = 0;
  if (WriteLayerFile(0, merged, false, true, kWriteLayer, false) == 0) {
    RemoveTemporary("talma_cnct_merge.tmp");
    gCenterOnLoad = 0;
    gPath = merged;
    OpenMoleculeFile(100, 0, 1);
  }
  gCenterOnLoad = centerOnLoad;
  gSaveOriginalOrientation = saveOrientation;
}

void FindNext() {
  FindSequence(gCurrentLayer);
  gPendingCurrentLayer = gCurrentLayer;
  gRedrawFlags |= 0x2E;
}

}  // namespace

void DoEditMenu(int item) {
  const bool layer = IsLoadedLayer(gCurrentLayer);
  switch (item) {
    case 1:
      if (ShiftHeld()) RedoLastOperation();
      else UndoLastOperation();
      break;
    case 2:
      RedoLastOperation();
      break;
    case 9:
      RemoveGapColumns();
      SetAlignScrollRange();
      gRedrawFlags |= kRedrawAlign;
      break;
    case 10: {
      const LayerRange range = CommandRange();
      for (int l = range.first; l <= range.last; ++l) ResetLayerAlignment(l);
      SetAlignScrollRange();
      gRedrawFlags |= kRedrawAlign;
      break;
    }
    case 12:
      if (!layer) break;
      if (!ShiftHeld()) {
        if (RunFindDialog() != 0) break;
        gFindStart = 0;
      }
      FindNext();
      break;
    case 13:
      if (layer) FindNext();
      break;
    case 14:
      if (!layer || ScanPatternDatabase(gCurrentLayer) != 0) break;
      gPendingCurrentLayer = gCurrentLayer;
      gRedrawFlags |= 0x2E;
      break;
    case 16:
      CreateMergedLayer();
      break;
    case 17:
      if (!layer) break;
      RunRenameLayerDialog();
      gLayer[gCurrentLayer].flags |= kLayerRebuildTopologies;
      gPendingCurrentLayer = gCurrentLayer;
      gRedrawFlags |= 0x2F;
      break;
    case 18:
      if (!layer || CheckSelectedHetatms(gCurrentLayer) != 0) break;
      RunRenameHetatmDialog();
      gLayer[gCurrentLayer].flags |= kLayerRebuildTopologies;
      gPendingCurrentLayer = gCurrentLayer;
      gRedrawFlags |= 0xF;
      break;
    case 20:
    case 21:
    case 22:
      if (!layer) break;
      SetSecondaryStructure(gCurrentLayer, item - 20);
      gRedrawFlags |= 0x3;
      break;
    default:
      break;
  }
}
