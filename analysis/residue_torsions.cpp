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
  // A nucleotide's first atoms are no N, CA and C: it has no phi and psi,
  // and the plot gives it no dot to drag.
  const auto aminoAcid = [&](int k) {
    const GroupRecord* r = GroupAt(layer, k);
    return r && IsAminoAcidGroup(*r) ? r : nullptr;
  };
  const GroupRecord* g = aminoAcid(group);
  if (!g) return;
  if (group > 0 && (g->flags & kGroupLinkedPrev))
    phi = Torsion(PlacedAtom(aminoAcid(group - 1), 2), PlacedAtom(g, 0), PlacedAtom(g, 1), PlacedAtom(g, 2));
  if (g->flags & kGroupLinkedNext)
    psi = Torsion(PlacedAtom(g, 0), PlacedAtom(g, 1), PlacedAtom(g, 2), PlacedAtom(aminoAcid(group + 1), 0));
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

