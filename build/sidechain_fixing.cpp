// Quick and exhaustive side-chain fixing (see sidechain_fixing.h).
#include "build/sidechain_fixing.h"

#include <vector>

#include "build/build_hooks.h"
#include "build/mutation.h"
#include "build/rotamer_contacts.h"
#include "model/alerts.h"
#include "model/dictionary.h"
#include "model/group_kinds.h"
#include "model/hbonds.h"
#include "model/hydrogen_edits.h"
#include "model/group_spheres.h"
#include "model/layer_lifecycle.h"
#include "model/progress_clock.h"
#include "model/rotamer_library.h"
#include "model/selection.h"
#include "model/settings.h"
#include "model/state.h"

int16_t gLoopClashScore = 0;
uint64_t gExhaustiveCombinations = 0;
uint64_t gExhaustiveEvaluated = 0;

namespace {

constexpr int kFixingMessage = 27;  // "Fixing Sidechains..."

// A residue the rotamer library can rebuild.
bool HasRotamers(const GroupRecord& g) {
  return IsAminoAcidGroup(g) && g.code != 'X' && FindAminoAcidByCode(g.code) >= 0;
}

bool MayMove(const GroupRecord& g) { return HasRotamers(g); }

struct SideChain {
  int group = 0;
  std::vector<uint32_t> partners;  // groups any of its rotamers can touch
  int count = 0;
  std::vector<bool> allowed;
  int current = 0;
  int best = 0;
  double energy = 0;
};

double SideChainEnergy(int layer, const SideChain& s) {
  if (gBuildHooks.ComputeEnergy) return gBuildHooks.ComputeEnergy(layer, s.group, s.group + 1, 0x760);
  return ScoreGroupContacts(layer, s.group, s.partners, false);
}

// The same type in another rotamer: MutateGroup (code 0, rotamer) without a
// pending mutation, over the partners found once.
void PutRotamer(int layer, const SideChain& s, int rotamer) {
  gMutationLayer = layer;
  gMutationGroup = s.group;
  gMutationActive = 0;
  LayerRecord& L = gLayer[layer];
  if (!L.hbonds.empty()) RemoveGroupHBonds(layer, s.group);
  if (!L.polarHydrogens.empty()) {
    RemoveGroupHydrogens(layer, s.group);
    L.hbonds.clear();
  }
  const GroupRecord& g = *L.groups[s.group];
  SelectRotamerRange(g.code, g.flags);
  gRotamerIndex = rotamer;
  ApplyRotamerAmong(s.partners);
}

int LowestAllowed(const SideChain& s) {
  for (int r = 0; r < s.count; ++r)
    if (s.allowed[r]) return r;
  return 0;
}

int NextAllowed(const SideChain& s, int r) {
  for (int k = r + 1; k < s.count; ++k)
    if (s.allowed[k]) return k;
  return -1;
}

}  // namespace

int CountSideChainClashes(int layer, int g, int first, int last) {
  if (!IsLoadedLayer(layer)) return 0;
  const LayerRecord& L = gLayer[layer];
  if (g < 0 || g >= L.groupCount()) return 0;
  const GroupRecord& G = *L.groups[g];
  const double r2 = gHBondMinDist * gHBondMinDist;
  const bool aminoG = IsAminoAcidGroup(G);
  int count = 0;
  for (int h = std::max(first, 0); h < std::min(last, L.groupCount()); ++h) {
    if (h == g) continue;
    const GroupRecord& H = *L.groups[h];
    if (aminoG && IsAminoAcidGroup(H) && DistanceSquared(Point3(G.atom(1)), Point3(H.atom(1))) > 400) continue;
    const int partnerAtoms = std::min(H.atomCount, 5);
    for (int a = 4; a < G.atomCount; ++a) {
      if (IsUnplaced(G.atom(a)[0])) continue;
      for (int b = 0; b < partnerAtoms; ++b) {
        if (IsUnplaced(H.atom(b)[0])) continue;
        const double d2 = DistanceSquared(Point3(G.atom(a)), Point3(H.atom(b)));
        if (d2 > 0.00025 && d2 < r2) ++count;
      }
    }
  }
  return count;
}

