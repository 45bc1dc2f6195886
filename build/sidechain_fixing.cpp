// Quick and exhaustive side-chain fixing (see sidechain_fixing.h).
#include "build/sidechain_fixing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "build/build_hooks.h"
#include "build/force_field.h"
#include "build/hydrogens.h"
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
double gExhaustiveLowest = 0;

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
  bool byEnergy = true;  // false: the contact score ranks instead
};

constexpr uint32_t kSideChainEnergyTerms = 0x760;

double SideChainEnergy(int layer, const SideChain& s) {
  if (s.byEnergy) return ComputeEnergy(layer, s.group, s.group + 1, kSideChainEnergyTerms);
  return ScoreGroupContacts(layer, s.group, s.partners, false);
}

// The force field ranks the combinations when it can give every side chain
// an energy; otherwise (no parameter files, a residue without a topology)
// the contact score ranks them all, so that one measure decides.
void ChooseMeasure(int layer, std::vector<SideChain>& chains) {
  bool byEnergy = ForceFieldReady();
  for (const SideChain& s : chains)
    if (byEnergy && !ForceFieldEnergy(layer, s.group, s.group + 1, kSideChainEnergyTerms)) byEnergy = false;
  for (SideChain& s : chains) s.byEnergy = byEnergy;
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

// Steps the side chains' rotamers to the next combination, the first chain
// turning fastest, and answers the highest chain that changed; the count of
// chains once every combination has been seen (all back at their first).
size_t StepCombination(std::vector<SideChain>& chains) {
  size_t digit = 0;
  for (; digit < chains.size(); ++digit) {
    const int next = NextAllowed(chains[digit], chains[digit].current);
    if (next >= 0) {
      chains[digit].current = next;
      break;
    }
    chains[digit].current = LowestAllowed(chains[digit]);
  }
  return digit;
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
  ExtendSelectionByDistance(layer, gNeighborRadius);
  CopyGroupFlag(layer, kGroupSelected, kGroupSavedSelection);
}

namespace {

// The search proper over chains, each at its lowest allowed rotamer: leaves
// best in every chain and returns the lowest total found.
using ExhaustiveSearch = double (*)(int layer, std::vector<SideChain>& chains, ProgressClock& clock);

// Recomputes the energy of every side chain for every combination.
double SearchByRecompute(int layer, std::vector<SideChain>& chains, ProgressClock& clock) {
  double lowest = 0;
  for (SideChain& s : chains) lowest += s.energy = SideChainEnergy(layer, s);
  gExhaustiveEvaluated = 1;
  const size_t n = chains.size();
  for (;;) {
    const size_t digit = StepCombination(chains);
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
  return lowest;
}

// Farthest any atom of the group (hydrogens included) can be from its CA
// over the rotamers of its range.
double ChainBound(const LayerRecord& L, int g) {
  const GroupRecord& G = *L.groups[g];
  return std::max(RotamerReach(G.code, G.flags, G.atomCount - 4), 2.6) + 1.2;
}

// The energy of a side chain is the sum of its terms with what does not move
// and of its terms with each other moving side chain, the latter depending
// on the two rotamers only. With every chain at a reference rotamer (its
// lowest allowed), single[s][r] is the energy of s at r; the change of the
// energies of s and t when t leaves its reference too is the pair table of
// (s, t). The total of a combination is the sum of its singles and of its
// pair entries: one energy per rotamer and two per rotamer pair, instead of
// one per side chain and combination. Pairs whose atoms can never come
// within the neighbour radius have no table.
double SearchBySums(int layer, std::vector<SideChain>& chains, ProgressClock& clock) {
  const LayerRecord& L = gLayer[layer];
  const size_t n = chains.size();
  std::vector<std::vector<double>> single(n);
  for (size_t s = 0; s < n; ++s) {
    SideChain& c = chains[s];
    single[s].assign(static_cast<size_t>(c.count), 0.0);
    for (int r = LowestAllowed(c); r >= 0; r = NextAllowed(c, r)) {
      PutRotamer(layer, c, r);
      single[s][static_cast<size_t>(r)] = SideChainEnergy(layer, c);
    }
    PutRotamer(layer, c, c.current);
  }
  const bool everywhere = gNonBondedCutoff == 0;
  // pair[s * n + t] for s < t: rows of chain s's rotamers, columns of t's.
  std::vector<std::vector<double>> pair(n * n);
  for (size_t s = 0; s < n; ++s)
    for (size_t t = s + 1; t < n; ++t) {
      SideChain &a = chains[s], &b = chains[t];
      const GroupRecord &A = *L.groups[a.group], &B = *L.groups[b.group];
      if (!everywhere && !IsUnplaced(A.atom(1)[0]) && !IsUnplaced(B.atom(1)[0]) &&
          std::sqrt(DistanceSquared(Point3(A.atom(1)), Point3(B.atom(1)))) >
              gNeighborRadius + ChainBound(L, a.group) + ChainBound(L, b.group))
        continue;
      std::vector<double>& table = pair[s * n + t];
      table.assign(static_cast<size_t>(a.count) * static_cast<size_t>(b.count), 0.0);
      for (int ra = LowestAllowed(a); ra >= 0; ra = NextAllowed(a, ra)) {
        PutRotamer(layer, a, ra);
        for (int rb = NextAllowed(b, LowestAllowed(b)); rb >= 0; rb = NextAllowed(b, rb)) {
          PutRotamer(layer, b, rb);
          table[static_cast<size_t>(ra) * static_cast<size_t>(b.count) + static_cast<size_t>(rb)] =
              (SideChainEnergy(layer, a) - single[s][static_cast<size_t>(ra)]) +
              (SideChainEnergy(layer, b) - single[t][static_cast<size_t>(rb)]);
        }
        PutRotamer(layer, b, b.current);
      }
      PutRotamer(layer, a, a.current);
    }

  // partial[k]: the singles of chains k.. and the pairs among them; a change
  // of digits 0..d renews partial[d] down to partial[0].
  std::vector<double> partial(n + 1, 0.0);
  auto renew = [&](size_t top) {
    for (size_t k = top + 1; k-- > 0;) {
      const size_t rk = static_cast<size_t>(chains[k].current);
      double sum = partial[k + 1] + single[k][rk];
      for (size_t t = k + 1; t < n; ++t) {
        const std::vector<double>& table = pair[k * n + t];
        if (!table.empty())
          sum += table[rk * static_cast<size_t>(chains[t].count) + static_cast<size_t>(chains[t].current)];
      }
      partial[k] = sum;
    }
  };
  renew(n - 1);
  double lowest = partial[0];
  gExhaustiveEvaluated = 1;
  for (;;) {
    const size_t digit = StepCombination(chains);
    if (digit == n) break;
    renew(digit);
    if (partial[0] < lowest) {
      lowest = partial[0];
      for (SideChain& s : chains) s.best = s.current;
    }
    ++gExhaustiveEvaluated;
    if (clock.Report(kFixingMessage, static_cast<long>(gExhaustiveCombinations),
                     static_cast<long>(gExhaustiveEvaluated)))
      break;
  }
  return lowest;
}

void RunExhaustive(int layer, ExhaustiveSearch search) {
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
    for (SideChain& s : chains) {
      s.current = s.best = LowestAllowed(s);
      PutRotamer(layer, s, s.current);
    }
    ChooseMeasure(layer, chains);
    ProgressClock clock;
    gExhaustiveLowest = search(layer, chains, clock);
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

}  // namespace

void FixSideChainsExhaustive(int layer) { RunExhaustive(layer, SearchBySums); }

void FixSideChainsExhaustiveByRecompute(int layer) { RunExhaustive(layer, SearchByRecompute); }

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
      BuildHydrogenTable(layer);
      FixSideChainsExhaustive(layer);
    }
  }
  gRedrawFlags |= kRedrawDisplay;
  // The exhaustive search widens the selection to the neighbourhood while it
  // works, and a window drawn meanwhile (behind the progress box, or as the
  // error list opened) shows that wider selection until it is drawn again.
  if (item == 2) gRedrawFlags |= kRedrawPanelRows | kRedrawAlign | kRedrawRama;
}
