// Neighbour marking on the spatial grid and the selection pick tools (see
// neighbor_tools.h).
#include "analysis/neighbor_tools.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/pick_state.h"
#include "model/alerts.h"
#include "model/number_format.h"
#include "model/point.h"
#include "model/records.h"
#include "model/selection.h"
#include "model/settings.h"
#include "model/spatial_grid.h"
#include "model/state.h"
#include "prefs/analysis_dialogs.h"
#include "toolbox/cursors.h"
#include "toolbox/events.h"

namespace {

// Marks groups that have an atom within gNeighborRadius of a picked atom, of the selection, of
// another chain or of another layer, and selects groups by picking or by colour. The grid scans
// share one path: ask for the radius, clear old flags with Prepare, choose the bits with
// ActionMark, put one side's atoms on an AtomGrid and look up the other side's atoms in it. The
// pick scan has a single reference point and compares distances directly. Clearing has to come
// before marking, and a selection used as the reference must be saved before it is cleared.
constexpr uint32_t kShownWithSideChain = kGroupShown | kGroupSideChainShown;
constexpr int kNearbyProgressMessage = 26;

// One coordinate at or past the limit is enough to reject the atom, and NaN fails the comparisons
// as well.
bool HasPosition(const double* p) {
  return std::fabs(p[0]) < kNoPositionLimit && std::fabs(p[1]) < kNoPositionLimit &&
         std::fabs(p[2]) < kNoPositionLimit;
}

bool AskRadius(bool ask) {
  return !ask || RunDisplayRadiusDialog(false) == 0;
}

// The layers an action concerns: all of them, or one.
void ConcernedLayers(int one, int& first, int& last) {
  // The range is of layer slots, not of loaded layers, so the loops that use it test each slot
  // with IsLoadedLayer.
  if (gNeighborAllLayers) {
    first = 0;
    last = gLastLayer;
  } else {
    first = last = one;
  }
}

// The two adding actions change nothing here. Show-only clears the shown bit but leaves the
// side-chain bit, so a group that is marked again gets both and one that is not stays hidden.
void Prepare(int first, int last) {
  for (int l = first; l <= last; ++l) {
    if (!IsLoadedLayer(l)) continue;
    for (auto& g : gLayer[l].groups) {
      if (gNeighborAction == kNeighborShowOnly) g->flags &= ~kGroupShown;
      else if (gNeighborAction == kNeighborSelectOnly) g->flags &= ~kGroupSelected;
    }
  }
}

uint32_t ActionMark() {
  return gNeighborAction == kNeighborSelectOnly || gNeighborAction == kNeighborAddToSelection ? kGroupSelected
                                                                                             : kShownWithSideChain;
}

// The scans use this to skip groups already shown with their side chain. Under show-only the shown
// bit has been cleared by then, so the skip takes effect only when adding to the view.
bool ShowsNearGroups() {
  return gNeighborAction == kNeighborAddToView || gNeighborAction == kNeighborShowOnly;
}

// The placed atoms of a set of groups on one grid, with the group of every
// point.
struct AtomGrid {
  SpatialGrid grid;
  std::vector<int32_t> layerOf;
  std::vector<int32_t> groupOf;
};

// Collects the placed atoms of the groups that take accepts. Coordinates and owners are appended
// together, so point i of the grid belongs to layerOf[i] and groupOf[i]; point 5, for one, fills
// doubles 15 to 17.
template <typename Take>
void BuildAtomGrid(AtomGrid& out, int firstLayer, int lastLayer, double radius, Take take) {
  std::vector<double> points;
  out.layerOf.clear();
  out.groupOf.clear();
  for (int l = firstLayer; l <= lastLayer; ++l) {
    if (!IsLoadedLayer(l)) continue;
    const LayerRecord& L = gLayer[l];
    for (int g = 0; g < L.groupCount(); ++g) {
      const GroupRecord& G = *L.groups[g];
      if (!take(l, G)) continue;
      for (int a = 0; a < G.atomCount; ++a) {
        const double* p = G.atom(a);
        if (!HasPosition(p)) continue;
        points.insert(points.end(), p, p + 3);
        out.layerOf.push_back(l);
        out.groupOf.push_back(g);
      }
    }
  }
  // The size given to the grid never falls below 1.0, even for a radius of 0 or 0.5.
  BuildSpatialGrid(out.grid, std::move(points), std::max(radius, 1.0));
}

// True when an atom of the group lies within radius of a point of the grid
// that accept(point) takes.
template <typename Accept>
bool GroupNearGrid(const GroupRecord& g, const AtomGrid& grid, double radius, Accept accept) {
  for (int a = 0; a < g.atomCount; ++a) {
    const double* p = g.atom(a);
    if (!HasPosition(p)) continue;
    bool found = false;
    // The visitor answers true to go on and false to stop, so the search ends at the first
    // accepted point.
    VisitPointsWithin(grid.grid, p, radius, [&](uint32_t point, double) {
      if (!accept(point)) return true;
      found = true;
      return false;
    });
    if (found) return true;
  }
  return false;
}

void DeselectLayers(bool all) {
  if (all) ClearSelection(0, gLastLayer);
  else if (IsLoadedLayer(gCurrentLayer)) ClearSelection(gCurrentLayer, gCurrentLayer);
}

// Any target without a case of its own reads the side-chain colour.
int32_t ColorField(const GroupRecord& g) {
  switch (gColorTarget) {
    case 1: return g.backboneColor;
    case 3: return g.ribbonColor;
    case 4: return g.labelColor;
    case 5: return g.surfaceColor;
    default: return g.sideChainColor;
  }
}

}  // namespace

