// Side-chain contact scores over the groups within reach (rotamer_contacts.h).
#include "build/rotamer_contacts.h"

#include <algorithm>
#include <cmath>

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

namespace {

// The partners with an atom inside the box around group g's atoms widened
// by the contact distance, in the order given: a clash or an H-bond needs
// two atoms closer than that, so the others add nothing to a score and a
// rotamer trial skips them without reading their atoms against each of
// g's. A group with an atom without a position (or no group g) keeps every
// partner.
void PartnersNearGroup(const LayerRecord& L, int g, const std::vector<uint32_t>& partners,
                       std::vector<uint32_t>& near) {
  near.clear();
  if (g < 0 || g >= L.groupCount()) {
    near = partners;
    return;
  }
  const GroupRecord& G = *L.groups[g];
  double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
  for (int a = 0; a < G.atomCount; ++a) {
    const double* p = G.atom(a);
    for (int i = 0; i < 3; ++i) {
      if (!std::isfinite(p[i]) || IsUnplaced(p[i])) {
        near = partners;
        return;
      }
      lo[i] = std::min(lo[i], p[i]);
      hi[i] = std::max(hi[i], p[i]);
    }
  }
  // A hair wider, so that rounding never drops a pair the exact tests keep.
  const double reach = ContactDistance() * (1 + 1e-9) + 1e-6;
  for (int i = 0; i < 3; ++i) lo[i] -= reach, hi[i] += reach;
  for (uint32_t k : partners) {
    if (k >= static_cast<uint32_t>(L.groupCount())) continue;
    const GroupRecord& K = *L.groups[k];
    for (int b = 0; b < K.atomCount; ++b) {
      const double* p = K.atom(b);
      if (p[0] >= lo[0] && p[0] <= hi[0] && p[1] >= lo[1] && p[1] <= hi[1] && p[2] >= lo[2] && p[2] <= hi[2]) {
        near.push_back(k);
        break;
      }
    }
  }
}

}  // namespace

int16_t ScoreGroupContacts(int layer, int g, const std::vector<uint32_t>& allPartners, bool store) {
  if (!IsLoadedLayer(layer)) return 0;
  std::vector<uint32_t> partners;
  PartnersNearGroup(gLayer[layer], g, allPartners, partners);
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
