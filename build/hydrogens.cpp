// Hydrogens of the force field and energy preparation (see hydrogens.h).
#include "build/hydrogens.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "build/build_hooks.h"
#include "build/force_field.h"
#include "build/topology.h"
#include "build/topology_assign.h"
#include "model/alerts.h"
#include "model/check_faults.h"
#include "model/dictionary.h"
#include "model/geometry.h"
#include "model/hydrogen_names.h"
#include "model/layer_lifecycle.h"
#include "model/progress_clock.h"
#include "model/settings.h"
#include "model/spatial_grid.h"
#include "model/state.h"

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

bool Placed(const Point3& p) { return !IsUnplaced(p.x) && !IsUnplaced(p.y) && !IsUnplaced(p.z); }

const Point3 kNowhere(kNoPosition, kNoPosition, kNoPosition);

// Groups that get hydrogen-table entries.
bool GetsEntries(const GroupRecord& g) {
  return g.code >= 'A' && g.code <= 'Y' && g.code != 'X' && g.code != 'P' && !(g.flags & (kGroupHHT | kGroupOXT));
}

// The carriers of the side-chain hydrogens, in slot order.
int SideChainCarriers(const GroupRecord& g, int carriers[6]) {
  // AMBER's protonation states: OD2 and OE2 carry one, a neutral NZ two, a
  // deprotonated SG none.
  if (const char* state = ProtonationTopology(g)) {
    const std::string name = state;
    if (name == "ASPH") carriers[0] = 7;
    if (name == "GLUH") carriers[0] = 8;
    if (name == "LYS") carriers[0] = carriers[1] = 8;
    return name == "LYS" ? 2 : name == "CYS" ? 0 : 1;
  }
  switch (g.code) {
    case 'C':
      if (g.flags & (kGroupDisulfide | kGroupMetalCys)) return 0;
      carriers[0] = 5;
      return 1;
    case 'S':
    case 'T':
      carriers[0] = 5;
      return 1;
    case 'H':
      if (HisTautomer(g) == 'H') {
        carriers[0] = 6;
        carriers[1] = 9;
        return 2;
      }
      carriers[0] = HisTautomer(g) == 'B' ? 9 : 6;
      return 1;
    case 'K':
      carriers[0] = carriers[1] = carriers[2] = 8;
      return 3;
    case 'N':
      carriers[0] = carriers[1] = 7;
      return 2;
    case 'Q':
      carriers[0] = carriers[1] = 8;
      return 2;
    case 'R': {
      const int c[5] = {7, 9, 9, 10, 10};
      std::memcpy(carriers, c, sizeof c);
      return 5;
    }
    case 'F': {
      const int c[5] = {6, 7, 8, 9, 10};
      std::memcpy(carriers, c, sizeof c);
      return 5;
    }
    case 'Y': {
      const int c[5] = {6, 7, 8, 9, 11};
      std::memcpy(carriers, c, sizeof c);
      return 5;
    }
    case 'W': {
      const int c[6] = {6, 8, 10, 11, 12, 13};
      std::memcpy(carriers, c, sizeof c);
      return 6;
    }
    default:
      return 0;
  }
}

double IdealAngleDegrees(double cosIdeal) {
  const double x = std::fmax(-1.0, std::fmin(1.0, cosIdeal));
  return std::atan2(std::sqrt(1 - x * x), x) * kDegreesPerRadian;
}

void Store(GroupRecord& g, int slot, const Point3& p) {
  if (slot < 0 || slot >= g.atomCount + g.hydrogenCount) return;
  double* d = g.atom(slot);
  d[0] = p.x, d[1] = p.y, d[2] = p.z;
}

// Keeps in `slot` the better of its position and p by hydrogen-bond score.
void Choose(int layer, int group, int carrier, int slot, const Point3& p, bool fullScan,
            const std::vector<bool>* ignored) {
  GroupRecord& g = *gLayer[layer].groups[group];
  if (!Placed(p)) return;
  const Point3 current(g.atom(slot));
  if (!Placed(current)) {
    Store(g, slot, p);
    return;
  }
  if (ScoreHydrogenPosition(layer, group, carrier, p, fullScan, ignored) >
      ScoreHydrogenPosition(layer, group, carrier, current, fullScan, ignored))
    Store(g, slot, p);
}

