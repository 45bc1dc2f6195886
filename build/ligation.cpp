// Automatic choice among loop candidates (see ligation.h).
#include "build/ligation.h"

#include <cmath>
#include <cstdio>

#include "build/build_hooks.h"
#include "build/force_field.h"
#include "build/mutation.h"
#include "build/rotamer_contacts.h"
#include "model/dictionary.h"
#include "model/disulfides.h"
#include "model/geometry.h"
#include "model/group_kinds.h"
#include "model/group_spheres.h"
#include "model/hbonds.h"
#include "model/hydrogen_edits.h"
#include "model/records.h"
#include "model/rotamer_library.h"
#include "model/secondary_structure.h"
#include "model/selection.h"
#include "model/state.h"

namespace {

// The backbone takes atoms 0 to 3 of a group in this order, so the side chain starts at atom 4;
// the helpers and the refit below count on that.
constexpr int kN = 0, kCA = 1, kC = 2, kO = 3;
constexpr double kRadians = M_PI / 180.0;
// The energy mask of a candidate: Lennard-Jones and Coulomb, prepared,
// non-bonded pairs only from the groups marked around the segment.
constexpr uint32_t kLigationEnergyTerms = 0x2360;

Point3 AtomOf(const GroupRecord& g, int atom) { return Point3(g.atom(atom)); }

// Both bounds are tested before the coordinates are read: atom 3 needs an atom count above 3 and
// at least 12 stored values. One unplaced coordinate is enough to make the atom unplaced.
bool Placed(const GroupRecord& g, int atom) {
  if (atom >= g.atomCount || 3 * static_cast<size_t>(atom) + 2 >= g.coords.size()) return false;
  const double* p = g.atom(atom);
  return !IsUnplaced(p[0]) && !IsUnplaced(p[1]) && !IsUnplaced(p[2]);
}

bool HasRotamers(const GroupRecord& g) {
  return IsAminoAcidGroup(g) && g.code != 'X' && g.code != 'G' && FindAminoAcidByCode(g.code) >= 0 &&
         g.atomCount > 4;
}

// The loop state describes a gap of this layer whose groups all have a
// backbone to turn.
bool LoopStateUsable() {
  if (!IsLoadedLayer(gLoopSearchLayer) || gLoopLength < 1 || gLoopLength > kMaxLoopPositions || gLoopStart < 0)
    return false;
  const LayerRecord& L = gLayer[gLoopSearchLayer];
  // The group after the gap must exist as well, since its N closes the last psi and orients the
  // last O: a gap of 3 from group 10 needs group 13.
  if (gLoopStart + gLoopLength >= L.groupCount()) return false;
  for (int g = std::max(gLoopStart - 1, 0); g <= gLoopStart + gLoopLength; ++g) {
    const GroupRecord& G = *L.groups[g];
    // The group before the gap gives only its C, for the first phi. A gap that starts at group 0
    // has no such group and skips this test.
    if (g < gLoopStart) {
      if (!Placed(G, kC)) return false;
      continue;
    }
    if (!IsAminoAcidGroup(G) || !Placed(G, kN) || !Placed(G, kCA) || !Placed(G, kC)) return false;
  }
  return true;
}

// The group's side chain (atoms 4 onward), absolute coordinates.
std::vector<Point3> SideChainOf(const GroupRecord& g) {
  std::vector<Point3> atoms;
  for (int a = 4; a < g.atomCount; ++a) atoms.push_back(AtomOf(g, a));
  return atoms;
}

void PutSideChain(GroupRecord& g, const std::vector<Point3>& atoms) {
  for (int a = 4; a < g.atomCount && a - 4 < static_cast<int>(atoms.size()); ++a) StorePoint(g.atom(a), atoms[a - 4]);
}

// The segment's side chains refitted from both ends inward; their score sum.
double RefitSegment(int layer, int first, int last) {
  double sum = 0;
  // Five groups 4 to 8 are refitted in the order 4, 8, 5, 7, 6. Each refit meets its neighbours as
  // they stand at that moment, so the order affects the result; the test on hi keeps the middle
  // group from being counted twice.
  for (int lo = first, hi = last; lo <= hi; ++lo, --hi) {
    sum += RefitSideChainRotamer(layer, lo, false);
    if (hi > lo) sum += RefitSideChainRotamer(layer, hi, false);
  }
  return sum;
}

}  // namespace

