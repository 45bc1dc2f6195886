// Scene geometry of groups drawn from their own bond list (HET groups, the
// OXT and HHT pseudo-groups, modified residues) and of the polar hydrogens.
//
// A HET group is drawn bond by bond. Coloured by element, each bond is two
// halves in the colours of its atoms' elements; coloured uniformly it is one
// cylinder. A list of the positions already given a sphere keeps an atom
// shared by several bonds to one sphere (in a uniformly coloured group every
// sphere goes through it; by element, only the spheres of the second atoms of
// bonds inside the group). In line mode a double bond is two lines 0.09 A
// apart, a triple bond two lines 0.11 A apart, an aromatic bond one line
// shifted 0.045 A away from the reference atom; in 3D mode every bond is one
// cylinder. A bond to another group is drawn ball-and-stick even when the
// group is space-filled. Lone atoms (ions, water, a group without bonds)
// are always drawn as spheres, and in the line-mode view, which draws no
// spheres, also as small crosses.
//
// Departures: the list of drawn positions grows with the group (a molecule
// of any size is drawn whole, found by hashing in constant time instead of
// a fixed list of 500 searched one by one); when the reference atom of a
// multiple bond lies on the bond's line the offset lines are drawn in a
// fixed perpendicular direction; bond entries and polar hydrogens that name
// a group or atom the layer does not have are skipped; the slab test of a
// polar hydrogen's group uses its only atom when it has just one; the OXT
// and HHT pseudo-groups get no group label of their own (the residue has
// one), and a group label whose atom lies outside the slab is not drawn.
#include "view/het_geometry.h"

#include <cmath>
#include <cstring>
#include <string>
#include <unordered_set>

#include "model/dictionary.h"
#include "model/group_kinds.h"
#include "model/settings.h"
#include "model/state.h"
#include "view/scene_primitives.h"

namespace {

// Half the length of each arm of a lone atom's cross in line mode, Angstrom.
constexpr double kLoneAtomCrossHalf = 0.5;

struct Position {
  double x, y, z;
  bool operator==(const Position& o) const { return x == o.x && y == o.y && z == o.z; }
};

struct PositionHash {
  size_t operator()(const Position& p) const {
    // +0.0 folds -0.0 into +0.0, so positions that compare equal hash equal.
    size_t h = 1469598103934665603ull;
    for (double v : {p.x + 0.0, p.y + 0.0, p.z + 0.0}) {
      uint64_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      h = (h ^ bits) * 1099511628211ull;
      h ^= h >> 29;
    }
    return h;
  }
};

// Positions whose sphere this group has emitted. A position that is not a
// number never compares equal, so it counts as drawn (it is never drawn).
class DrawnPoints {
 public:
  // True when p is new; it is then recorded.
  bool Add(const double* p) {
    if (std::isnan(p[0]) || std::isnan(p[1]) || std::isnan(p[2])) return false;
    return points_.insert({p[0], p[1], p[2]}).second;
  }

 private:
  std::unordered_set<Position, PositionHash> points_;
};

int ElementOf(const LayerRecord& layer, int group, int atom) {
  if (group < 0 || static_cast<size_t>(group) >= layer.atomInfos.size()) return 0;
  const auto& infos = layer.atomInfos[group];
  if (atom < 0 || static_cast<size_t>(atom) >= infos.size()) return 0;
  return infos[atom].element;
}

int32_t ElementColorIndex(int element) {
  if (element < 0 || element >= kElementCount) element = 0;
  return ElementTable[element].colorIndex;
}

void Midpoint(const double* a, const double* b, double* m) {
  for (int k = 0; k < 3; ++k) m[k] = (a[k] + b[k]) * 0.5;
}

void Offset(const double* p, const double* k, double sign, double* out) {
  for (int i = 0; i < 3; ++i) out[i] = p[i] + sign * k[i];
}

// The half (or, uniformly coloured, the whole) of a bond in line mode with
// offsets: the minus line unless the bond is aromatic, then the plus line.
void EmitOffsetLines(const double* from, const double* to, const double* k, int order, bool half) {
  double a[3], b[3], m[3];
  for (double sign : {-1.0, 1.0}) {
    if (sign < 0 && order == 4) continue;
    Offset(from, k, sign, a);
    Offset(to, k, sign, b);
    if (half) {
      Midpoint(a, b, m);
      EmitCylinder(a, m);
    } else {
      EmitCylinder(a, b);
    }
  }
}

std::string HetLabelText(const LayerRecord& layer, const GroupRecord& group) {
  std::string text;
  const int nameLength = (layer.flags & kLayerLongGroupNames) ? 11 : 4;
  for (int i = 0; i < nameLength && group.resName[i]; ++i) text += group.resName[i];
  if (!(layer.flags & kLayerLongGroupNames)) {
    text.append(group.resNumText, strnlen(group.resNumText, sizeof group.resNumText));
  }
  return text;
}

}  // namespace