Point3 Internal(const Point3& a, const Point3& b, const Point3& c, double d, double theta, double tau) {
  if (!Placed(a) || !Placed(b) || !Placed(c)) return kNowhere;
  return PlaceAtomInternal(a, b, c, d, theta, tau);
}

// The two hydrogens of an NH2 carry the names deposited entries give them:
// Asn HD21 and Gln HE21 trans to OD1/OE1 (about 3.1 A from it), HD22/HE22
// cis; Arg HH11 and HH21 cis to NE, HH12 and HH22 trans. Positions are
// swapped between the slots where the placement gave them the other way.
void NameAmideHydrogens(GroupRecord& g) {
  // Slots (after the heavy atoms) of the pair, carrier, reference atom and
  // whether the first slot is the one nearer the reference.
  struct Pair {
    int first, carrier, reference;
    bool firstNearer;
  };
  Pair pairs[2];
  int n = 0;
  switch (g.code) {
    case 'N':
      pairs[n++] = {1, 7, 6, false};
      break;
    case 'Q':
      pairs[n++] = {1, 8, 7, false};
      break;
    case 'R':
      pairs[n++] = {2, 9, 7, true};
      pairs[n++] = {4, 10, 7, true};
      break;
    default:
      return;
  }
  for (int k = 0; k < n; ++k) {
    const Pair& p = pairs[k];
    const int a = g.atomCount + p.first, b = a + 1;
    if (b >= g.atomCount + g.hydrogenCount || p.carrier >= g.atomCount || 3 * static_cast<size_t>(b) + 2 >= g.coords.size())
      continue;
    const Point3 ha(g.atom(a)), hb(g.atom(b)), carrier(g.atom(p.carrier)), reference(g.atom(p.reference));
    if (!Placed(ha) || !Placed(hb) || !Placed(carrier) || !Placed(reference)) continue;
    // Only hydrogens on their carrier.
    if (Distance(ha, carrier) > 1.3 || Distance(hb, carrier) > 1.3) continue;
    const bool aNearer = Distance(ha, reference) < Distance(hb, reference);
    if (aNearer != p.firstNearer) {
      Store(g, a, hb);
      Store(g, b, ha);
    }
  }
}

}  // namespace

int PlaceAtomTwoAngles(Point3& out1, Point3& out2, const Point3& a, const Point3& b, const Point3& c, double length,
                       double angleB, double angleC) {
  if (!Placed(a) || !Placed(b) || !Placed(c)) {
    out1 = out2 = kNowhere;
    return 1;
  }
  auto none = [&] {
    out1.x = out2.x = kNoTwoAngleSolution;
    return 1;
  };
  const Point3 ub = b - a, uc = c - a;
  const double lb = Length(ub), lc = Length(uc);
  if (!(lb > 1e-9) || !(lc > 1e-9)) return none();
  const Point3 u = ub * (1 / lb), v = uc * (1 / lc);
  const Point3 w = Cross(u, v);
  const double g = Dot(u, v), w2 = Dot(w, w);
  if (!(w2 > 1e-12)) return none();
  const double ca = std::cos(angleB / kDegreesPerRadian), cb = std::cos(angleC / kDegreesPerRadian);
  const double x = (ca - g * cb) / (1 - g * g), y = (cb - g * ca) / (1 - g * g);
  const double z2 = (1 - (x * x + y * y + 2 * x * y * g)) / w2;
  if (z2 < -1e-9) return none();
  const double z = std::sqrt(std::fmax(z2, 0.0));
  out1 = a + (u * x + v * y + w * z) * length;
  out2 = a + (u * x + v * y - w * z) * length;
  return 0;
}

