// Group insertions and deletions with their index bookkeeping, the water,
// hydrogen, chain and numbering edits, and the loop-anchor tool (see
// group_edits.h).
#include "analysis/group_edits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "analysis/pick_state.h"
#include "analysis/terminal_groups.h"
#include "build/loop_database.h"
#include "build/loop_search.h"
#include "model/alerts.h"
#include "model/clashes.h"
#include "model/dictionary.h"
#include "model/disulfides.h"
#include "model/group_kinds.h"
#include "model/group_table_edits.h"
#include "model/hbonds.h"
#include "model/hydrogen_edits.h"
#include "model/layer_geometry.h"
#include "model/layer_lifecycle.h"
#include "model/services.h"
#include "model/settings.h"
#include "model/spatial_grid.h"
#include "model/state.h"
#include "prefs/rename_dialogs.h"
#include "toolbox/events.h"
#include "view/color_index.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Deletes the groups marked in erase, keeping every reference true.
void EraseGroupsWhere(int layer, const std::vector<bool>& erase, bool shiftColumns) {
  LayerRecord& L = gLayer[layer];
  const int n = L.groupCount();
  // Groups removed before each group.
  std::vector<uint32_t> removedBefore(static_cast<size_t>(n), 0);
  uint32_t removed = 0;
  for (int i = 0; i < n; ++i) {
    removedBefore[i] = removed;
    if (erase[i]) ++removed;
  }
  if (removed == 0) return;
  // The partner of a cysteine deleted is a thiol from now on.
  const ThiolHydrogens thiols(layer);
  // Unlink the neighbours of every deleted run, and take back the marks a
  // deleted pseudo-group left on its residue.
  for (int i = 0; i < n; ++i) {
    if (!erase[i]) continue;
    if (i > 0 && !erase[i - 1]) {
      GroupRecord& before = *L.groups[i - 1];
      before.flags &= ~kGroupLinkedNext;
      if (L.groups[i]->flags & kGroupOXT) before.flags &= ~kGroupBeforeOXT;
    }
    if (i + 1 < n && !erase[i + 1]) {
      GroupRecord& after = *L.groups[i + 1];
      after.flags &= ~kGroupLinkedPrev;
      if (L.groups[i]->flags & kGroupHHT) after.flags &= ~kGroupAfterHHT;
    }
  }
  if (shiftColumns)
    for (int i = 0; i < n; ++i) {
      GroupRecord& g = *L.groups[i];
      if (!erase[i] && removedBefore[i] > 0 && g.alignColumn != kNotAligned)
        g.alignColumn = g.alignColumn >= removedBefore[i] ? g.alignColumn - removedBefore[i] : 0;
    }
  EraseLayerGroups(layer, erase);
  if (shiftColumns) {
    L.alignLength = L.alignLength >= removed ? L.alignLength - removed : 0;
    gServices.SetAlignScrollRange();
  }
  FindDisulfides(layer);
  thiols.GiveBack();
  L.flags |= kLayerRebuildHydrogens | kLayerRebuildTopologies;
  MarkLayerChanged(layer);
}

// The number text of a group as a number (0 when it has none).
int GroupNumber(const GroupRecord& g) { return std::atoi(g.resNumText); }

// Where Add H2O may put its oxygen around a picked atom: at H-bond
// distance from it, clear of every other heavy atom of the layer and of
// every hydrogen (closer than 1.8 A an oxygen overlaps a hydrogen's shell;
// an H-bond's H...O is no shorter).
constexpr double kWaterNearest = 2.6, kWaterFarthest = 3.2;  // A from the picked atom
constexpr double kWaterRoom = 2.5;                           // A from any other heavy atom
constexpr double kWaterHydrogenRoom = 1.8;                   // A from any hydrogen
constexpr double kRoomReach = 4.0;                           // room is not told apart beyond this

struct WaterSite {
  Point3 place;
  // Distance to the nearest other heavy atom, or to the nearest hydrogen
  // plus the difference of the clearances when less; at most kRoomReach.
  double room;
};

