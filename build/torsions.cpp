// Rotations about backbone and side-chain bonds, backbone angles, and Set
// Omega/Phi/Psi (see torsions.h for the sign convention and the departures).
#include "build/torsions.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "build/build_hooks.h"
#include "build/torsion_edit.h"
#include "model/change_mark_watch.h"
#include "model/dialog_services.h"
#include "model/disulfides.h"
#include "model/geometry.h"
#include "model/hydrogen_edits.h"
#include "model/layer_geometry.h"
#include "model/records.h"
#include "model/services.h"
#include "model/settings.h"
#include "model/state.h"

namespace {


GroupRecord* GroupAt(int layer, int group) {
  if (!IsLoadedLayer(layer)) return nullptr;
  LayerRecord& L = gLayer[layer];
  if (group < 0 || group >= L.groupCount()) return nullptr;
  return L.groups[group].get();
}

bool Placed(const double* p) { return !IsUnplaced(p[0]) && !IsUnplaced(p[1]) && !IsUnplaced(p[2]); }

bool HasAtom(const GroupRecord& g, int atom) {
  return atom >= 0 && atom < g.atomCount && 3 * static_cast<size_t>(atom) + 2 < g.coords.size() && Placed(g.atom(atom));
}

bool IsResidue(const GroupRecord& g) { return g.code >= 'A' && g.code <= 'Y'; }

// Linked onward, with the neighbour present.
bool LinkedNext(const LayerRecord& L, int i) {
  return (L.groups[i]->flags & kGroupLinkedNext) && i + 1 < L.groupCount();
}
bool LinkedPrev(const LayerRecord& L, int i) { return (L.groups[i]->flags & kGroupLinkedPrev) && i > 0; }

int EndOfRun(const LayerRecord& L, int i) {
  const int n = L.groupCount();
  for (int k = i; k < n; ++k)
    if (!LinkedNext(L, k) || !IsResidue(*L.groups[k])) return k;
  return n - 1;
}

int StartOfRun(const LayerRecord& L, int i) {
  for (int k = i; k >= 0; --k)
    if (!LinkedPrev(L, k) || !IsResidue(*L.groups[k])) return k;
  return 0;
}

// The rotation by minus the angle about the unit axis u (right-handed),
// applied about the origin o; the matrix rows as the sign convention needs.
struct AxisRotation {
  double m[3][3];
  Point3 o;
  bool valid = false;

  AxisRotation(const Point3& origin, const Point3& towards, double angle) : o(origin) {
    const Point3 d = towards - origin;
    const double len = Length(d);
    if (!(len > 1e-9) || !std::isfinite(len) || !std::isfinite(angle)) return;
    const double ux = d.x / len, uy = d.y / len, uz = d.z / len;
    const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    const double rows[3][3] = {
        {c + ux * ux * t, ux * uy * t + uz * s, ux * uz * t - uy * s},
        {uy * ux * t - uz * s, c + uy * uy * t, uy * uz * t + ux * s},
        {uz * ux * t + uy * s, uz * uy * t - ux * s, c + uz * uz * t},
    };
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) m[r][k] = rows[r][k];
    valid = true;
  }

  void Apply(double* p) const {
    if (!Placed(p)) return;
    const double x = p[0] - o.x, y = p[1] - o.y, z = p[2] - o.z;
    p[0] = o.x + m[0][0] * x + m[0][1] * y + m[0][2] * z;
    p[1] = o.y + m[1][0] * x + m[1][1] * y + m[1][2] * z;
    p[2] = o.z + m[2][0] * x + m[2][1] * y + m[2][2] * z;
  }
};

// Every atom of the group: heavy atoms and hydrogen slots (its entries of
// the layer's hydrogen table are the caller's).
void RotateWholeGroup(LayerRecord& L, int k, const AxisRotation& r) {
  GroupRecord& g = *L.groups[k];
  const int count = std::min<int>(g.atomCount + g.hydrogenCount, static_cast<int>(g.coords.size() / 3));
  for (int a = 0; a < count; ++a) r.Apply(g.atom(a));
}