namespace {

// The grid of the open HydrogenScoringGrid: the heavy atoms of its layer,
// each point naming its group and atom.
struct ScoringNeighbourhood {
  int layer = -1;
  bool built = false;
  int groups = 0;  // the layer's group count when it was built
  SpatialGrid grid;
  std::vector<uint32_t> owner, atom;
};
ScoringNeighbourhood gScoring;

void BuildScoringGrid(const LayerRecord& L, double cell) {
  ScoringNeighbourhood& s = gScoring;
  s.owner.clear();
  s.atom.clear();
  std::vector<double> points;
  for (int m = 0; m < L.groupCount(); ++m) {
    const GroupRecord& o = *L.groups[m];
    const int count = std::min<int>(o.atomCount, static_cast<int>(o.coords.size() / 3));
    for (int a = 0; a < count; ++a) {
      points.insert(points.end(), o.atom(a), o.atom(a) + 3);
      s.owner.push_back(static_cast<uint32_t>(m));
      s.atom.push_back(static_cast<uint32_t>(a));
    }
  }
  BuildSpatialGrid(s.grid, std::move(points), cell);
  s.groups = L.groupCount();
  s.built = true;
}

// How many of group m's first atoms a score of a hydrogen of `group` at h
// looks at: none for the group itself, a group left out, or an amino acid
// whose N lies farther than 15 A (a HET group is never left out that way);
// without fullScan only the backbone of a group without polar side chain.
int ScoredAtoms(const LayerRecord& L, int group, int m, const Point3& h, bool fullScan,
                const std::vector<bool>* ignored) {
  if (m == group) return 0;
  if (ignored && static_cast<size_t>(m) < ignored->size() && (*ignored)[m]) return 0;
  const GroupRecord& o = *L.groups[m];
  if (o.atomCount <= 0) return 0;
  if (o.code <= 'Y') {
    const Point3 n(o.atom(0));
    if (!Placed(n) || Dot(n - h, n - h) > 225) return 0;
  }
  int count = o.atomCount;
  if (!fullScan && !(o.flags & kGroupPolarSideChain)) count = std::min(count, 4);
  return std::min<int>(count, static_cast<int>(L.atomInfos[m].size()));
}

// What an atom at p adds to the score of hydrogen h on donor d: an acceptor
// in H-bond range +1.5 (+1.0 within the tolerance beyond it) when the angle
// at h allows, -0.5 closer than the least H-bond distance; with fullScan
// another atom within 2.3 A -3.
double AtomScore(const Point3& p, bool acceptor, const Point3& d, const Point3& h, bool fullScan) {
  if (!Placed(p)) return 0;
  const double r2 = Dot(p - h, p - h);
  if (acceptor) {
    const double r = std::sqrt(r2);
    if (r > gHBondMaxDistH + gHBondToleranceH) return 0;
    if (r < gHBondMinDistH) return -0.5;
    if (!Placed(d)) return 0;
    const double angle = ComputeBondAngle(d, h, p);
    if (!(angle >= gHBondMinAngleH)) return 0;
    return r <= gHBondMaxDistH ? 1.5 : 1.0;
  }
  return fullScan && r2 < 5.29 ? -3.0 : 0;
}

}  // namespace

HydrogenScoringGrid::HydrogenScoringGrid(int layer) {
  if (gScoring.layer >= 0 || !IsLoadedLayer(layer)) return;
  opened_ = true;
  gScoring.layer = layer;
  gScoring.built = false;
}

HydrogenScoringGrid::~HydrogenScoringGrid() {
  if (!opened_) return;
  ScoringNeighbourhood& s = gScoring;
#ifndef NDEBUG
  // A heavy atom that moved meanwhile would have been scored where it was.
  if (s.built && IsLoadedLayer(s.layer)) {
    const LayerRecord& L = gLayer[s.layer];
    bool same = L.groupCount() == s.groups;
    for (size_t i = 0; same && i < s.owner.size(); ++i) {
      const GroupRecord& o = *L.groups[s.owner[i]];
      const int a = static_cast<int>(s.atom[i]);
      const double* then = &s.grid.coords[3 * i];
      same = a < o.atomCount && std::memcmp(then, o.atom(a), 3 * sizeof(double)) == 0;
    }
    if (!same) ReportCheckFault(s.layer, "heavy atoms moved while the hydrogen scores looked them up in a grid");
  }
#endif
  s = ScoringNeighbourhood();
}