std::vector<bool> AllowedRotamers(int layer, int g) {
  std::vector<bool> allowed;
  if (!IsLoadedLayer(layer) || g < 0 || g >= gLayer[layer].groupCount()) return allowed;
  const GroupRecord& group = *gLayer[layer].groups[g];
  if (!HasRotamers(group)) return allowed;
  const RotamerRange range = LookupRotamerRange(group.code, group.flags);
  allowed.assign(range.count, false);
  bool any = false;
  SideChain s;
  s.group = g;
  CollectContactPartners(layer, g, RotamerReach(group.code, group.flags, group.atomCount - 4), s.partners);
  for (int r = 0; r < static_cast<int>(range.count); ++r) {
    PutRotamer(layer, s, r);
    if (CountSideChainClashes(layer, g, 0, gLayer[layer].groupCount()) <= 1) allowed[r] = any = true;
  }
  if (!any) allowed.assign(range.count, true);
  return allowed;
}

void FixSideChainsQuick(int layer, int first, int end, bool progress) {
  if (!IsLoadedLayer(layer)) return;
  LayerRecord& L = gLayer[layer];
  first = std::max(first, 0);
  end = std::min(end, L.groupCount());
  if (first >= end) return;
  const bool whole = first == 0 && end == L.groupCount();
  // The fixing takes over the mutation's state: a pending mutation is
  // accepted or discarded first, as the user answers.
  if (gMutationActive) SettlePendingEdits();
  const long total = whole ? CountSelectedGroups(layer) : 0;
  ProgressClock clock(whole ? 1.0 : 40.0);
  FreeLayerHBonds(layer);
  gMutationLayer = layer;
  GroupSpheres spheres;
  BuildGroupSpheres(L, spheres, MayMove);
  std::vector<uint32_t> partners;
  int16_t sum = 0;
  long done = 0;
  bool changed = false;
  auto treat = [&](int i) {
    GroupRecord& g = *L.groups[i];
    if (whole && !(g.flags & kGroupSelected)) return;
    if (g.code > 'Y') return;
    ++done;
    if (g.code == 'G' || !HasRotamers(g)) return;
    gMutationGroup = i;
    gMutationActive = 0;
    SelectRotamerRange(g.code, g.flags);
    if (gRotamerCount == 0) return;
    FindContactPartners(L, spheres, i, partners);
    const std::vector<double> before = GroupCoordinates(layer, i);
    gRotamerIndex = ChooseBestRotamer(partners);
    sum = static_cast<int16_t>(sum + ApplyRotamerAmong(partners));
    MoveHydrogensWithCarriers(layer, i, before);
    changed = true;
  };
  for (int lo = first, hi = end - 1; lo <= hi; ++lo, --hi) {
    treat(lo);
    if (hi > lo) treat(hi);
    if (progress && clock.Report(kFixingMessage, total, done)) break;
  }
  gMutationActive = 0;
  if (progress) clock.Close();
  if (!whole) gLoopClashScore = sum;
  if (changed) MarkLayerChanged(layer);
}

void SelectEnergyNeighbours(int layer) {
  CopyGroupFlag(layer, kGroupSelected, kGroupScratch);
  gNeighborRadius = gNonBondedCutoff;
  gNeighborAllLayers = 0;
  gNeighborAction = 2;
  if (gBuildHooks.MarkNeighborsOfSelection) gBuildHooks.MarkNeighborsOfSelection(layer);
  CopyGroupFlag(layer, kGroupSelected, kGroupSavedSelection);
}