// The group's entries of the hydrogen table whose carrier turns.
template <typename Turns>
void RotateCarriedHydrogens(LayerRecord& L, int group, const AxisRotation& r, Turns turns) {
  for (PolarHydrogen& h : L.polarHydrogens)
    if (h.group == static_cast<uint32_t>(group) && turns(static_cast<int>(h.atom))) r.Apply(h.coords);
}

// The amide hydrogen slot of group k (the force field's).
void RotateAmideSlot(LayerRecord& L, int k, const AxisRotation& r) {
  GroupRecord& g = *L.groups[k];
  if (g.hydrogenCount > 0 && 3 * static_cast<size_t>(g.atomCount) + 2 < g.coords.size()) r.Apply(g.atom(g.atomCount));
}

// The groups first..last move whole; the terminal pseudo-groups at their
// ends go with them, and so do the HET groups bonded only to moving groups
// (a glycan on an Asn, a ligand on a Lys), through chains of HET groups.
// keepAmide: the N-H slot of group `first` stays (a phi turn of the
// C-terminal part); moveAmideOf: the N-H slot of that group moves too (a phi
// turn of the N-terminal part), -1 for none. The hydrogens of the table on
// those two groups are the caller's (FollowCarriers).
void RotateGroups(LayerRecord& L, int first, int last, const AxisRotation& r, bool keepAmide = false,
                  int moveAmideOf = -1) {
  if (!r.valid) return;
  const int n = L.groupCount();
  std::vector<char> moving(static_cast<size_t>(n), 0);
  for (int k = first; k <= last; ++k) moving[k] = 1;
  if (last + 1 < n && (L.groups[last + 1]->flags & kGroupOXT)) moving[last + 1] = 1;
  if (first > 0 && (L.groups[first - 1]->flags & kGroupHHT)) moving[first - 1] = 1;
  // Bond partners of every HET group, in both directions.
  std::vector<std::vector<int>> partners(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k)
    for (const GroupBond& b : L.groups[k]->bonds) {
      const int p = static_cast<int>(b.partnerGroup);
      if (p == k || p < 0 || p >= n) continue;
      if (L.groups[k]->code == kHetCode) partners[k].push_back(p);
      if (L.groups[p]->code == kHetCode) partners[p].push_back(k);
    }
  for (bool grew = true; grew;) {
    grew = false;
    for (int k = 0; k < n; ++k) {
      if (moving[k] || partners[k].empty()) continue;
      bool toMoving = false, toFixed = false;
      for (int p : partners[k]) {
        if (moving[p]) toMoving = true;
        else if (L.groups[p]->code != kHetCode) toFixed = true;
      }
      if (toMoving && !toFixed) moving[k] = 1, grew = true;
    }
  }
  // A HET group also bonded to a fixed residue stays: it may hold the
  // moving part to the rest (a haem between two Cys).
  for (int k = 0; k < n; ++k) {
    if (!moving[k]) continue;
    if (keepAmide && k == first) {
      // Rotate, then put the N-H slot back where it was.
      GroupRecord& g = *L.groups[k];
      std::vector<double> slot;
      if (g.hydrogenCount > 0 && 3 * static_cast<size_t>(g.atomCount) + 2 < g.coords.size())
        slot.assign(g.atom(g.atomCount), g.atom(g.atomCount) + 3);
      RotateWholeGroup(L, k, r);
      if (!slot.empty()) std::copy(slot.begin(), slot.end(), g.atom(g.atomCount));
      continue;
    }
    RotateWholeGroup(L, k, r);
  }
  // The table's entries of the moving groups, in one pass.
  for (PolarHydrogen& h : L.polarHydrogens)
    if (h.group < static_cast<uint32_t>(n) && moving[h.group]) r.Apply(h.coords);
  if (moveAmideOf >= 0 && moveAmideOf < n && !moving[moveAmideOf]) RotateAmideSlot(L, moveAmideOf, r);
}

