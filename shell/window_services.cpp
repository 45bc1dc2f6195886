// The windows' service hooks with their plain defaults: centring on a group
// through the 3D view's fitting, and a Yes/No question in place of the
// Matrix dialog.
#include "shell/window_services.h"

#include <cstdio>
#include <vector>

#include "model/alerts.h"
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

int AskToApplyTransformation() {
  const ReferenceFrame& f = gTransformMatrix;
  char text[400];
  std::snprintf(text, sizeof text,
                "Apply this transformation to the selected groups?\n"
                "%9.5f %9.5f %9.5f   %10.4f\n%9.5f %9.5f %9.5f   %10.4f\n%9.5f %9.5f %9.5f   %10.4f",
                f.m[0][0], f.m[1][0], f.m[2][0], f.m[4][0], f.m[0][1], f.m[1][1], f.m[2][1], f.m[4][1],
                f.m[0][2], f.m[1][2], f.m[2][2], f.m[4][2]);
  return ConfirmAlert(text) == 1 ? 0 : 1;
}

}  // namespace

WindowServices gWindowServices = [] {
  WindowServices s;
  s.CenterViewOnGroup = CenterOnGroupThroughView;
  s.RunMatrixDialog = AskToApplyTransformation;
  return s;
}();