double ScoreHydrogenPosition(int layer, int group, int donor, const Point3& h, bool fullScan,
                             const std::vector<bool>* ignored) {
  const LayerRecord& L = gLayer[layer];
  if (!Placed(h) || group < 0 || group >= L.groupCount()) return 0;
  const GroupRecord& own = *L.groups[group];
  const Point3 d = donor >= 0 && donor < own.atomCount ? Point3(own.atom(donor)) : kNowhere;
  // No atom farther than this changes the score.
  const double reach = std::max(gHBondMaxDistH + gHBondToleranceH, 2.3);
  double score = 0;
  if (gScoring.layer == layer && !gBruteForceSearches && std::isfinite(reach)) {
    if (!gScoring.built || gScoring.groups != L.groupCount()) BuildScoringGrid(L, reach);
    // Every term is a multiple of 0.5, so the sum is exact in any order:
    // the same as the pass over every group below.
    const double centre[3] = {h.x, h.y, h.z};
    VisitPointsWithin(gScoring.grid, centre, reach + 1e-6, [&](uint32_t i, double) {
      const int m = static_cast<int>(gScoring.owner[i]), a = static_cast<int>(gScoring.atom[i]);
      if (a >= ScoredAtoms(L, group, m, h, fullScan, ignored)) return;
      score += AtomScore(Point3(L.groups[m]->atom(a)), L.atomInfos[m][a].hbondBits & kAtomAcceptor, d, h, fullScan);
    });
    return score;
  }
  for (int m = 0; m < L.groupCount(); ++m) {
    const int count = ScoredAtoms(L, group, m, h, fullScan, ignored);
    const GroupRecord& o = *L.groups[m];
    for (int a = 0; a < count; ++a)
      score += AtomScore(Point3(o.atom(a)), L.atomInfos[m][a].hbondBits & kAtomAcceptor, d, h, fullScan);
  }
  return score;
}

void ClearHydrogenSlots(int layer, int group) {
  GroupRecord& g = *gLayer[layer].groups[group];
  if (!GetsEntries(g)) return;
  int carriers[6];
  const int n = 1 + SideChainCarriers(g, carriers);
  for (int k = 0; k < n && k < g.hydrogenCount; ++k) Store(g, g.atomCount + k, kNowhere);
}

void CopyHydrogenToSlot(int layer, const PolarHydrogen& entry) {
  LayerRecord& L = gLayer[layer];
  if (entry.group >= static_cast<uint32_t>(L.groupCount())) return;
  GroupRecord& g = *L.groups[entry.group];
  const Point3 p(entry.coords);
  const int base = g.atomCount;
  auto defined = [&](int k) { return k < g.hydrogenCount && !IsUnplaced(g.atom(base + k)[0]); };
  int slot = -1;
  const int c = static_cast<int>(entry.atom);
  if (c == 0) {
    slot = 0;
  } else {
    switch (g.code) {
      case 'C':
      case 'S':
      case 'T':
        if (c == 5) slot = 1;
        break;
      case 'D':
        if (c == 7) slot = 1;
        break;
      case 'E':
        if (c == 8) slot = 1;
        break;
      case 'H':
        if (c == 6 || c == 9) slot = c == 9 && HisTautomer(g) == 'H' ? 2 : 1;
        break;
      case 'F':
        if (c >= 6 && c <= 10) slot = c - 5;
        break;
      case 'Y':
        if (c >= 6 && c <= 9) slot = c - 5;
        else if (c == 11) slot = 5;
        break;
      case 'W': {
        const int carriers[6] = {6, 8, 10, 11, 12, 13};
        for (int k = 0; k < 6; ++k)
          if (carriers[k] == c) slot = k + 1;
        break;
      }
      case 'K':
        if (c == 8) slot = !defined(1) ? 1 : !defined(2) ? 2 : 3;
        break;
      case 'N':
        if (c == 7) slot = !defined(1) ? 1 : 2;
        break;
      case 'Q':
        if (c == 8) slot = !defined(1) ? 1 : 2;
        break;
      case 'R':
        if (c == 7) slot = 1;
        else if (c == 9) slot = !defined(2) ? 2 : 3;
        else if (c == 10) slot = !defined(4) ? 4 : 5;
        break;
      default:
        break;
    }
  }
  if (slot >= 0 && slot < g.hydrogenCount) Store(g, base + slot, p);
}

