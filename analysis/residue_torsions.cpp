// Phi, psi, omega, force-field clearing and side-chain contacts (see
// residue_torsions.h).
#include "analysis/residue_torsions.h"

#include <algorithm>
#include <cmath>

#include "model/geometry.h"
#include "model/group_kinds.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"

namespace {

const GroupRecord* GroupAt(int layer, int group) {
  if (!IsLoadedLayer(layer) || group < 0 || group >= gLayer[layer].groupCount()) return nullptr;
  return gLayer[layer].groups[group].get();
}

// Atom a of the group, when it exists and has a position.
const double* PlacedAtom(const GroupRecord* g, int a) {
  if (!g || a < 0 || a >= g->atomCount || 3 * static_cast<size_t>(a) + 2 >= g->coords.size()) return nullptr;
  const double* p = g->atom(a);
  for (int k = 0; k < 3; ++k)
    if (!(std::fabs(p[k]) < kNoPositionLimit)) return nullptr;
  return p;
}

double Torsion(const double* a, const double* b, const double* c, const double* d) {
  if (!a || !b || !c || !d) return kUndefinedAngle;
  return ComputeDihedral(Point3(a), Point3(b), Point3(c), Point3(d));
}

}  // namespace

void GetPhiPsi(int layer, int group, double& phi, double& psi) {
  phi = psi = kUndefinedAngle;
  const GroupRecord* g = GroupAt(layer, group);
  if (!g) return;
  if (group > 0 && (g->flags & kGroupLinkedPrev))
    phi = Torsion(PlacedAtom(GroupAt(layer, group - 1), 2), PlacedAtom(g, 0), PlacedAtom(g, 1), PlacedAtom(g, 2));
  if (g->flags & kGroupLinkedNext)
    psi = Torsion(PlacedAtom(g, 0), PlacedAtom(g, 1), PlacedAtom(g, 2), PlacedAtom(GroupAt(layer, group + 1), 0));
}

int GetOmega(int layer, int group, double& omega) {
  omega = kUndefinedAngle;
  const GroupRecord* g = GroupAt(layer, group);
  if (!g || group == 0 || !(g->flags & kGroupLinkedPrev)) return 1;
  const GroupRecord* p = GroupAt(layer, group - 1);
  omega = Torsion(PlacedAtom(p, 1), PlacedAtom(p, 2), PlacedAtom(g, 0), PlacedAtom(g, 1));
  return omega == kUndefinedAngle ? 1 : 0;
}

void ClearAtomForceFields(int layer, int group, int count) {
  if (!GroupAt(layer, group)) return;
  auto& infos = gLayer[layer].atomInfos[group];
  const int n = std::min(count, static_cast<int>(infos.size()));
  for (int a = 0; a < n; ++a) {
    AtomInfo& info = infos[a];
    std::vector<int32_t>().swap(info.exclusions);
    info.force[0] = info.force[1] = info.force[2] = 0;
    info.charge = 0;
    info.ffType = 0;
  }
}

int CountSideChainClashes(int layer, int group, int first, int last) {
  const GroupRecord* g = GroupAt(layer, group);
  if (!g) return 0;
  const double r2 = gHBondMinDist * gHBondMinDist;
  first = std::max(first, 0);
  last = std::min(last, gLayer[layer].groupCount());
  int count = 0;
  for (int h = first; h < last; ++h) {
    if (h == group) continue;
    const GroupRecord* other = GroupAt(layer, h);
    if (IsAminoAcidGroup(*g) && IsAminoAcidGroup(*other)) {
      const double *ca1 = PlacedAtom(g, 1), *ca2 = PlacedAtom(other, 1);
      if (ca1 && ca2 && DistanceSquared(Point3(ca1), Point3(ca2)) > 400) continue;
    }
    const int partners = std::min(other->atomCount, 5);
    for (int a = 4; a < g->atomCount; ++a) {
      const double* p = PlacedAtom(g, a);
      if (!p) continue;
      for (int b = 0; b < partners; ++b) {
        const double* q = PlacedAtom(other, b);
        if (!q) continue;
        const double d2 = DistanceSquared(Point3(p), Point3(q));
        if (d2 > 0.00025 && d2 < r2) ++count;
      }
    }
  }
  return count;
}
