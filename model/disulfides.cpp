// Disulfides and buried residues.
//
// Disulfides: cysteines are paired in group order, each with the first
// still unpaired cysteine after it whose SG atom lies between 0.5 A and
// sqrt(gDisulfideDistSq) away; a second pass takes up to 2.6 A for the ones
// left. Burial: a residue is buried when at least two residues (itself
// included) have their side-chain point (CB, or CA for glycine) within
// gNeighborRadius of its CA and inside the cone around its CA->CB direction;
// the cone's half-opening is a quarter of gNeighborConeAngle in degrees
// (50 degrees for the default 200). Glycine points along a virtual CB, 1.1 A
// from CA on the outer bisector of N-CA-C.
//
// Both searches find their candidates through a spatial grid and then apply
// the rules above in group order, with the same result as a loop over all
// pairs.
//
// + the cysteine list grows with the layer instead of holding 198 entries,
//   so every cysteine of a large structure is paired.
// + a cysteine without an SG atom is never paired, and residues without the
//   atoms the cone needs (terminal pseudo-groups, one-atom groups, missing
//   CB) take no part, instead of being read at atom indices they do not have.
// + a paired sulfur is no thiol: the hydrogen table keeps no hydrogen on it,
//   whichever edit (or file) bonded it; ThiolHydrogens gives back those an
//   edit took for a while, and in a layer that carries hydrogens gives a
//   cysteine the edit freed the thiol hydrogen Add Hydrogens would give it.
#include "model/disulfides.h"

#include <cmath>
#include <unordered_map>
#include <vector>

#include "model/dictionary.h"
#include "model/geometry.h"
#include "model/hydrogen_edits.h"
#include "model/records.h"
#include "model/services.h"
#include "model/settings.h"
#include "model/spatial_grid.h"
#include "model/state.h"