// The sites on shells of 2.6 to 3.2 A (0.1 A apart) around the picked heavy
// atom, directions 10 degrees apart. A picked hydrogen stands for the heavy
// atom of its group nearest to it, the atom that carries it.
std::vector<WaterSite> FindWaterSites(int layer, const PickRecord& pick) {
  const LayerRecord& L = gLayer[layer];
  auto placed = [](const double* p) {
    return std::fabs(p[0]) < 9e80 && std::fabs(p[1]) < 9e80 && std::fabs(p[2]) < 9e80;
  };
  std::vector<double> points, hydrogens;
  std::vector<std::pair<uint32_t, uint32_t>> owners;
  for (uint32_t g = 0; g < static_cast<uint32_t>(L.groupCount()); ++g) {
    const GroupRecord& G = *L.groups[g];
    const int slots = std::min<int>(G.atomCount + std::max(G.hydrogenCount, 0), static_cast<int>(G.coords.size() / 3));
    const std::vector<AtomInfo>* infos = g < L.atomInfos.size() ? &L.atomInfos[g] : nullptr;
    for (int a = 0; a < slots; ++a) {
      const double* p = G.atom(a);
      if (!placed(p)) continue;
      // A HET group lists its hydrogens among its atoms.
      const bool hydrogen =
          a >= G.atomCount || (infos && a < static_cast<int>(infos->size()) && (*infos)[a].element == kElementH);
      if (hydrogen) {
        hydrogens.insert(hydrogens.end(), p, p + 3);
        continue;
      }
      points.insert(points.end(), p, p + 3);
      owners.emplace_back(g, static_cast<uint32_t>(a));
    }
  }
  // The hydrogens the layer's table holds (read from the file or built).
  for (const PolarHydrogen& h : L.polarHydrogens)
    if (placed(h.coords)) hydrogens.insert(hydrogens.end(), h.coords, h.coords + 3);
  Point3 centre(pick.point);
  std::pair<uint32_t, uint32_t> picked{pick.group, pick.atom};
  if (pick.group < static_cast<uint32_t>(L.groupCount()) &&
      pick.atom >= static_cast<uint32_t>(L.groups[pick.group]->atomCount)) {
    double nearest = -1;
    for (size_t k = 0; k < owners.size(); ++k) {
      if (owners[k].first != pick.group) continue;
      const double d = Distance(Point3(&points[3 * k]), Point3(pick.point));
      if (nearest < 0 || d < nearest) {
        nearest = d;
        picked = owners[k];
        centre = Point3(&points[3 * k]);
      }
    }
  }
  SpatialGrid grid, hydrogenGrid;
  BuildSpatialGrid(grid, std::move(points), kRoomReach);
  BuildSpatialGrid(hydrogenGrid, std::move(hydrogens), kWaterHydrogenRoom);
  std::vector<WaterSite> sites;
  const int shells = static_cast<int>(std::lround((kWaterFarthest - kWaterNearest) / 0.1));
  for (int shell = 0; shell <= shells; ++shell) {
    const double radius = kWaterNearest + 0.1 * shell;
    for (int lat = -90; lat <= 90; lat += 10) {
      const double phi = lat * kPi / 180, c = std::cos(phi);
      const double step = std::fabs(c) < 1e-9 ? 1000.0 : 10.0 / c;
      for (double lon = 360; lon >= 0; lon -= step) {
        const double theta = lon * kPi / 180;
        const Point3 place = centre + Point3(c * std::cos(theta), std::sin(phi), c * std::sin(theta)) * radius;
        double room2 = kRoomReach * kRoomReach;
        const double at[3] = {place.x, place.y, place.z};
        VisitPointsWithin(grid, at, kRoomReach, [&](uint32_t k, double d2) {
          if (owners[k] != picked && d2 < room2) room2 = d2;
        });
        if (room2 < kWaterRoom * kWaterRoom) continue;
        // A hydrogen weighs in the room as the heavy atom it would be at
        // its own clearance: of equal sites, the one farther from the
        // hydrogens too.
        double room = std::sqrt(room2);
        const double hydrogenReach = kRoomReach - (kWaterRoom - kWaterHydrogenRoom);
        VisitPointsWithin(hydrogenGrid, at, hydrogenReach, [&](uint32_t, double d2) {
          room = std::min(room, std::sqrt(d2) + (kWaterRoom - kWaterHydrogenRoom));
        });
        if (room >= kWaterRoom) sites.push_back({place, room});
      }
    }
  }
  return sites;
}

}  // namespace

