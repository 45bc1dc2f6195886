// The Select menu and its Group Kind, Property and SS submenus. Shift
// extends a command from the current layer to every layer; Control or
// Option adds to the selection instead of replacing it. Unless an item says
// otherwise a command ends by making the current layer pending and asking
// for the control-panel rows, the Align window, the Ramachandran plot and the
// layer infos to be redrawn.
//
// + Visible Groups tests an amino acid by its CA and a nucleotide by its
//   eleventh atom only when the group has that atom (otherwise every atom,
//   as for HET groups), and an atom without a position is never within the
//   slab.
// + The prompted thresholds have ranges: accessibility 0 to 100 %, the RMS
//   cutoff above 0, the torsion cutoff 0 to 180 degrees.
#include <limits>

#include "analysis/layer_alignment.h"
#include "analysis/neighbor_tools.h"
#include "analysis/pick_state.h"
#include "analysis/ramachandran.h"
#include "model/accessibility.h"
#include "model/alerts.h"
#include "model/clashes.h"
#include "model/dialog_services.h"
#include "model/frames.h"
#include "model/hbonds.h"
#include "model/records.h"
#include "model/selection.h"
#include "model/settings.h"
#include "model/state.h"
#include "prefs/prompts.h"
#include "shell/analysis_commands.h"
#include "shell/command_menus.h"
#include "shell/menu_support.h"

namespace {

constexpr char kGroupKindCodes[] = "-ADNRCGQEHILKMFPSTWYV-acgtu";
constexpr uint32_t kSelectionRedraw = 0x2E;

void SelectionChanged() {
  gPendingCurrentLayer = gCurrentLayer;
  gRedrawFlags |= kSelectionRedraw;
}

bool CurrentIsReference() {
  if (gCurrentLayer != gReferenceLayer) return false;
  ShowAlert(
      "Current layer is the reference layer . Nothing will be done. Make an other layer active by clicking on its "
      "name in the Align window.");
  return true;
}

bool InsideSlab(const double* p) {
  if (IsUnplaced(p[0]) || IsUnplaced(p[1]) || IsUnplaced(p[2])) return false;
  const double depth = MapPointToFrame(p[0], p[1], p[2], gViewFrame).z;
  return gSlabNear <= depth && depth <= gSlabFar;
}

bool GroupInsideSlab(const GroupRecord& g) {
  int testAtom = -1;
  if (g.code >= 'A' && g.code <= 'Y') testAtom = 1;
  else if (g.code > 'Z' && g.code < '~') testAtom = 10;
  if (testAtom >= 0 && testAtom < g.atomCount) return InsideSlab(g.atom(testAtom));
  for (int a = 0; a < g.atomCount; ++a)
    if (InsideSlab(g.atom(a))) return true;
  return false;
}

}  // namespace

void SelectVisibleGroups(int first, int last) {
  for (int l = first < 0 ? 0 : first; l <= last && l <= gLastLayer && l < kMaxLayers; ++l) {
    for (auto& group : gLayer[l].groups) {
      GroupRecord& g = *group;
      g.flags &= ~kGroupSelected;
      if (!(g.flags & (kGroupShown | kGroupRibbon))) continue;
      if (!gSlabOn || GroupInsideSlab(g)) g.flags |= kGroupSelected;
    }
  }
}

