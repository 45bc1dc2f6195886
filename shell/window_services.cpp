// The windows' service hooks with their plain default: centring on a group
// through the 3D view's fitting.
#include "shell/window_services.h"

#include <cstdio>
#include <vector>

#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "view/view_fitting.h"

namespace {

void CenterOnGroupThroughView(int group, int layer, int atom, bool deselectOthers, bool select) {
  if (!IsLoadedLayer(layer) || group < 0 || group >= gLayer[layer].groupCount()) return;
  LayerRecord& L = gLayer[layer];
  GroupRecord& g = *L.groups[group];
  const int count = static_cast<int>(g.coords.size() / 3);
  if (count == 0) return;
  if (count == 1 || atom < 0 || atom >= count) atom = 0;
  for (int k = 0; k < 3; ++k)
    if (!(g.atom(atom)[k] < 9e80 && g.atom(atom)[k] > -9e80)) return;
  if (deselectOthers)
    for (auto& other : L.groups) other->flags &= ~kGroupSelected;
  // The view centres on the groups carrying a mark: lend the scratch bit
  // to this group alone and give every group its own bit back afterwards.
  std::vector<bool> scratch(L.groups.size());
  for (size_t i = 0; i < L.groups.size(); ++i) {
    scratch[i] = L.groups[i]->flags & kGroupScratch;
    L.groups[i]->flags &= ~kGroupScratch;
  }
  g.flags |= kGroupShown | kGroupScratch;
  CenterViewOnGroups(layer, kGroupScratch);
  for (size_t i = 0; i < L.groups.size(); ++i)
    L.groups[i]->flags = scratch[i] ? (L.groups[i]->flags | kGroupScratch) : (L.groups[i]->flags & ~kGroupScratch);
  if (select) g.flags |= kGroupSelected;
  gCenterAtom = atom;
}

}  // namespace

WindowServices gWindowServices = [] {
  WindowServices s;
  s.CenterViewOnGroup = CenterOnGroupThroughView;
  return s;
}();