std::vector<PolarHydrogen> GroupHydrogenEntries(int layer, int group) {
  const LayerRecord& L = gLayer[layer];
  const GroupRecord& g = *L.groups[group];
  std::vector<PolarHydrogen> entries;
  if (!GetsEntries(g) || g.hydrogenCount <= 0) return entries;
  int carriers[6];
  const int n = SideChainCarriers(g, carriers);
  const int aa = FindAminoAcidByCode(g.code);
  for (int k = 0; k <= n && k < g.hydrogenCount; ++k) {
    PolarHydrogen h;
    h.group = static_cast<uint32_t>(group);
    h.atom = k == 0 ? 0u : static_cast<uint32_t>(carriers[k - 1]);
    const int slot = g.atomCount + k;
    const char* name = k == 0 ? " H  " : nullptr;
    if (!name && slot < static_cast<int>(L.atomInfos[group].size()) && L.atomInfos[group][slot].name[0])
      name = L.atomInfos[group][slot].name;
    if (!name && aa >= 0) name = AminoAcidTable[aa].atoms[AminoAcidTable[aa].sideChainCount + k].name;
    if (name) std::memcpy(h.name, name, 4);
    h.name[4] = 0;
    std::memcpy(h.coords, g.atom(slot), sizeof h.coords);
    entries.push_back(h);
  }
  return entries;
}

