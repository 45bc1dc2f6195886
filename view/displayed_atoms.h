// Which atoms count as "displayed" when the view is centred, fitted or its
// depth range worked out. For each visible layer a group counts when it is
// shown (or, in a side-chains-alone layer, shows its side chain), or it is
// an amino acid showing its ribbon, or it shows accessible dots. Of a
// counted group without its side chain, amino acids give N, CA, C, O,
// nucleotides their first 11 atoms and HET groups every atom; with the side
// chain shown every heavy atom counts. Atoms without a position (a
// nucleotide's missing 5' phosphate) are passed over.
#pragma once

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "model/records.h"
#include "model/state.h"

// How many leading atoms of the group a fit reads.
inline int FitAtomLimit(const GroupRecord& group, bool wholeSideChain) {
  if (wholeSideChain || group.code == kHetCode) return group.atomCount;
  if (group.code < 'Z') return std::min(group.atomCount, 4);
  return std::min(group.atomCount, 11);
}

inline bool AtomHasPosition(const double* p) {
  return std::fabs(p[0]) <= kNoPositionLimit && std::fabs(p[1]) <= kNoPositionLimit &&
         std::fabs(p[2]) <= kNoPositionLimit;
}

// Calls fn(const double* xyz) for those of the first `limit` atoms of the
// group that have a position.
template <typename Fn>
void ForEachPlacedLeadingAtom(const GroupRecord& group, int limit, Fn&& fn) {
  limit = std::min<int>(limit, static_cast<int>(group.coords.size() / 3));
  for (int a = 0; a < limit; ++a) {
    const double* p = group.atom(a);
    if (AtomHasPosition(p)) fn(p);
  }
}

// The passes a frame makes over a layer's groups (the depth range, the
// ribbon's fingerprint, the group loop of the drawing) read records that lie
// apart on the heap; a pass that waits for each in turn spends most of its
// time waiting for memory (a million atoms: some 30 ms per pass). This
// returns groups[index] after asking for the record of the group
// kRecordAhead places on (only the part with the flags when the pass reads
// no more of it) and, with atoms, for the coordinates of the one
// kAtomsAhead on (whose record has come by then), so that the fetches
// overlap. The asking is a hint: it changes the speed of a pass, never what
// it reads. (The group is returned so that the call is never dropped as one
// without effect.)
inline const GroupRecord* GroupFetchingAhead(const std::vector<std::unique_ptr<GroupRecord>>& groups,
                                             size_t index, bool atoms) {
  constexpr size_t kRecordAhead = 16, kAtomsAhead = 8;
  if (index + kRecordAhead < groups.size()) {
    if (const GroupRecord* g = groups[index + kRecordAhead].get()) {
      __builtin_prefetch(&g->flags);
      if (atoms) {
        __builtin_prefetch(&g->atomCount);
        __builtin_prefetch(&g->coords);
      }
    }
  }
  if (atoms && index + kAtomsAhead < groups.size()) {
    if (const GroupRecord* g = groups[index + kAtomsAhead].get()) __builtin_prefetch(g->coords.data());
  }
  return groups[index].get();
}

inline bool GroupIsDisplayed(const GroupRecord& group, uint32_t mask) {
  return (group.flags & mask) || (group.code < 'Z' && (group.flags & kGroupRibbon)) ||
         (group.flags & kGroupAccessDots);
}

// Calls fn(const double* xyz) for every displayed atom of every visible layer.
template <typename Fn>
void ForEachDisplayedAtom(Fn&& fn) {
  for (int l = 0; l <= gLastLayer && l < kMaxLayers; ++l) {
    const LayerRecord& layer = gLayer[l];
    if (!(layer.flags & kLayerVisible)) continue;
    const uint32_t mask = (layer.flags & kLayerSideChainMode) ? 3u : 1u;
    for (size_t i = 0; i < layer.groups.size(); ++i) {
      const GroupRecord* g = GroupFetchingAhead(layer.groups, i, true);
      if (!g || !GroupIsDisplayed(*g, mask)) continue;
      ForEachPlacedLeadingAtom(*g, FitAtomLimit(*g, g->flags & kGroupSideChainShown), fn);
    }
  }
}
