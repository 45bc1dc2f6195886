// H-bond table and H-bond searches of a layer.
//
// Heavy-atom search: a donor-acceptor pair of different groups at a distance
// between gHBondMinDist and gHBondMaxDist + gHBondTolerance ("strong" up to
// gHBondMaxDist, "weak" beyond), with both angles at the partners (between
// the other atom and each atom's first bonded neighbour within 2 A) at least
// gHBondMinAngle; an atom without such a neighbour (a water oxygen) is not
// angle-tested. Hydrogen search: polar hydrogen to acceptor with the angle
// carrier-H-acceptor at least gHBondMinAngleH. Non-polar residues offer only
// their backbone atoms N, CA, C, O; amino-acid partners farther than 20 A
// (15 A from a hydrogen) are dropped as a whole.
//
// The layer-wide searches ask a spatial grid for the partner groups that
// have an atom within reach and then examine exactly those, in increasing
// group order, with the pair rules above, so they give the same records in
// the same order as a loop over all pairs of groups.
//
// + counts and group indices are 32-bit: more than 65535 records or groups
//   do not wrap, and a growing table never overwrites records.
// + the table doubles when full instead of growing by 8 records, so filling
//   a large table is linear; its capacity stays a multiple of 8 and is
//   shrunk to the smallest multiple of 8 above the count afterwards.
// + angles come from clamped cosines, so a straight arrangement is 180
//   degrees and passes instead of failing on NaN.
// + groups without atoms are skipped instead of being read at atom 0, and a
//   polar-hydrogen entry is used only when its group and carrier atom exist.
#include "model/hbonds.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <new>
#include <tuple>
#include <utility>
#include <vector>

#include "model/alerts.h"
#include "model/clashes.h"
#include "model/dictionary.h"
#include "model/geometry.h"
#include "model/hydrogen_edits.h"
#include "model/layer_lifecycle.h"
#include "model/progress_clock.h"
#include "model/settings.h"
#include "model/spatial_grid.h"
#include "model/state.h"

size_t gHBondTableLimit = std::numeric_limits<size_t>::max();