int PlaceGroupHydrogens(int layer, int group, const HydrogenPlacement& how) {
  LayerRecord& L = gLayer[layer];
  GroupRecord& G = *L.groups[group];
  if (G.topology == kNoTopology || G.topology < 0 || G.topology >= static_cast<int>(gTopologies.size())) return 0;
  const Topology& T = gTopologies[G.topology];
  const std::vector<AtomInfo>& infos = L.atomInfos[group];
  const int total = std::min<int>(G.atomCount + G.hydrogenCount, static_cast<int>(infos.size()));
  auto isHydrogen = [&](int a) { return a >= G.atomCount || infos[a].element == kElementH; };
  const GroupRecord* prev = group > 0 ? L.groups[group - 1].get() : nullptr;
  const bool afterHht = prev && (prev->flags & kGroupHHT);
  const bool prevCarbonyl = prev && !afterHht && prev->code >= 'A' && prev->code <= 'Y' &&
                            !(prev->flags & kGroupOXT) && prev->atomCount >= 3;
  int counted = 0;
  for (int c = 0; c < G.atomCount; ++c) {
    std::vector<int> hs;
    std::vector<double> lengths;
    for (const TopologyBond& b : T.bonds) {
      if (b.offset1 || b.offset2) continue;
      if (b.code != 1 && b.code != 2 && b.code != 3 && b.code != 7) continue;
      const int other = b.atom1 == c ? b.atom2 : b.atom2 == c ? b.atom1 : -1;
      if (other < G.atomCount || other >= total) continue;
      hs.push_back(other);
      lengths.push_back(10 * b.idealLength);
    }
    if (hs.empty()) continue;
    if (how.sideChainOnly && c == 0) {
      counted += static_cast<int>(hs.size());
      continue;
    }
    const int first = hs[0];
    const double length = lengths[0];
    // References of the first hydrogen.
    int refs[2] = {-1, -1};
    double refAngles[2] = {0, 0};
    int found = 0;
    for (const TopologyAngle& a : T.angles) {
      if (found == 2) break;
      if (a.offset1 || a.offsetCentral || a.offset3 || a.central != c) continue;
      const int other = a.atom1 == first ? a.atom3 : a.atom3 == first ? a.atom1 : -1;
      if (other < 0 || other >= total || isHydrogen(other)) continue;
      refs[found] = other;
      refAngles[found++] = IdealAngleDegrees(a.cosIdeal);
    }
    bool amide = false;
    int torsionRef = -1;
    Point3 second;
    if (found == 1 && counted == 0 && c == 0) {
      amide = true;
      if (prevCarbonyl) {
        second = Point3(prev->atom(2));
        refAngles[1] = 123.0;
        found = 2;
      }
    } else if (found == 1) {
      for (const TopologyTorsion& t : T.torsions) {
        if (t.offsets[0] || t.offsets[1] || t.offsets[2] || t.offsets[3]) continue;
        int x = -1;
        if (t.atoms[1] == refs[0] && t.atoms[2] == c && t.atoms[3] == first) x = t.atoms[0];
        else if (t.atoms[2] == refs[0] && t.atoms[1] == c && t.atoms[0] == first) x = t.atoms[3];
        if (x >= 0 && x < total && !isHydrogen(x)) {
          torsionRef = x;
          break;
        }
      }
    }
    if (found == 2 && refs[1] >= 0) second = Point3(G.atom(refs[1]));
    counted += static_cast<int>(hs.size());
    const int k = static_cast<int>(hs.size());
    const Point3 pc(G.atom(c));
    const Point3 r1 = refs[0] >= 0 ? Point3(G.atom(refs[0])) : kNowhere;
    if (amide && found == 2) {
      // In the plane of C(i-1), N and CA, on the outer bisector of that
      // angle: the peptide plane.
      if (k == 1) Store(G, first, PlaceAtomOnBisector(pc, r1, second, length, ComputeBondAngle(r1, pc, second)));
    } else if (found == 2) {
      Point3 s1, s2;
      const int result = PlaceAtomTwoAngles(s1, s2, pc, r1, second, length, refAngles[0], refAngles[1]);
      if (k == 1) {
        if (result == 0) {
          Store(G, first, s1);
          Choose(layer, group, c, first, s2, false, how.ignoredGroups);
        } else if (!IsUnplaced(s1.x)) {
          Store(G, first, PlaceAtomOnBisector(pc, r1, second, length, ComputeBondAngle(r1, pc, second)));
        } else {
          Store(G, first, kNowhere);
        }
      } else if (k == 2 && result == 0) {
        Store(G, hs[0], s1);
        Store(G, hs[1], s2);
      }
    } else if (found == 1 && amide) {
      // After an N-terminal group: staggered with the group's hydrogens
      // (H-N-CA-C 180 degrees, theirs 60 and 300), as an NH3+ stands. At
      // the start of the layer: in the plane of N, CA and C.
      if (k == 1 && G.atomCount >= 3)
        Store(G, first, Internal(pc, r1, Point3(G.atom(2)), length, refAngles[0], afterHht ? 180.0 : 0.0));
    } else if (found == 1 && torsionRef >= 0) {
      const Point3 x(G.atom(torsionRef));
      if (k == 1) {
        Store(G, first, Internal(pc, r1, x, length, refAngles[0], 180.0));
        Choose(layer, group, c, first, Internal(pc, r1, x, length, refAngles[0], 360.0), true, how.ignoredGroups);
      } else if (k == 2 || k == 3) {
        // Two hydrogens of an amide lie in its plane; two of an amine (their
        // angle tetrahedral, not 120 degrees) take two staggered places.
        bool tetrahedral = false;
        if (k == 2)
          for (const TopologyAngle& a : T.angles)
            if (!a.offset1 && !a.offsetCentral && !a.offset3 && a.central == c &&
                ((a.atom1 == hs[0] && a.atom3 == hs[1]) || (a.atom1 == hs[1] && a.atom3 == hs[0])))
              tetrahedral = IdealAngleDegrees(a.cosIdeal) < 115.0;
        const double planar[3] = {180.0, 360.0, 420.0};
        const double staggered[3] = {180.0, 300.0, 420.0};
        for (int h = 0; h < k; ++h)
          Store(G, hs[h], Internal(pc, r1, x, length, refAngles[0], k == 3 || tetrahedral ? staggered[h] : planar[h]));
      }
    }
  }
  NameAmideHydrogens(G);
  return G.code == 'X' ? 0 : counted;
}

