// Contact spheres of groups for side-chain scoring (see group_spheres.h).
#include "model/group_spheres.h"

#include <algorithm>
#include <cmath>

#include "model/group_kinds.h"
#include "model/rotamer_library.h"
#include "model/settings.h"

namespace {

// An atom without a position, or one parked far off while rotamers are
// chosen: it touches no atom of the structure, and a sphere around it would
// make every group a partner of every other.
bool OffStructure(const double* p) { return IsUnplaced(p[0]) || IsParked(p); }

}  // namespace

double RotamerReach(char code, uint32_t flags, int sideChainCount) {
  const RotamerRange range = LookupRotamerRange(code, flags);
  double reach = 0;
  for (uint32_t r = 0; r < range.count; ++r) {
    const Point3* points = RotamerPoints(range, r, sideChainCount);
    if (!points) break;
    for (int i = 0; i < sideChainCount; ++i) reach = std::max(reach, Length(points[i]));
  }
  return reach;
}

void BuildGroupSpheres(const LayerRecord& L, GroupSpheres& spheres, const std::function<bool(int)>& mayMove) {
  // The reach of a range is read once per letter, class and side-chain
  // size: a layer holds hundreds of residues of a few kinds, and each reach
  // walks every rotamer of its range.
  struct Reach {
    char code;
    int rotamerClass, sideChainCount;
    double reach;
  };
  std::vector<Reach> reaches;
  auto reachOf = [&](const GroupRecord& g) {
    const int rotamerClass = RotamerClassOfFlags(g.flags), sideChainCount = g.atomCount - 4;
    for (const Reach& r : reaches)
      if (r.code == g.code && r.rotamerClass == rotamerClass && r.sideChainCount == sideChainCount) return r.reach;
    reaches.push_back({g.code, rotamerClass, sideChainCount, RotamerReach(g.code, g.flags, sideChainCount)});
    return reaches.back().reach;
  };
  const int n = L.groupCount();
  spheres.centres.assign(3 * static_cast<size_t>(n), kNoPosition);
  spheres.radii.assign(static_cast<size_t>(n), 0.0);
  spheres.largest = 0;
  for (int gi = 0; gi < n; ++gi) {
    const GroupRecord& g = *L.groups[gi];
    double c[3] = {0, 0, 0};
    int placed = 0;
    if (IsAminoAcidGroup(g) && !OffStructure(g.atom(1))) {
      std::copy(g.atom(1), g.atom(1) + 3, c);
      placed = 1;
    } else {
      for (int i = 0; i < g.atomCount; ++i) {
        if (OffStructure(g.atom(i))) continue;
        for (int k = 0; k < 3; ++k) c[k] += g.atom(i)[k];
        ++placed;
      }
      if (placed)
        for (double& v : c) v /= placed;
    }
    if (!placed) continue;
    double r = 0;
    for (int i = 0; i < g.atomCount; ++i)
      if (!OffStructure(g.atom(i))) r = std::max(r, std::sqrt(DistanceSquared(Point3(c), Point3(g.atom(i)))));
    if (IsAminoAcidGroup(g) && mayMove && mayMove(gi)) r = std::max(r, reachOf(g));
    std::copy(c, c + 3, &spheres.centres[3 * static_cast<size_t>(gi)]);
    spheres.radii[static_cast<size_t>(gi)] = r;
    spheres.largest = std::max(spheres.largest, r);
  }
  BuildSpatialGrid(spheres.grid, spheres.centres.data(), static_cast<uint32_t>(n), 10.0);
}

double ContactDistance() { return std::max({2.6, gHBondMinDist, gHBondMaxDist + gHBondTolerance}) + 0.01; }

void FindContactPartners(const LayerRecord& L, const GroupSpheres& spheres, int g, std::vector<uint32_t>& partners) {
  partners.clear();
  const size_t gi = static_cast<size_t>(g);
  if (spheres.largest > 60.0 || gBruteForceSearches || gi >= spheres.radii.size() ||
      IsUnplaced(spheres.centres[3 * gi])) {
    for (int k = 0; k < L.groupCount(); ++k) partners.push_back(static_cast<uint32_t>(k));
    return;
  }
  const double contact = ContactDistance();
  const double reach = spheres.radii[gi] + spheres.largest + contact;
  // The grid's reach holds the largest sphere; each group found is kept
  // when its own sphere comes that close.
  VisitPointsWithin(spheres.grid, &spheres.centres[3 * gi], reach, [&](uint32_t k, double d2) {
    const double apart = spheres.radii[gi] + spheres.radii[k] + contact;
    if (d2 <= apart * apart * (1 + 1e-9) + 1e-9) partners.push_back(k);
  });
  std::sort(partners.begin(), partners.end());
}
