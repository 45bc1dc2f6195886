// Secondary-structure assignment by the program's own fast geometric rule,
// in seven passes over the groups of a layer:
//   1. helix candidates from the backbone torsions (-110 < phi < -20 and
//      -80 < psi < 15, both links present);
//   2. candidate runs shorter than 4 are dropped;
//   3. each run is extended by one residue at either end when an i -> i+4
//      (or i+3) O...N contact of at most 3.35 A supports it;
//   4. strands from O...N contacts (0.5 to 3.35 A) between residues more
//      than three apart, walked along parallel (at least six apart) and
//      antiparallel ladders: a contact marks strands only with a second rung;
//   5. isolated strand residues are dropped;
//   6. helix residues inside a run of five keep the bit only with
//      -120 <= phi <= 0 and -100 <= psi <= -10;
//   7. every helix run loses its first and last residue, and a residue both
//      helix and strand is strand.
// Distances are compared squared. Pass 4 finds its contacts through a
// spatial grid over the N atoms; the ladder rules then run exactly as over
// all pairs, so the result does not depend on the grid.
//
// + only amino acids with their four backbone atoms take part: terminal
//   pseudo-groups (OXT, HHT), one-atom groups and nucleotides are never read
//   at backbone atom indices they do not have, and never get bits from
//   torsions of atoms that are not a peptide backbone.
// + a torsion involving an atom without a position counts as undefined.
#include "model/secondary_structure.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "model/dictionary.h"
#include "model/geometry.h"
#include "model/records.h"
#include "model/spatial_grid.h"
#include "model/state.h"

namespace {

constexpr double kContact2 = 11.2225;  // 3.35 A
constexpr double kTooClose2 = 0.25;    // 0.5 A
constexpr int kN = 0, kCA = 1, kC = 2, kO = 3;
constexpr uint32_t kHelix = kGroupHelix, kStrand = kGroupStrand, kAllSS = kGroupSecondaryMask;
constexpr double kNone = std::numeric_limits<double>::infinity();

bool HasBackbone(const GroupRecord& g) {
  return IsAminoAcidCode(g.code) && g.atomCount >= 4 && !(g.flags & (kGroupHHT | kGroupOXT));
}

bool Placed(const double* p) { return !IsUnplaced(p[0]) && !IsUnplaced(p[1]) && !IsUnplaced(p[2]); }

// The backbone atoms N, CA, C, O of every group, copied together so that the
// passes read one compact array instead of every group's record.
class Backbone {
 public:
  explicit Backbone(LayerRecord& L) : L_(L), n_(L.groupCount()) {
    ok_.resize(static_cast<size_t>(n_));
    amino_.resize(static_cast<size_t>(n_));
    flags_.resize(static_cast<size_t>(n_));
    xyz_.assign(12 * static_cast<size_t>(n_), kNoPosition);
    for (int i = 0; i < n_; ++i) {
      const GroupRecord& g = *L.groups[i];
      ok_[static_cast<size_t>(i)] = HasBackbone(g);
      amino_[static_cast<size_t>(i)] = IsAminoAcidCode(g.code);
      flags_[static_cast<size_t>(i)] = g.flags;
      if (ok_[static_cast<size_t>(i)]) std::copy(g.atom(0), g.atom(0) + 12, xyz_.begin() + 12 * static_cast<std::ptrdiff_t>(i));
    }
  }
  int n() const { return n_; }
  bool ok(int i) const { return i >= 0 && i < n_ && ok_[static_cast<size_t>(i)]; }
  const double* atom(int i, int a) const { return &xyz_[12 * static_cast<size_t>(i) + 3 * static_cast<size_t>(a)]; }
  // The passes work on a copy of the flag words; Store() writes it back.
  uint32_t& flags(int i) { return flags_[static_cast<size_t>(i)]; }
  bool is(int i, uint32_t bit) const { return i >= 0 && i < n_ && (flags_[static_cast<size_t>(i)] & bit); }
  void set(int i, uint32_t bit) {
    if (i >= 0 && i < n_ && amino_[static_cast<size_t>(i)]) flags_[static_cast<size_t>(i)] |= bit;
  }
  void Store() {
    for (int i = 0; i < n_; ++i) L_.groups[i]->flags = flags_[static_cast<size_t>(i)];
  }
  // Squared distance between atom a of group i and atom b of group j, or
  // infinity when either group has no backbone.
  double d2(int i, int a, int j, int b) const {
    if (!ok(i) || !ok(j)) return kNone;
    const double* p = atom(i, a);
    const double* q = atom(j, b);
    const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
    return dx * dx + dy * dy + dz * dz;
  }
  // Backbone contact of pass 3 and of turns, and the stricter one of strands.
  bool contact(int i, int a, int j, int b) const { return d2(i, a, j, b) <= kContact2; }
  bool strandContact(int i, int a, int j, int b) const {
    const double d = d2(i, a, j, b);
    return d > kTooClose2 && d <= kContact2;
  }
  double torsion(int i, int a, int j, int b, int k, int c, int l, int d) const {
    const double *p = atom(i, a), *q = atom(j, b), *r = atom(k, c), *s = atom(l, d);
    if (!Placed(p) || !Placed(q) || !Placed(r) || !Placed(s)) return kUndefinedAngle;
    return ComputeDihedral(Point3(p), Point3(q), Point3(r), Point3(s));
  }