namespace {

constexpr int kSG = 5;
constexpr double kTooClose2 = 0.25;
constexpr double kSecondPass2 = 6.760000000000001;  // 2.6 A
constexpr uint32_t kUnpaired = 0xFFFF;

bool Placed(const double* p) { return !IsUnplaced(p[0]) && !IsUnplaced(p[1]) && !IsUnplaced(p[2]); }

double Dist2(const double* a, const double* b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

// The point of residue K tested against cones: CB, or CA for glycine; null
// when the group is no amino acid or lacks that atom.
const double* SideChainPoint(const GroupRecord& K) {
  if (!IsAminoAcidCode(K.code) || (K.flags & (kGroupHHT | kGroupOXT))) return nullptr;
  const int atom = K.code == 'G' ? 1 : 4;
  if (K.atomCount <= atom || !Placed(K.atom(atom))) return nullptr;
  return K.atom(atom);
}

// The cone of residue G: apex CA, axis v. False when G has no such cone.
bool ConeOf(const GroupRecord& G, Point3& apex, Point3& axis) {
  if (!IsAminoAcidCode(G.code) || (G.flags & (kGroupHHT | kGroupOXT))) return false;
  if (G.code == 'G') {
    if (G.atomCount < 3 || !Placed(G.atom(0)) || !Placed(G.atom(1)) || !Placed(G.atom(2))) return false;
    const Point3 n(G.atom(0)), ca(G.atom(1)), c(G.atom(2));
    const double b = (359.5 - ComputeBondAngle(n, ca, c)) / 2;
    const Point3 cb = PlaceAtomByTwoAngles(ca, n, c, 1.1, b, b);
    if (cb.x == kNoTwoAngleSolution) return false;
    apex = ca;
    axis = cb - ca;
  } else {
    if (G.atomCount < 5 || !Placed(G.atom(1)) || !Placed(G.atom(4))) return false;
    apex = Point3(G.atom(1));
    axis = Point3(G.atom(4)) - apex;
  }
  return Length(axis) > 0;
}

// The cone test of one side-chain point p.
bool InCone(const Point3& apex, const Point3& axis, double radius, double cosLimit, const double* p) {
  const Point3 w = Point3(p) - apex;
  const double lw = Length(w);
  if (!(lw <= radius) || lw == 0) return false;
  return Dot(axis, w) / (Length(axis) * lw) > cosLimit;
}

double ConeCosine(double angle) { return std::cos(angle * 0.5 * 1.5707963267948966 / 180); }

void PairCysteines(LayerRecord& L, const std::vector<int>& cys, double bound2) {
  const size_t m = cys.size();
  auto sg = [&](size_t u) { return L.groups[cys[u]]->atom(kSG); };
  auto free = [&](size_t u) {
    const GroupRecord& g = *L.groups[cys[u]];
    return !(g.flags & kGroupDisulfide) && g.atomCount > kSG && Placed(g.atom(kSG));
  };
  auto pair = [&](size_t u, size_t v) {
    GroupRecord& a = *L.groups[cys[u]];
    GroupRecord& b = *L.groups[cys[v]];
    a.flags = (a.flags | kGroupDisulfide) & ~kGroupMetalCys;
    b.flags = (b.flags | kGroupDisulfide) & ~kGroupMetalCys;
    a.disulfidePartner = cys[v];
    b.disulfidePartner = cys[u];
  };
  auto eligible = [&](size_t u, size_t v) {
    const double d2 = Dist2(sg(u), sg(v));
    return d2 >= kTooClose2 && d2 <= bound2;
  };
  if (gBruteForceSearches) {
    for (size_t u = 0; u < m; ++u) {
      for (size_t v = u + 1; v < m; ++v) {
        if (free(u) && free(v) && eligible(u, v)) pair(u, v);
      }
    }
    return;
  }
  std::vector<double> pts(3 * m, kNoPosition);
  for (size_t u = 0; u < m; ++u) {
    if (free(u)) std::copy(sg(u), sg(u) + 3, pts.begin() + static_cast<std::ptrdiff_t>(3 * u));
  }
  SpatialGrid grid;
  const double reach = std::sqrt(std::max(bound2, 0.0)) * (1 + 1e-9) + 1e-9;
  BuildSpatialGrid(grid, std::move(pts), reach);
  std::vector<uint32_t> near;
  for (size_t u = 0; u < m; ++u) {
    if (!free(u)) continue;
    near.clear();
    FindPointsWithin(grid, sg(u), reach, near);
    for (uint32_t v : near) {
      if (v > u && free(v) && eligible(u, v)) {
        pair(u, v);
        break;
      }
    }
  }
}

}  // namespace

bool FindDisulfides(int layer) {
  if (!IsLoadedLayer(layer)) return false;
  LayerRecord& L = gLayer[layer];
  std::vector<int> cys;
  std::vector<int32_t> before;
  for (int i = 0; i < L.groupCount(); ++i) {
    GroupRecord& g = *L.groups[i];
    if (g.code != 'C') {
      // Only a cysteine's sulfur bonds: a residue that was one for a while
      // (a mutation to Cys discarded) keeps no mark of it.
      g.flags &= ~kGroupDisulfide;
      continue;
    }
    before.push_back(g.disulfidePartner);
    g.flags &= ~kGroupDisulfide;
    g.disulfidePartner = kUnpaired;
    cys.push_back(i);
  }
  if (cys.size() >= 2) {
    PairCysteines(L, cys, gDisulfideDistSq);
    PairCysteines(L, cys, kSecondPass2);
  }
  bool changed = false;
  for (size_t u = 0; u < cys.size() && !changed; ++u) changed = L.groups[cys[u]]->disulfidePartner != before[u];
  if (changed) L.flags |= kLayerRebuildHydrogens | kLayerRebuildTopologies;
  // A bonded sulfur is no thiol.
  const size_t hydrogens = L.polarHydrogens.size();
  std::erase_if(L.polarHydrogens, [&L](const PolarHydrogen& h) {
    if (h.atom != kSG || h.group >= static_cast<uint32_t>(L.groupCount())) return false;
    const GroupRecord& g = *L.groups[h.group];
    return g.code == 'C' && (g.flags & kGroupDisulfide);
  });
  if (L.polarHydrogens.size() != hydrogens) {
    L.flags |= kLayerRebuildHydrogens;
    CountModelEdit(layer);
  }
  return changed;
}

ThiolHydrogens::ThiolHydrogens(int layer) : layer_(layer) {
  if (!IsLoadedLayer(layer)) return;
  const LayerRecord& L = gLayer[layer];
  for (const auto& g : L.groups)
    if (g->code == 'C' && (g->flags & kGroupDisulfide)) paired_.push_back(g.get());
  for (const PolarHydrogen& h : L.polarHydrogens) {
    if (h.atom != kSG || h.group >= static_cast<uint32_t>(L.groupCount())) continue;
    const GroupRecord& g = *L.groups[h.group];
    if (g.code != 'C' || (g.flags & kGroupDisulfide) || g.atomCount <= kSG) continue;
    kept_.push_back({&g, h, Point3(g.atom(kSG)), Point3(g.atom(4)), Point3(g.atom(1))});
  }
}

void ThiolHydrogens::GiveBack() const {
  if ((kept_.empty() && paired_.empty()) || !IsLoadedLayer(layer_)) return;
  LayerRecord& L = gLayer[layer_];
  bool given = false;
  // Where the cysteines kept stand now, and which sulfurs carry a
  // hydrogen, each found in one pass: a move of a whole layer keeps every
  // thiol of it.
  std::unordered_map<const GroupRecord*, int> indexOf;
  for (const Kept& k : kept_) indexOf.emplace(k.record, -1);
  for (const GroupRecord* record : paired_) indexOf.emplace(record, -1);
  for (int i = 0; i < L.groupCount(); ++i)
    if (const auto at = indexOf.find(L.groups[i].get()); at != indexOf.end() && at->second < 0) at->second = i;
  std::vector<char> sulfurHydrogen(static_cast<size_t>(L.groupCount()), 0);
  for (const PolarHydrogen& h : L.polarHydrogens)
    if (h.atom == kSG && h.group < sulfurHydrogen.size()) sulfurHydrogen[h.group] = 1;
  // An unpaired cysteine whose sulfur carries no hydrogen.
  auto bare = [&L, &sulfurHydrogen](int g) {
    const GroupRecord& G = *L.groups[g];
    return G.code == 'C' && !(G.flags & kGroupDisulfide) && G.atomCount > kSG && !sulfurHydrogen[g];
  };
  for (const Kept& k : kept_) {
    const int g = indexOf[k.record];
    if (g < 0 || !bare(g)) continue;
    const GroupRecord& G = *L.groups[g];
    const uint32_t index = static_cast<uint32_t>(g);
    const Point3 sg(G.atom(kSG)), cb(G.atom(4)), ca(G.atom(1));
    if (!Placed(G.atom(kSG)) || !Placed(G.atom(4)) || !Placed(G.atom(1))) continue;
    PolarHydrogen h = k.hydrogen;
    h.group = index;
    if (!(sg == k.sg && cb == k.cb && ca == k.ca)) {
      double ax, ay, az, bx, by, bz;
      ComputeFrameAngles(k.sg, k.cb, k.ca, ax, ay, az);
      ComputeFrameAngles(sg, cb, ca, bx, by, bz);
      StorePoint(h.coords, MapFromLocalFrame(MapToLocalFrame(Point3(h.coords), k.sg, ax, ay, az), sg, bx, by, bz));
    }
    L.polarHydrogens.push_back(h);
    sulfurHydrogen[g] = 1;
    given = true;
  }
  // A cysteine paired when this was made that is free now: a hydrogen its
  // sulfur carries was made meanwhile (an edit within this one gave it,
  // on atoms that may have moved since), and it gets its own anew.
  if (!paired_.empty() && LayerHasOwnHydrogens(layer_)) {
    for (const GroupRecord* record : paired_) {
      const int g = indexOf[record];
      if (g < 0) continue;
      const GroupRecord& G = *L.groups[g];
      if (G.code != 'C' || (G.flags & (kGroupDisulfide | kGroupMetalCys)) || G.atomCount <= kSG ||
          !Placed(G.atom(kSG)))
        continue;
      const uint32_t index = static_cast<uint32_t>(g);
      // The H-bond records name the table's entries by index.
      if (std::erase_if(L.polarHydrogens, [index](const PolarHydrogen& h) { return h.group == index && h.atom == kSG; }) > 0)
        FreeLayerHBonds(layer_);
      std::vector<char> sulfur(kSG + 1, 0);
      sulfur[kSG] = 1;
      gServices.AddBuiltAtomHydrogens(layer_, g, sulfur);
      given = true;
    }
  }
  if (given) {
    L.flags |= kLayerRebuildHydrogens;
    CountModelEdit(layer_);
  }
}

void SelectConeNeighbours(int layer, int g, double radius, double angle) {
  if (!IsLoadedLayer(layer)) return;
  LayerRecord& L = gLayer[layer];
  if (g < 0 || g >= L.groupCount()) return;
  Point3 apex, axis;
  if (!ConeOf(*L.groups[g], apex, axis)) return;
  const double c = ConeCosine(angle);
  for (auto& k : L.groups) {
    k->flags &= ~kGroupSelected;
    const double* p = SideChainPoint(*k);
    if (p && InCone(apex, axis, radius, c, p)) k->flags |= kGroupSelected;
  }
}

void ConeSideChainPoints(int layer, std::vector<double>& points) {
  points.clear();
  if (!IsLoadedLayer(layer)) return;
  const LayerRecord& L = gLayer[layer];
  points.assign(3 * static_cast<size_t>(L.groupCount()), kNoPosition);
  for (int k = 0; k < L.groupCount(); ++k)
    if (const double* p = SideChainPoint(*L.groups[k])) std::copy(p, p + 3, points.begin() + 3 * k);
}

void CollectConeNeighbours(int layer, int g, double radius, double angle, const SpatialGrid& grid,
                           std::vector<int>& out) {
  if (!IsLoadedLayer(layer)) return;
  const LayerRecord& L = gLayer[layer];
  if (g < 0 || g >= L.groupCount()) return;
  Point3 apex, axis;
  if (!ConeOf(*L.groups[g], apex, axis)) return;
  const double c = ConeCosine(angle);
  const double centre[3] = {apex.x, apex.y, apex.z};
  const double* pts = grid.coords.data();
  VisitPointsWithin(grid, centre, radius, [&](uint32_t k, double) {
    if (InCone(apex, axis, radius, c, &pts[3 * k])) out.push_back(static_cast<int>(k));
  });
}

void MarkBuriedResidues(int layer) {
  if (!IsLoadedLayer(layer)) return;
  LayerRecord& L = gLayer[layer];
  const int n = L.groupCount();
  const double radius = gNeighborRadius;
  const double c = ConeCosine(gNeighborConeAngle);
  std::vector<double> pts(3 * static_cast<size_t>(n), kNoPosition);
  for (int k = 0; k < n; ++k) {
    L.groups[k]->flags &= ~kGroupSpareSelection;
    if (const double* p = SideChainPoint(*L.groups[k])) std::copy(p, p + 3, pts.begin() + 3 * k);
  }
  SpatialGrid grid;
  const double reach = (radius > 0 ? radius : 0) * (1 + 1e-9) + 1e-9;
  if (!gBruteForceSearches) BuildSpatialGrid(grid, pts.data(), static_cast<uint32_t>(n), reach);
  for (int i = 0; i < n; ++i) {
    Point3 apex, axis;
    if (!ConeOf(*L.groups[i], apex, axis)) continue;
    int members = 0;
    auto test = [&](uint32_t k) {
      if (pts[3 * k] != kNoPosition && InCone(apex, axis, radius, c, &pts[3 * k])) ++members;
    };
    if (gBruteForceSearches) {
      for (int k = 0; k < n; ++k) test(static_cast<uint32_t>(k));
    } else {
      const double centre[3] = {apex.x, apex.y, apex.z};
      VisitPointsWithin(grid, centre, reach, [&](uint32_t k, double) { test(k); });
    }
    if (members > 1) L.groups[i]->flags |= kGroupSpareSelection;
  }
  for (auto& g : L.groups) {
    if (g->flags & kGroupSpareSelection) g->flags |= kGroupSelected;
    else g->flags &= ~kGroupSelected;
  }
}
