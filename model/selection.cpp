// Selection operations over the group flag words of one layer or a range of
// layers, and the few operations that park a selection in a spare bit
// (kGroupSavedSelection, kGroupSpareSelection) while a command works.
//
// The distance extension finds the atoms near each starting group through a
// spatial grid; the selection it makes is the one a loop over all pairs
// makes.
//
// + omega is taken only where both residues have the backbone atoms it
//   needs, so a linked pseudo-group or one-atom group is never read past its
//   atoms.
// + The distance extension leaves atoms without a position out: two such
//   atoms share the same far-away coordinates, so counting them would make
//   every group that lacks an atom a neighbour of every other one.
#include "model/selection.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/geometry.h"
#include "model/group_kinds.h"
#include "model/records.h"
#include "model/secondary_structure.h"
#include "model/settings.h"
#include "model/spatial_grid.h"
#include "model/state.h"

namespace {

// Visits the groups layer by layer in index order, handing fn the layer, the group's index and the
// group. The range is clamped first, so callers may pass indices outside the loaded layers: -1 to
// 99 with gLastLayer 3 visits layers 0 to 3, and first above last visits nothing.
template <typename Fn>
void ForEachGroup(int first, int last, Fn&& fn) {
  const int lo = std::max(first, 0);
  const int hi = std::min(last, static_cast<int>(gLastLayer));
  for (int l = lo; l <= hi; ++l) {
    LayerRecord& L = gLayer[l];
    for (int i = 0; i < L.groupCount(); ++i) fn(L, i, *L.groups[i]);
  }
}

// Selects the matching groups; a non-matching one keeps its bit with add.
template <typename Match>
void SelectWhere(int first, int last, bool add, Match&& match) {
  ForEachGroup(first, last, [&](LayerRecord& L, int i, GroupRecord& g) {
    if (match(L, i, g)) g.flags |= kGroupSelected;
    else if (!add) g.flags &= ~kGroupSelected;
  });
}

void SelectCodes(int first, int last, bool add, const char* codes) {
  SelectWhere(first, last, add, [codes](LayerRecord&, int, GroupRecord& g) {
    // strchr also finds the terminating zero of the list, so without the test for 0 a group with
    // code 0 would match every list.
    return g.code != 0 && std::strchr(codes, g.code) != nullptr;
  });
}

bool Placed(const double* p) { return !IsUnplaced(p[0]) && !IsUnplaced(p[1]) && !IsUnplaced(p[2]); }

// Omega of group i, or 999.999 when it is not defined.
double Omega(const LayerRecord& L, int i) {
  // Group 0 has no predecessor to supply the CA and C of the torsion.
  if (i < 1) return kUndefinedAngle;
  const GroupRecord& prev = *L.groups[i - 1];
  const GroupRecord& cur = *L.groups[i];
  // The highest atom index read below is 2 (C) in the previous group and 1 (CA) in this one, hence
  // the minimum counts of 3 and 2.
  if (!(cur.flags & kGroupLinkedPrev) || prev.atomCount < 3 || cur.atomCount < 2) return kUndefinedAngle;
  // Only a peptide bond has an omega: linked nucleotides have none.
  if (!IsAminoAcidGroup(prev) || !IsAminoAcidGroup(cur)) return kUndefinedAngle;
  const double *ca0 = prev.atom(1), *c0 = prev.atom(2), *n1 = cur.atom(0), *ca1 = cur.atom(1);
  if (!Placed(ca0) || !Placed(c0) || !Placed(n1) || !Placed(ca1)) return kUndefinedAngle;
  return ComputeDihedral(Point3(ca0), Point3(c0), Point3(n1), Point3(ca1));
}

// Single-layer operations get their layer here; nullptr for an index that is not loaded makes them
// return without changing anything.
LayerRecord* Layer(int layer) { return IsLoadedLayer(layer) ? &gLayer[layer] : nullptr; }

}  // namespace