int DeleteGroups(int layer, int first, int n, bool shiftColumns) {
  if (!IsLoadedLayer(layer)) return 0;
  const int count = gLayer[layer].groupCount();
  if (first < 0) {
    n += first;
    first = 0;
  }
  if (n <= 0 || first >= count) return 0;
  if (first + n > count) n = count - first;
  std::vector<bool> erase(static_cast<size_t>(count), false);
  for (int i = first; i < first + n; ++i) erase[i] = true;
  EraseGroupsWhere(layer, erase, shiftColumns);
  return 0;
}

void DeleteTerminalGroups(int layer) {
  if (!IsLoadedLayer(layer)) return;
  const LayerRecord& L = gLayer[layer];
  std::vector<bool> erase(static_cast<size_t>(L.groupCount()), false);
  for (int i = 0; i < L.groupCount(); ++i) erase[i] = IsPseudoGroup(*L.groups[i]);
  EraseGroupsWhere(layer, erase, false);
}

int DeleteSelectedGroups(int layer) {
  if (!IsLoadedLayer(layer)) return 0;
  LayerRecord& L = gLayer[layer];
  const int n = L.groupCount();
  std::vector<bool> erase(static_cast<size_t>(n), false);
  for (int i = 0; i < n; ++i) erase[i] = (L.groups[i]->flags & kGroupSelected) != 0;
  // Pseudo-groups follow their residue.
  for (int i = 0; i < n; ++i) {
    const uint32_t f = L.groups[i]->flags;
    if ((f & kGroupHHT) && i + 1 < n && erase[i + 1]) erase[i] = true;
    if ((f & kGroupOXT) && i > 0 && erase[i - 1]) erase[i] = true;
  }
  int left = 0;
  for (bool e : erase) left += e ? 0 : 1;
  if (left == 0 && n > 0) {
    // Deleting one group after the other stops before the last one: the
    // last group that is no terminal group, with its terminal groups (a
    // C-terminal oxygen alone would leave a layer no file can hold).
    int kept = n - 1;
    while (kept > 0 && IsPseudoGroup(*L.groups[kept])) --kept;
    for (int i = 0; i < n; ++i) erase[i] = i != kept && TerminalGroupResidue(L, i) != kept;
    ShowAlert("One group will be left. Use the Close Layer item of the File menu to remove a layer.");
  }
  EraseGroupsWhere(layer, erase, false);
  for (auto& g : L.groups) g->flags &= ~kGroupSelected;
  return 0;
}