namespace {

constexpr double kAminoAcidReach2 = 400.0;   // 20 A: heavy-atom pre-filter
constexpr double kHydrogenReach2 = 225.0;    // 15 A: hydrogen pre-filter
constexpr double kNeighborMin2 = 0.01;       // bonded neighbour: 0.1 .. 2 A
constexpr double kNeighborMax2 = 4.0;

int32_t ColorIndex(int entry) {
  return entry < static_cast<int>(gColorIndices.size()) ? gColorIndices[entry] : 0;
}

bool IsAminoAcid(const GroupRecord& g) { return IsAminoAcidCode(g.code); }

// Atoms a group offers to the H-bond searches: all of them with a polar side
// chain, else the backbone N, CA, C, O.
int OfferedAtoms(const GroupRecord& g) {
  return (g.flags & kGroupPolarSideChain) ? g.atomCount : std::min(g.atomCount, 4);
}

double Dist2(const double* a, const double* b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

// What the pair rules read of the atoms, straight from the records (single
// groups) or from a compact copy in group order (whole-layer searches, which
// then walk one small array instead of every group's record).
struct RecordAtoms {
  const LayerRecord& L;
  int atomCount(int g) const { return L.groups[g]->atomCount; }
  int offered(int g) const {
    return std::min<int>(OfferedAtoms(*L.groups[g]), static_cast<int>(L.atomInfos[g].size()));
  }
  const double* pos(int g, int a) const { return L.groups[g]->atom(a); }
  uint32_t bits(int g, int a) const { return L.atomInfos[g][a].hbondBits; }
  bool amino(int g) const { return IsAminoAcid(*L.groups[g]); }
};

struct CompactAtoms {
  std::vector<uint32_t> first;  // first atom of each group, then the total
  std::vector<int> offeredCount;
  std::vector<char> isAmino;
  std::vector<double> xyz;
  std::vector<uint32_t> hbondBits;

  explicit CompactAtoms(const LayerRecord& L) {
    const int n = L.groupCount();
    first.resize(static_cast<size_t>(n) + 1);
    offeredCount.resize(static_cast<size_t>(n));
    isAmino.resize(static_cast<size_t>(n));
    RecordAtoms records{L};
    size_t total = 0;
    for (int g = 0; g < n; ++g) total += static_cast<size_t>(std::max(L.groups[g]->atomCount, 0));
    xyz.resize(3 * total);
    hbondBits.resize(total);
    size_t next = 0;
    for (int g = 0; g < n; ++g) {
      const GroupRecord& G = *L.groups[g];
      first[static_cast<size_t>(g)] = static_cast<uint32_t>(next);
      offeredCount[static_cast<size_t>(g)] = records.offered(g);
      isAmino[static_cast<size_t>(g)] = IsAminoAcid(G);
      if (G.atomCount <= 0) continue;
      const size_t count = static_cast<size_t>(G.atomCount);
      std::copy(G.atom(0), G.atom(0) + 3 * count, xyz.begin() + static_cast<std::ptrdiff_t>(3 * next));
      const std::vector<AtomInfo>& info = L.atomInfos[g];
      for (size_t a = 0; a < count; ++a) hbondBits[next + a] = a < info.size() ? info[a].hbondBits : 0;
      next += count;
    }
    first[static_cast<size_t>(n)] = static_cast<uint32_t>(next);
  }
  int atomCount(int g) const { return static_cast<int>(first[g + 1] - first[g]); }
  int offered(int g) const { return offeredCount[g]; }
  const double* pos(int g, int a) const { return &xyz[3 * (first[g] + static_cast<size_t>(a))]; }
  uint32_t bits(int g, int a) const { return hbondBits[first[g] + static_cast<size_t>(a)]; }
  bool amino(int g) const { return isAmino[g] != 0; }
};

// The first atom of group g bonded to atom a (0.1 to 2 A away), or a itself.
template <typename Atoms>
int Antecedent(const Atoms& A, int g, int a) {
  const double* p = A.pos(g, a);
  const int n = A.atomCount(g);
  for (int i = 0; i < n; ++i) {
    const double d2 = Dist2(p, A.pos(g, i));
    if (d2 > kNeighborMin2 && d2 < kNeighborMax2) return i;
  }
  return a;
}

struct HeavyLimits {
  double lower, strong, upper, minAngle;
};

HeavyLimits CurrentHeavyLimits() {
  const double upper = gHBondMaxDist + gHBondTolerance;
  return {gHBondMinDist * gHBondMinDist, gHBondMaxDist * gHBondMaxDist, upper * upper, gHBondMinAngle};
}

enum class PairResult { kDone, kTableFull };

// The heavy-atom H-bonds between groups g and k of the layer, in atom order.
template <typename Atoms>
PairResult HBondsBetween(const Atoms& A, int layer, int g, int k, const HeavyLimits& lim, bool store,
                         int* added, int* found) {
  if (A.atomCount(k) <= 0) return PairResult::kDone;
  const bool bothAmino = A.amino(g) && A.amino(k);
  const int nG = A.offered(g);
  const int nK = A.offered(k);
  const double* nitrogenK = A.pos(k, 0);
  for (int a = 0; a < nG; ++a) {
    const uint32_t bitsA = A.bits(g, a);
    if (!(bitsA & (kAtomDonor | kAtomAcceptor))) continue;
    const double* pa = A.pos(g, a);
    if (bothAmino && Dist2(pa, nitrogenK) > kAminoAcidReach2) return PairResult::kDone;
    for (int b = 0; b < nK; ++b) {
      const uint32_t bitsB = A.bits(k, b);
      const bool pair = ((bitsA & kAtomDonor) && (bitsB & kAtomAcceptor)) ||
                        ((bitsB & kAtomDonor) && (bitsA & kAtomAcceptor));
      if (!pair) continue;
      const double* pb = A.pos(k, b);
      const double d2 = Dist2(pa, pb);
      if (!(d2 >= lim.lower && d2 <= lim.upper)) continue;
      const int antA = Antecedent(A, g, a);
      const int antB = Antecedent(A, k, b);
      if (antA != a && antB != b) {
        if (!(ComputeBondAngle(Point3(pb), Point3(pa), Point3(A.pos(g, antA))) >= lim.minAngle)) continue;
        if (!(ComputeBondAngle(Point3(pa), Point3(pb), Point3(A.pos(k, antB))) >= lim.minAngle)) continue;
      }
      ++*found;
      if (!store) continue;
      HBondRecord r;
      r.group1 = static_cast<uint32_t>(g);
      r.group2 = static_cast<uint32_t>(k);
      r.atom1 = static_cast<uint32_t>(a);
      r.atom2 = static_cast<uint32_t>(b);
      r.viaHydrogen = 0;
      r.visible = 1;
      r.distance = std::sqrt(d2);
      r.color = ColorIndex(d2 <= lim.strong ? kColorStrongHBond : kColorWeakHBond);
      if (AppendHBond(layer, r)) return PairResult::kTableFull;
      ++*added;
    }
  }
  return PairResult::kDone;
}

// A grid over the atoms a search may pair with, each point tagged with its
// group and atom.
struct AtomGrid {
  SpatialGrid grid;
  std::vector<uint32_t> group, atom;
};

// Offered atoms of every group whose H-bond bits intersect mask.
void BuildOfferedAtomGrid(const CompactAtoms& A, uint32_t mask, double cell, AtomGrid& out) {
  const int n = static_cast<int>(A.offeredCount.size());
  size_t count = 0;
  for (int k = 0; k < n; ++k) {
    for (int b = 0; b < A.offered(k); ++b) count += (A.bits(k, b) & mask) ? 1 : 0;
  }
  std::vector<double> pts(3 * count);
  out.group.resize(count);
  out.atom.resize(count);
  size_t next = 0;
  for (int k = 0; k < n; ++k) {
    const int offered = A.offered(k);
    for (int b = 0; b < offered; ++b) {
      if (!(A.bits(k, b) & mask)) continue;
      std::copy(A.pos(k, b), A.pos(k, b) + 3, pts.begin() + static_cast<std::ptrdiff_t>(3 * next));
      out.group[next] = static_cast<uint32_t>(k);
      out.atom[next] = static_cast<uint32_t>(b);
      ++next;
    }
  }
  BuildSpatialGrid(out.grid, std::move(pts), cell);
}

// Query radius for a squared limit, a hair wider so that rounding in the
// grid's own comparison never drops a pair the exact test would keep.
double Reach(double limit2) { return std::sqrt(std::max(limit2, 0.0)) * (1 + 1e-9) + 1e-9; }

// Partner groups above `after` (and not skip) with a grid atom within reach
// of any of the given points, in increasing order. stamp is scratch sized to
// the group count, holding the last query id that listed each group.
void CandidateGroups(const AtomGrid& ag, const std::vector<const double*>& points, double reach,
                     int after, int skip, std::vector<uint32_t>& stamp, uint32_t query,
                     std::vector<uint32_t>& out) {
  out.clear();
  for (const double* p : points) {
    VisitPointsWithin(ag.grid, p, reach, [&](uint32_t i, double) {
      const uint32_t k = ag.group[i];
      if (static_cast<int>(k) <= after || static_cast<int>(k) == skip || stamp[k] == query) return;
      stamp[k] = query;
      out.push_back(k);
    });
  }
  std::sort(out.begin(), out.end());
}

void FreeHBondTable(LayerRecord& L) { std::vector<HBondRecord>().swap(L.hbonds); }

bool IsLayerIndex(int layer) { return layer >= 0 && layer < kMaxLayers; }

// The colour of an H-bond record of that length: strong up to the limit of
// its kind (from a hydrogen, or between heavy atoms), weak beyond.
int32_t HBondColor(double distance, bool viaHydrogen) {
  return ColorIndex(distance <= (viaHydrogen ? gHBondMaxDistH : gHBondMaxDist) ? kColorStrongHBond
                                                                               : kColorWeakHBond);
}

// Atom a of group g (a hydrogen slot included) where it stands; nullptr
// when the group or atom is gone or has no position.
const double* PlacedAtom(const LayerRecord& L, uint32_t g, uint32_t a) {
  if (g >= static_cast<uint32_t>(L.groupCount())) return nullptr;
  const GroupRecord& G = *L.groups[g];
  const size_t atoms = std::min(static_cast<size_t>(std::max(G.atomCount, 0) + std::max(G.hydrogenCount, 0)),
                                G.coords.size() / 3);
  if (a >= atoms) return nullptr;
  const double* p = G.atom(static_cast<int>(a));
  return IsUnplaced(p[0]) || IsUnplaced(p[1]) || IsUnplaced(p[2]) ? nullptr : p;
}

// Gives a record through a hydrogen the name of the entry its atom1 names.
void NameRecordHydrogen(const LayerRecord& L, HBondRecord& r) {
  if (r.viaHydrogen && r.atom1 < L.polarHydrogens.size())
    std::copy(L.polarHydrogens[r.atom1].name, L.polarHydrogens[r.atom1].name + 4, r.hydrogen);
}

// A record the user added or removed made to name its atoms as they stand
// now: through a hydrogen, atom1 becomes the entry of group1's hydrogen of
// its name (the entry it named first, when that still is the one), as
// the table's order may have changed since. false when an atom it names
// is gone; else first and second point at the two atoms.
bool FindHandAtoms(const LayerRecord& L, HBondRecord& r, const double** first, const double** second) {
  *second = PlacedAtom(L, r.group2, r.atom2);
  if (!r.viaHydrogen) {
    *first = PlacedAtom(L, r.group1, r.atom1);
    return *first && *second;
  }
  const std::vector<PolarHydrogen>& t = L.polarHydrogens;
  auto named = [&](size_t e) { return t[e].group == r.group1 && std::equal(r.hydrogen, r.hydrogen + 4, t[e].name); };
  size_t e = r.atom1;
  if (e >= t.size() || !named(e)) {
    e = 0;
    while (e < t.size() && !named(e)) ++e;
  }
  if (e >= t.size() || IsUnplaced(t[e].coords[0]) || IsUnplaced(t[e].coords[1]) || IsUnplaced(t[e].coords[2]))
    return false;
  r.atom1 = static_cast<uint32_t>(e);
  *first = t[e].coords;
  return *second != nullptr;
}

bool FindHandAtoms(const LayerRecord& L, HBondRecord& r) {
  const double *first, *second;
  return FindHandAtoms(L, r, &first, &second);
}

// What a record joins, whichever of its heavy atoms comes first (a record
// through a hydrogen starts at the hydrogen), and whether it is a clash.
using HBondJoin = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, uint8_t, bool>;
HBondJoin JoinOf(const HBondRecord& r) {
  std::pair<uint32_t, uint32_t> a{r.group1, r.atom1}, b{r.group2, r.atom2};
  if (!r.viaHydrogen && b < a) std::swap(a, b);
  return {a.first, a.second, b.first, b.second, r.viaHydrogen, r.color == ColorIndex(kColorClash)};
}

// Hydrogen search over the layer's polar-hydrogen table. Returns false when
// cancelled or when the table could not grow.
bool SearchFromHydrogens(LayerRecord& L, int* found) {
  const double lower = gHBondMinDistH * gHBondMinDistH;
  const double strong = gHBondMaxDistH * gHBondMaxDistH;
  const double upper = (gHBondMaxDistH + gHBondToleranceH) * (gHBondMaxDistH + gHBondToleranceH);
  const int layer = static_cast<int>(&L - gLayer);
  const int n = L.groupCount();
  const long hydrogens = L.polarHydrogenCount();

  const CompactAtoms A(L);
  AtomGrid ag;
  if (!gBruteForceSearches) BuildOfferedAtomGrid(A, kAtomAcceptor, Reach(upper), ag);
  std::vector<uint32_t> stamp(static_cast<size_t>(n), UINT32_MAX), partners;
  ProgressClock clock;
  bool ok = true;
  for (long h = 0; h < hydrogens && ok; ++h) {
    const PolarHydrogen ph = L.polarHydrogens[h];
    const int gH = static_cast<int>(ph.group);
    const int c = static_cast<int>(ph.atom);
    if (ph.group < static_cast<uint32_t>(n) && ph.atom < static_cast<uint32_t>(A.atomCount(gH)) &&
        (A.bits(gH, c) & kAtomDonor)) {
      if (gBruteForceSearches) {
        partners.clear();
        for (int k = 0; k < n; ++k) {
          if (k != gH) partners.push_back(static_cast<uint32_t>(k));
        }
      } else {
        CandidateGroups(ag, {ph.coords}, Reach(upper), -1, gH, stamp, static_cast<uint32_t>(h), partners);
      }
      const Point3 carrier(A.pos(gH, c)), hydrogen(ph.coords);
      for (uint32_t ku : partners) {
        if (!ok) break;
        const int k = static_cast<int>(ku);
        if (A.atomCount(k) <= 0) continue;
        if (A.amino(gH) && A.amino(k) && Dist2(ph.coords, A.pos(k, 0)) > kHydrogenReach2) continue;
        const int nK = A.offered(k);
        for (int b = 0; b < nK; ++b) {
          if (!(A.bits(k, b) & kAtomAcceptor)) continue;
          const double d2 = Dist2(ph.coords, A.pos(k, b));
          if (!(d2 >= lower && d2 <= upper)) continue;
          if (!(ComputeBondAngle(carrier, hydrogen, Point3(A.pos(k, b))) >= gHBondMinAngleH)) continue;
          HBondRecord r;
          r.group1 = static_cast<uint32_t>(gH);
          r.group2 = ku;
          r.atom1 = static_cast<uint32_t>(h);
          r.atom2 = static_cast<uint32_t>(b);
          r.viaHydrogen = 1;
          r.visible = 1;
          r.distance = std::sqrt(d2);
          r.color = ColorIndex(d2 <= strong ? kColorStrongHBond : kColorWeakHBond);
          ++*found;
          if (AppendHBond(layer, r)) {
            ShowAlert("Out of memory: Too many Hbonds");
            ok = false;
            break;
          }
        }
      }
    }
    if (ok && clock.Report(19, hydrogens, h)) {
      *found = 0;
      ok = false;
    }
  }
  clock.Close();
  return ok;
}

// Heavy-atom search over all pairs of groups, each pair once (group1 < group2).
bool SearchHeavyAtoms(LayerRecord& L, int* found) {
  const int layer = static_cast<int>(&L - gLayer);
  const int n = L.groupCount();
  const HeavyLimits lim = CurrentHeavyLimits();
  const CompactAtoms A(L);
  AtomGrid ag;
  if (!gBruteForceSearches) BuildOfferedAtomGrid(A, kAtomDonor | kAtomAcceptor, Reach(lim.upper), ag);
  std::vector<uint32_t> stamp(static_cast<size_t>(n), UINT32_MAX), partners;
  std::vector<const double*> points;
  ProgressClock clock;
  int added = 0;
  for (int g = 0; g + 1 < n; ++g) {
    if (gBruteForceSearches) {
      if (FindGroupHBonds(layer, g, g + 1, n, true, &added, found)) {
        ShowAlert("Out of memory: Too many Hbonds");
        return false;
      }
    } else {
      points.clear();
      const int nG = A.offered(g);
      for (int a = 0; a < nG; ++a) {
        if (A.bits(g, a) & (kAtomDonor | kAtomAcceptor)) points.push_back(A.pos(g, a));
      }
      CandidateGroups(ag, points, Reach(lim.upper), g, g, stamp, static_cast<uint32_t>(g), partners);
      for (uint32_t k : partners) {
        if (HBondsBetween(A, layer, g, static_cast<int>(k), lim, true, &added, found) == PairResult::kTableFull) {
          ShowAlert("Out of memory: Too many Hbonds");
          return false;
        }
      }
    }
    if (clock.Report(20, n, g)) {
      clock.Close();
      *found = 0;
      return false;
    }
  }
  clock.Close();
  return true;
}

}  // namespace

size_t HBondTableCapacity(int layer) {
  return IsLayerIndex(layer) ? gLayer[layer].hbonds.capacity() : 0;
}

int GrowHBondTable(int layer) {
  if (!IsLayerIndex(layer)) return 1;
  LayerRecord& L = gLayer[layer];
  const size_t count = L.hbonds.size();
  if (count < L.hbonds.capacity()) return 0;
  // Doubling (in multiples of 8) keeps filling a large table linear.
  const size_t wanted = std::max<size_t>(8, (2 * count + 7) / 8 * 8);
  try {
    if (wanted > gHBondTableLimit) throw std::bad_alloc();
    L.hbonds.reserve(wanted);
  } catch (const std::bad_alloc&) {
    FreeHBondTable(L);
    ShowAlert("Not enough memory to allocate the H-bond table");
    return 1;
  }
  return 0;
}

int AppendHBond(int layer, const HBondRecord& record) {
  if (GrowHBondTable(layer)) return 1;
  gLayer[layer].hbonds.push_back(record);
  return 0;
}

void ShrinkHBondTable(int layer) {
  if (!IsLayerIndex(layer)) return;
  LayerRecord& L = gLayer[layer];
  if (L.hbonds.empty()) {
    FreeHBondTable(L);
    return;
  }
  const size_t wanted = (L.hbonds.size() + 8) / 8 * 8;
  if (L.hbonds.capacity() == wanted) return;
  try {
    std::vector<HBondRecord> smaller;
    smaller.reserve(wanted);
    smaller.assign(L.hbonds.begin(), L.hbonds.end());
    L.hbonds.swap(smaller);
  } catch (const std::bad_alloc&) {
    FreeHBondTable(L);
  }
}

void RemoveGroupHBonds(int layer, int group) {
  if (!IsLoadedLayer(layer)) return;
  std::vector<HBondRecord>& t = gLayer[layer].hbonds;
  const uint32_t g = static_cast<uint32_t>(group);
  t.erase(std::remove_if(t.begin(), t.end(),
                         [g](const HBondRecord& r) { return r.group1 == g || r.group2 == g; }),
          t.end());
  ShrinkHBondTable(layer);
}

void RemoveGroupHydrogens(int layer, int group) {
  if (!IsLoadedLayer(layer)) return;
  LayerRecord& L = gLayer[layer];
  L.flags |= kLayerRebuildHydrogens;
  const uint32_t g = static_cast<uint32_t>(group);
  std::vector<PolarHydrogen>& t = L.polarHydrogens;
  t.erase(std::remove_if(t.begin(), t.end(), [g](const PolarHydrogen& h) { return h.group == g; }),
          t.end());
  try {
    std::vector<PolarHydrogen>(t.begin(), t.end()).swap(t);
  } catch (const std::bad_alloc&) {
    FreeHBondAndHydrogenTables(layer);
  }
}

namespace {

// Discards the table and searches the layer's H-bonds (ComputeLayerHBonds
// without forgetting what the user removed by hand).
int SearchLayerHBonds(int layer) {
  LayerRecord& L = gLayer[layer];
  FreeHBondTable(L);
  if (GrowHBondTable(layer)) return 0;
  int found = 0;
  // The N-terminal hydrogens an energy gives a layer without hydrogens are
  // not the layer's: its H-bonds are still those between heavy atoms.
  if (LayerHasOwnHydrogens(layer)) {
    SearchFromHydrogens(L, &found);
  } else {
    SearchHeavyAtoms(L, &found);
  }
  ShrinkHBondTable(layer);
  L.hbondsAt = L.edits;
  return found;
}

}  // namespace

int ComputeLayerHBonds(int layer) {
  if (!IsLoadedLayer(layer)) return 0;
  std::vector<HBondRecord>().swap(gLayer[layer].hbondsRemoved);
  return SearchLayerHBonds(layer);
}

void ForgetRemovedHBonds(int layer, bool clashesOnly) {
  if (!IsLoadedLayer(layer)) return;
  std::vector<HBondRecord>& removed = gLayer[layer].hbondsRemoved;
  const int32_t clash = ColorIndex(kColorClash);
  std::erase_if(removed, [&](const HBondRecord& r) { return !clashesOnly || r.color == clash; });
  if (removed.empty()) std::vector<HBondRecord>().swap(removed);
}

void RenewHBondTable(int layer) {
  if (!IsLoadedLayer(layer)) return;
  LayerRecord& L = gLayer[layer];
  if (HBondsCurrent(L)) return;
  // The user's own edits, made to name their atoms as they stand; those
  // whose atoms went go with them. An added record is measured again.
  std::vector<HBondRecord> hand;
  for (const HBondRecord& r : L.hbonds) {
    if (!r.byHand) continue;
    HBondRecord k = r;
    const double *first, *second;
    if (!FindHandAtoms(L, k, &first, &second)) continue;
    k.distance = std::sqrt(Dist2(first, second));
    k.color = HBondColor(k.distance, k.viaHydrogen);
    hand.push_back(k);
  }
  std::erase_if(L.hbondsRemoved, [&L](HBondRecord& r) { return !FindHandAtoms(L, r); });
  if (L.hbonds.empty()) {
    L.hbondsAt = L.edits;
    return;
  }
  const std::vector<HBondRecord> old = L.hbonds;
  const int32_t clash = ColorIndex(kColorClash);
  const uint32_t n = static_cast<uint32_t>(L.groupCount());
  bool hbonds = false;
  std::vector<bool> clashing(n, false);  // groups whose side chains had clash records
  for (const HBondRecord& r : old) {
    if (r.byHand) continue;
    if (r.color != clash) hbonds = true;
    else if (r.group1 < n) clashing[r.group1] = true;
  }
  if (hbonds) SearchLayerHBonds(layer);
  else FreeHBondTable(L);
  int stored = 0;
  for (uint32_t g = 0; g < n; ++g)
    if (clashing[g] && CountGroupClashes(layer, static_cast<int>(g), 0, L.groupCount(), true, &stored, nullptr)) break;
  // What the user removed stays out, and what the user added comes once,
  // as the user made it, after the records found.
  std::set<HBondJoin> mine;
  for (const HBondRecord& r : L.hbondsRemoved) mine.insert(JoinOf(r));
  for (const HBondRecord& r : hand) mine.insert(JoinOf(r));
  std::erase_if(L.hbonds, [&mine](const HBondRecord& r) { return mine.count(JoinOf(r)) != 0; });
  // A record found again keeps the visibility the user gave it.
  std::map<HBondJoin, uint8_t> shown;
  for (const HBondRecord& o : old)
    if (!o.byHand) shown.emplace(JoinOf(o), o.visible);
  for (HBondRecord& r : L.hbonds) {
    const auto it = shown.find(JoinOf(r));
    if (it != shown.end()) r.visible = it->second;
  }
  for (const HBondRecord& r : hand)
    if (AppendHBond(layer, r)) break;
  ShrinkHBondTable(layer);
  L.hbondsAt = L.edits;
}

int FindGroupHBonds(int layer, int g, int first, int last, bool store, int* added, int* found) {
  if (!IsLoadedLayer(layer)) return 0;
  LayerRecord& L = gLayer[layer];
  const int n = L.groupCount();
  if (g < 0 || g >= n) return 0;
  int scratchAdded = 0, scratchFound = 0;
  if (!added) added = &scratchAdded;
  if (!found) found = &scratchFound;
  const HeavyLimits lim = CurrentHeavyLimits();
  for (int k = std::max(first, 0); k < std::min(last, n); ++k) {
    if (k == g) continue;
    if (HBondsBetween(RecordAtoms{L}, layer, g, k, lim, store, added, found) == PairResult::kTableFull) return 1;
  }
  return 0;
}

void UpdateGroupHBondsAndClashes(int layer, int g, bool withClashes, int* found, int* clashScore) {
  if (!IsLoadedLayer(layer)) return;
  LayerRecord& L = gLayer[layer];
  if (g < 0 || g >= L.groupCount()) return;
  int scratch = 0;
  if (!found) found = &scratch;
  if (!clashScore) clashScore = &scratch;
  RemoveGroupHBonds(layer, g);
  if (GrowHBondTable(layer)) {
    *found = 0;
    *clashScore = 0;
    return;
  }
  int added = 0;
  if (FindGroupHBonds(layer, g, 0, L.groupCount(), true, &added, found)) {
    ShowAlert("Out of memory: Too many Hbonds");
    return;
  }
  if (withClashes && CountGroupClashes(layer, g, 0, L.groupCount(), true, &added, clashScore)) {
    ShowAlert("Out of memory: cannot evaluate bad contacts");
    return;
  }
  ShrinkHBondTable(layer);
}

void ShowHBondsOfSelection(int layer) {
  if (!IsLoadedLayer(layer)) return;
  LayerRecord& L = gLayer[layer];
  const uint32_t n = static_cast<uint32_t>(L.groupCount());
  auto selected = [&](uint32_t g) { return g < n && (L.groups[g]->flags & kGroupSelected); };
  for (HBondRecord& r : L.hbonds) r.visible = (selected(r.group1) || selected(r.group2)) ? 1 : 0;
}

void ShowGroupsWithVisibleHBonds(int layer) {
  if (!IsLoadedLayer(layer)) return;
  LayerRecord& L = gLayer[layer];
  const uint32_t n = static_cast<uint32_t>(L.groupCount());
  for (auto& g : L.groups) g->flags &= ~kGroupShown;
  for (const HBondRecord& r : L.hbonds) {
    if (!r.visible) continue;
    uint32_t g1 = r.group1;
    if (r.viaHydrogen) {
      g1 = r.atom1 < L.polarHydrogens.size() ? L.polarHydrogens[r.atom1].group : n;
    }
    if (g1 < n) L.groups[g1]->flags |= kGroupShown;
    if (r.group2 < n) L.groups[r.group2]->flags |= kGroupShown;
  }
}

namespace {

// Index of the group's polar-hydrogen entry at the point: the entry exactly
// there, else the group's nearest entry; -1 when the group has none.
long HydrogenEntryAt(const LayerRecord& L, uint32_t group, const double* point) {
  long best = -1;
  double bestD2 = 0;
  for (size_t i = 0; i < L.polarHydrogens.size(); ++i) {
    const PolarHydrogen& h = L.polarHydrogens[i];
    if (h.group != group) continue;
    const double d2 = Dist2(h.coords, point);
    if (d2 == 0) return static_cast<long>(i);
    if (best < 0 || d2 < bestD2) {
      best = static_cast<long>(i);
      bestD2 = d2;
    }
  }
  return best;
}

bool IsHydrogenPick(const HBondPick& p) { return p.atom == kPolarHydrogenAtom; }

}  // namespace

int AddHBondBetweenPicks(const HBondPick& firstPick, const HBondPick& secondPick) {
  if (firstPick.layer != secondPick.layer || !IsLoadedLayer(firstPick.layer)) return 1;
  HBondPick first = firstPick, second = secondPick;
  if (IsHydrogenPick(second)) std::swap(first, second);
  const int layer = first.layer;
  LayerRecord& L = gLayer[layer];
  const uint32_t n = static_cast<uint32_t>(L.groupCount());
  if (first.group >= n || second.group >= n || IsHydrogenPick(second)) return 2;
  HBondRecord r;
  r.visible = 1;
  r.byHand = 1;
  r.distance = std::sqrt(Dist2(first.point, second.point));
  r.group1 = first.group;
  r.group2 = second.group;
  r.atom2 = second.atom;
  if (IsHydrogenPick(first)) {
    const long h = HydrogenEntryAt(L, first.group, first.point);
    if (h < 0) return 2;
    r.viaHydrogen = 1;
    r.atom1 = static_cast<uint32_t>(h);
    NameRecordHydrogen(L, r);
  } else {
    r.viaHydrogen = 0;
    r.atom1 = first.atom;
  }
  r.color = HBondColor(r.distance, r.viaHydrogen);
  if (AppendHBond(layer, r)) {
    ShowAlert("Out of memory: Too many Hbonds");
    return 2;
  }
  // Added again, a record the user removed is the user's again.
  std::erase_if(L.hbondsRemoved, [&](HBondRecord o) { return FindHandAtoms(L, o) && JoinOf(o) == JoinOf(r); });
  gRedrawFlags |= kRedrawDisplay;
  return 0;
}

int RemoveHBondBetweenPicks(const HBondPick& firstPick, const HBondPick& secondPick) {
  if (firstPick.layer != secondPick.layer || !IsLoadedLayer(firstPick.layer)) return 1;
  HBondPick first = firstPick, second = secondPick;
  if (IsHydrogenPick(second)) std::swap(first, second);
  const int layer = first.layer;
  LayerRecord& L = gLayer[layer];
  gRedrawFlags |= kRedrawDisplay;
  uint32_t atom1 = first.atom;
  if (IsHydrogenPick(first)) {
    const long h = HydrogenEntryAt(L, first.group, first.point);
    if (h < 0) return 2;
    atom1 = static_cast<uint32_t>(h);
  }
  for (size_t i = 0; i < L.hbonds.size(); ++i) {
    const HBondRecord& r = L.hbonds[i];
    const bool forward = r.group1 == first.group && r.group2 == second.group && r.atom1 == atom1 &&
                         r.atom2 == second.atom;
    const bool reverse = r.group1 == second.group && r.group2 == first.group &&
                         r.atom1 == second.atom && r.atom2 == atom1;
    if (forward || reverse) {
      // Kept aside, so that the table searched again after an edit leaves
      // it out.
      HBondRecord gone = r;
      gone.byHand = 0;
      NameRecordHydrogen(L, gone);
      L.hbondsRemoved.push_back(gone);
      L.hbonds.erase(L.hbonds.begin() + static_cast<std::ptrdiff_t>(i));
      ShrinkHBondTable(layer);
      return 0;
    }
  }
  return 2;
}
