// Clash score and clash search.
//
// A contact is a pair of atoms of two groups closer than gHBondMinDist
// (compared squared), ignoring pairs closer than 0.016 A (the same atom
// twice). Only side chains clash: atoms from index 4 on, after N, CA, C, O
// (all atoms of a group of 3 or fewer in the score). Two cysteine SG atoms in
// contact form a disulfide, never a clash. Amino-acid partners farther than
// 20 A from the clashing atom are dropped as a whole. The per-group score
// caps the contact distance at 2.6 A; the layer-wide search does not.
//
// + the per-group score also counts a side-chain atom against its own
//   residue's N, CA, C and O when it lies closer than the clash distance
//   and, for atoms at most three bonds apart, than their bonds allow: the
//   rotamer choices it serves do not fold a side chain onto its backbone.
//
// The layer-wide search asks a spatial grid for the partner groups with an
// atom within reach of the side chain and examines exactly those, in
// increasing group order, so it gives the same records in the same order as a
// loop over all pairs of groups.
//
// + groups without atoms are skipped instead of being read at atom 0.
// + atoms bonded across groups (peptide and phosphodiester links,
//   disulfides, bonds between groups) and the pairs two bonds apart through
//   such a link are never a clash.
// + BondPath and ClosestBondedApproach tell how close two atoms at most
//   three bonds apart can come: the loop builders count a pair closer than
//   that as a clash.
#include "model/clashes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/alerts.h"
#include "model/dictionary.h"
#include "model/group_kinds.h"
#include "model/hbonds.h"
#include "model/progress_clock.h"
#include "model/records.h"
#include "model/residue_bonds.h"
#include "model/settings.h"
#include "model/spatial_grid.h"
#include "model/state.h"
#include "toolbox/cursors.h"