int PickAddWater() {
  if (gPickStep == kNoPickTool) {
    StartPickTool(kPickAddWater, "Pick one atom (or hit 'esc')");
    return 0;
  }
  const PickRecord pick = gPicks[0];
  if (!IsLoadedLayer(pick.layer)) return 1;
  const int layer = pick.layer;
  LayerRecord& L = gLayer[layer];
  // Where the water may go, found before the layer changes: no room leaves
  // the layer as it was and the tool waiting for another atom.
  const std::vector<WaterSite> sites = FindWaterSites(layer, pick);
  if (sites.empty()) {
    ShowAlert("Sorry, there is no room for a water at H-bond distance (2.6 to 3.2 A) from this atom.");
    return 0;
  }
  const int index = L.groupCount();
  try {
    auto water = std::make_unique<GroupRecord>();
    std::vector<AtomInfo> infos;
    const int number = index > 0 ? GroupNumber(*L.groups[index - 1]) + 1 : 1;
    InitGroupHeader(*water, kGroupSolvent | kGroupSelected | kGroupShown, 0, ' ', "HOH", "", kHetCode,
                    Color2Index(gBackgroundColor));
    SetResidueNumberText(water->resNumText, number);
    ResizeGroupAtoms(*water, infos, 1, 0);
    std::memcpy(infos[0].name, " O  ", 5);
    infos[0].element = kElementO;
    infos[0].hbondBits = kAtomDonor | kAtomAcceptor;
    infos[0].bfactor = kNoBFactor;
    infos[0].occupancy = 100;
    for (auto& g : L.groups) g->flags &= ~kGroupSelected;
    InsertLayerGroup(layer, index, std::move(water), std::move(infos));
    MarkLayerChanged(layer);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  // Of the sites with room, the one that clashes least and makes the most
  // H-bonds; of equals, the one farthest from its nearest heavy atom.
  double* oxygen = L.groups[index]->atom(0);
  int best = 0;
  double bestRoom = -1;
  Point3 chosen = sites.front().place;
  for (const WaterSite& site : sites) {
    StorePoint(oxygen, site.place);
    int clash = 0, hbonds = 0;
    CountGroupClashes(layer, index, 0, index, false, nullptr, &clash);
    FindGroupHBonds(layer, index, 0, index, false, nullptr, &hbonds);
    const int score = 3 * clash - hbonds;
    if (bestRoom < 0 || score < best || (score == best && site.room > bestRoom)) {
      best = score;
      bestRoom = site.room;
      chosen = site.place;
    }
  }
  StorePoint(oxygen, chosen);
  gServices.SetControlPanelScrollRange(layer);
  gPendingCurrentLayer = gCurrentLayer;
  gRedrawFlags |= 0xC2F;
  EndPickTool();
  return 0;
}

void RemoveNonPolarHydrogens(int layer) {
  if (!IsLoadedLayer(layer)) return;
  LayerRecord& L = gLayer[layer];
  std::vector<PolarHydrogen> kept;
  for (const PolarHydrogen& h : L.polarHydrogens) {
    int element = 0;
    if (h.group < L.atomInfos.size() && h.atom < L.atomInfos[h.group].size())
      element = L.atomInfos[h.group][h.atom].element;
    const char first = element > 0 && element < kElementCount ? ElementTable[element].symbol[0] : 0;
    if (first == 'N' || first == 'O' || first == 'S') kept.push_back(h);
  }
  if (kept.size() != L.polarHydrogens.size()) MarkLayerChanged(layer);
  L.polarHydrogens.swap(kept);
  L.polarHydrogens.shrink_to_fit();
  L.flags |= kLayerRebuildHydrogens;
}

int PickLoopAnchors(bool database) {
  if (gPickStep == kNoPickTool) {
    AddCTerminalOxygens(gCurrentLayer);
    AddNTerminalHydrogens(gCurrentLayer);
    StartPickTool(kPickLoopAnchors, "Pick 1st anchor (or hit 'esc')");
    gPickVariant = database ? 1 : 0;
    return 1;
  }
  if (gPickStep == 0) {
    if (gPicks[0].layer == gCurrentLayer) AdvancePick(1, "Pick 2nd anchor (or hit 'esc')");
    else ShowAlert("You can only rebuild loops in the current Control Layer.");
    return 1;
  }
  int result = 1;
  const int layer = gPicks[0].layer;
  if (gPicks[1].layer != layer || !IsLoadedLayer(layer)) {
    SysBeep(1);
  } else {
    const int first = static_cast<int>(std::min(gPicks[0].group, gPicks[1].group));
    const int last = static_cast<int>(std::max(gPicks[0].group, gPicks[1].group));
    bool aminoAcids = true;
    for (int g = first; g <= last && g < gLayer[layer].groupCount(); ++g)
      if (!IsAminoAcidGroup(*gLayer[layer].groups[g])) aminoAcids = false;
    if (last - first < 3) {
      ShowAlert("It is impossible to rebuild a loop containing less than 2 amino-acids");
    } else if (!aminoAcids) {
      ShowAlert("You can only rebuild loops with amino acids. (the segment contains HETATM or HHT or OXT).");
    } else {
      gLoopsFound = 0;
      if (database) SearchLoopDb(layer, first, last - first);
      else BuildLoopsByPhiPsi(layer, first, last - first);
      if (!database && gLoopsFound == 0)
        ShowAlert("Sorry, no loop could be found with the list of Phi/Psi angles you have provided.");
      result = 0;
    }
  }
  gRedrawFlags |= kRedrawDisplay;
  EndPickTool();
  return result;
}