void SelectAll(int first, int last) {
  ForEachGroup(first, last, [](LayerRecord&, int, GroupRecord& g) { g.flags |= kGroupSelected; });
}

void ClearSelection(int first, int last) {
  ForEachGroup(first, last, [](LayerRecord&, int, GroupRecord& g) { g.flags &= ~kGroupSelected; });
}

void InvertSelection(int first, int last) {
  ForEachGroup(first, last, [](LayerRecord&, int, GroupRecord& g) { g.flags ^= kGroupSelected; });
}

// The mask names the bits to keep, so clearing a bit means passing its complement.
void MaskGroupFlags(int first, int last, uint32_t mask) {
  ForEachGroup(first, last, [mask](LayerRecord&, int, GroupRecord& g) { g.flags &= mask; });
}

void SelectAcidicGroups(int first, int last, bool add) { SelectCodes(first, last, add, "DE"); }
void SelectBasicGroups(int first, int last, bool add) { SelectCodes(first, last, add, "HKR"); }
void SelectPolarGroups(int first, int last, bool add) { SelectCodes(first, last, add, "NQSTY"); }
void SelectHydrophobicGroups(int first, int last, bool add) {
  SelectCodes(first, last, add, "ACFGILMPVW");
}

void SelectReconstructedGroups(int first, int last, bool add) {
  SelectWhere(first, last, add, [](LayerRecord&, int, GroupRecord& g) { return (g.flags & kGroupRebuilt) != 0; });
}

void SelectByGroupFlags(int first, int last, uint32_t mask, bool add, bool recompute) {
  // This must run before the matching below, which reads the bits it writes. It replaces the
  // helix, strand and turn bits of whole layers, including those set by hand, whatever the mask
  // asks for.
  if (recompute) {
    for (int l = std::max(first, 0); l <= std::min(last, static_cast<int>(gLastLayer)); ++l) {
      AssignSecondaryStructure(l);
    }
  }
  SelectWhere(first, last, add, [mask](LayerRecord&, int, GroupRecord& g) { return (g.flags & mask) != 0; });
}

void SelectByResidueCode(int first, int last, char code, bool add) {
  SelectWhere(first, last, add, [code](LayerRecord&, int, GroupRecord& g) { return g.code == code; });
}

void SelectSolventGroups(int first, int last, bool add) {
  SelectWhere(first, last, add, [](LayerRecord&, int, GroupRecord& g) { return (g.flags & kGroupSolvent) != 0; });
}

void DeselectSolventGroups(int first, int last) {
  ForEachGroup(first, last, [](LayerRecord&, int, GroupRecord& g) {
    if (g.flags & kGroupSolvent) g.flags &= ~kGroupSelected;
  });
}

void SelectNonTransResidues(int first, int last, bool add) {
  const double cutoff = gCisTorsionCutoff;
  SelectWhere(first, last, add, [cutoff](LayerRecord& L, int i, GroupRecord&) {
    // An undefined omega comes back as 999.999, which lies above any cutoff in the range of real
    // angles, so such groups count as not matching. With a cutoff of 90, an omega of -5 matches
    // and one of 178 does not.
    return std::fabs(Omega(L, i)) < cutoff;
  });
}

void SelectDisulfideGroups(int first, int last, bool add) {
  SelectWhere(first, last, add, [](LayerRecord&, int, GroupRecord& g) { return (g.flags & kGroupDisulfide) != 0; });
}

