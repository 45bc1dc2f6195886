// The hydrogen table through edits of a layer's groups (see
// hydrogen_edits.h).
#include "model/hydrogen_edits.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "model/point.h"
#include "model/records.h"
#include "model/state.h"

namespace {

bool ValidLayer(int layer) { return layer >= 0 && layer < kMaxLayers; }

bool Placed(const double* p) { return !IsUnplaced(p[0]) && !IsUnplaced(p[1]) && !IsUnplaced(p[2]); }

Point3 At(const std::vector<double>& block, int atom) {
  return Point3(block[3 * static_cast<size_t>(atom)], block[3 * static_cast<size_t>(atom) + 1],
                block[3 * static_cast<size_t>(atom) + 2]);
}

// Bonded heavy atoms: any two atoms of the group closer than this. Covalent
// bonds between heavy atoms of a residue are at most 1.9 A (C-S 1.82 A).
constexpr double kBondedSquared = 2.0 * 2.0;

// The bonded heavy atoms of `atom` in the block, nearest first.
std::vector<int> BondedNeighbours(const std::vector<double>& block, int heavyCount, int atom) {
  std::vector<std::pair<double, int>> found;
  const Point3 a = At(block, atom);
  for (int k = 0; k < heavyCount; ++k) {
    if (k == atom || !Placed(&block[3 * static_cast<size_t>(k)])) continue;
    const Point3 d = At(block, k) - a;
    const double r2 = Dot(d, d);
    if (r2 > 0.01 && r2 < kBondedSquared) found.push_back({r2, k});
  }
  std::sort(found.begin(), found.end());
  std::vector<int> out;
  for (const auto& f : found) out.push_back(f.second);
  return out;
}

// An orthonormal frame at origin o from the directions to r1 and r2; false
// when they are collinear.
bool Frame(const Point3& o, const Point3& r1, const Point3& r2, Point3 axes[3]) {
  Point3 u = r1 - o;
  const double lu = Length(u);
  if (!(lu > 1e-6)) return false;
  u = u * (1 / lu);
  Point3 v = r2 - o;
  v = v - u * Dot(u, v);
  const double lv = Length(v);
  if (!(lv > 1e-6)) return false;
  v = v * (1 / lv);
  axes[0] = u, axes[1] = v, axes[2] = Cross(u, v);
  return true;
}

}  // namespace

void FreeLayerHBonds(int layer) {
  if (!ValidLayer(layer)) return;
  std::vector<HBondRecord>().swap(gLayer[layer].hbonds);
}

void RenumberHydrogenGroups(int layer, const std::vector<int>& newIndex) {
  if (!ValidLayer(layer)) return;
  std::vector<PolarHydrogen>& table = gLayer[layer].polarHydrogens;
  std::vector<PolarHydrogen> kept;
  kept.reserve(table.size());
  for (PolarHydrogen h : table) {
    if (h.group >= newIndex.size() || newIndex[h.group] < 0) continue;
    h.group = static_cast<uint32_t>(newIndex[h.group]);
    kept.push_back(h);
  }
  table.swap(kept);
}

std::vector<double> GroupCoordinates(int layer, int group) {
  if (!ValidLayer(layer) || group < 0 || group >= gLayer[layer].groupCount()) return {};
  return gLayer[layer].groups[group]->coords;
}

void MoveHydrogensWithCarriers(int layer, int group, const std::vector<double>& before) {
  if (!ValidLayer(layer) || group < 0 || group >= gLayer[layer].groupCount()) return;
  LayerRecord& L = gLayer[layer];
  const GroupRecord& g = *L.groups[group];
  const int heavy = std::min<int>(g.atomCount, static_cast<int>(std::min(before.size(), g.coords.size()) / 3));
  for (PolarHydrogen& h : L.polarHydrogens) {
    if (h.group != static_cast<uint32_t>(group) || h.atom >= static_cast<uint32_t>(heavy)) continue;
    const int c = static_cast<int>(h.atom);
    if (!Placed(h.coords) || !Placed(&before[3 * static_cast<size_t>(c)]) || !Placed(g.atom(c))) continue;
    // Carrier, a bonded neighbour and a third atom bonded to one of them.
    std::vector<int> refs = BondedNeighbours(before, heavy, c);
    if (refs.size() == 1) {
      for (int k : BondedNeighbours(before, heavy, refs[0]))
        if (k != c) {
          refs.push_back(k);
          break;
        }
    }
    const Point3 oldC = At(before, c), newC(g.atom(c));
    const Point3 hydrogen(h.coords);
    Point3 moved = hydrogen + (newC - oldC);
    if (refs.size() >= 2 && Placed(g.atom(refs[0])) && Placed(g.atom(refs[1]))) {
      Point3 oldAxes[3], newAxes[3];
      if (Frame(oldC, At(before, refs[0]), At(before, refs[1]), oldAxes) &&
          Frame(newC, Point3(g.atom(refs[0])), Point3(g.atom(refs[1])), newAxes)) {
        const Point3 local = hydrogen - oldC;
        moved = newC + newAxes[0] * Dot(local, oldAxes[0]) + newAxes[1] * Dot(local, oldAxes[1]) +
                newAxes[2] * Dot(local, oldAxes[2]);
      }
    }
    // Untouched frames leave the hydrogen bit for bit where it was.
    bool same = true;
    for (int k : refs) same = same && At(before, k).x == g.atom(k)[0] && At(before, k).y == g.atom(k)[1] &&
                                  At(before, k).z == g.atom(k)[2];
    if (same && oldC.x == newC.x && oldC.y == newC.y && oldC.z == newC.z) continue;
    h.coords[0] = moved.x, h.coords[1] = moved.y, h.coords[2] = moved.z;
  }
}