 private:
  LayerRecord& L_;
  int n_;
  std::vector<char> ok_, amino_;
  std::vector<uint32_t> flags_;
  std::vector<double> xyz_;
};

// Calls visit(s, e) for every run s..e of helix groups in order; visit
// returns the group where the search goes on.
template <typename Visit>
void ForEachHelixRun(Backbone& bb, Visit visit) {
  const int n = bb.n();
  for (int s = 0; s < n;) {
    if (!bb.is(s, kHelix)) {
      ++s;
      continue;
    }
    int e = s;
    while (e + 1 < n && bb.is(e + 1, kHelix)) ++e;
    s = visit(s, e);
  }
}

// Pass 1; fills phi and psi of every group (999.999 when undefined).
void FindHelixCandidates(Backbone& bb, std::vector<double>& phi, std::vector<double>& psi) {
  const int n = bb.n();
  phi.assign(static_cast<size_t>(n), kUndefinedAngle);
  psi.assign(static_cast<size_t>(n), kUndefinedAngle);
  for (int i = 0; i < n; ++i) {
    uint32_t& f = bb.flags(i);
    f &= ~kAllSS;
    if (!bb.ok(i)) continue;
    double ph = kUndefinedAngle, ps = kUndefinedAngle;
    if ((f & kGroupLinkedPrev) && bb.ok(i - 1)) ph = bb.torsion(i - 1, kC, i, kN, i, kCA, i, kC);
    if (!(f & kGroupLinkedNext)) {
      ph = kUndefinedAngle;
    } else if (bb.ok(i + 1)) {
      ps = bb.torsion(i, kN, i, kCA, i, kC, i + 1, kN);
    }
    phi[static_cast<size_t>(i)] = ph;
    psi[static_cast<size_t>(i)] = ps;
    if (ph > -110 && ph < -20 && ps > -80 && ps < 15) f |= kHelix;
  }
}

// Pass 2.
void DropShortHelices(Backbone& bb) {
  ForEachHelixRun(bb, [&bb](int s, int e) {
    if (e - s + 1 < 4) {
      for (int i = s; i <= e; ++i) bb.flags(i) &= ~kAllSS;
    }
    return e + 1;
  });
}

// Pass 3.
void ExtendHelixBefore(Backbone& bb, int s) {
  const int n = bb.n();
  const int g = s - 1;
  if (s < 1 || g >= n - 4 || !bb.ok(g)) return;
  if (!bb.contact(g, kO, s + 3, kN)) return;
  if (g < n - 5 && bb.d2(g, kO, s + 3, kN) > bb.d2(g, kO, s + 4, kN)) return;
  bb.set(g, kHelix);
}

void ExtendHelixAfter(Backbone& bb, int e) {
  const int g = e + 1;
  if (g < 4 || !bb.ok(g)) return;
  if (!bb.contact(g, kN, e - 3, kO)) return;
  if (g > 4 && bb.d2(g, kN, e - 3, kO) > bb.d2(g, kN, e - 4, kO)) return;
  bb.set(g, kHelix);
}

void ExtendHelices(Backbone& bb) {
  const int n = bb.n();
  // The search goes on past the group the run may just have grown by.
  ForEachHelixRun(bb, [&bb, n](int s, int e) {
    ExtendHelixBefore(bb, s);
    if (e + 1 < n) ExtendHelixAfter(bb, e);
    return e + 2;
  });
}

// Pass 4: the ladders through the contact O(j)...N(k).
void MarkStrandPair(Backbone& bb, int j, int k) {
  const int n = bb.n();
  if (std::abs(j - k) >= 6) {
    for (int a = j, b = k; a < n - 2 && b < n - 2; a += 2, b += 2) {
      if (!bb.strandContact(a + 2, kO, b + 2, kN)) break;
      for (int g : {j, k, a + 1, a + 2, b + 1, b + 2}) bb.set(g, kStrand);
    }
  }
  for (int a = j, b = k; std::abs(a - b) >= 6 && a < n - 2 && b > 1; a += 2, b -= 2) {
    if (!bb.strandContact(a + 2, kO, b - 2, kN) && !bb.strandContact(a + 2, kN, b - 2, kO)) break;
    for (int g : {j, k, a + 1, a + 2, b - 1, b - 2}) bb.set(g, kStrand);
    if (a < n - 3 && b > 2 && std::abs(a - b + 6) > 2 &&
        (bb.strandContact(a + 3, kN, b - 3, kO) || bb.strandContact(a + 3, kO, b - 3, kN))) {
      bb.set(a + 3, kStrand);
      bb.set(b - 3, kStrand);
    }
  }
}

void FindStrands(Backbone& bb) {
  const int n = bb.n();
  auto candidate = [&](int i) { return bb.ok(i) && !bb.is(i, kHelix); };
  SpatialGrid grid;
  if (!gBruteForceSearches) {
    std::vector<double> nitrogens(3 * static_cast<size_t>(n), kNoPosition);
    for (int k = 0; k < n; ++k) {
      if (candidate(k)) std::copy(bb.atom(k, kN), bb.atom(k, kN) + 3, nitrogens.begin() + 3 * k);
    }
    BuildSpatialGrid(grid, std::move(nitrogens), std::sqrt(kContact2));
  }
  std::vector<uint32_t> near;
  for (int j = 0; j < n; ++j) {
    if (!candidate(j)) continue;
    near.clear();
    if (gBruteForceSearches) {
      for (int k = 0; k < n; ++k) near.push_back(static_cast<uint32_t>(k));
    } else {
      FindPointsWithin(grid, bb.atom(j, kO), std::sqrt(kContact2) * (1 + 1e-9), near);
    }
    for (uint32_t ku : near) {
      const int k = static_cast<int>(ku);
      if (!candidate(k) || std::abs(j - k) <= 3) continue;
      if (bb.strandContact(j, kO, k, kN)) MarkStrandPair(bb, j, k);
    }
  }
}

// Pass 5.
void DropIsolatedStrands(Backbone& bb) {
  const int n = bb.n();
  for (int i = 0; i + 1 < n; ++i) {
    if (bb.is(i, kStrand) && !bb.is(i - 1, kStrand) && !bb.is(i + 1, kStrand)) bb.flags(i) &= ~kAllSS;
  }
}

// Pass 6.
void RefineHelices(Backbone& bb, const std::vector<double>& phi, const std::vector<double>& psi) {
  const int n = bb.n();
  for (int i = 2; i <= n - 3; ++i) {
    bool run = true;
    for (int g = i - 2; g <= i + 2 && run; ++g) run = bb.is(g, kHelix);
    if (!run) continue;
    const double ph = phi[static_cast<size_t>(i)], ps = psi[static_cast<size_t>(i)];
    if (!(ph >= -120 && ph <= 0 && ps >= -100 && ps <= -10)) bb.flags(i) &= ~kHelix;
  }
}

// Pass 7.
void TrimHelixEnds(Backbone& bb) {
  const int n = bb.n();
  ForEachHelixRun(bb, [&bb](int s, int e) {
    bb.flags(s) &= ~kHelix;
    bb.flags(e) &= ~kHelix;
    return e + 1;
  });
  for (int i = 0; i < n; ++i) {
    if (bb.is(i, kHelix) && bb.is(i, kStrand)) bb.flags(i) &= ~kHelix;
  }
}

}  // namespace