void FixSideChainsExhaustive(int layer) {
  if (!IsLoadedLayer(layer)) return;
  LayerRecord& L = gLayer[layer];
  if (gMutationActive) SettlePendingEdits();
  gMutationLayer = layer;
  std::vector<SideChain> chains;
  for (int i = 0; i < L.groupCount(); ++i) {
    const GroupRecord& g = *L.groups[i];
    if (!(g.flags & kGroupSelected) || g.code == 'G' || !HasRotamers(g)) continue;
    if (static_cast<int>(chains.size()) == kMaxExhaustiveSideChains) {
      ShowAlertWithNumber("Too many simultaneously selected sidechains. Max = ", kMaxExhaustiveSideChains);
      return;
    }
    const RotamerRange range = LookupRotamerRange(g.code, g.flags);
    if (range.count == 0) continue;
    SideChain s;
    s.group = i;
    CollectContactPartners(layer, i, RotamerReach(g.code, g.flags, g.atomCount - 4), s.partners);
    s.count = static_cast<int>(range.count);
    s.allowed.assign(range.count, false);
    chains.push_back(std::move(s));
  }
  const double savedDisulfide = gDisulfideDistSq;
  gDisulfideDistSq = 6.76;

  gExhaustiveCombinations = chains.empty() ? 0 : 1;
  gExhaustiveEvaluated = 0;
  for (SideChain& s : chains) {
    s.allowed = AllowedRotamers(layer, s.group);
    uint64_t allowed = 0;
    for (bool a : s.allowed) allowed += a ? 1 : 0;
    gExhaustiveCombinations *= allowed;
  }

  SelectEnergyNeighbours(layer);

  if (!chains.empty()) {
    double lowest = 0;
    for (SideChain& s : chains) {
      s.current = s.best = LowestAllowed(s);
      PutRotamer(layer, s, s.current);
    }
    for (SideChain& s : chains) lowest += s.energy = SideChainEnergy(layer, s);
    gExhaustiveEvaluated = 1;
    ProgressClock clock;
    const size_t n = chains.size();
    for (;;) {
      size_t digit = 0;
      for (; digit < n; ++digit) {
        const int next = NextAllowed(chains[digit], chains[digit].current);
        if (next >= 0) {
          chains[digit].current = next;
          break;
        }
        chains[digit].current = LowestAllowed(chains[digit]);
      }
      if (digit == n) break;
      for (size_t k = 0; k <= digit; ++k) PutRotamer(layer, chains[k], chains[k].current);
      double total = 0;
      for (SideChain& s : chains) total += s.energy = SideChainEnergy(layer, s);
      if (total < lowest) {
        lowest = total;
        for (SideChain& s : chains) s.best = s.current;
      }
      ++gExhaustiveEvaluated;
      if (clock.Report(kFixingMessage, static_cast<long>(gExhaustiveCombinations),
                       static_cast<long>(gExhaustiveEvaluated)))
        break;
    }
    for (SideChain& s : chains) {
      PutRotamer(layer, s, s.best);
      s.energy = SideChainEnergy(layer, s);
    }
    clock.Close();
    MarkLayerChanged(layer);
  }
  gMutationActive = 0;
  gDisulfideDistSq = savedDisulfide;
  CopyGroupFlag(layer, kGroupScratch, kGroupSelected);
}

void DoFixSidechainsCommand(int item, bool allLayers) {
  if (item == 3) {
    ShowAlert("In development.");
    return;
  }
  if (item != 1 && item != 2) return;
  if (!IsLoadedLayer(gCurrentLayer)) return;
  SettlePendingEdits();
  const int first = allLayers ? 0 : gCurrentLayer, last = allLayers ? gLastLayer : gCurrentLayer;
  for (int layer = first; layer <= last; ++layer) {
    if (item == 1) {
      FixSideChainsQuick(layer, 0, gLayer[layer].groupCount(), true);
    } else {
      if (gBuildHooks.AddCTerminalOxygens) gBuildHooks.AddCTerminalOxygens(layer);
      if (gBuildHooks.BuildHydrogenTable) gBuildHooks.BuildHydrogenTable(layer);
      FixSideChainsExhaustive(layer);
    }
  }
  gRedrawFlags |= kRedrawDisplay;
}