int PickNeighborsOfAtom() {
  if (gPickStep == kNoPickTool) {
    StartPickTool(kPickNeighbors, "Pick one atom (or hit 'esc')");
    return 0;
  }
  // This is a copy, so the pick stays the same through the dialog even if gPicks changes
  // meanwhile.
  const PickRecord pick = gPicks[0];
  if (!AskRadius(true) || !IsLoadedLayer(pick.layer)) {
    EndPickTool();
    return 1;
  }
  int first = 0, last = 0;
  ConcernedLayers(pick.layer, first, last);
  // Squared distances are compared with <=, so with a radius of 4 an atom at exactly 16.0 still
  // counts.
  const double r2 = gNeighborRadius * gNeighborRadius;
  const uint32_t mark = ActionMark();
  bool marked = false;
  for (int l = first; l <= last; ++l) {
    if (!IsLoadedLayer(l)) continue;
    for (auto& g : gLayer[l].groups) {
      // Clearing group by group is enough here because the reference is a fixed point and not a
      // flag that clearing could destroy. It must precede the skip below, which would otherwise
      // pass over groups that show-only has to hide.
      if (gNeighborAction == kNeighborShowOnly) g->flags &= ~kGroupShown;
      if (ShowsNearGroups() && (g->flags & kShownWithSideChain) == kShownWithSideChain) continue;
      if (gNeighborAction == kNeighborSelectOnly) g->flags &= ~kGroupSelected;
      for (int a = 0; a < g->atomCount; ++a) {
        const double* p = g->atom(a);
        if (HasPosition(p) && DistanceSquared(Point3(p), Point3(pick.point)) <= r2) {
          g->flags |= mark;
          marked = true;
          break;
        }
      }
    }
  }
  if (marked) {
    gPendingCurrentLayer = gCurrentLayer;
    gRedrawFlags |= 0x2F;
  }
  EndPickTool();
  return 0;
}

