// Solvent accessibility by point sampling.
//
// Every atom's sphere of radius vdW + 1.4 A carries 108 sample points: ten
// circles of latitude from -90 to +90 degrees in steps of 20, with points
// spaced 20 degrees / cos(latitude) apart along each (18, 16, 12, 7 and 1
// points at 10, 30, 50, 70 and 90 degrees on either side). A point is free
// when it lies outside the expanded sphere of every other atom of the groups
// within 6.6 A of the group (a point exactly on a sphere is free). An amino
// acid's relative accessibility is its free points over the free points of
// a fully exposed residue of its kind (so it may exceed 1); any other group
// is measured against itself alone: free points over the points not covered
// by its own atoms.
//
// Each atom's occluders are taken from a spatial grid (only atoms closer
// than the sum of the two expanded radii can cover a point), tested closest
// first and the last covering atom first, which leaves every count as it is.
//
// + a modified residue ('X') whose name tells the amino acid it derives
//   from (MSE, SEP, TPO, PTR, ...) is measured against that amino acid;
//   a residue code whose table value is 0 (pseudo-groups OXT and HHT,
//   other modified residues) is measured against itself like a HET group
//   instead of being divided by 0, and a group without any point gets 0.
// + atoms without a position carry no sample points, instead of counting as
//   fully exposed far away.
// + the neighbour marks are kept apart from the group flags, so a selection
//   saved with SaveSelection survives the computation.
#include "model/accessibility.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "model/color_ramp.h"
#include "model/dictionary.h"
#include "model/progress_clock.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/spatial_grid.h"
#include "model/state.h"
#include "toolbox/cursors.h"
#include "toolbox/quickdraw.h"

