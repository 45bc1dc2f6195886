// The one path for inserting, removing and reordering a layer's groups (see
// group_table_edits.h).
#include "model/group_table_edits.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "model/hydrogen_edits.h"
#include "model/layer_geometry.h"
#include "model/layer_lifecycle.h"
#include "model/services.h"
#include "model/state.h"
#include "model/undo_records.h"

namespace {

// The new index of an old one; -1 when it went or was never a group.
int Follow(const std::vector<int>& newIndex, int64_t old) {
  return old >= 0 && static_cast<size_t>(old) < newIndex.size() ? newIndex[static_cast<size_t>(old)] : -1;
}

// Per-group values (stride of them per group) moved to the new order; a
// table of another length than the layer's groups is stale and goes.
void FollowPerGroup(std::vector<float>& values, const std::vector<int>& newIndex, int newCount, size_t stride) {
  if (values.empty()) return;
  if (values.size() != stride * newIndex.size()) {
    values.clear();
    return;
  }
  std::vector<float> moved(stride * static_cast<size_t>(newCount), 0.0f);
  for (size_t g = 0; g < newIndex.size(); ++g)
    if (newIndex[g] >= 0 && newIndex[g] < newCount)
      for (size_t k = 0; k < stride; ++k) moved[stride * static_cast<size_t>(newIndex[g]) + k] = values[stride * g + k];
  values.swap(moved);
}

// The groups themselves, old group g to slot newIndex[g]; the others go.
void MoveGroups(LayerRecord& L, const std::vector<int>& newIndex, int newCount) {
  std::vector<std::unique_ptr<GroupRecord>> groups(static_cast<size_t>(newCount));
  std::vector<std::vector<AtomInfo>> infos(static_cast<size_t>(newCount));
  for (size_t g = 0; g < newIndex.size() && g < L.groups.size(); ++g) {
    const int to = newIndex[g];
    if (to < 0 || to >= newCount) continue;
    groups[static_cast<size_t>(to)] = std::move(L.groups[g]);
    if (g < L.atomInfos.size()) infos[static_cast<size_t>(to)] = std::move(L.atomInfos[g]);
  }
  L.groups.swap(groups);
  L.atomInfos.swap(infos);
}

// What follows the number of groups even where no group moved: the
// topologies (a group added needs its own, and a topology's terms name
// neighbours by their distance in groups), the per-group energies and the
// undo records' per-group tables.
void FollowGroupCount(int layer, const std::vector<int>& newIndex, int newCount) {
  LayerRecord& L = gLayer[layer];
  L.flags |= kLayerRebuildTopologies;
  if (L.energies)
    for (std::vector<float>& kind : L.energies->groupEnergies) FollowPerGroup(kind, newIndex, newCount, 2);
  FollowUndoGroups(layer, newIndex, newCount);
}

}  // namespace

