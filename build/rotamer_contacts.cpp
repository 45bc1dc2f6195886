// Side-chain contact scores over the groups within reach (rotamer_contacts.h).
#include "build/rotamer_contacts.h"

#include <algorithm>

#include "model/alerts.h"
#include "model/point.h"
#include "model/clashes.h"
#include "model/group_kinds.h"
#include "model/group_spheres.h"
#include "model/hbonds.h"
#include "model/state.h"

void CollectContactPartners(int layer, int g, double sideChainReach, std::vector<uint32_t>& partners) {
  partners.clear();
  if (!IsLoadedLayer(layer)) return;
  const LayerRecord& L = gLayer[layer];
  if (g < 0 || g >= L.groupCount()) return;
  const GroupRecord& G = *L.groups[g];
  const int centreAtom = IsAminoAcidGroup(G) ? 1 : 0;
  if (G.atomCount <= centreAtom || IsUnplaced(G.atom(centreAtom)[0])) {
    for (int k = 0; k < L.groupCount(); ++k) partners.push_back(static_cast<uint32_t>(k));
    return;
  }
  const Point3 centre(G.atom(centreAtom));
  double own = sideChainReach;
  for (int a = 0; a < G.atomCount; ++a)
    if (!IsUnplaced(G.atom(a)[0])) own = std::max(own, Distance(centre, Point3(G.atom(a))));
  const double reach = own + ContactDistance();
  const double reach2 = reach * reach;
  for (int k = 0; k < L.groupCount(); ++k) {
    const GroupRecord& K = *L.groups[k];
    for (int b = 0; b < K.atomCount; ++b) {
      const double* p = K.atom(b);
      if (IsUnplaced(p[0])) continue;
      if (DistanceSquared(centre, Point3(p)) <= reach2) {
        partners.push_back(static_cast<uint32_t>(k));
        break;
      }
    }
  }
}

int16_t ScoreGroupContacts(int layer, int g, const std::vector<uint32_t>& partners, bool store) {
  if (!IsLoadedLayer(layer)) return 0;
  int added = 0, hbonds = 0, clashes = 0;
  if (store) {
    RemoveGroupHBonds(layer, g);
    if (GrowHBondTable(layer)) return 0;
  }
  for (uint32_t k : partners) {
    if (FindGroupHBonds(layer, g, static_cast<int>(k), static_cast<int>(k) + 1, store, &added, &hbonds)) {
      ShowAlert("Out of memory: Too many Hbonds");
      return static_cast<int16_t>(2 * clashes - hbonds);
    }
  }
  for (uint32_t k : partners) {
    if (CountGroupClashes(layer, g, static_cast<int>(k), static_cast<int>(k) + 1, store, &added, &clashes)) {
      ShowAlert("Out of memory: cannot evaluate bad contacts");
      return static_cast<int16_t>(2 * clashes - hbonds);
    }
  }
  if (store) ShrinkHBondTable(layer);
  return static_cast<int16_t>(2 * clashes - hbonds);
}

void RefreshGroupHBonds(int layer, int g, const std::vector<uint32_t>& partners) {
  if (!IsLoadedLayer(layer)) return;
  RemoveGroupHBonds(layer, g);
  if (GrowHBondTable(layer)) return;
  int added = 0, found = 0;
  for (uint32_t k : partners)
    if (FindGroupHBonds(layer, g, static_cast<int>(k), static_cast<int>(k) + 1, true, &added, &found)) {
      ShowAlert("Out of memory: Too many Hbonds");
      return;
    }
  ShrinkHBondTable(layer);
}
