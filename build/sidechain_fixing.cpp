// Quick and exhaustive side-chain fixing (see sidechain_fixing.h).
#include "build/sidechain_fixing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "build/build_hooks.h"
#include "build/energy_terms.h"
#include "build/force_field.h"
#include "build/force_field_params.h"
#include "build/hydrogens.h"
#include "build/mutation.h"
#include "build/rotamer_contacts.h"
#include "build/topology.h"
#include "build/topology_assign.h"
#include "model/alerts.h"
#include "model/dictionary.h"
#include "model/disulfides.h"
#include "model/geometry.h"
#include "model/group_kinds.h"
#include "model/hbonds.h"
#include "model/hydrogen_edits.h"
#include "model/group_spheres.h"
#include "model/layer_lifecycle.h"
#include "model/layer_writer.h"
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

// The groups whose side chains a search turns: the hydrogens of a searched
// side chain are placed from its own atoms and the groups that stay, so
// that its energy depends on its own rotamer and the positions of the
// others' atoms alone.
std::vector<bool> gSearched;

// The same type in another rotamer: MutateGroup (code 0, rotamer) without a
// pending mutation, over the partners found once; the force field's
// hydrogens of the side chain placed on it. The model's own hydrogens are
// left to the caller, who moves them with their carriers once at the end.
void PutRotamer(int layer, const SideChain& s, int rotamer) {
  gMutationLayer = layer;
  gMutationGroup = s.group;
  gMutationActive = 0;
  LayerRecord& L = gLayer[layer];
  const GroupRecord& g = *L.groups[s.group];
  SelectRotamerRange(g.code, g.flags);
  gRotamerIndex = rotamer;
  ApplyRotamerAmong(s.partners);
  // A cysteine that made or broke a bridge has other hydrogens.
  if (g.code == 'C' && !TopologiesCurrent(L)) AssignTopologies(layer);
  if (g.topology != kNoTopology) {
    HydrogenPlacement how;
    how.ignoredGroups = gSearched.empty() ? nullptr : &gSearched;
    how.sideChainOnly = true;
    PlaceGroupHydrogens(layer, s.group, how);
  }
}

// The non-bonded energy of one atom pair of the force field (kJ mol-1):
// kind -1 a normal pair, 1 a 1-4 pair.
double PairEnergy(const double* pu, const AtomInfo& iu, const double* pv, const AtomInfo& iv, int kind) {
  const ForceFieldParams& ff = gForceFieldParams;
  const int types = static_cast<int>(ff.nonBonded.size());
  const int tu = iu.ffType - 1, tv = iv.ffType - 1;
  double c6 = 0, c12 = 0;
  if (kind == kPairOneFour) {
    OneFourParams(tu, tv, c12, c6);
  } else if (tu >= 0 && tv >= 0 && tu < types && tv < types) {
    c6 = ff.nonBonded[tu].sqrtC6 * ff.nonBonded[tv].sqrtC6;
    c12 = ff.nonBonded[tu].sqrtC12[SelectionVariant(tu, tv) - 1] * ff.nonBonded[tv].sqrtC12[SelectionVariant(tv, tu) - 1];
  }
  const double dx = pu[0] - pv[0], dy = pu[1] - pv[1], dz = pu[2] - pv[2];
  const double r2 = 0.01 * (dx * dx + dy * dy + dz * dz);
  if (!(r2 > 1e-12)) return 0;
  const double r6 = r2 * r2 * r2;
  return c12 / (r6 * r6) - c6 / r6 + 138.9354 * iu.charge * iv.charge / std::sqrt(r2);
}

bool Usable(const double* p) { return !IsUnplaced(p[0]) && !IsUnplaced(p[1]) && !IsUnplaced(p[2]); }

// The atoms of a group as an energy sees them: coordinates (heavy atoms and
// hydrogen slots) and their records.
struct AtomSet {
  int group = 0;
  const double* coords = nullptr;
  int count = 0;
};

AtomSet AtomsOf(const LayerRecord& L, int g, const double* coords = nullptr) {
  const GroupRecord& G = *L.groups[g];
  AtomSet a;
  a.group = g;
  a.coords = coords ? coords : G.coords.data();
  a.count = std::min<int>(G.atomCount + G.hydrogenCount, static_cast<int>(L.atomInfos[g].size()));
  a.count = std::min<int>(a.count, static_cast<int>(G.coords.size() / 3));
  return a;
}