void AssignSecondaryStructure(int layer) {
  if (!IsLoadedLayer(layer)) return;
  Backbone bb(gLayer[layer]);
  std::vector<double> phi, psi;
  FindHelixCandidates(bb, phi, psi);
  DropShortHelices(bb);
  ExtendHelices(bb);
  FindStrands(bb);
  DropIsolatedStrands(bb);
  RefineHelices(bb, phi, psi);
  TrimHelixEnds(bb);
  bb.Store();
}

void SetSecondaryStructure(int layer, int kind) {
  if (!IsLoadedLayer(layer)) return;
  for (auto& g : gLayer[layer].groups) {
    if (!(g->flags & kGroupSelected) || !IsAminoAcidCode(g->code)) continue;
    g->flags &= ~kAllSS;
    if (kind == 0) g->flags |= kHelix;
    if (kind == 1) g->flags |= kStrand;
  }
}

void MarkTurn(int layer, int i) {
  if (!IsLoadedLayer(layer)) return;
  Backbone bb(gLayer[layer]);
  const int n = bb.n();
  if (i < 1 || i + 2 >= n) return;
  if (!bb.contact(i - 1, kO, i + 2, kN) && !(i >= 2 && bb.contact(i - 2, kO, i + 1, kN))) return;
  for (int g = i - 1; g <= i + 2; ++g) {
    if (!bb.is(g, kAllSS)) bb.set(g, kGroupTurn);
  }
  bb.Store();
}