// The axis atoms of a rotation, or false when one is missing.
bool AxisOf(const GroupRecord& ga, int a, const GroupRecord& gb, int b, Point3& pa, Point3& pb) {
  if (!HasAtom(ga, a) || !HasAtom(gb, b)) return false;
  pa = Point3(ga.atom(a));
  pb = Point3(gb.atom(b));
  return true;
}

enum class Part { kPhiC, kPsiC, kOmegaC, kPhiN, kPsiN, kOmegaN };

void RotatePart(int layer, int i, double angle, Part part) {
  GroupRecord* g = GroupAt(layer, i);
  if (!g) return;
  LayerRecord& L = gLayer[layer];
  Point3 from, to;
  int first = 0, last = -1;
  switch (part) {
    case Part::kPhiC:
      if (!AxisOf(*g, 0, *g, 1, from, to)) return;
      first = i;
      last = EndOfRun(L, i);
      break;
    case Part::kPsiC:
      if (!LinkedNext(L, i) || !AxisOf(*g, 1, *g, 2, from, to)) return;
      first = i + 1;
      last = EndOfRun(L, i);
      break;
    case Part::kOmegaC:
      if (!LinkedPrev(L, i) || !AxisOf(*L.groups[i - 1], 2, *g, 0, from, to)) return;
      first = i;
      last = EndOfRun(L, i);
      break;
    case Part::kPhiN:
      if (!LinkedPrev(L, i) || !AxisOf(*g, 1, *g, 0, from, to)) return;
      first = StartOfRun(L, i);
      last = i - 1;
      break;
    case Part::kPsiN:
      if (!AxisOf(*g, 2, *g, 1, from, to)) return;
      first = StartOfRun(L, i);
      last = i;
      break;
    case Part::kOmegaN:
      if (!LinkedPrev(L, i) || !AxisOf(*g, 0, *L.groups[i - 1], 2, from, to)) return;
      first = StartOfRun(L, i);
      last = i - 1;
      break;
  }
  // The pivot residue turns in part: its hydrogens, and those of the
  // residues beside it, are placed on their carriers afterwards.
  const CarrierSnapshot pivot(layer, i, i);
  RotateGroups(L, first, last, AxisRotation(from, to, angle), part == Part::kPhiC,
               part == Part::kPhiN ? i : -1);
  FollowCarriers(pivot);
}

}  // namespace

void RotatePhiCTermPart(int layer, int group, double angle) { RotatePart(layer, group, angle, Part::kPhiC); }
void RotatePsiCTermPart(int layer, int group, double angle) { RotatePart(layer, group, angle, Part::kPsiC); }
void RotateOmegaCTermPart(int layer, int group, double angle) { RotatePart(layer, group, angle, Part::kOmegaC); }
void RotatePhiNTermPart(int layer, int group, double angle) { RotatePart(layer, group, angle, Part::kPhiN); }
void RotatePsiNTermPart(int layer, int group, double angle) { RotatePart(layer, group, angle, Part::kPsiN); }
void RotateOmegaNTermPart(int layer, int group, double angle) { RotatePart(layer, group, angle, Part::kOmegaN); }

void RotateAtomsBeyondBond(int layer, int group, int a, int b, double angle) {
  GroupRecord* g = GroupAt(layer, group);
  if (!g) return;
  Point3 from, to;
  if (!AxisOf(*g, a, *g, b, from, to)) return;
  const AxisRotation r(from, to, angle);
  if (!r.valid) return;
  // Ile: CG2 (atom 6) comes between CG1 and CD1 in the atom order but hangs on CB.
  const bool isoleucineChi2 = g->code == 'I' && b == 5;
  auto turns = [&](int k) { return k > b && k < g->atomCount && !(isoleucineChi2 && k == 6); };
  // Every hydrogen on the far side of the bond turns with it, those of b
  // included.
  const CarrierSnapshot before(layer, group, group);
  for (int k = b + 1; k < g->atomCount; ++k)
    if (turns(k)) r.Apply(g->atom(k));
  FollowCarriers(before);
  if (g->code == 'C') FindDisulfides(layer);
}