void RenumberGroupReferences(int layer, const std::vector<int>& newIndex, int newCount) {
  if (layer < 0 || layer >= kMaxLayers) return;
  LayerRecord& L = gLayer[layer];
  bool removed = false, moved = false;
  for (size_t g = 0; g < newIndex.size(); ++g) {
    removed = removed || newIndex[g] < 0;
    moved = moved || newIndex[g] != static_cast<int>(g);
  }
  // Groups only added after the others (the loader's OXT at the end of a
  // chain as it reads): every index stays, and a big file's load does not
  // go through all its tables once per chain.
  if (!moved) {
    FollowGroupCount(layer, newIndex, newCount);
    return;
  }

  for (auto& g : L.groups) {
    if (!g) continue;
    std::vector<GroupBond> kept;
    kept.reserve(g->bonds.size());
    for (GroupBond b : g->bonds) {
      const int to = Follow(newIndex, b.partnerGroup);
      if (to < 0) continue;
      b.partnerGroup = static_cast<uint32_t>(to);
      kept.push_back(b);
    }
    g->bonds.swap(kept);
    if (g->flags & kGroupDisulfide) {
      const int to = Follow(newIndex, g->disulfidePartner);
      if (to < 0) g->flags &= ~kGroupDisulfide;
      else g->disulfidePartner = to;
    }
    for (SurfaceVertex& v : g->surfaceVertices) v.group = static_cast<uint32_t>(std::max(Follow(newIndex, v.group), 0));
  }
  // Vertices of a removed group would leave holes: the surface is built anew.
  if (removed) FreeLayerSurface(layer);
  for (SurfaceVertex& v : L.surfaceVertices) v.group = static_cast<uint32_t>(std::max(Follow(newIndex, v.group), 0));

  // The H-bond records name hydrogen entries by their place in the table,
  // which a removal changes.
  if (removed) {
    FreeLayerHBonds(layer);
  } else {
    for (HBondRecord& r : L.hbonds) {
      r.group1 = static_cast<uint32_t>(Follow(newIndex, r.group1));
      r.group2 = static_cast<uint32_t>(Follow(newIndex, r.group2));
    }
  }
  // The records the user removed name their hydrogens by name too: they
  // follow their groups, and go with them.
  std::erase_if(L.hbondsRemoved, [&newIndex](HBondRecord& r) {
    const int g1 = Follow(newIndex, r.group1), g2 = Follow(newIndex, r.group2);
    r.group1 = static_cast<uint32_t>(g1);
    r.group2 = static_cast<uint32_t>(g2);
    return g1 < 0 || g2 < 0;
  });
  RenumberHydrogenGroups(layer, newIndex);

  std::vector<DistanceLabel> labels;
  for (DistanceLabel l : L.labels) {
    const int g1 = Follow(newIndex, l.group1), g2 = Follow(newIndex, l.group2);
    const int g3 = l.kind == LabelKind::kAngle ? Follow(newIndex, l.group3) : 0;
    if (g1 < 0 || g2 < 0 || g3 < 0) continue;
    l.group1 = static_cast<uint32_t>(g1);
    l.group2 = static_cast<uint32_t>(g2);
    l.group3 = static_cast<uint32_t>(g3);
    labels.push_back(l);
  }
  L.labels.swap(labels);

  // Pair lists: (group, atom, kind) triples.
  for (auto& infos : L.atomInfos)
    for (AtomInfo& info : infos) {
      std::vector<int32_t>& list = info.exclusions;
      if (list.empty()) continue;
      size_t out = 0;
      for (size_t e = 0; e + 2 < list.size(); e += 3) {
        const int to = Follow(newIndex, list[e]);
        if (to < 0) continue;
        list[out] = to;
        list[out + 1] = list[e + 1];
        list[out + 2] = list[e + 2];
        out += 3;
      }
      list.resize(out);
    }
  FollowGroupCount(layer, newIndex, newCount);

  if (gCenterLayer == layer) {
    const int to = Follow(newIndex, gCenterGroup);
    if (to < 0) gCenterGroup = gCenterAtom = 0;
    else gCenterGroup = to;
  }
  if (layer == gCurrentLayer && gPanelAnchorRow >= 0) gPanelAnchorRow = Follow(newIndex, gPanelAnchorRow);
  FollowPendingEdits(layer, newIndex);
  gServices.FollowRenumberedGroups(layer, newIndex);
}

int GroupIndexNow(int layer, const GroupRecord* group, int was) {
  if (layer < 0 || layer >= kMaxLayers || !group) return -1;
  const LayerRecord& L = gLayer[layer];
  const int n = L.groupCount();
  // Insertions move a group up, removals down: look from where it was.
  for (int g = std::clamp(was, 0, n); g < n; ++g)
    if (L.groups[g].get() == group) return g;
  for (int g = std::min(was, n) - 1; g >= 0; --g)
    if (L.groups[g].get() == group) return g;
  return -1;
}