int MarkNeighborsOfSelection(bool ask) {
  if (!AskRadius(ask) || !IsLoadedLayer(gCurrentLayer)) return 1;
  LayerRecord& C = gLayer[gCurrentLayer];
  // The selection is copied into a bit of its own because Prepare clears the selected bit under
  // select-only, which would leave no reference to measure from.
  for (auto& g : C.groups)
    g->flags = (g->flags & ~kGroupSavedSelection) | ((g->flags & kGroupSelected) ? kGroupSavedSelection : 0);
  int first = 0, last = 0;
  ConcernedLayers(gCurrentLayer, first, last);
  Prepare(first, last);
  AtomGrid reference;
  // The reference is the selection of the current layer alone, even when groups of all layers are
  // being marked.
  BuildAtomGrid(reference, gCurrentLayer, gCurrentLayer, gNeighborRadius,
                [](int, const GroupRecord& g) { return (g.flags & kGroupSavedSelection) != 0; });
  const uint32_t mark = ActionMark();
  bool marked = false;
  for (int l = first; l <= last; ++l) {
    if (!IsLoadedLayer(l)) continue;
    for (auto& h : gLayer[l].groups) {
      if (ShowsNearGroups() && (h->flags & kShownWithSideChain) == kShownWithSideChain) continue;
      // The reference groups are tested like the others and lie at distance 0 from themselves, so
      // they are marked too.
      if (GroupNearGrid(*h, reference, gNeighborRadius, [](uint32_t) { return true; })) {
        h->flags |= mark;
        marked = true;
      }
    }
  }
  // A near group skipped because it was already fully shown does not count, so adding to the view
  // can return 1 although neighbours exist.
  return marked ? 0 : 1;
}

int MarkGroupsNearOtherChains(bool ask) {
  if (!AskRadius(ask) || !IsLoadedLayer(gCurrentLayer)) return 1;
  int first = 0, last = 0;
  ConcernedLayers(gCurrentLayer, first, last);
  Prepare(first, last);
  const uint32_t mark = ActionMark();
  bool close = false;
  for (int l = first; l <= last; ++l) {
    if (!IsLoadedLayer(l)) continue;
    LayerRecord& L = gLayer[l];
    AtomGrid atoms;
    // Each layer is searched against its own atoms, so chains of different layers are never
    // compared here.
    BuildAtomGrid(atoms, l, l, gNeighborRadius, [](int, const GroupRecord& g) { return g.code != kHetCode; });
    for (int q = 0; q < L.groupCount(); ++q) {
      GroupRecord& Q = *L.groups[q];
      if (Q.code == kHetCode) continue;
      for (int a = 0; a < Q.atomCount; ++a) {
        const double* p = Q.atom(a);
        if (!HasPosition(p)) continue;
        VisitPointsWithin(atoms.grid, p, gNeighborRadius, [&](uint32_t point, double) {
          GroupRecord& S = *L.groups[atoms.groupOf[point]];
          // This also drops the atom's hit on itself. The other hits are all visited without an
          // early stop, since each may belong to a further group that needs the mark; a pair met
          // again from its other side sets the same bits.
          if (S.chain == Q.chain) return;
          Q.flags |= mark;
          S.flags |= mark;
          close = true;
        });
      }
    }
  }
  return close ? 0 : 1;
}