// The non-bonded energy between two groups' atoms (a.group != b.group), 0
// when no atom of one lies within the neighbour radius of an atom of the
// other (everywhere: always counted). The pair list of the atom of the
// lower group names the pairs skipped or taken as 1-4.
double Interaction(const LayerRecord& L, const AtomSet& a, const AtomSet& b, double radius2, bool everywhere) {
  const AtomSet& lo = a.group < b.group ? a : b;
  const AtomSet& hi = a.group < b.group ? b : a;
  bool near = everywhere;
  for (int u = 0; u < lo.count && !near; ++u) {
    const double* pu = lo.coords + 3 * u;
    if (!Usable(pu)) continue;
    for (int v = 0; v < hi.count && !near; ++v) {
      const double* pv = hi.coords + 3 * v;
      if (!Usable(pv)) continue;
      const double dx = pu[0] - pv[0], dy = pu[1] - pv[1], dz = pu[2] - pv[2];
      near = dx * dx + dy * dy + dz * dz <= radius2;
    }
  }
  if (!near) return 0;
  double e = 0;
  for (int u = 0; u < lo.count; ++u) {
    const double* pu = lo.coords + 3 * u;
    if (!Usable(pu)) continue;
    const AtomInfo& iu = L.atomInfos[lo.group][u];
    for (int v = 0; v < hi.count; ++v) {
      const double* pv = hi.coords + 3 * v;
      if (!Usable(pv)) continue;
      int kind = -1;
      if (!iu.exclusions.empty() && !FindPair(iu.exclusions, hi.group, v, kind)) kind = -1;
      if (kind == kPairSkipped) continue;
      e += PairEnergy(pu, iu, pv, L.atomInfos[hi.group][v], kind);
    }
  }
  return e;
}

// The non-bonded pairs within one group.
double Within(const LayerRecord& L, const AtomSet& a) {
  double e = 0;
  for (int u = 0; u < a.count; ++u) {
    const double* pu = a.coords + 3 * u;
    if (!Usable(pu)) continue;
    const AtomInfo& iu = L.atomInfos[a.group][u];
    for (int v = u + 1; v < a.count; ++v) {
      const double* pv = a.coords + 3 * v;
      if (!Usable(pv)) continue;
      int kind = -1;
      if (!iu.exclusions.empty() && !FindPair(iu.exclusions, a.group, v, kind)) kind = -1;
      if (kind == kPairSkipped) continue;
      e += PairEnergy(pu, iu, pv, L.atomInfos[a.group][v], kind);
    }
  }
  return e;
}

// The energy a search gives a side chain: the Lennard-Jones and Coulomb
// energy (the terms of the search's mask, 0x760) of its group's pairs
// within the group and with every group that has an atom within the
// neighbour radius of one of its atoms, summed in double. It depends on the
// atoms' positions only, so a combination's total is the sum of the
// rotamers' energies with what stays and of the rotamer pairs' energies
// with each other, exactly as recomputing every side chain gives it.
struct SearchEnergy {
  int layer = 0;
  double radius2 = 0;
  bool everywhere = false;
  std::vector<std::vector<int>> candidates;  // per chain: the groups that may come within the radius

  double Of(const SideChain& s, size_t index) const {
    const LayerRecord& L = gLayer[layer];
    const AtomSet own = AtomsOf(L, s.group);
    double e = Within(L, own);
    for (int g : candidates[index]) e += Interaction(L, own, AtomsOf(L, g), radius2, everywhere);
    return e;
  }
};

// The farthest any atom of the group (hydrogens included) can be from its
// CA over the rotamers of its range.
double ChainBound(const LayerRecord& L, int g) {
  const GroupRecord& G = *L.groups[g];
  return std::max(RotamerReach(G.code, G.flags, G.atomCount - 4), 2.6) + 1.2;
}