void SelectSideChainsLackingHBond(int first, int last, bool add) {
  for (int l = std::max(first, 0); l <= std::min(last, static_cast<int>(gLastLayer)); ++l) {
    LayerRecord& L = gLayer[l];
    // Groups whose side chain takes part in a record, in one pass over the table.
    std::vector<char> bonded(static_cast<size_t>(L.groupCount()), 0);
    auto mark = [&](uint32_t g) {
      // A record may name a group index past the end of the layer; it is ignored rather than
      // written outside the table.
      if (g < bonded.size()) bonded[g] = 1;
    };
    for (const HBondRecord& r : L.hbonds) {
      // Atoms 0 to 3 are the backbone N, CA, C and O, so an index above 3 means a side-chain atom.
      if (r.atom2 > 3) mark(r.group2);
      // With viaHydrogen set, atom1 is an index into the layer's polarHydrogens, and the atom
      // number to compare with 3 is in that entry. An index outside the table marks nothing.
      if (r.viaHydrogen) {
        if (r.atom1 < L.polarHydrogens.size() && L.polarHydrogens[r.atom1].atom > 3) mark(r.group1);
      } else if (r.atom1 > 3) {
        mark(r.group1);
      }
    }
    for (int i = 0; i < L.groupCount(); ++i) {
      GroupRecord& g = *L.groups[i];
      // Both conditions are needed: a group without a polar side chain is treated as a non-match
      // even though it has no bond either.
      if ((g.flags & kGroupPolarSideChain) && !bonded[static_cast<size_t>(i)]) g.flags |= kGroupSelected;
      else if (!add) g.flags &= ~kGroupSelected;
    }
  }
}

void SelectGroupRange(int layer, int first, int last) {
  LayerRecord* L = Layer(layer);
  if (!L) return;
  for (int i = 0; i < L->groupCount(); ++i) {
    // With first above last no index passes, and the whole layer ends up deselected.
    if (i >= first && i <= last) L->groups[i]->flags |= kGroupSelected;
    else L->groups[i]->flags &= ~kGroupSelected;
  }
}

void SelectResidueNumberRange(int layer, int low, int high, bool add) {
  LayerRecord* L = Layer(layer);
  if (!L) return;
  for (auto& g : L->groups) {
    // The number field is four characters wide, so it is copied with a closing zero for strtol to
    // stop at. Leading blanks are skipped and reading ends at the first non-digit; a field without
    // a number reads as 0 and matches a range that includes 0.
    const char text[5] = {g->resNumText[0], g->resNumText[1], g->resNumText[2], g->resNumText[3], 0};
    const long number = std::strtol(text, nullptr, 10);
    if (number >= low && number <= high) g->flags |= kGroupSelected;
    else if (!add) g->flags &= ~kGroupSelected;
  }
}

// Saving overwrites the earlier saved state completely, because groups not selected now lose the
// saved bit. Only one selection per layer can be parked this way.
void SaveSelection(int layer) { CopyGroupFlag(layer, kGroupSelected, kGroupSavedSelection); }
void RestoreSelection(int layer) { CopyGroupFlag(layer, kGroupSavedSelection, kGroupSelected); }

void IntersectGroupFlags(int layer, uint32_t target, uint32_t maskA, uint32_t maskB) {
  LayerRecord* L = Layer(layer);
  if (!L) return;
  for (auto& g : L->groups) {
    // One bit from each mask is enough, but a group with bits of only one mask loses target.
    if ((g->flags & maskA) && (g->flags & maskB)) g->flags |= target;
    else g->flags &= ~target;
  }
}

void SetGroupFlagsWhere(int layer, uint32_t test, uint32_t bits) {
  LayerRecord* L = Layer(layer);
  if (!L) return;
  for (auto& g : L->groups) {
    // Groups that fail the test keep their bits untouched, unlike in CopyGroupFlag, which clears
    // them.
    if (g->flags & test) g->flags |= bits;
  }
}

void MaskGroupFlagsWhere(int layer, uint32_t test, uint32_t mask) {
  LayerRecord* L = Layer(layer);
  if (!L) return;
  for (auto& g : L->groups) {
    if (g->flags & test) g->flags &= mask;
  }
}

void CopyGroupFlag(int layer, uint32_t test, uint32_t bits) {
  LayerRecord* L = Layer(layer);
  if (!L) return;
  for (auto& g : L->groups) {
    if (g->flags & test) g->flags |= bits;
    else g->flags &= ~bits;
  }
}