int MarkGroupsNearOtherLayers(bool ask) {
  if (!AskRadius(ask) || gLastLayer < 1) return 0;
  SetCursor(GetCursor(watchCursor));
  // All layers are cleared whatever the layer setting, because the inner layers of the scan can be
  // any of them.
  Prepare(0, gLastLayer);
  const uint32_t mark = ActionMark();
  const int firstOuter = gNeighborAllLayers ? 0 : gCurrentLayer;
  const int lastOuter = gNeighborAllLayers ? gLastLayer : gCurrentLayer;
  // With all layers each pair is taken once: for layers 0 to 2 the scans are 0-1, 0-2 and 1-2.
  // Otherwise the current layer is scanned against every other one.
  auto innerLayers = [&](int outer) {
    std::vector<int> inner;
    for (int l = 0; l <= gLastLayer; ++l)
      if (gNeighborAllLayers ? l > outer : l != outer) inner.push_back(l);
    return inner;
  };
  // Progress counts one step per outer group and inner layer: 300 groups against 2 layers make 600
  // steps.
  long total = 0;
  for (int o = firstOuter; o <= lastOuter; ++o)
    if (IsLoadedLayer(o)) total += static_cast<long>(gLayer[o].groupCount()) * static_cast<long>(innerLayers(o).size());
  long done = 0;
  int pairs = 0;
  bool progressShown = false, cancelled = false;
  // At 60 ticks a second the progress box appears after 2 seconds, and later updates come half a
  // second apart.
  uint32_t deadline = TickCount() + 120;
  std::vector<int> seen;  // per inner group: the outer group that last found it
  for (int o = firstOuter; o <= lastOuter && !cancelled; ++o) {
    if (!IsLoadedLayer(o)) continue;
    LayerRecord& L = gLayer[o];
    for (int inner : innerLayers(o)) {
      if (cancelled) break;
      LayerRecord& I = gLayer[inner];
      AtomGrid atoms;
      BuildAtomGrid(atoms, inner, inner, gNeighborRadius, [](int, const GroupRecord&) { return true; });
      // This is reset for every inner layer, as the numbers q start again from 0 and old entries
      // would hide real pairs.
      seen.assign(static_cast<size_t>(I.groupCount()), -1);
      for (int q = 0; q < L.groupCount(); ++q) {
        GroupRecord& Q = *L.groups[q];
        for (int a = 0; a < Q.atomCount; ++a) {
          const double* p = Q.atom(a);
          if (!HasPosition(p)) continue;
          VisitPointsWithin(atoms.grid, p, gNeighborRadius, [&](uint32_t point, double) {
            const int s = atoms.groupOf[point];
            // Several atom contacts between the same two groups count as one pair: once outer
            // group 5 has found inner group 9, seen[9] is 5 and further hits return here.
            if (seen[s] == q) return;
            seen[s] = q;
            Q.flags |= mark;
            I.groups[s]->flags |= mark;
            ++pairs;
          });
        }
        ++done;
        if (TickCount() >= deadline) {
          progressShown = true;
          if (UpdateProgress(kNearbyProgressMessage, total, done)) {
            cancelled = true;
            // This leaves only the loop over groups; the cancelled flag then ends the two layer
            // loops.
            break;
          }
          deadline = TickCount() + 30;
        }
      }
    }
  }
  if (progressShown) CloseProgress();
  InitCursor();
  return pairs;
}

int PickSelectGroups(bool keep) {
  if (gPickStep == kNoPickTool) {
    StartPickTool(kPickSelect, "Pick one atom (or hit 'esc')");
    gPickVariant = keep ? 1 : 0;
    // The old selection is cleared when the tool starts and not on each pick, so successive picks
    // add up. Control held at the start clears every layer.
    if (!keep) DeselectLayers(gPickModifiers & controlKey);
    return 0;
  }
  const PickRecord& pick = gPicks[0];
  if (IsLoadedLayer(pick.layer) && ((gPickModifiers & controlKey) || pick.layer == gCurrentLayer) &&
      pick.group < static_cast<uint32_t>(gLayer[pick.layer].groupCount())) {
    gLayer[pick.layer].groups[pick.group]->flags |= kGroupSelected;
    SetResultText("nb Selected: " + FormatInt(CountSelectedGroups(pick.layer)));
  } else {
    SysBeep(1);
  }
  gPendingCurrentLayer = gCurrentLayer;
  gRedrawFlags |= 0x82E;
  // Going back to step 0 without ending the tool lets the next click select another group.
  gPickStep = 0;
  return 0;
}

int PickSameColorGroups(bool keep, bool allLayers) {
  if (gPickStep == kNoPickTool) {
    StartPickTool(kPickSameColor, "Pick one atom (or hit 'esc')");
    gPickVariant = keep ? 1 : 0;
    gPickAllLayers = allLayers ? 1 : 0;
    if (!keep) DeselectLayers(allLayers);
    return 0;
  }
  const PickRecord& pick = gPicks[0];
  if (IsLoadedLayer(pick.layer) && pick.group < static_cast<uint32_t>(gLayer[pick.layer].groupCount())) {
    // The colour comes from the picked layer even when the search covers only the current one: a
    // pick in layer 2 can select groups in layer 0 and none in its own.
    const int32_t color = ColorField(*gLayer[pick.layer].groups[pick.group]);
    const int first = allLayers ? 0 : gCurrentLayer, last = allLayers ? gLastLayer : gCurrentLayer;
    for (int l = first; l <= last; ++l) {
      if (!IsLoadedLayer(l)) continue;
      for (auto& g : gLayer[l].groups)
        if (ColorField(*g) == color) g->flags |= kGroupSelected;
    }
  }
  gRedrawFlags |= 0xC2E;
  EndPickTool();
  return 0;
}