SearchEnergy MakeSearchEnergy(int layer, const std::vector<SideChain>& chains) {
  const LayerRecord& L = gLayer[layer];
  SearchEnergy e;
  e.layer = layer;
  e.everywhere = gNonBondedCutoff == 0;
  e.radius2 = gNeighborRadius * gNeighborRadius;
  const int n = L.groupCount();
  e.candidates.resize(chains.size());
  for (size_t k = 0; k < chains.size(); ++k) {
    const int s = chains[k].group;
    const Point3 ca(L.groups[s]->atom(1));
    const double reach = gNeighborRadius + ChainBound(L, s);
    for (int g = 0; g < n; ++g) {
      const GroupRecord& G = *L.groups[g];
      if (g == s || G.topology == kNoTopology) continue;
      bool may = e.everywhere || IsUnplaced(ca.x);
      if (!may && g < static_cast<int>(gSearched.size()) && gSearched[g]) {
        // Another searched side chain: by the reach of both.
        may = IsUnplaced(G.atom(1)[0]) || Distance(ca, Point3(G.atom(1))) <= reach + ChainBound(L, g);
      } else if (!may) {
        const AtomSet atoms = AtomsOf(L, g);
        for (int a = 0; a < atoms.count && !may; ++a)
          may = Usable(atoms.coords + 3 * a) && Distance(ca, Point3(atoms.coords + 3 * a)) <= reach;
      }
      if (may) e.candidates[k].push_back(g);
    }
  }
  return e;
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
  const std::vector<double> before = group.coords;
  for (int r = 0; r < static_cast<int>(range.count); ++r) {
    PutRotamer(layer, s, r);
    if (CountSideChainClashes(layer, g, 0, gLayer[layer].groupCount()) <= 1) allowed[r] = any = true;
  }
  if (!any) allowed.assign(range.count, true);
  // The side chain as it was (its hydrogens in the model never moved).
  gLayer[layer].groups[g]->coords = before;
  if (group.code == 'C') FindDisulfides(layer);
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
  // The hydrogens of every side chain turned follow their carriers at the
  // end (the rotamers are chosen on heavy atoms alone); a free cysteine's,
  // taken while a rotamer bonded its sulfur, come back first.
  const ThiolHydrogens thiols(layer);
  CarrierFollower follow(layer, first, end - 1);
  gMutationLayer = layer;
  // Only the side chains treated below move; the others' spheres hold their
  // atoms as they stand.
  GroupSpheres spheres;
  BuildGroupSpheres(L, spheres, [&](int i) {
    const GroupRecord& g = *L.groups[i];
    return i >= first && i < end && (!whole || (g.flags & kGroupSelected)) && MayMove(g);
  });
  std::vector<uint32_t> partners;
  int16_t sum = 0;
  long done = 0;
  bool treated = false;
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
    gRotamerIndex = ChooseBestRotamer(partners);
    sum = static_cast<int16_t>(sum + ApplyRotamerAmong(partners));
    treated = true;
  };
  for (int lo = first, hi = end - 1; lo <= hi; ++lo, --hi) {
    treat(lo);
    if (hi > lo) treat(hi);
    if (progress && clock.Report(kFixingMessage, total, done)) break;
  }
  gMutationActive = 0;
  thiols.GiveBack();
  if (progress) clock.Close();
  if (!whole) gLoopClashScore = sum;
  // An edit of the model; whether it changed what a save writes, which
  // marks the layer changed, is for the command to say (a loop click
  // rebuilds its side chains from parked atoms).
  if (treated) CountModelEdit(layer);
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
// best in every chain and returns the lowest total found; true in cancelled
// when the user cancelled before any combination had a total.
using ExhaustiveSearch = double (*)(int layer, std::vector<SideChain>& chains, const SearchEnergy& energy,
                                    ProgressClock& clock, bool& cancelled);

double ChainEnergy(int layer, const SideChain& s, size_t index, const SearchEnergy& energy) {
  if (s.byEnergy) return energy.Of(s, index);
  return ScoreGroupContacts(layer, s.group, s.partners, false);
}

bool ReportSearch(ProgressClock& clock) {
  return clock.Report(kFixingMessage, static_cast<long>(gExhaustiveCombinations),
                      static_cast<long>(gExhaustiveEvaluated));
}

// Recomputes the energy of every side chain for every combination.
double SearchByRecompute(int layer, std::vector<SideChain>& chains, const SearchEnergy& energy, ProgressClock& clock,
                         bool& cancelled) {
  cancelled = false;
  double lowest = 0;
  for (size_t k = 0; k < chains.size(); ++k) lowest += chains[k].energy = ChainEnergy(layer, chains[k], k, energy);
  gExhaustiveEvaluated = 1;
  const size_t n = chains.size();
  for (;;) {
    const size_t digit = StepCombination(chains);
    if (digit == n) break;
    for (size_t k = 0; k <= digit; ++k) PutRotamer(layer, chains[k], chains[k].current);
    double total = 0;
    for (size_t k = 0; k < n; ++k) total += chains[k].energy = ChainEnergy(layer, chains[k], k, energy);
    if (total < lowest) {
      lowest = total;
      for (SideChain& s : chains) s.best = s.current;
    }
    ++gExhaustiveEvaluated;
    if (ReportSearch(clock)) break;
  }
  return lowest;
}