void DoSelectMenu(int item) {
  const LayerRange range = CommandRange();
  const bool adding = AddingHeld();
  if (range.empty()) return;
  switch (item) {
    case 1: ClearSelection(range.first, range.last); break;
    case 2: SelectAll(range.first, range.last); break;
    case 3: InvertSelection(range.first, range.last); break;
    case 4:
      ExtendSelectionToOtherLayers(gCurrentLayer);
      gRedrawFlags |= kRedrawLayerInfo;
      return;
    case 5:
      EndPickTool();
      StartPickSelectGroups(adding);
      return;
    case 11: SelectVisibleGroups(range.first, range.last); break;
    case 12: SelectReconstructedGroups(range.first, range.last, adding); break;
    case 13:
      EndPickTool();
      StartPickSameColorGroups(adding, ShiftHeld());
      return;
    case 14:
    case 15:
      if (!ShiftHeld() && CurrentIsReference()) return;
      for (int l = range.first; l <= range.last; ++l) SelectResiduesMatchingReference(gReferenceLayer, l, item);
      break;
    case 17:
      if (MarkNeighborsOfSelection(1) == 0) gRedrawFlags |= kRedrawDisplay;
      break;
    case 18:
      if (MarkGroupsNearOtherChains(1) == 0) gRedrawFlags |= kRedrawDisplay;
      break;
    case 19:
      if (MarkGroupsNearOtherLayers(1) != 0) gRedrawFlags |= kRedrawDisplay;
      break;
    case 20: {
      double threshold = gAccessibilityThreshold;
      if (AskReal("Selection of AA with % Accessible Surface", ">=", threshold, RealRange{0, 100, false, false}) != 0)
        return;
      gAccessibilityThreshold = threshold;
      for (int l = range.first; l <= range.last; ++l) ComputeAccessibility(l, false);
      break;
    }
    case 21: {
      if (CurrentIsReference()) return;
      double cutoff = gRmsCutoff;
      const RealRange aboveZero{0, std::numeric_limits<double>::max(), true, false};
      if (AskReal("Selection of AA matching the reference structure", "   RMS cutoff", cutoff, aboveZero) != 0)
        return;
      gRmsCutoff = cutoff;
      SelectPairsWithinRmsd(gReferenceLayer, gCurrentLayer);
      if (adding) InvertSelection(gCurrentLayer, gCurrentLayer);
      break;
    }
    case 23:
    case 24:
      for (int l = range.first; l <= range.last; ++l) ComputeLayerClashes(l, true, !adding, item == 24);
      gRedrawFlags |= 0x2F;
      break;
    case 25:
      // Polar side chains lacking an H-bond that are not disulfide-bonded
      // cysteines.
      for (int l = range.first; l <= range.last; ++l) {
        ComputeLayerHBonds(l);
        SelectSideChainsLackingHBond(l, l, false);
        CopyGroupFlag(l, kGroupSelected, kGroupSpareSelection);
        SelectDisulfideGroups(l, l, false);
        InvertSelection(l, l);
        IntersectGroupFlags(l, kGroupSelected, kGroupSelected, kGroupSpareSelection);
      }
      gRedrawFlags |= 0x2F;
      break;
    default:
      return;
  }
  SelectionChanged();
}

void DoGroupKindMenu(int item) {
  const LayerRange range = CommandRange();
  const bool adding = AddingHeld();
  if (range.empty()) return;
  if (item >= 1 && item < static_cast<int>(sizeof kGroupKindCodes) - 1) {
    if (kGroupKindCodes[item] == '-') return;
    SelectByResidueCode(range.first, range.last, kGroupKindCodes[item], adding);
  } else if (item == 28) {
    SelectByResidueCode(range.first, range.last, kHetCode, adding);
    DeselectSolventGroups(range.first, range.last);
  } else if (item == 29) {
    SelectSolventGroups(range.first, range.last, adding);
  } else if (item == 30) {
    SelectDisulfideGroups(range.first, range.last, adding);
  } else {
    return;
  }
  SelectionChanged();
}

void DoPropertyMenu(int item) {
  const LayerRange range = CommandRange();
  const bool adding = AddingHeld();
  if (range.empty()) return;
  switch (item) {
    case 1: SelectBasicGroups(range.first, range.last, adding); break;
    case 2: SelectAcidicGroups(range.first, range.last, adding); break;
    case 3: SelectPolarGroups(range.first, range.last, adding); break;
    case 4: SelectHydrophobicGroups(range.first, range.last, adding); break;
    default: return;
  }
  SelectionChanged();
}

void DoSSMenu(int item) {
  const LayerRange range = CommandRange();
  const bool adding = AddingHeld();
  if (range.empty()) return;
  switch (item) {
    case 1: SelectByGroupFlags(range.first, range.last, kGroupHelix, adding, true); break;
    case 2: SelectByGroupFlags(range.first, range.last, kGroupStrand, adding, true); break;
    case 3:
      SelectByGroupFlags(range.first, range.last, kGroupSecondaryMask, adding, true);
      InvertSelection(range.first, range.last);
      break;
    case 5: {
      double cutoff = gCisTorsionCutoff;
      if (AskReal("Selection of AA with non-TRANS conformation", "Torsion Cutoff", cutoff,
                                RealRange{0, 180, false, false}) != 0)
        return;
      gCisTorsionCutoff = cutoff;
      SelectNonTransResidues(range.first, range.last, adding);
      break;
    }
    // The core test in every layer of the range, Shift or not.
    case 6: CheckRamaZones(range.first, range.last, 2, 1); break;
    case 7: CheckRamaZones(range.first, range.last, 1, 1); break;
    default: return;
  }
  SelectionChanged();
}