std::vector<LigationCandidate> LigationCandidatesFromSearch(const std::vector<LoopCandidate>& found) {
  std::vector<LigationCandidate> candidates(found.size());
  for (size_t k = 0; k < found.size(); ++k) candidates[k].indices = found[k];
  return candidates;
}

bool ApplyLigationCandidate(const LigationCandidate& candidate) {
  if (!LoopStateUsable()) return false;
  const int layer = gLoopSearchLayer, s = gLoopStart, e = gLoopStart + gLoopLength;
  LayerRecord& L = gLayer[layer];
  // Every code and index is checked before the first torsion is turned, so a return of false
  // leaves the coordinates untouched.
  for (int i = 0; i < gLoopLength; ++i) {
    const char code = L.groups[s + i]->code;
    if (code < 'A' || code > 'Z' || candidate.indices[i] >= gPhiPsiLibrary[code - 'A'].count) return false;
  }
  // Angles are measured from the present coordinates and turned by the difference, so a candidate
  // can be applied on top of the previous one without restoring the gap first.
  for (int i = 0; i < gLoopLength; ++i) {
    const int g = s + i;
    const GroupRecord& G = *L.groups[g];
    const PhiPsiPairs& pairs = gPhiPsiLibrary[G.code - 'A'];
    const int index = candidate.indices[i];
    if (g > 0) {
      const double phi = ComputeDihedral(AtomOf(*L.groups[g - 1], kC), AtomOf(G, kN), AtomOf(G, kCA), AtomOf(G, kC));
      // The turn is the present angle minus the wanted one, in radians: present -60 and wanted
      // -120 pass 60 degrees, about 1.047.
      SetBackboneTorsion(layer, g, e, 0, (phi - pairs.phi[index]) * kRadians);
    }
    const double psi = ComputeDihedral(AtomOf(G, kN), AtomOf(G, kCA), AtomOf(G, kC), AtomOf(*L.groups[g + 1], kN));
    SetBackboneTorsion(layer, g, e, 1, (psi - pairs.psi[index]) * kRadians);
  }
  for (int g = s; g < e; ++g) {
    GroupRecord& G = *L.groups[g];
    if (G.atomCount <= kO) continue;
    const Point3 c = AtomOf(G, kC), ca = AtomOf(G, kCA), next = AtomOf(*L.groups[g + 1], kN);
    // The carbonyl O depends on where the next N now lies, so it is placed after all torsions are
    // set, from its bond length and its angles to CA and to that N.
    Point3 o = PlaceAtomByTwoAngles(c, ca, next, 1.229, 120.4, 122.9);
    // An x above 999.9 reports that no point meets both angles; the O then keeps its length and
    // its angle to CA, with 180 in place of the second angle.
    if (o.x > 999.9) o = PlaceAtomInternal(c, ca, next, 1.229, 120.4, 180);
    StorePoint(G.atom(kO), o);
  }
  if (!gRotamerProbabilities.empty()) AssignSecondaryStructure(layer);
  MarkLayerChanged(layer);
  return true;
}