// A side chain's energy is the sum of its terms with what does not move and
// of its terms with each other moving side chain, the latter depending on
// the two rotamers only. With every chain at a reference rotamer R (its
// lowest allowed), single[s][r] is the energy of s at r; the total of a
// combination is the sum of its singles and, for each pair of side chains
// s < t, of 2 V(rs, rt) - V(rs, Rt) - V(Rs, rt), V being the energy between
// their atoms: one energy per rotamer and one interaction per rotamer pair,
// instead of one energy per side chain and combination. Pairs whose atoms
// can never come within the neighbour radius have no table. The contact
// score, which is no sum over atom pairs, is measured the same way.
double SearchBySums(int layer, std::vector<SideChain>& chains, const SearchEnergy& energy, ProgressClock& clock,
                    bool& cancelled) {
  cancelled = false;
  const LayerRecord& L = gLayer[layer];
  const size_t n = chains.size();
  const bool byEnergy = !chains.empty() && chains[0].byEnergy;
  std::vector<std::vector<double>> single(n);
  // The atoms of every allowed rotamer, as PutRotamer leaves them.
  std::vector<std::vector<std::vector<double>>> atoms(n);
  for (size_t s = 0; s < n; ++s) {
    SideChain& c = chains[s];
    single[s].assign(static_cast<size_t>(c.count), 0.0);
    atoms[s].resize(static_cast<size_t>(c.count));
    for (int r = LowestAllowed(c); r >= 0; r = NextAllowed(c, r)) {
      PutRotamer(layer, c, r);
      single[s][static_cast<size_t>(r)] = ChainEnergy(layer, c, s, energy);
      atoms[s][static_cast<size_t>(r)] = L.groups[c.group]->coords;
      if (ReportSearch(clock)) {
        cancelled = true;
        return 0;
      }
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
          Distance(Point3(A.atom(1)), Point3(B.atom(1))) >
              gNeighborRadius + ChainBound(L, a.group) + ChainBound(L, b.group))
        continue;
      std::vector<double>& table = pair[s * n + t];
      const size_t columns = static_cast<size_t>(b.count);
      table.assign(static_cast<size_t>(a.count) * columns, 0.0);
      if (byEnergy) {
        auto interaction = [&](int ra, int rb) {
          return Interaction(L, AtomsOf(L, a.group, atoms[s][static_cast<size_t>(ra)].data()),
                             AtomsOf(L, b.group, atoms[t][static_cast<size_t>(rb)].data()), energy.radius2,
                             energy.everywhere);
        };
        std::vector<double> toRb(static_cast<size_t>(b.count), 0.0);  // V(Ra, rb)
        for (int rb = LowestAllowed(b); rb >= 0; rb = NextAllowed(b, rb))
          toRb[static_cast<size_t>(rb)] = interaction(a.current, rb);
        for (int ra = LowestAllowed(a); ra >= 0; ra = NextAllowed(a, ra)) {
          const double toReference = interaction(ra, b.current);  // V(ra, Rb)
          for (int rb = LowestAllowed(b); rb >= 0; rb = NextAllowed(b, rb))
            table[static_cast<size_t>(ra) * columns + static_cast<size_t>(rb)] =
                2 * interaction(ra, rb) - toReference - toRb[static_cast<size_t>(rb)];
        }
      } else {
        for (int ra = LowestAllowed(a); ra >= 0; ra = NextAllowed(a, ra)) {
          PutRotamer(layer, a, ra);
          for (int rb = LowestAllowed(b); rb >= 0; rb = NextAllowed(b, rb)) {
            PutRotamer(layer, b, rb);
            table[static_cast<size_t>(ra) * columns + static_cast<size_t>(rb)] =
                (ChainEnergy(layer, a, s, energy) - single[s][static_cast<size_t>(ra)]) +
                (ChainEnergy(layer, b, t, energy) - single[t][static_cast<size_t>(rb)]);
          }
          PutRotamer(layer, b, b.current);
        }
        PutRotamer(layer, a, a.current);
      }
      if (ReportSearch(clock)) {
        cancelled = true;
        return 0;
      }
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
    if (ReportSearch(clock)) break;
  }
  return lowest;
}