namespace {

constexpr double kScoreCap2 = 6.760000000000001;  // 2.6 A
constexpr double kAminoAcidReach2 = 400.0;
constexpr int kSulfur = 5;  // SG of a cysteine

double Dist2(const double* a, const double* b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

bool IsAminoAcid(const GroupRecord& g) { return IsAminoAcidCode(g.code); }

int ClashWeight(int partnerAtom) {
  if (partnerAtom <= 2) return 4;  // N, CA, C
  if (partnerAtom == 3) return 2;  // O
  return 1;
}

enum class PairResult { kDone, kTableFull };

// A covalent bond between an atom of one group and an atom of another: a
// peptide or phosphodiester link between consecutive linked residues, a
// disulfide, or a bond between groups (CONECT, HET groups, caps).
struct Link {
  uint32_t partner;
  int self;   // atom of this group
  int other;  // atom of the partner
};

constexpr double kBonded2 = 4.0;  // 2.0 A: atoms this close in one group are bonded

// The links of group g to group k, seen from g.
void LinksBetween(const LayerRecord& L, int g, int k, std::vector<Link>& out) {
  out.clear();
  const GroupRecord& G = *L.groups[g];
  const GroupRecord& K = *L.groups[k];
  const uint32_t own = static_cast<uint32_t>(g), partner = static_cast<uint32_t>(k);
  const GroupRecord& before = k < g ? K : G;
  const GroupRecord& after = k < g ? G : K;
  if ((k == g + 1 || k == g - 1) && (before.flags & kGroupLinkedNext) && (after.flags & kGroupLinkedPrev)) {
    // C - N of a peptide bond, O3* - P of a phosphodiester bond.
    const int from = IsAminoAcidGroup(before) && IsAminoAcidGroup(after) ? 2
                     : IsNucleotideGroup(before) && IsNucleotideGroup(after) ? 8 : -1;
    if (from >= 0) out.push_back(k > g ? Link{partner, from, 0} : Link{partner, 0, from});
  }
  if ((G.flags & kGroupDisulfide) && G.disulfidePartner == k) out.push_back({partner, kSulfur, kSulfur});
  for (const GroupBond& b : G.bonds)
    if (b.partnerGroup == partner) out.push_back({partner, static_cast<int>(b.atom), static_cast<int>(b.partnerAtom)});
  for (const GroupBond& b : K.bonds)
    if (b.partnerGroup == own) out.push_back({partner, static_cast<int>(b.partnerAtom), static_cast<int>(b.atom)});
}

// Every group's links to other groups, both ways.
std::vector<std::vector<Link>> CollectLinks(const LayerRecord& L) {
  const int n = L.groupCount();
  std::vector<std::vector<Link>> links(static_cast<size_t>(n));
  auto add = [&](int g, int a, int k, int b) {
    if (g == k || g < 0 || k < 0 || g >= n || k >= n) return;
    links[static_cast<size_t>(g)].push_back({static_cast<uint32_t>(k), a, b});
    links[static_cast<size_t>(k)].push_back({static_cast<uint32_t>(g), b, a});
  };
  for (int i = 0; i < n; ++i) {
    const GroupRecord& g = *L.groups[i];
    if (i + 1 < n && (g.flags & kGroupLinkedNext) && (L.groups[i + 1]->flags & kGroupLinkedPrev)) {
      const GroupRecord& next = *L.groups[i + 1];
      if (IsAminoAcidGroup(g) && IsAminoAcidGroup(next)) add(i, 2, i + 1, 0);          // C - N
      else if (IsNucleotideGroup(g) && IsNucleotideGroup(next)) add(i, 8, i + 1, 0);   // O3* - P
    }
    if ((g.flags & kGroupDisulfide) && g.disulfidePartner > i) add(i, kSulfur, g.disulfidePartner, kSulfur);
    for (const GroupBond& b : g.bonds)
      if (b.partnerGroup != static_cast<uint32_t>(i)) add(i, static_cast<int>(b.atom), static_cast<int>(b.partnerGroup), static_cast<int>(b.partnerAtom));
  }
  return links;
}

// Are atom a of group g and atom b of group k bonded (1-2) or two bonds
// apart (1-3) through a link between the groups? Bonds inside a group are
// told by distance. pos(group, atom) gives a position.
template <typename Pos>
bool CovalentlyClose(const std::vector<Link>& linksOfG, int k, int g, int a, int b, const Pos& pos) {
  for (const Link& l : linksOfG) {
    if (l.partner != static_cast<uint32_t>(k)) continue;
    if (a == l.self && b == l.other) return true;
    if (a == l.self && Dist2(pos(k, b), pos(k, l.other)) < kBonded2) return true;
    if (b == l.other && Dist2(pos(g, a), pos(g, l.self)) < kBonded2) return true;
  }
  return false;
}

// The layer-wide search works on a compact copy of the atoms in group order
// and keeps its selection and counts aside until the end, so that it walks
// small arrays instead of every group's record.
struct LayerSearch {
  int layer;
  bool backboneOnly;
  bool storing;        // records are stored (else: first contact per partner only)
  double limit2;
  std::vector<uint32_t> first;  // first atom of each group, then the total
  std::vector<double> xyz;
  std::vector<char> code;
  std::vector<int> clashCount;
  std::vector<char> selected;
  std::vector<std::vector<Link>> links;

  LayerSearch(const LayerRecord& L, int layerIndex, bool backbone, bool store, double limit)
      : layer(layerIndex), backboneOnly(backbone), storing(store), limit2(limit) {
    const int n = L.groupCount();
    first.resize(static_cast<size_t>(n) + 1);
    code.resize(static_cast<size_t>(n));
    clashCount.assign(static_cast<size_t>(n), 0);
    selected.assign(static_cast<size_t>(n), 0);
    for (int g = 0; g < n; ++g) {
      const GroupRecord& G = *L.groups[g];
      first[static_cast<size_t>(g)] = static_cast<uint32_t>(xyz.size() / 3);
      code[static_cast<size_t>(g)] = G.code;
      if (G.atomCount > 0) xyz.insert(xyz.end(), G.atom(0), G.atom(0) + 3 * static_cast<size_t>(G.atomCount));
    }
    first[static_cast<size_t>(n)] = static_cast<uint32_t>(xyz.size() / 3);
    links = CollectLinks(L);
  }
  int atomCount(int g) const { return static_cast<int>(first[g + 1] - first[g]); }
  const double* pos(int g, int a) const { return &xyz[3 * (first[g] + static_cast<size_t>(a))]; }
};

// The contacts of G's side chain with partner k in the layer-wide search.
PairResult ClashesBetween(LayerSearch& s, int i, int j) {
  const int nG = s.atomCount(i);
  const int nAll = s.atomCount(j);
  if (nAll <= 0) return PairResult::kDone;
  const char codeK = s.code[static_cast<size_t>(j)];
  if (s.backboneOnly && codeK == kHetCode) return PairResult::kDone;
  const char codeG = s.code[static_cast<size_t>(i)];
  const bool bothAmino = IsAminoAcidCode(codeG) && IsAminoAcidCode(codeK);
  const bool bothCys = codeG == 'C' && codeK == 'C';
  const int nK = s.backboneOnly ? std::min(nAll, 4) : nAll;
  const double* nitrogenK = s.pos(j, 0);
  const std::vector<Link>& links = s.links[static_cast<size_t>(i)];
  bool linked = false;
  for (const Link& l : links) linked = linked || l.partner == static_cast<uint32_t>(j);
  auto pos = [&s](int g, int a) { return s.pos(g, a); };
  for (int a = 4; a < nG; ++a) {
    const double* pa = s.pos(i, a);
    if (bothAmino && Dist2(pa, nitrogenK) > kAminoAcidReach2) return PairResult::kDone;
    for (int b = 0; b < nK; ++b) {
      const double d2 = Dist2(pa, s.pos(j, b));
      if (!(d2 > kSameAtomDistance2 && d2 < s.limit2)) continue;
      if (bothCys && a == kSulfur && b == kSulfur) return PairResult::kDone;
      if (linked && CovalentlyClose(links, j, i, a, b, pos)) continue;
      s.selected[static_cast<size_t>(i)] = 1;
      if (!s.backboneOnly) s.selected[static_cast<size_t>(j)] = 1;
      ++s.clashCount[static_cast<size_t>(i)];
      if (b > 3) ++s.clashCount[static_cast<size_t>(j)];
      if (!s.storing) return PairResult::kDone;
      if (AppendHBond(s.layer, ClashRecord(i, j, a, b, d2))) return PairResult::kTableFull;
    }
  }
  return PairResult::kDone;
}

double Reach(double limit2) { return std::sqrt(std::max(limit2, 0.0)) * (1 + 1e-9) + 1e-9; }

}  // namespace

std::vector<PathAtom> BondPath(int layer, int g, int a, int k, int b, int bonds) {
  if (!IsLoadedLayer(layer)) return {};
  const LayerRecord& L = gLayer[layer];
  const int n = L.groupCount();
  if (g < 0 || k < 0 || g >= n || k >= n) return {};
  std::vector<Link> links;
  if (g != k) {
    LinksBetween(L, g, k, links);
    if (links.empty()) return {};
  }
  // The heavy atoms of both groups, g's first (once when g is k); a walk
  // out from a of g.
  const GroupRecord& G = *L.groups[g];
  const GroupRecord& K = *L.groups[k];
  // A residue's own bonds are those of its chemistry, whatever its atoms'
  // places (a side chain folded onto its backbone is not bonded to it);
  // those of a group the dictionary does not describe are told by distance.
  const std::vector<std::vector<int>>* graphG = ResidueBondGraph(G);
  const std::vector<std::vector<int>>* graphK = ResidueBondGraph(K);
  auto heavy = [&](int group, const GroupRecord& R, int atom) {
    if (atom < 0 || atom >= R.atomCount || 3 * static_cast<size_t>(atom) + 2 >= R.coords.size()) return false;
    if (IsUnplaced(R.atom(atom)[0])) return false;
    return !(static_cast<size_t>(group) < L.atomInfos.size() && static_cast<size_t>(atom) < L.atomInfos[group].size() &&
             L.atomInfos[group][atom].element == kElementH);
  };
  const int nG = G.atomCount, total = g == k ? nG : nG + K.atomCount;
  if (!heavy(g, G, a) || !heavy(k, K, b)) return {};
  auto pathAtom = [&](int group, int atom) {
    const int element = static_cast<size_t>(group) < L.atomInfos.size() &&
                                static_cast<size_t>(atom) < L.atomInfos[group].size()
                            ? L.atomInfos[group][atom].element
                            : 0;
    const GroupRecord& R = *L.groups[group];
    const bool planar = IsAminoAcidGroup(R) && (atom == 2 || (atom == 0 && (R.flags & kGroupLinkedPrev)));
    return PathAtom(element, planar);
  };
  // The same atom, or two bonded in a residue: no walk needed (the pairs
  // the clash counts ask about most).
  if (g == k && a == b) return {pathAtom(g, a)};
  if (g == k && graphG && bonds >= 1 && static_cast<size_t>(a) < graphG->size()) {
    const std::vector<int>& next = (*graphG)[static_cast<size_t>(a)];
    if (std::find(next.begin(), next.end(), b) != next.end()) return {pathAtom(g, a), pathAtom(g, b)};
  }
  auto inG = [&](int node) { return node < nG; };
  auto atomOf = [&](int node) { return inG(node) ? node : node - nG; };
  std::vector<int> depth(static_cast<size_t>(total), -1), from(static_cast<size_t>(total), -1), queue{a};
  depth[static_cast<size_t>(a)] = 0;
  const int target = g == k ? b : nG + b;
  for (size_t head = 0; head < queue.size(); ++head) {
    const int node = queue[head];
    const int d = depth[static_cast<size_t>(node)];
    if (node == target) {
      std::vector<PathAtom> path;
      for (int at = node; at >= 0; at = from[static_cast<size_t>(at)]) path.push_back(pathAtom(inG(at) ? g : k, atomOf(at)));
      std::reverse(path.begin(), path.end());
      return path;
    }
    if (d >= bonds) continue;
    auto visit = [&](int next) {
      if (depth[static_cast<size_t>(next)] >= 0) return;
      depth[static_cast<size_t>(next)] = d + 1;
      from[static_cast<size_t>(next)] = node;
      queue.push_back(next);
    };
    const bool ownG = inG(node);
    const GroupRecord& R = ownG ? G : K;
    const std::vector<std::vector<int>>* graph = ownG ? graphG : graphK;
    const int atom = atomOf(node), first = ownG ? 0 : nG;
    if (graph) {
      if (static_cast<size_t>(atom) < graph->size())
        for (int other : (*graph)[static_cast<size_t>(atom)])
          if (heavy(ownG ? g : k, R, other)) visit(first + other);
    } else {
      for (int other = 0; other < R.atomCount; ++other)
        if (other != atom && heavy(ownG ? g : k, R, other) && Dist2(R.atom(atom), R.atom(other)) < kBonded2)
          visit(first + other);
    }
    for (const Link& l : links) {  // seen from g: self in g, other in k
      if (ownG && l.self == atom && heavy(k, K, l.other)) visit(nG + l.other);
      if (!ownG && l.other == atom && heavy(g, G, l.self)) visit(l.self);
    }
  }
  return {};
}

namespace {

// Two of these add up to the shortest bond of their elements in
// biomolecules, less a margin of about 0.08 A (C=O 1.21 A, peptide C-N
// 1.30 A, C-H 0.93 A with riding hydrogens; a sulfur's more, so that an S-S
// bond fitted within 0.1 A of 2.04 A passes); 0 for an element whose bonds
// are not known here.
double ShortBondRadius(int element) {
  switch (element) {
    case kElementH: return 0.22;
    case kElementC: return 0.62;
    case kElementN: return 0.6;
    case kElementO: return 0.53;
    case kElementP: return 0.92;
    case kElementS: return 0.95;
    case 34: return 1.05;  // Se
    default: return 0;
  }
}

}  // namespace

double ClosestBondedApproach(const std::vector<PathAtom>& path) {
  if (path.size() < 2 || path.size() > 4) return 0;
  double length[3] = {0, 0, 0};
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    const double r1 = ShortBondRadius(path[i].element), r2 = ShortBondRadius(path[i + 1].element);
    if (r1 == 0 || r2 == 0) return 0;
    length[i] = r1 + r2;
  }
  if (path.size() == 2) return length[0];
  // The path in a plane: the second atom at the origin, the third on the x
  // axis, each angle at its smallest, the fourth atom on the first one's
  // side (cis).
  auto smallest = [](const PathAtom& at) {
    return (at.planar ? kSmallestPeptideAngle : kSmallestBondAngle) * M_PI / 180.0;
  };
  const double first = smallest(path[1]);
  const double x0 = length[0] * std::cos(first), y0 = length[0] * std::sin(first);
  const double x1 = length[1];
  if (path.size() == 3) return std::hypot(x1 - x0, y0);
  const double second = smallest(path[2]);
  const double x2 = x1 - length[2] * std::cos(second), y2 = length[2] * std::sin(second);
  return std::hypot(x2 - x0, y2 - y0);
}