// Tries the rotamers in the group itself and leaves the best one there, returning its contact
// score. With preferPresent, closeness to the side chain found on entry comes first and the score
// only settles ties. A return of 0 can also mean that nothing was tried.
int RefitSideChainRotamer(int layer, int group, bool preferPresent) {
  if (!IsLoadedLayer(layer) || group < 0 || group >= gLayer[layer].groupCount()) return 0;
  LayerRecord& L = gLayer[layer];
  GroupRecord& g = *L.groups[group];
  if (preferPresent) g.flags &= ~kGroupRebuilt;
  if (!HasRotamers(g) || !Placed(g, kN) || !Placed(g, kCA) || !Placed(g, kC)) return 0;

  // The refit borrows the rotamer range; a pending mutation gets its own back.
  const int pendingIndex = gRotamerIndex;
  SelectRotamerRange(g.code, g.flags);
  if (gRotamerCount <= 0) return 0;
  if (!L.hbonds.empty()) RemoveGroupHBonds(layer, group);
  std::vector<uint32_t> partners;
  // The partners are collected once, before the side chain moves, so the reach has to cover every
  // rotamer tried below.
  CollectContactPartners(layer, group, RotamerReach(g.code, g.flags, g.atomCount - 4), partners);

  const std::vector<Point3> saved = SideChainOf(g);
  double bestDistance = 9999999.0;
  int bestScore = 9999;
  for (int r = 0; r < gRotamerCount; ++r) {
    // Losing trials are undone before the next pass, so this copy holds the best side chain so
    // far, or the original one on the first pass.
    const std::vector<Point3> present = SideChainOf(g);
    if (!PlaceRotamer(g, r)) break;
    if (preferPresent) {
      double d = 0;
      for (size_t i = 0; i < saved.size(); ++i) {
        // Atoms without a position on entry add nothing to the distance. If none had one, every
        // rotamer has distance 0 and the score alone decides.
        if (IsUnplaced(saved[i].x)) continue;
        d += DistanceSquared(AtomOf(g, 4 + static_cast<int>(i)), saved[i]);
      }
      // A closer rotamer wins whatever its score, so the score to beat is reset. Distances 5, 3, 3
      // with scores 0, 7, 4 keep the first, then the second, then the third, and return 4.
      if (d < bestDistance) bestScore = 9999;
      if (d > bestDistance) {
        PutSideChain(g, present);
        continue;
      }
      bestDistance = d;
    }
    const int16_t score = ScoreGroupContacts(layer, group, partners, false);
    // Only a worse score is undone, so among equal scores the later rotamer stays.
    if (score > bestScore) PutSideChain(g, present);
    else bestScore = score;
  }
  if (g.code == 'C') FindDisulfides(layer);
  L.flags |= kLayerRebuildHydrogens;

  if (gMutationActive && IsLoadedLayer(gMutationLayer) && gMutationGroup >= 0 &&
      gMutationGroup < gLayer[gMutationLayer].groupCount()) {
    const GroupRecord& pending = *gLayer[gMutationLayer].groups[gMutationGroup];
    SelectRotamerRange(pending.code, pending.flags);
    gRotamerIndex = pendingIndex;
  }
  return bestScore == 9999 ? 0 : bestScore;
}