void RunExhaustive(int layer, ExhaustiveSearch search) {
  if (!IsLoadedLayer(layer)) return;
  LayerRecord& L = gLayer[layer];
  if (gMutationActive) SettlePendingEdits();
  gMutationLayer = layer;
  // The search puts every side chain it looks at back in place, the best
  // rotamers often the ones they had.
  const ModelTextWatch watch(layer);
  // The force field once, before the groups are counted: its preparation
  // may add terminal groups.
  const bool forceField = ForceFieldReady();
  if (forceField) PrepareEnergy(layer);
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
  // The box stands from the start: the allowed rotamers and the tables take
  // their time before the first combination.
  ProgressClock clock;
  gExhaustiveCombinations = chains.empty() ? 0 : 1;
  gExhaustiveEvaluated = 0;
  for (const SideChain& s : chains) gExhaustiveCombinations *= static_cast<uint64_t>(s.count);
  bool cancelled = !chains.empty() && clock.ReportNow(kFixingMessage, static_cast<long>(gExhaustiveCombinations), 0);

  // The model as it was: its hydrogens follow their carriers at the end,
  // and a cancel before any total puts every side chain back.
  std::vector<std::vector<double>> start;
  std::vector<int> searched;
  for (const SideChain& s : chains) start.push_back(L.groups[s.group]->coords), searched.push_back(s.group);
  const CarrierSnapshot before(layer, searched);
  const ThiolHydrogens thiols(layer);
  FreeLayerHBonds(layer);
  gSearched.assign(static_cast<size_t>(L.groupCount()), false);
  for (const SideChain& s : chains) gSearched[static_cast<size_t>(s.group)] = true;

  if (!cancelled) {
    gExhaustiveCombinations = chains.empty() ? 0 : 1;
    for (SideChain& s : chains) {
      s.allowed = AllowedRotamers(layer, s.group);
      uint64_t allowed = 0;
      for (bool a : s.allowed) allowed += a ? 1 : 0;
      gExhaustiveCombinations *= allowed;
      if (ReportSearch(clock)) {
        cancelled = true;
        break;
      }
    }
  }

  SelectEnergyNeighbours(layer);

  if (!chains.empty() && !cancelled) {
    for (SideChain& s : chains) {
      s.current = s.best = LowestAllowed(s);
      PutRotamer(layer, s, s.current);
    }
    // The force field ranks the combinations when it can give every side
    // chain an energy; otherwise (no parameter files, a residue without a
    // topology) the contact score ranks them all, so that one measure
    // decides.
    bool byEnergy = forceField;
    for (const SideChain& s : chains) byEnergy = byEnergy && L.groups[s.group]->topology != kNoTopology;
    for (SideChain& s : chains) s.byEnergy = byEnergy;
    const SearchEnergy energy = MakeSearchEnergy(layer, chains);
    gExhaustiveLowest = search(layer, chains, energy, clock, cancelled);
    if (!cancelled) {
      for (size_t k = 0; k < chains.size(); ++k) {
        PutRotamer(layer, chains[k], chains[k].best);
        chains[k].energy = ChainEnergy(layer, chains[k], k, energy);
      }
    }
  }
  if (cancelled)
    for (size_t k = 0; k < chains.size(); ++k) L.groups[chains[k].group]->coords = start[k];
  // The bonds are those the side chains make as the layer pairs sulfurs.
  gDisulfideDistSq = savedDisulfide;
  FindDisulfides(layer);
  thiols.GiveBack();
  FollowCarriers(before);
  // The tables built from the model are built again all the same: the
  // H-bond table went, the force field's hydrogens were placed anew.
  if (watch.Changed()) MarkLayerChanged(layer);
  else if (!chains.empty() && !cancelled) CountModelEdit(layer);
  clock.Close();
  gSearched.clear();
  gMutationActive = 0;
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
      const ModelTextWatch watch(layer);
      FixSideChainsQuick(layer, 0, gLayer[layer].groupCount(), true);
      if (watch.Changed()) MarkLayerChanged(layer);
    } else {
      // The terminal groups the force field's preparation adds take their
      // residue's selection with them; the selection the search leaves is
      // the user's, so such a group it made is not selected afterwards.
      std::vector<const GroupRecord*> before;
      for (const auto& g : gLayer[layer].groups) before.push_back(g.get());
      std::sort(before.begin(), before.end(), std::less<>());
      if (gBuildHooks.AddCTerminalOxygens) gBuildHooks.AddCTerminalOxygens(layer);
      PlaceForceFieldHydrogens(layer);
      FixSideChainsExhaustive(layer);
      for (const auto& g : gLayer[layer].groups)
        if ((g->flags & (kGroupHHT | kGroupOXT)) && !std::binary_search(before.begin(), before.end(), g.get(), std::less<>()))
          g->flags &= ~kGroupSelected;
    }
  }
  gRedrawFlags |= kRedrawDisplay;
  // The exhaustive search widens the selection to the neighbourhood while it
  // works, and a window drawn meanwhile (behind the progress box, or as the
  // error list opened) shows that wider selection until it is drawn again.
  if (item == 2) gRedrawFlags |= kRedrawPanelRows | kRedrawAlign | kRedrawRama;
}