void BuildHydrogenTable(int layer) {
  if (!IsLoadedLayer(layer)) return;
  if (gBuildHooks.AddNTerminalHydrogens) gBuildHooks.AddNTerminalHydrogens(layer);
  LayerRecord& L = gLayer[layer];
  // The H-bond table stays: it is searched again once the command counts
  // its edit, and the records the user added find their hydrogens again by
  // name, wherever the N-terminal groups left their entries
  // (RenewHBondTable).
  L.flags |= kLayerRebuildHydrogens;
  HydrogenScoringGrid scoring(layer);
  // The progress box once the work passes a second (a layer of a few
  // hundred thousand atoms). The placement runs to its end: a click on the
  // box would leave a layer with some of its hydrogens.
  ProgressClock clock(0.5);
  AssignTopologies(layer);
  int n = 0;
  for (int g = 0; g < L.groupCount(); ++g) {
    n += PlaceGroupHydrogens(layer, g);
    clock.Report(32, L.groupCount(), g + 1);
  }
  clock.Close();
  if (n == 0) return;
  KeepSlotHydrogens(layer);
  L.flags &= ~kLayerRebuildHydrogens;
}

void KeepSlotHydrogens(int layer) {
  if (!IsLoadedLayer(layer)) return;
  LayerRecord& L = gLayer[layer];
  // Every hydrogen the layer has stays, under its name; a carrier none of
  // whose hydrogens the layer has gets the force field's, named as the
  // layer names its hydrogens.
  const HydrogenNaming naming = LayerHydrogenNaming(L);
  std::vector<std::vector<PolarHydrogen>> own(static_cast<size_t>(L.groupCount()));
  for (const PolarHydrogen& h : L.polarHydrogens)
    if (h.group < static_cast<uint32_t>(L.groupCount())) own[h.group].push_back(h);
  std::vector<PolarHydrogen> added;
  for (int g = 0; g < L.groupCount(); ++g) {
    std::vector<PolarHydrogen> entries = GroupHydrogenEntries(layer, g);
    for (PolarHydrogen& h : entries) {
      if (!Placed(Point3(h.coords))) continue;
      bool carried = false, named = false;
      const std::string name = HydrogenNameFor(h.name, naming, PolarHydrogenSite(entries, h));
      for (const PolarHydrogen& o : own[g]) {
        carried = carried || o.atom == h.atom;
        named = named || std::strncmp(o.name, name.c_str(), 4) == 0;
      }
      if (carried || named) continue;
      std::memcpy(h.name, name.c_str(), 4);
      h.name[4] = 0;
      added.push_back(h);
    }
  }
  L.polarHydrogens.insert(L.polarHydrogens.end(), added.begin(), added.end());
}

std::vector<int> SlotCarriers(const GroupRecord& G, int slots) {
  std::vector<int> carriers(static_cast<size_t>(std::max(slots, 0)), -1);
  if (G.topology < 0 || G.topology >= static_cast<int>(gTopologies.size())) return carriers;
  for (const TopologyBond& b : gTopologies[G.topology].bonds) {
    if (b.offset1 || b.offset2) continue;
    const int heavy = std::min<int>(b.atom1, b.atom2), h = std::max<int>(b.atom1, b.atom2);
    if (heavy < G.atomCount && h >= G.atomCount && h < G.atomCount + slots)
      carriers[static_cast<size_t>(h - G.atomCount)] = heavy;
  }
  return carriers;
}