HBondRecord ClashRecord(int g, int k, int a, int b, double d2) {
  HBondRecord r;
  r.group1 = static_cast<uint32_t>(g);
  r.group2 = static_cast<uint32_t>(k);
  r.atom1 = static_cast<uint32_t>(a);
  r.atom2 = static_cast<uint32_t>(b);
  r.color = kColorClash < static_cast<int>(gColorIndices.size()) ? gColorIndices[kColorClash] : 0;
  r.visible = 1;
  r.viaHydrogen = 0;
  r.distance = std::sqrt(d2);
  return r;
}

int CountGroupClashes(int layer, int g, int first, int last, bool store, int* added, int* score) {
  if (!IsLoadedLayer(layer)) return 0;
  LayerRecord& L = gLayer[layer];
  const int n = L.groupCount();
  if (g < 0 || g >= n) return 0;
  int scratchAdded = 0, scratchScore = 0;
  if (!added) added = &scratchAdded;
  if (!score) score = &scratchScore;
  const GroupRecord& G = *L.groups[g];
  const double min2 = gHBondMinDist * gHBondMinDist;
  const int firstAtom = G.atomCount <= 3 ? 0 : 4;
  auto pos = [&L](int group, int atom) { return L.groups[group]->atom(atom); };
  // A side chain against its own backbone: a rotamer that folds an atom
  // onto its residue's N, CA, C or O clashes like one that hits another
  // residue's.
  if (g >= first && g < last && ResidueBondGraph(G)) {
    const int backbone = std::min(G.atomCount, 4);
    for (int a = 4; a < G.atomCount; ++a)
      for (int b = 0; b < backbone; ++b) {
        const double d2 = Dist2(G.atom(a), G.atom(b));
        if (!(d2 > kSameAtomDistance2 && d2 < min2 && d2 < kScoreCap2)) continue;
        const std::vector<PathAtom> path = BondPath(layer, g, a, g, b, 3);
        const double allowed = path.empty() ? gHBondMinDist : ClosestBondedApproach(path);
        if (!(d2 < allowed * allowed)) continue;
        *score += ClashWeight(b);
        if (store) {
          if (AppendHBond(layer, ClashRecord(g, g, a, b, d2))) return 1;
          ++*added;
        }
      }
  }
  std::vector<Link> links;
  for (int k = std::max(first, 0); k < std::min(last, n); ++k) {
    if (k == g) continue;
    const GroupRecord& K = *L.groups[k];
    if (K.atomCount <= 0) continue;
    const bool bothAmino = IsAminoAcid(G) && IsAminoAcid(K);
    const bool bothCys = G.code == 'C' && K.code == 'C';
    LinksBetween(L, g, k, links);
    bool nextPartner = false;
    for (int a = firstAtom; a < G.atomCount && !nextPartner; ++a) {
      const double* pa = G.atom(a);
      if (bothAmino && Dist2(pa, K.atom(0)) > kAminoAcidReach2) break;
      for (int b = 0; b < K.atomCount; ++b) {
        const double d2 = Dist2(pa, K.atom(b));
        if (!(d2 > kSameAtomDistance2 && d2 < kScoreCap2)) continue;
        if (bothCys && a == kSulfur && b == kSulfur) {
          *score -= 9;
          nextPartner = true;
          break;
        }
        if (d2 < min2) {
          if (!links.empty() && CovalentlyClose(links, k, g, a, b, pos)) continue;
          *score += ClashWeight(b);
          if (store) {
            if (AppendHBond(layer, ClashRecord(g, k, a, b, d2))) return 1;
            ++*added;
          }
        }
      }
    }
  }
  return 0;
}