bool MultipleBondOffset(const double p1[3], const double p2[3], const double ref[3], int order,
                        double k[3]) {
  if (order < 2 || order > 4) return false;
  const double d = order == 3 ? 0.055 : 0.045;
  const double v[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
  const double vv = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  if (!(vv > 0) || !std::isfinite(vv)) return false;
  // The part of (ref - p1) across the bond; the lines go the other way.
  const double u[3] = {ref[0] - p1[0], ref[1] - p1[1], ref[2] - p1[2]};
  const double uv = (u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) / vv;
  double w[3] = {-(u[0] - uv * v[0]), -(u[1] - uv * v[1]), -(u[2] - uv * v[2])};
  double length = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
  if (!(length > 1e-6) || !std::isfinite(length)) {
    // Reference on the bond's line: the coordinate axis least along the bond,
    // made perpendicular to it.
    int axis = 0;
    for (int i = 1; i < 3; ++i) {
      if (std::fabs(v[i]) < std::fabs(v[axis])) axis = i;
    }
    double e[3] = {0, 0, 0};
    e[axis] = 1;
    const double ev = v[axis] / vv;
    for (int i = 0; i < 3; ++i) w[i] = e[i] - ev * v[i];
    length = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
  }
  for (int i = 0; i < 3; ++i) k[i] = w[i] / length * d;
  return true;
}

void EmitHetGroup(int layer, const GroupRecord& group, int index) {
  const LayerRecord& record = gLayer[layer];
  if ((group.flags & kGroupHHT) && !(record.flags & kLayerShowHydrogens)) return;

  DrawnPoints drawn;
  const int32_t color = group.sideChainColor;
  gCurrentColorIndex = color;
  const bool byElement = color == gBackgroundIndex;
  const int groupCount = record.groupCount();

  for (const GroupBond& bond : group.bonds) {
    const int a = static_cast<int>(bond.atom);
    const int b = static_cast<int>(bond.partnerAtom);
    const int partnerIndex = static_cast<int>(bond.partnerGroup);
    const bool inside = partnerIndex == index;
    if (a >= group.atomCount || (!inside && partnerIndex >= groupCount)) continue;
    const GroupRecord& partner = inside ? group : *record.groups[partnerIndex];
    if (b >= partner.atomCount) continue;
    const double* p1 = group.atom(a);
    const double* p2 = partner.atom(b);
    const int order = static_cast<int>(bond.order);

    const uint8_t savedSpaceFill = gSpaceFill;
    if (!inside) gSpaceFill = 0;
    if (OutsideSlab(p1) || OutsideSlab(p2)) {
      gSpaceFill = savedSpaceFill;
      continue;
    }
    double k[3] = {0, 0, 0};
    const bool multiple = !gRender3D && order >= 2 && order <= 4;
    const double* ref = group.atom(bond.refAtom < static_cast<uint32_t>(group.atomCount) ? bond.refAtom : 0);
    const bool offsetLines = multiple && MultipleBondOffset(p1, p2, ref, order, k);
    // Line mode draws orders 0 and 1 as one line and nothing for unknown orders.
    const bool plain = gRender3D || order <= 1 || (multiple && !offsetLines);
    const int elementA = ElementOf(record, index, a);
    const int elementB = ElementOf(record, partnerIndex, b);
    double mid[3];
    Midpoint(p1, p2, mid);

    if (byElement) {
      gCurrentColorIndex = ElementColorIndex(elementA);
      gCurrentElement = elementA;
      EmitSphere(p1);
      if (plain) {
        EmitCylinder(p1, mid);
      } else if (offsetLines) {
        EmitOffsetLines(p1, p2, k, order, true);
      }
      gCurrentColorIndex = ElementColorIndex(elementB);
      gCurrentElement = elementB;
      if (inside && drawn.Add(p2)) EmitSphere(p2);
      if (plain) {
        EmitCylinder(p2, mid);
      } else if (offsetLines) {
        EmitOffsetLines(p2, p1, k, order, true);
      }
    } else {
      if (drawn.Add(p1)) {
        gCurrentElement = elementA;
        EmitSphere(p1);
      }
      if (inside && drawn.Add(p2)) {
        gCurrentElement = elementB;
        EmitSphere(p2);
      }
      if (plain) {
        EmitCylinder(p1, p2);
      } else if (offsetLines) {
        EmitOffsetLines(p1, p2, k, order, false);
      }
    }
    gSpaceFill = savedSpaceFill;
  }

  if (group.bondCount() == 0 || group.atomCount == 1) {
    for (int i = 0; i < group.atomCount; ++i) {
      const double* p = group.atom(i);
      if (OutsideSlab(p)) continue;
      const int element = ElementOf(record, index, i);
      gCurrentElement = element;
      if (byElement) gCurrentColorIndex = ElementColorIndex(element);
      // Line mode draws no spheres: a lone atom (an ion, a water) would be
      // invisible, so the view shows it as a small cross along the three
      // axes. The scene export is always solid and keeps the sphere alone.
      if (group.bondCount() == 0 && !gRender3D && !gSpaceFill && gOutputTarget == kTargetOpenGL) {
        for (int axis = 0; axis < 3; ++axis) {
          double a[3] = {p[0], p[1], p[2]}, b[3] = {p[0], p[1], p[2]};
          a[axis] -= kLoneAtomCrossHalf;
          b[axis] += kLoneAtomCrossHalf;
          EmitCylinder(a, b);
        }
      }
      if (group.bondCount() == 0 || gSpaceFill) {
        const uint8_t showAtoms = gShowAtoms;
        const uint8_t caSizeOthers = gCaSizeOthers;
        gShowAtoms = 1;
        gCaSizeOthers = 1;
        EmitSphere(p);
        gShowAtoms = showAtoms;
        gCaSizeOthers = caSizeOthers;
      }
    }
  }

  if (group.sideChainColor != group.backboneColor) UseGroupColorForTarget(group.sideChainColor);

  // A terminal pseudo-group belongs to its residue's label; a label whose
  // atom is slabbed away would float where nothing is drawn.
  if ((gRealTimeLabels || !gInMotion) && (group.flags & kGroupLabelShown) && gLabelKind == 1 &&
      group.atomCount > 0 && !IsPseudoGroup(group) && !OutsideSlab(group.atom(0))) {
    const std::string text = HetLabelText(record, group);
    EmitGroupLabel(group.atom(0), text.c_str(), group.labelColor);
  }
}

void EmitPolarHydrogens(int layer, int filterGroup) {
  const LayerRecord& record = gLayer[layer];
  const int groupCount = record.groupCount();
  for (const PolarHydrogen& h : record.polarHydrogens) {
    const int gi = static_cast<int>(h.group);
    if (gi >= groupCount) continue;
    const GroupRecord& group = *record.groups[gi];
    const int carrier = static_cast<int>(h.atom);
    if (carrier >= group.atomCount) continue;
    const uint32_t drawnMask = gDrawSideAlone ? (kGroupShown | kGroupSideChainShown) : kGroupShown;
    if (!(group.flags & drawnMask)) continue;
    if (group.code == kHetCode) continue;
    if (OutsideSlab(group.atom(GroupAnchorAtom(group)))) continue;
    if (gOutputTarget != kTargetOpenGL && gi != filterGroup) continue;
    const bool backboneCarrier = carrier <= 3;
    if (backboneCarrier) {
      if (gDrawCaTraceOnly) continue;
      if (gDrawSideAlone && !(group.flags & kGroupShown)) continue;
    } else if (!(group.flags & kGroupSideChainShown)) {
      continue;
    }
    if ((group.flags & kGroupVdwDots) && gRender3D) gSpaceFill = 1;
    const int32_t color = backboneCarrier ? group.backboneColor : group.sideChainColor;
    gCurrentColorIndex = color;
    gCurrentElement = kElementH;
    const double* c = group.atom(carrier);
    if (color != gBackgroundIndex) {
      UseGroupColorForTarget(color);
      EmitSphere(h.coords);
      EmitCylinder(h.coords, c);
    } else {
      gColorByElement = 1;
      gCurrentColorIndex = ColorOrEntry(color, 1);
      EmitSphere(h.coords);
      double mid[3];
      Midpoint(h.coords, c, mid);
      EmitCylinder(h.coords, mid);
      const int element = ElementOf(record, gi, carrier);
      gCurrentColorIndex = ElementColorIndex(element);
      gCurrentElement = element;
      EmitCylinder(mid, c);
    }
    gSpaceFill = 0;
  }
}