// A result of 0 has two meanings: the layer is not loaded and nothing changed, or no group has
// this chain and the layer's selection is now empty.
int SelectChain(int layer, char chain) {
  LayerRecord* L = Layer(layer);
  if (!L) return 0;
  int count = 0;
  for (auto& g : L->groups) {
    if (g->chain == chain) {
      g->flags |= kGroupSelected;
      ++count;
    } else {
      g->flags &= ~kGroupSelected;
    }
  }
  return count;
}

int CountSelectedGroups(int layer) {
  LayerRecord* L = Layer(layer);
  if (!L) return 0;
  return static_cast<int>(std::count_if(L->groups.begin(), L->groups.end(),
                                        [](const auto& g) { return (g->flags & kGroupSelected) != 0; }));
}

void ExtendSelectionByDistance(int layer, double distance) {
  LayerRecord* L = Layer(layer);
  if (!L) return;
  // The starting selection is frozen in the spare bit because the loop below sets kGroupSelected
  // as it goes. Testing that bit instead would let newly added groups pull in their own
  // neighbours. Whatever the spare bit held before is lost, and the copy stays set afterwards.
  CopyGroupFlag(layer, kGroupSelected, kGroupSpareSelection);
  const int n = L->groupCount();
  const double limit2 = distance * distance;
  // The two arrays run in parallel: point b has its coordinates at pts[3b] to pts[3b + 2] and
  // belongs to group owner[b]. Skipped atoms enter neither, so b is not an atom number.
  std::vector<double> pts;
  std::vector<uint32_t> owner;
  for (int k = 0; k < n; ++k) {
    const GroupRecord& K = *L->groups[k];
    for (int b = 0; b < K.atomCount; ++b) {
      if (!Placed(K.atom(b))) continue;
      pts.insert(pts.end(), K.atom(b), K.atom(b) + 3);
      owner.push_back(static_cast<uint32_t>(k));
    }
  }
  SpatialGrid grid;
  // The grid searches slightly wider than asked, so that rounding cannot lose an atom lying
  // exactly at the limit; test() then decides with the exact limit. For a distance of 4 the reach
  // is about 4.000000005 while limit2 stays 16. The added 1e-9 keeps the reach positive for a
  // distance of 0.
  const double reach = (distance > 0 ? distance : 0) * (1 + 1e-9) + 1e-9;
  if (!gBruteForceSearches) BuildSpatialGrid(grid, pts.data(), static_cast<uint32_t>(owner.size()), reach);
  for (int i = 0; i < n; ++i) {
    const GroupRecord& G = *L->groups[i];
    // Only groups of the frozen selection act as centres.
    if (!(G.flags & kGroupSpareSelection)) continue;
    for (int a = 0; a < G.atomCount; ++a) {
      const double* pa = G.atom(a);
      if (!Placed(pa)) continue;
      auto test = [&](uint32_t b) {
        GroupRecord& K = *L->groups[owner[b]];
        // One atom within the limit is enough, so a group already selected needs no further
        // distances. This also skips the atoms of the starting groups themselves.
        if (K.flags & kGroupSelected) return;
        const double* pb = &pts[3 * static_cast<size_t>(b)];
        const double dx = pa[0] - pb[0], dy = pa[1] - pb[1], dz = pa[2] - pb[2];
        if (dx * dx + dy * dy + dz * dz <= limit2) K.flags |= kGroupSelected;
      };
      // Both branches apply the same test, and the order in which points arrive does not matter
      // because bits are only ever set.
      if (gBruteForceSearches) {
        for (uint32_t b = 0; b < owner.size(); ++b) test(b);
      } else {
        VisitPointsWithin(grid, pa, reach, [&](uint32_t b, double) { test(b); });
      }
    }
  }
}

int CountLayersWithSelection() {
  int count = 0;
  // The second bound keeps the index within kMaxLayers. Layers in the range that are not loaded
  // count 0 selected groups and so add nothing.
  for (int l = 0; l <= gLastLayer && l < kMaxLayers; ++l) {
    if (CountSelectedGroups(l) > 0) ++count;
  }
  return count;
}