int ComputeLayerClashes(int layer, bool store, bool clearTable, bool backboneOnly) {
  if (!IsLoadedLayer(layer)) return 0;
  LayerRecord& L = gLayer[layer];
  // A table searched afresh, or current and added to, holds for the model.
  const bool current = clearTable || L.hbonds.empty() || HBondsCurrent(L);
  // The search the user asks for finds again the clash records the user
  // removed; a table it starts afresh keeps none of the user's edits.
  if (store) ForgetRemovedHBonds(layer, !(clearTable || L.hbonds.empty()));
  if (clearTable) std::vector<HBondRecord>().swap(L.hbonds);
  int result = 0;
  bool storing = store;
  if (storing && GrowHBondTable(layer)) {
    storing = false;
    result = 1;
  }
  const int n = L.groupCount();
  LayerSearch s(L, layer, backboneOnly, storing, gHBondMinDist * gHBondMinDist);

  // Partner atoms: all atoms, or the backbone of every group but HET groups.
  SpatialGrid grid;
  std::vector<uint32_t> owner;
  if (!gBruteForceSearches) {
    std::vector<double> pts;
    pts.reserve(s.xyz.size());
    for (int k = 0; k < n; ++k) {
      if (backboneOnly && s.code[static_cast<size_t>(k)] == kHetCode) continue;
      const int nK = backboneOnly ? std::min(s.atomCount(k), 4) : s.atomCount(k);
      for (int b = 0; b < nK; ++b) {
        pts.insert(pts.end(), s.pos(k, b), s.pos(k, b) + 3);
        owner.push_back(static_cast<uint32_t>(k));
      }
    }
    BuildSpatialGrid(grid, std::move(pts), Reach(s.limit2));
  }
  std::vector<uint32_t> stamp(static_cast<size_t>(n), UINT32_MAX), partners;

  SetCursor(GetCursor(watchCursor));
  ProgressClock clock;
  bool stopped = false;
  for (int i = 0; i < n && !stopped; ++i) {
    const int nG = s.atomCount(i);
    if (nG > 4) {
      const int start = backboneOnly ? 0 : i + 1;
      partners.clear();
      if (gBruteForceSearches) {
        for (int j = start; j < n; ++j) {
          if (j != i) partners.push_back(static_cast<uint32_t>(j));
        }
      } else {
        for (int a = 4; a < nG; ++a) {
          VisitPointsWithin(grid, s.pos(i, a), Reach(s.limit2), [&](uint32_t p, double) {
            const uint32_t k = owner[p];
            if (static_cast<int>(k) < start || static_cast<int>(k) == i || stamp[k] == static_cast<uint32_t>(i)) return;
            stamp[k] = static_cast<uint32_t>(i);
            partners.push_back(k);
          });
        }
        std::sort(partners.begin(), partners.end());
      }
      for (uint32_t j : partners) {
        if (ClashesBetween(s, i, static_cast<int>(j)) == PairResult::kTableFull) {
          stopped = true;
          result = 1;
          break;
        }
      }
    }
    if (!stopped && clock.Report(26, n, i)) break;
  }
  clock.Close();
  InitCursor();
  for (int k = 0; k < n; ++k) {
    GroupRecord& g = *L.groups[k];
    g.firstSerial = s.clashCount[static_cast<size_t>(k)];
    if (s.selected[static_cast<size_t>(k)]) g.flags |= kGroupSelected;
    else g.flags &= ~kGroupSelected;
  }
  if (stopped) std::vector<HBondRecord>().swap(L.hbonds);
  ShrinkHBondTable(layer);
  if (current) L.hbondsAt = L.edits;
  return result;
}