int InsertLayerGroup(int layer, int index, std::unique_ptr<GroupRecord> group, std::vector<AtomInfo> infos) {
  std::vector<GroupInsertion> one(1);
  one[0] = {index, std::move(group), std::move(infos)};
  return InsertLayerGroups(layer, std::move(one));
}

int InsertLayerGroups(int layer, std::vector<GroupInsertion> insertions) {
  if (layer < 0 || layer >= kMaxLayers) return 0;
  LayerRecord& L = gLayer[layer];
  const int n = L.groupCount();
  if (insertions.empty()) return n;
  for (GroupInsertion& i : insertions) i.before = std::clamp(i.before, 0, n);
  std::stable_sort(insertions.begin(), insertions.end(),
                   [](const GroupInsertion& a, const GroupInsertion& b) { return a.before < b.before; });
  const int count = n + static_cast<int>(insertions.size());
  // Old group g moves up by the insertions before it; insertion k (in
  // order) lands at its `before` plus the k inserted ahead of it.
  std::vector<int> newIndex(static_cast<size_t>(n));
  size_t ahead = 0;
  for (int g = 0; g < n; ++g) {
    while (ahead < insertions.size() && insertions[ahead].before <= g) ++ahead;
    newIndex[static_cast<size_t>(g)] = g + static_cast<int>(ahead);
  }
  RenumberGroupReferences(layer, newIndex, count);
  L.atomInfos.resize(L.groups.size());
  std::vector<std::unique_ptr<GroupRecord>> groups(static_cast<size_t>(count));
  std::vector<std::vector<AtomInfo>> infos(static_cast<size_t>(count));
  for (int g = 0; g < n; ++g) {
    groups[static_cast<size_t>(newIndex[static_cast<size_t>(g)])] = std::move(L.groups[static_cast<size_t>(g)]);
    infos[static_cast<size_t>(newIndex[static_cast<size_t>(g)])] = std::move(L.atomInfos[static_cast<size_t>(g)]);
  }
  for (size_t k = 0; k < insertions.size(); ++k) {
    const size_t at = static_cast<size_t>(insertions[k].before) + k;
    groups[at] = std::move(insertions[k].group);
    infos[at] = std::move(insertions[k].infos);
  }
  L.groups.swap(groups);
  L.atomInfos.swap(infos);
  if (!L.chains.empty()) BuildChainTable(layer);
  return count;
}

int EraseLayerGroups(int layer, const std::vector<bool>& erase) {
  if (layer < 0 || layer >= kMaxLayers) return 0;
  LayerRecord& L = gLayer[layer];
  const int n = L.groupCount();
  std::vector<int> newIndex(static_cast<size_t>(n), -1);
  int next = 0;
  for (int g = 0; g < n; ++g)
    if (static_cast<size_t>(g) >= erase.size() || !erase[static_cast<size_t>(g)]) newIndex[static_cast<size_t>(g)] = next++;
  if (next == n) return n;
  RenumberGroupReferences(layer, newIndex, next);
  MoveGroups(L, newIndex, next);
  if (!L.chains.empty()) BuildChainTable(layer);
  return next;
}

bool ReorderLayerGroups(int layer, const std::vector<int>& newIndex) {
  if (layer < 0 || layer >= kMaxLayers) return false;
  LayerRecord& L = gLayer[layer];
  const int n = L.groupCount();
  if (static_cast<int>(newIndex.size()) != n) return false;
  std::vector<bool> taken(static_cast<size_t>(n), false);
  for (int to : newIndex) {
    if (to < 0 || to >= n || taken[static_cast<size_t>(to)]) return false;
    taken[static_cast<size_t>(to)] = true;
  }
  RenumberGroupReferences(layer, newIndex, n);
  MoveGroups(L, newIndex, n);
  if (!L.chains.empty()) BuildChainTable(layer);
  return true;
}