std::vector<SlotHydrogen> MatchModelHydrogens(int layer) {
  std::vector<SlotHydrogen> matches;
  if (!IsLoadedLayer(layer)) return matches;
  const LayerRecord& L = gLayer[layer];
  // The table's placed hydrogens by group and carrier.
  std::vector<std::vector<size_t>> byGroup(static_cast<size_t>(L.groupCount()));
  for (size_t e = 0; e < L.polarHydrogens.size(); ++e) {
    const PolarHydrogen& h = L.polarHydrogens[e];
    if (h.group < byGroup.size() && Placed(Point3(h.coords))) byGroup[h.group].push_back(e);
  }
  for (int g = 0; g < L.groupCount(); ++g) {
    if (byGroup[g].empty()) continue;
    const GroupRecord& G = *L.groups[g];
    if (G.code == 'X' || G.topology == kNoTopology || G.topology < 0 ||
        G.topology >= static_cast<int>(gTopologies.size()))
      continue;
    const int total = std::min<int>(G.atomCount + G.hydrogenCount, static_cast<int>(L.atomInfos[g].size()));
    // Slots by carrier.
    std::vector<std::vector<int>> slotsOf(static_cast<size_t>(G.atomCount));
    const std::vector<int> carriers = SlotCarriers(G, total - G.atomCount);
    for (size_t k = 0; k < carriers.size(); ++k)
      if (carriers[k] >= 0) slotsOf[static_cast<size_t>(carriers[k])].push_back(G.atomCount + static_cast<int>(k));
    for (int c = 0; c < G.atomCount; ++c) {
      std::vector<int>& slots = slotsOf[c];
      std::vector<size_t> entries;
      for (size_t e : byGroup[g])
        if (static_cast<int>(L.polarHydrogens[e].atom) == c) entries.push_back(e);
      if (slots.empty() || slots.size() != entries.size() || slots.size() > 4) continue;
      // The pairing of least total distance (at most 24 orders).
      std::sort(entries.begin(), entries.end());
      std::vector<size_t> best = entries;
      double bestSum = -1;
      do {
        double sum = 0;
        for (size_t k = 0; k < slots.size(); ++k) {
          const Point3 slot(G.atom(slots[k]));
          sum += Placed(slot) ? Distance(slot, Point3(L.polarHydrogens[entries[k]].coords)) : 0.0;
        }
        if (bestSum < 0 || sum < bestSum) {
          bestSum = sum;
          best = entries;
        }
      } while (std::next_permutation(entries.begin(), entries.end()));
      for (size_t k = 0; k < slots.size(); ++k) matches.push_back({g, slots[k], best[k]});
    }
  }
  return matches;
}

void PlaceForceFieldHydrogens(int layer) {
  if (!IsLoadedLayer(layer)) return;
  if (gBuildHooks.AddNTerminalHydrogens) gBuildHooks.AddNTerminalHydrogens(layer);
  LayerRecord& L = gLayer[layer];
  HydrogenScoringGrid scoring(layer);
  AssignTopologies(layer);
  for (int g = 0; g < L.groupCount(); ++g) PlaceGroupHydrogens(layer, g);
  for (const SlotHydrogen& m : MatchModelHydrogens(layer))
    Store(*L.groups[m.group], m.slot, Point3(L.polarHydrogens[m.entry].coords));
}

int PrepareEnergy(int layer) {
  if (!IsLoadedLayer(layer)) return 1;
  LayerRecord& L = gLayer[layer];
  if (gBuildHooks.AddCTerminalOxygens) gBuildHooks.AddCTerminalOxygens(layer);
  // The slots are the force field's own: placed anew each time, with the
  // model's hydrogens where it has them; the model's table stays untouched.
  PlaceForceFieldHydrogens(layer);
  gMinimizerStep = 0.1;
  if (AssignTopologies(layer) != 0) return 1;
  for (int g = 0; g < L.groupCount(); ++g) {
    GroupRecord& G = *L.groups[g];
    const int count = std::min<int>(G.atomCount + G.hydrogenCount, static_cast<int>(L.atomInfos[g].size()));
    for (int a = 0; a < count; ++a) {
      AtomInfo& info = L.atomInfos[g][a];
      info.force[0] = info.force[1] = info.force[2] = 0;
      std::memcpy(info.refCoords, G.atom(a), sizeof info.refCoords);
    }
  }
  return 0;
}