void RotateMarkedAtomsAboutBond(int layer, int group, int origin, int axis, double angle) {
  GroupRecord* g = GroupAt(layer, group);
  if (!g) return;
  Point3 from, to;
  if (!AxisOf(*g, origin, *g, axis, from, to)) return;
  const AxisRotation r(from, to, angle);
  if (!r.valid) return;
  const int n = std::min<int>(g->atomCount, static_cast<int>(gTorsionWorkBuffer.size()));
  auto turns = [&](int k) { return k >= 0 && k < n && gTorsionWorkBuffer[k]; };
  for (int k = 0; k < n; ++k)
    if (turns(k)) r.Apply(g->atom(k));
  RotateCarriedHydrogens(gLayer[layer], group, r, turns);
}

void RotateGroupAboutAxis(int layer, int group, const Point3& p1, const Point3& p2, double angle) {
  GroupRecord* g = GroupAt(layer, group);
  if (!g) return;
  if (!Placed(&p1.x) || !Placed(&p2.x)) return;
  const AxisRotation r(p1, p2, angle);
  if (!r.valid) return;
  for (int k = 0; k < g->atomCount; ++k) r.Apply(g->atom(k));
  RotateCarriedHydrogens(gLayer[layer], group, r, [&](int k) { return k >= 0 && k < g->atomCount; });
  if (g->code == 'C') FindDisulfides(layer);
}

void RotateLoopBackbone(int layer, int first, int last, const Point3& p1, const Point3& p2, double angle) {
  if (!IsLoadedLayer(layer) || !Placed(&p1.x) || !Placed(&p2.x)) return;
  LayerRecord& L = gLayer[layer];
  const AxisRotation r(p1, p2, angle);
  if (!r.valid) return;
  for (int k = std::max(first, 0); k <= last && k < L.groupCount(); ++k) {
    GroupRecord& g = *L.groups[k];
    const int count = std::min(g.atomCount, 5);
    for (int a = 0; a < count && 3 * static_cast<size_t>(a) + 2 < g.coords.size(); ++a)
      if (a != 3) r.Apply(g.atom(a));
  }
}

void MeasurePhiPsi(int layer, int group, double& phi, double& psi) {
  phi = psi = kUndefinedAngle;
  GroupRecord* g = GroupAt(layer, group);
  if (!g || !HasAtom(*g, 0) || !HasAtom(*g, 1) || !HasAtom(*g, 2)) return;
  const LayerRecord& L = gLayer[layer];
  const Point3 n(g->atom(0)), ca(g->atom(1)), c(g->atom(2));
  if (LinkedPrev(L, group) && HasAtom(*L.groups[group - 1], 2))
    phi = ComputeDihedral(Point3(L.groups[group - 1]->atom(2)), n, ca, c);
  if (LinkedNext(L, group) && HasAtom(*L.groups[group + 1], 0))
    psi = ComputeDihedral(n, ca, c, Point3(L.groups[group + 1]->atom(0)));
}

double MeasureOmega(int layer, int group) {
  GroupRecord* g = GroupAt(layer, group);
  if (!g || !HasAtom(*g, 0) || !HasAtom(*g, 1)) return kUndefinedAngle;
  const LayerRecord& L = gLayer[layer];
  if (!LinkedPrev(L, group)) return kUndefinedAngle;
  const GroupRecord& p = *L.groups[group - 1];
  if (!HasAtom(p, 1) || !HasAtom(p, 2)) return kUndefinedAngle;
  return ComputeDihedral(Point3(p.atom(1)), Point3(p.atom(2)), Point3(g->atom(0)), Point3(g->atom(1)));
}