namespace {

constexpr double kProbe = 1.4;
constexpr double kNeighbourCut2 = 43.56;  // 6.6 A
constexpr double kNeighbourCut = 6.6;
constexpr double kStep = 0.3490658503988659;  // 20 degrees
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kTwoPi = 6.283185307179586;

// Maximum free points of the amino acids A..Y; B, J, O, U and X hold 0.
constexpr uint16_t kMaxPoints[25] = {192, 0,   219, 260, 273, 291, 178, 272, 245, 0,   273, 247, 259,
                                     251, 0,   214, 268, 323, 210, 232, 0,   227, 316, 0,   301};

// Unit directions of the 108 sample points, in the order they are generated.
const std::vector<double>& SampleDirections() {
  static const std::vector<double> dirs = [] {
    std::vector<double> d;
    for (int k = 0; k < 10; ++k) {
      const double phi = -kHalfPi + k * kStep;
      const double cphi = std::cos(phi);
      const double dt = cphi == 0 ? 100000.0 : kStep / cphi;
      for (double t = kTwoPi; t >= 0; t -= dt) {
        d.push_back(cphi * std::cos(t));
        d.push_back(std::sin(phi));
        d.push_back(cphi * std::sin(t));
      }
    }
    return d;
  }();
  return dirs;
}

bool Placed(const double* p) { return !IsUnplaced(p[0]) && !IsUnplaced(p[1]) && !IsUnplaced(p[2]); }

double Dist2(const double* a, const double* b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

// Every atom of the layer, numbered group by group.
struct LayerAtoms {
  std::vector<const double*> pos;
  std::vector<float> radius;     // expanded radius
  std::vector<uint32_t> group;
  std::vector<uint32_t> first;   // first atom number of each group, then the total
  float maxRadius = 0;
  SpatialGrid grid;
};

void CollectAtoms(const LayerRecord& L, LayerAtoms& A) {
  const int n = L.groupCount();
  A.first.assign(static_cast<size_t>(n) + 1, 0);
  std::vector<double> pts;
  for (int k = 0; k < n; ++k) {
    const GroupRecord& K = *L.groups[k];
    A.first[static_cast<size_t>(k)] = static_cast<uint32_t>(A.pos.size());
    const std::vector<AtomInfo>& info = L.atomInfos[k];
    for (int a = 0; a < K.atomCount; ++a) {
      const int element = a < static_cast<int>(info.size()) ? info[a].element : 0;
      const float r = ExpandedRadius(element);
      A.pos.push_back(K.atom(a));
      A.radius.push_back(r);
      A.group.push_back(static_cast<uint32_t>(k));
      A.maxRadius = std::max(A.maxRadius, r);
      pts.insert(pts.end(), K.atom(a), K.atom(a) + 3);
    }
  }
  A.first[static_cast<size_t>(n)] = static_cast<uint32_t>(A.pos.size());
  if (!gBruteForceSearches) {
    BuildSpatialGrid(A.grid, std::move(pts), kNeighbourCut / 2);
  }
}

// Marks (stamp == g) the groups with an atom within 6.6 A of an atom of g.
void MarkNeighbourGroups(const LayerRecord& L, const LayerAtoms& A, uint32_t g,
                         std::vector<uint32_t>& stamp) {
  stamp[g] = g;
  const uint32_t begin = A.first[g], end = A.first[g + 1];
  if (gBruteForceSearches) {
    for (uint32_t k = 0; k < static_cast<uint32_t>(L.groupCount()); ++k) {
      for (uint32_t a = begin; a < end && stamp[k] != g; ++a) {
        for (uint32_t b = A.first[k]; b < A.first[k + 1]; ++b) {
          if (Dist2(A.pos[a], A.pos[b]) <= kNeighbourCut2) {
            stamp[k] = g;
            break;
          }
        }
      }
    }
    return;
  }
  for (uint32_t a = begin; a < end; ++a) {
    VisitPointsWithin(A.grid, A.pos[a], kNeighbourCut * (1 + 1e-9), [&](uint32_t b, double) {
      if (Dist2(A.pos[a], A.pos[b]) <= kNeighbourCut2) stamp[A.group[b]] = g;
    });
  }
}

struct Occluder {
  const double* pos;
  double r2;
  double d2;  // from the sampled atom's centre, for the testing order
};

// IsSamplePointFree over a list of possible occluders; last is the index of
// the atom that covered the previous point, tried first.
bool IsSamplePointFree(const std::vector<Occluder>& occ, const double* point, size_t& last) {
  if (last < occ.size() && Dist2(point, occ[last].pos) < occ[last].r2) return false;
  for (size_t i = 0; i < occ.size(); ++i) {
    if (Dist2(point, occ[i].pos) < occ[i].r2) {
      last = i;
      return false;
    }
  }
  return true;
}

// The occluders of atom a (number ia) of group g: atoms of marked groups
// (own group included, atom a excepted) close enough to cover a point of its
// sphere; own holds the group's own atoms among them.
void FindOccluders(const LayerAtoms& A, uint32_t g, uint32_t ia, const std::vector<uint32_t>& stamp,
                   std::vector<Occluder>& others, std::vector<Occluder>& own) {
  others.clear();
  own.clear();
  const double* c = A.pos[ia];
  const double ra = A.radius[ia];
  auto consider = [&](uint32_t b) {
    if (b == ia || stamp[A.group[b]] != g || !Placed(A.pos[b])) return;
    const double rb = A.radius[b];
    const double d2 = Dist2(c, A.pos[b]);
    const double reach = ra + rb + 1e-6;
    if (!(d2 < reach * reach)) return;  // cannot cover any point of the sphere
    Occluder o{A.pos[b], rb * rb, d2};
    (A.group[b] == g ? own : others).push_back(o);
  };
  if (gBruteForceSearches) {
    for (uint32_t b = 0; b < A.pos.size(); ++b) consider(b);
  } else {
    VisitPointsWithin(A.grid, c, (ra + A.maxRadius) * (1 + 1e-9) + 1e-6,
                      [&](uint32_t b, double) { consider(b); });
  }
  auto closer = [](const Occluder& x, const Occluder& y) { return x.d2 < y.d2; };
  std::sort(others.begin(), others.end(), closer);
  std::sort(own.begin(), own.end(), closer);
  // The group's own atoms cover points too: test them with the others.
  others.insert(others.end(), own.begin(), own.end());
}


uint16_t Component(float fraction) { return static_cast<uint16_t>(std::lround(fraction * 65535.0)); }

void ColorGroupByAccessibility(GroupRecord& G, double value) {
  const RGBColor rgb = AccessibilityColor(value, IsAminoAcidCode(G.code));
  const int32_t index = Color2Index(&rgb);
  switch (gColorTarget) {
    case 0:
      G.backboneColor = G.sideChainColor = index;
      break;
    case 1:
      G.backboneColor = index;
      break;
    case 3:
      G.ribbonColor = index;
      break;
    case 4:
      G.labelColor = index;
      break;
    case 5:
      G.surfaceColor = index;
      break;
    default:
      G.sideChainColor = index;
      break;
  }
}

}  // namespace

RGBColor AccessibilityColor(double accessibility, bool aminoAcid) {
  double v = aminoAcid ? accessibility * 1.33333333 : accessibility;
  v = std::clamp(v, 0.0, 1.0);  // beyond the red end stays red
  float a = 0, b = 0;
  RGBColor c;
  if (v >= 0.5) {
    ColorRampUpperHalf(static_cast<float>(v - 0.5), a, b);
    c.red = Component(a);
    c.green = Component(b);
  } else {
    ColorRampLowerHalf(static_cast<float>(v), a, b);
    c.green = Component(a);
    c.blue = Component(b);
  }
  return c;
}

float ExpandedRadius(int element) {
  const float vdw = element >= 0 && element < kElementCount ? ElementTable[element].radius : 0.0f;
  return static_cast<float>(vdw + kProbe);
}

int MaxAccessiblePoints(char code) {
  return (code >= 'A' && code <= 'Y') ? kMaxPoints[code - 'A'] : 0;
}

int ComputeGroupAccessibilities(int layer, std::vector<double>& out) {
  out.clear();
  if (!IsLoadedLayer(layer)) return 0;
  const LayerRecord& L = gLayer[layer];
  const int n = L.groupCount();
  LayerAtoms A;
  CollectAtoms(L, A);
  const std::vector<double>& dirs = SampleDirections();
  const size_t samples = dirs.size() / 3;
  std::vector<uint32_t> stamp(static_cast<size_t>(n), UINT32_MAX);
  std::vector<Occluder> others, own;
  ProgressClock clock;
  int cancelled = 0;
  out.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const uint32_t g = static_cast<uint32_t>(i);
    const GroupRecord& G = *L.groups[i];
    // A modified residue is measured against the amino acid it derives from.
    const char kind = G.code == kModifiedCode ? ModifiedResidueParent(G.resName) : G.code;
    const int table = IsAminoAcidCode(kind) ? MaxAccessiblePoints(kind) : 0;
    MarkNeighbourGroups(L, A, g, stamp);
    long accessible = 0, total = 0;
    for (uint32_t ia = A.first[g]; ia < A.first[g + 1]; ++ia) {
      const double* c = A.pos[ia];
      if (!Placed(c)) continue;
      FindOccluders(A, g, ia, stamp, others, own);
      const double R = A.radius[ia];
      size_t last = SIZE_MAX, lastOwn = SIZE_MAX;
      for (size_t s = 0; s < samples; ++s) {
        const double p[3] = {c[0] + R * dirs[3 * s], c[1] + R * dirs[3 * s + 1], c[2] + R * dirs[3 * s + 2]};
        if (IsSamplePointFree(others, p, last)) {
          ++accessible;
          ++total;
        } else if (table == 0 && IsSamplePointFree(own, p, lastOwn)) {
          ++total;  // IsSamplePointFreeOfOwnGroup: covered by other groups only
        }
      }
    }
    const double denominator = table > 0 ? table : static_cast<double>(total);
    out.push_back(denominator > 0 ? accessible / denominator : 0.0);
    if (clock.Report(32, n, i)) {
      cancelled = 1;
      break;
    }
  }
  clock.Close();
  return cancelled;
}

void ComputeAccessibility(int layer, bool colourMode) {
  if (!IsLoadedLayer(layer)) return;
  SetCursor(GetCursor(watchCursor));
  std::vector<double> values;
  ComputeGroupAccessibilities(layer, values);
  InitCursor();
  LayerRecord& L = gLayer[layer];
  for (size_t i = 0; i < values.size(); ++i) {
    GroupRecord& G = *L.groups[i];
    if (colourMode) {
      ColorGroupByAccessibility(G, values[i]);
    } else if (static_cast<float>(values[i] * 100) >= static_cast<float>(gAccessibilityThreshold)) {
      G.flags |= kGroupSelected;
    } else {
      G.flags &= ~kGroupSelected;
    }
  }
}