// Builds and scores the candidates in one pass, writing the results back into them, then picks the
// lowest energy in a second. Returns 0 with the chosen loop built, or 1 when none qualifies.
int SelectLigatedLoop(int layer, int first, int count, std::vector<LigationCandidate>& candidates) {
  // Preparing the energy adds the chains' terminal pseudo-groups; added now,
  // they leave the segment's indices alone for the rest of the run.
  const bool forceField = ForceFieldReady();
  if (forceField && IsLoadedLayer(layer) && layer == gLoopSearchLayer && first >= 0 &&
      first < gLayer[layer].groupCount() && gLoopStart >= 0 && gLoopStart < gLayer[layer].groupCount()) {
    const LayerRecord& L = gLayer[layer];
    // The groups are remembered by address because a group inserted ahead of them shifts their
    // indices: one added before group 10 makes it 11.
    const GroupRecord* segment = L.groups[first].get();
    const GroupRecord* anchor = L.groups[gLoopStart].get();
    if (gBuildHooks.AddCTerminalOxygens) gBuildHooks.AddCTerminalOxygens(layer);
    if (gBuildHooks.AddNTerminalHydrogens) gBuildHooks.AddNTerminalHydrogens(layer);
    for (int g = 0; g < L.groupCount(); ++g) {
      if (L.groups[g].get() == segment) first = g;
      if (L.groups[g].get() == anchor) gLoopStart = g;
    }
  }
  gLoopsFound = static_cast<int32_t>(candidates.size());
  std::printf("ZerabelII:  Number of Ligations found: %d\n", gLoopsFound);
  // Above 100 candidates only every other one is evaluated: 250 give 125, at indices 0 to 248. The
  // choice below uses the same step, so it never reads a skipped one.
  const int step = candidates.size() > 100 ? 2 : 1;
  const int last = first + count - 1;
  const bool segmentUsable = IsLoadedLayer(layer) && layer == gLoopSearchLayer && count > 0 && first >= 0 &&
                             last < gLayer[layer].groupCount();
  // The hydrogens of the gap and of the segment, as they stand before any
  // candidate: each candidate built carries them from there to its atoms
  // (its energy counts the model's hydrogens where they stand).
  CarrierSnapshot before;
  if (segmentUsable) {
    // The snapshot spans both gap and segment, since applying a candidate moves the first and
    // refitting moves the second.
    const int loopLast = std::min(gLoopStart + gLoopLength - 1, gLayer[layer].groupCount() - 1);
    before = CarrierSnapshot(layer, std::min(first, gLoopStart), std::max(last, loopLast));
  }
  bool marked = false;
  int lastEvaluated = -1;
  for (size_t k = 0; k < candidates.size(); k += step) {
    LigationCandidate& c = candidates[k];
    lastEvaluated = static_cast<int>(k);
    double sum = 3;  // a candidate that cannot be built does not fit
    if (segmentUsable && ApplyLigationCandidate(c)) {
      sum = RefitSegment(layer, first, last);
      FollowCarriers(before);
    }
    c.sideChainScore = static_cast<float>(sum);
    if (sum <= 2.0) {
      gLayer[gLoopSearchLayer].flags |= kLayerRebuildHydrogens;
      // The neighbours are marked once, around the first candidate that fits, so all energies are
      // computed with the same set of groups.
      if (!marked) {
        SelectGroupRange(layer, first, last);
        ExtendSelectionByDistance(layer, 15.0);
        CopyGroupFlag(layer, kGroupSelected, kGroupNeighborMark);
        marked = true;
      }
      // Without a force field every fitting candidate has an energy of 0.
      const double energy =
          forceField ? ForceFieldEnergy(layer, first, last + 1, kLigationEnergyTerms).value_or(0.0) : 0.0;
      // An energy that is not a number is no energy to choose by.
      c.energy = std::isfinite(energy) ? static_cast<float>(energy) : kUnfittedLigationEnergy;
      c.accepted = c.energy < 2000 ? 1 : 0;
    } else {
      c.accepted = 0;
      c.energy = kUnfittedLigationEnergy;
    }
    std::printf("TALMA: loop %4d: bckbn_clash=%4d tot_clash=%4.0f FF=%13.1f PolSrf %9.3f ApolSrf %9.3f "
                "rms_bckbn %7.3f rms_all %7.3f \n",
                static_cast<int>(k), c.backboneClashes, static_cast<double>(c.sideChainScore),
                static_cast<double>(c.energy), 0.0, 0.0, 0.0, 0.0);
  }

  // The limit is 1000 per group, which is stricter than the acceptance bound of 2000 only for a
  // single group.
  double limit = static_cast<double>(count) * 1000;
  int choice = -1;
  for (size_t k = 0; k < candidates.size(); k += step) {
    const LigationCandidate& c = candidates[k];
    // The strict comparison keeps the first of equal energies; without a force field that is the
    // first candidate that fits.
    if (c.accepted && c.energy < limit) {
      choice = static_cast<int>(k);
      limit = c.energy;
    }
  }
  if (choice < 0) {
    std::printf("ZerabelII: all loops are bad; continuing CSP with larger segment\n");
    gLoopsFound = 0;
    std::fflush(stdout);
    return 1;
  }
  const LigationCandidate& chosen = candidates[static_cast<size_t>(choice)];
  std::printf("ZerabelII: ACCEPTING loop %4d: clash=%4d FF=%13.1f PP=%6.2f\n", choice, chosen.backboneClashes,
              static_cast<double>(chosen.energy), static_cast<double>(chosen.sideChainScore));
  std::printf("TALMA:    =========\n");
  std::fflush(stdout);
  // The layer still holds the last candidate evaluated, so any other choice has to be built,
  // refitted and given its hydrogens again.
  if (choice != lastEvaluated) {
    ApplyLigationCandidate(chosen);
    RefitSegment(layer, first, last);
    FollowCarriers(before);
    gLayer[gLoopSearchLayer].flags |= kLayerRebuildHydrogens;
  }
  LayerRecord& L = gLayer[layer];
  for (int g = first; g <= last; ++g)
    for (AtomInfo& info : L.atomInfos[g]) info.bfactor = kNoBFactor;
  // This comes after the B-factors are reset, so that the hydrogens take over the new values of
  // their carriers.
  GiveHydrogensCarrierValues(layer, first, last, 0, false);
  MarkLayerChanged(layer);
  return 0;
}