void SetPhiPsiOmega(int layer, double phi, double psi, double omega) {
  if (!IsLoadedLayer(layer)) return;
  // Angles set to what they are move no atom a save writes: the tables are
  // built again all the same, but closing has nothing to ask about.
  const ChangeMarkWatch watch(layer);
  LayerRecord& L = gLayer[layer];
  L.hbonds.clear();
  L.hbonds.shrink_to_fit();
  L.flags &= ~kLayerTemplateDb;
  const bool setPhi = phi < 999, setPsi = psi < 999, setOmega = omega < 999;
  bool changed = false;
  const ThiolHydrogens thiols(layer);
  for (int i = 0; i < L.groupCount(); ++i) {
    const GroupRecord& g = *L.groups[i];
    if (!(g.flags & kGroupSelected) || !IsResidue(g) || (g.flags & (kGroupHHT | kGroupOXT)) || g.atomCount < 4)
      continue;
    double nowPhi, nowPsi;
    MeasurePhiPsi(layer, i, nowPhi, nowPsi);
    const double nowOmega = MeasureOmega(layer, i);
    // Measured before turning: an omega change moves the later part rigidly,
    // so the phi and psi measured here stay valid.
    auto delta = [](double now, double wanted) { return (now - wanted) / 180.0 * M_PI; };
    const bool doOmega = setOmega && nowOmega != kUndefinedAngle;
    const bool doPhi = setPhi && nowPhi != kUndefinedAngle;
    const bool doPsi = setPsi && nowPsi != kUndefinedAngle;
    if (gMoveCTerminal) {
      if (doOmega) RotateOmegaCTermPart(layer, i, delta(nowOmega, omega));
      if (doPhi) RotatePhiCTermPart(layer, i, delta(nowPhi, phi));
      if (doPsi) RotatePsiCTermPart(layer, i, delta(nowPsi, psi));
    } else {
      if (doOmega) RotateOmegaNTermPart(layer, i, delta(nowOmega, omega));
      if (doPhi) RotatePhiNTermPart(layer, i, delta(nowPhi, phi));
      if (doPsi) RotatePsiNTermPart(layer, i, delta(nowPsi, psi));
    }
    if (setPhi || setPsi) RebuildCarbonylOxygen(layer, i);
    changed = changed || doOmega || doPhi || doPsi || setPhi || setPsi;
  }
  FindDisulfides(layer);
  thiols.GiveBack();
  if (gBuildHooks.RefreshRamaPlot) gBuildHooks.RefreshRamaPlot(layer);
  if (!changed) return;
  MarkLayerChanged(layer);
  watch.GiveBackMarkUnlessChanged();
}

void DoSetPhiPsiCommand(int item) {
  const int layer = gCurrentLayer;
  if (!IsLoadedLayer(layer)) return;
  double phi = kKeepAngle, psi = kKeepAngle, omega = kKeepAngle;
  switch (item) {
    case 1:
      phi = -65, psi = -40, omega = 180;
      break;
    case 2:
      phi = -120, psi = 120, omega = 180;
      break;
    case 3:
      if (gDialogs.AskPhiPsiOmega(phi, psi, omega) != 0) return;
      break;
    default:
      return;
  }
  SetPhiPsiOmega(layer, phi, psi, omega);
  gRedrawFlags |= kRedrawDisplay | kRedrawPanelRows | kRedrawLayerInfo;
  ComputeBoundingBox(layer);
}

int ChiCount(char code) {
  switch (code) {
    case 'C': case 'S': case 'T': case 'V': return 1;
    case 'D': case 'F': case 'H': case 'I': case 'L': case 'N': case 'W': case 'Y': return 2;
    case 'E': case 'M': case 'Q': return 3;
    case 'K': return 4;
    case 'R': return 5;
    default: return 0;
  }
}

bool ChiAtoms(char code, int n, int atoms[4]) {
  if (n < 1 || n > ChiCount(code)) return false;
  if (n == 1) {
    const int chi1[4] = {0, 1, 4, 5};
    for (int k = 0; k < 4; ++k) atoms[k] = chi1[k];
  } else if (n == 2) {
    const int chi2[4] = {1, 4, 5, code == 'I' ? 7 : 6};
    for (int k = 0; k < 4; ++k) atoms[k] = chi2[k];
  } else {
    for (int k = 0; k < 4; ++k) atoms[k] = n + 1 + k;
  }
  return true;
}
