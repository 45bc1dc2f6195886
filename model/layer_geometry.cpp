// A layer's chain table, its bounding box and the carbonyl oxygens placed
// from their neighbours: the small geometry bookkeeping every editor of a
// layer's groups calls.
#include "model/layer_geometry.h"

#include <algorithm>
#include <cmath>

#include "model/geometry.h"
#include "model/records.h"
#include "model/residue_builder.h"
#include "model/state.h"

void BuildChainTable(int layer) {
  if (layer < 0 || layer >= kMaxLayers) return;
  LayerRecord& L = gLayer[layer];
  L.chains.clear();
  for (int i = 0; i < L.groupCount(); ++i) {
    if (i == 0 || L.groups[i]->chain != L.groups[i - 1]->chain) {
      ChainEntry entry;
      entry.firstGroup = i;
      L.chains.push_back(entry);
    }
  }
  L.chainCount = static_cast<int32_t>(L.chains.size());
  ChainEntry end;
  end.firstGroup = L.groupCount();
  L.chains.push_back(end);
}

void SetBoundingBoxCorners(int layer, const double lo[3], const double hi[3]) {
  if (layer < 0 || layer >= kMaxLayers) return;
  LayerRecord& L = gLayer[layer];
  const double corners[8][3] = {
      {hi[0], hi[1], hi[2]}, {lo[0], lo[1], lo[2]}, {lo[0], lo[1], hi[2]}, {lo[0], hi[1], lo[2]},
      {hi[0], lo[1], lo[2]}, {lo[0], hi[1], hi[2]}, {hi[0], lo[1], hi[2]}, {hi[0], hi[1], lo[2]},
  };
  for (int c = 0; c < 8; ++c)
    for (int k = 0; k < 3; ++k) L.boxCorners[c][k] = corners[c][k];
}

// The carbonyl oxygen of a residue linked to the next one, placed from its
// C, its CA and the next N.
Point3 RebuildCarbonylOxygen(int layer, int group) {
  if (layer < 0 || layer >= kMaxLayers) return {};
  LayerRecord& L = gLayer[layer];
  if (group < 0 || group >= L.groupCount()) return {};
  GroupRecord& g = *L.groups[group];
  if (g.atomCount < 4) return {};
  if (!(g.flags & kGroupLinkedNext) || group + 1 >= L.groupCount() || L.groups[group + 1]->atomCount < 1)
    return Point3(g.atom(3));
  Point3 c(g.atom(2)), ca(g.atom(1)), next(L.groups[group + 1]->atom(0));
  Point3 o = PlaceAtomByTwoAngles(c, ca, next, 1.229, 120.4, 122.9);
  if (o.x > 999.9) o = PlaceAtomInternal(c, ca, next, 1.229, 120.4, 180.0);
  StorePoint(g.atom(3), o);
  return o;
}

// The box over every placed heavy atom of the layer, corners in the order
// max, min, then the six mixed ones; a layer without placed atoms keeps the
// start values (+1e7 as minimum, -1e7 as maximum).
void ComputeBoundingBox(int layer) {
  if (layer < 0 || layer >= kMaxLayers) return;
  LayerRecord& L = gLayer[layer];
  double lo[3] = {1e7, 1e7, 1e7}, hi[3] = {-1e7, -1e7, -1e7};
  for (const auto& g : L.groups) {
    for (int a = 0; a < g->atomCount && 3 * a + 2 < static_cast<int>(g->coords.size()); ++a) {
      const double* p = g->atom(a);
      if (IsUnplaced(p[0]) || IsUnplaced(p[1]) || IsUnplaced(p[2])) continue;
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], p[k]);
        hi[k] = std::max(hi[k], p[k]);
      }
    }
  }
  const double corners[8][3] = {
      {hi[0], hi[1], hi[2]}, {lo[0], lo[1], lo[2]}, {lo[0], lo[1], hi[2]}, {lo[0], hi[1], lo[2]},
      {hi[0], lo[1], lo[2]}, {lo[0], hi[1], hi[2]}, {hi[0], lo[1], hi[2]}, {hi[0], hi[1], lo[2]},
  };
  for (int c = 0; c < 8; ++c)
    for (int k = 0; k < 3; ++k) L.boxCorners[c][k] = corners[c][k];
}

Point3 HhtHydrogen(const GroupRecord& r, int a) {
  if (r.atomCount < 3 || IsUnplaced(r.atom(0)[0]) || IsUnplaced(r.atom(1)[0]) || IsUnplaced(r.atom(2)[0]))
    return Point3(kNoPosition, kNoPosition, kNoPosition);
  if (r.code == 'P' && r.atomCount >= 7 && !IsUnplaced(r.atom(6)[0])) {
    const Point3 n(r.atom(0)), ca(r.atom(1)), cd(r.atom(6));
    const Point3 u = n - ca, v = n - cd;
    const Point3 out = u * (1 / Length(u)) + v * (1 / Length(v)), side = Cross(u, v);
    if (Length(out) > 1e-6 && Length(side) > 1e-6) {
      // Half the tetrahedral angle either side of the outer bisector.
      const double half = 54.75 / 57.29577951308232;
      return n + out * (std::cos(half) / Length(out)) + side * ((a == 0 ? 1 : -1) * std::sin(half) / Length(side));
    }
  }
  return PlaceAtomInternal(Point3(r.atom(0)), Point3(r.atom(1)), Point3(r.atom(2)), 1.0, 115.0, a == 0 ? 60.0 : 300.0);
}

std::array<Point3, 2> NTerminalGroupPlaces(const GroupRecord& r, const Point3& own) {
  if (r.code != 'P' && !IsUnplaced(own.x) && r.atomCount >= 3 && !IsUnplaced(r.atom(0)[0]) &&
      !IsUnplaced(r.atom(1)[0]) && !IsUnplaced(r.atom(2)[0])) {
    const Point3 n(r.atom(0)), ca(r.atom(1)), c(r.atom(2));
    const double turn = ComputeDihedral(own, n, ca, c);
    return {PlaceAtomInternal(n, ca, c, 1.0, 115.0, turn + 120.0), PlaceAtomInternal(n, ca, c, 1.0, 115.0, turn + 240.0)};
  }
  return {HhtHydrogen(r, 0), HhtHydrogen(r, 1)};
}

Point3 TakeFarthestPlace(std::vector<Point3>& places, const std::vector<Point3>& kept) {
  int best = -1;
  double bestRoom = -1;
  for (size_t p = 0; p < places.size(); ++p) {
    if (IsUnplaced(places[p].x)) continue;
    double room = 1e9;
    for (const Point3& k : kept) room = std::min(room, Distance(places[p], k));
    if (room > bestRoom) {
      bestRoom = room;
      best = static_cast<int>(p);
    }
  }
  if (best < 0) return Point3(kNoPosition, kNoPosition, kNoPosition);
  const Point3 at = places[static_cast<size_t>(best)];
  places.erase(places.begin() + best);
  return at;
}
