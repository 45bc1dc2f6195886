// Surface pieces, their measures and the contact patch.
//
// + Pieces are found with a union-find over the triangles' vertices and
//   small pieces look for a neighbour through a spatial grid of the
//   vertices (built only when a small piece is found); the numbering is the one the relabelling passes and the
//   all-pairs search give (FindSurfaceCavitiesLiteral keeps them for the
//   tests).
// + Labels live in a scratch array: the potentials on the vertices stay.
// + A small last piece that finds no neighbour takes the last piece's
//   number (0 when it is alone), so every patch lies within 0..cavityCount.
// + The outer surface (the piece with the largest box) is piece 0, the
//   cavities 1 and up, whatever order the search met them in.
// + Facets of no area (collinear corners) add nothing to areas or volumes.
// + Contact detection compares every point in the scene: surfaces and
//   atoms go through their own layer's frame, so layers placed by a
//   superposition meet where they are drawn.
#include "maps/cavities.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <numeric>

#include "maps/maps_hooks.h"
#include "model/alerts.h"
#include "model/frames.h"
#include "model/settings.h"
#include "model/spatial_grid.h"
#include "model/state.h"
#include "toolbox/events.h"

namespace {

constexpr uint32_t kEnd = UINT32_MAX;

// The vertices of each piece label as a chain through the vertices (one
// array of links for all pieces, no list per piece).
struct PieceLists {
  std::vector<uint32_t> head, tail, next;
  PieceLists(size_t labels, size_t vertices) : head(labels, kEnd), tail(labels, kEnd), next(vertices, kEnd) {}
  void Append(size_t label, uint32_t v) {
    next[v] = kEnd;
    if (head[label] == kEnd) head[label] = v;
    else next[tail[label]] = v;
    tail[label] = v;
  }
};

// The outer surface encloses every cavity, so its box is the largest: it
// becomes piece 0, which the cavity colouring and the Surface Infos window
// take for the outside, whatever order the search numbered the pieces in.
void PutOuterPieceFirst(LayerRecord& L) {
  const size_t pieces = static_cast<size_t>(L.cavityCount) + 1;
  if (pieces < 2) return;
  const size_t nv = L.surfaceVertices.size();
  std::vector<std::array<double, 6>> box(pieces, {1e300, 1e300, 1e300, -1e300, -1e300, -1e300});
  for (const SurfaceTriangle& t : L.surfaceTriangles) {
    if (t.patch >= pieces) continue;
    for (int32_t v : t.vertex) {
      if (v < 0 || static_cast<size_t>(v) >= nv) continue;
      const float* p = L.surfaceVertices[static_cast<size_t>(v)].position;
      for (int k = 0; k < 3; ++k) {
        box[t.patch][k] = std::min(box[t.patch][k], static_cast<double>(p[k]));
        box[t.patch][3 + k] = std::max(box[t.patch][3 + k], static_cast<double>(p[k]));
      }
    }
  }
  size_t outer = 0;
  double largest = -1;
  for (size_t p = 0; p < pieces; ++p) {
    if (box[p][0] > box[p][3]) continue;  // a piece without triangles
    const double d = (box[p][3] - box[p][0]) * (box[p][3] - box[p][0]) + (box[p][4] - box[p][1]) * (box[p][4] - box[p][1]) +
                     (box[p][5] - box[p][2]) * (box[p][5] - box[p][2]);
    if (d > largest) {
      largest = d;
      outer = p;
    }
  }
  if (outer == 0) return;
  for (SurfaceTriangle& t : L.surfaceTriangles) {
    if (t.patch == outer) t.patch = 0;
    else if (t.patch == 0) t.patch = static_cast<uint32_t>(outer);
  }
}

// The common ending of both searches: labels[v] is 0 for a vertex of no
// triangle, else a positive piece label; members chains each label's
// vertices in order. Numbers the pieces, merging small ones with findNear.
template <typename FindNear>
void NumberPieces(int layer, std::vector<int64_t>& labels, PieceLists& members, FindNear findNear) {
  LayerRecord& L = gLayer[layer];
  const size_t nv = labels.size();
  int64_t counter = 0;
  int64_t numbered = 0;
  // Vertices of small pieces that found no neighbour: they hold the
  // counter's value, shared with the next piece numbered.
  std::vector<uint32_t> loose;
  for (size_t v = 0; v < nv; ++v) {
    if (labels[v] <= 0) continue;
    const size_t label = static_cast<size_t>(labels[v]);
    std::vector<uint32_t> piece;
    size_t size = 0;
    for (uint32_t m = members.head[label]; m != kEnd; m = members.next[m], ++size) {
      labels[m] = counter;
      if (size < 8) piece.push_back(m);
    }
    members.head[label] = members.tail[label] = kEnd;
    if (size > 7) {
      --counter;
      ++numbered;
      loose.clear();
      continue;
    }
    // A small piece: join the first vertex of another label within 0.1 A,
    // together with the loose vertices that share its value.
    piece.insert(piece.end(), loose.begin(), loose.end());
    std::sort(piece.begin(), piece.end());
    const int64_t other = findNear(piece, counter);
    if (other == INT64_MIN) {
      loose.swap(piece);
      continue;
    }
    for (uint32_t m : piece) labels[m] = other;
    if (other > 0)
      for (uint32_t m : piece) members.Append(static_cast<size_t>(other), m);
    loose.clear();
  }
  if (!loose.empty()) {
    const int64_t last = numbered > 0 ? -(numbered - 1) : 0;
    for (uint32_t m : loose) labels[m] = last;
  }
  if (numbered > 1) {
    const int64_t last = -(numbered - 1);
    for (int64_t& l : labels) {
      if (l == 0) l = last;
      else if (l == last) l = 0;
    }
  }
  for (SurfaceTriangle& t : L.surfaceTriangles) {
    const int32_t v = t.vertex[0];
    t.patch = v >= 0 && static_cast<size_t>(v) < nv ? static_cast<uint32_t>(-labels[static_cast<size_t>(v)]) : 0;
  }
  L.cavityCount = numbered > 1 ? static_cast<int32_t>(numbered - 1) : 0;
  PutOuterPieceFirst(L);
}

bool ValidTriangle(const SurfaceTriangle& t, size_t nv) {
  for (int32_t v : t.vertex)
    if (v < 0 || static_cast<size_t>(v) >= nv) return false;
  return true;
}

double Distance2(const SurfaceVertex& a, const SurfaceVertex& b) {
  double d = 0;
  for (int k = 0; k < 3; ++k) {
    const double e = static_cast<double>(a.position[k]) - b.position[k];
    d += e * e;
  }
  return d;
}

uint32_t Find(std::vector<uint32_t>& parent, uint32_t x) {
  while (parent[x] != x) {
    parent[x] = parent[parent[x]];
    x = parent[x];
  }
  return x;
}

}  // namespace

void FindSurfaceCavities(int layer) {
  if (!IsLoadedLayer(layer)) return;
  LayerRecord& L = gLayer[layer];
  const size_t nv = L.surfaceVertices.size();
  std::vector<uint32_t> parent(nv);
  std::iota(parent.begin(), parent.end(), 0u);
  std::vector<uint8_t> used(nv, 0);
  for (const SurfaceTriangle& t : L.surfaceTriangles) {
    if (!ValidTriangle(t, nv)) continue;
    for (int32_t v : t.vertex) used[static_cast<size_t>(v)] = 1;
    const uint32_t a = Find(parent, static_cast<uint32_t>(t.vertex[0]));
    for (int k = 1; k < 3; ++k) {
      const uint32_t b = Find(parent, static_cast<uint32_t>(t.vertex[k]));
      if (a != b) parent[b] = a;
    }
  }
  std::vector<int64_t> labels(nv, 0);
  PieceLists members(nv + 1, nv);
  std::vector<uint32_t> pieceSize(nv + 1, 0);
  for (size_t v = 0; v < nv; ++v) {
    if (!used[v]) continue;
    labels[v] = static_cast<int64_t>(Find(parent, static_cast<uint32_t>(v))) + 1;
    members.Append(static_cast<size_t>(labels[v]), static_cast<uint32_t>(v));
    ++pieceSize[static_cast<size_t>(labels[v])];
  }
  // Only vertices of pieces of at most 7 vertices ever look for a
  // neighbour (loose and joined vertices come from such pieces too). When
  // the first asks, every vertex within 0.1 A of each of them is listed,
  // in index order, through a grid of those few vertices alone.
  std::vector<uint32_t> smallVertex, firstNear, near;
  for (size_t v = 0; v < nv; ++v)
    if (labels[v] > 0 && pieceSize[static_cast<size_t>(labels[v])] <= 7) smallVertex.push_back(static_cast<uint32_t>(v));
  std::vector<uint32_t>().swap(pieceSize);
  bool listed = false;
  auto listNeighbours = [&] {
    std::vector<double> points;
    for (uint32_t v : smallVertex)
      for (int k = 0; k < 3; ++k) points.push_back(L.surfaceVertices[v].position[k]);
    SpatialGrid grid;
    BuildSpatialGrid(grid, std::move(points), 0.1);
    std::vector<std::pair<uint32_t, uint32_t>> pairs;  // (slot, neighbour)
    for (size_t p = 0; p < nv; ++p) {
      const double c[3] = {L.surfaceVertices[p].position[0], L.surfaceVertices[p].position[1],
                           L.surfaceVertices[p].position[2]};
      VisitPointsWithin(grid, c, 0.1, [&](uint32_t s, double) {
        if (Distance2(L.surfaceVertices[smallVertex[s]], L.surfaceVertices[p]) < 0.01)
          pairs.emplace_back(s, static_cast<uint32_t>(p));
      });
    }
    firstNear.assign(smallVertex.size() + 1, 0);
    for (const auto& [s, p] : pairs) ++firstNear[s + 1];
    for (size_t s = 0; s < smallVertex.size(); ++s) firstNear[s + 1] += firstNear[s];
    near.resize(pairs.size());
    std::vector<uint32_t> fill(firstNear.begin(), firstNear.end() - 1);
    for (const auto& [s, p] : pairs) near[fill[s]++] = p;  // pairs come in neighbour order
    listed = true;
  };
  NumberPieces(layer, labels, members, [&](const std::vector<uint32_t>& piece, int64_t own) -> int64_t {
    if (!listed) listNeighbours();
    for (uint32_t m : piece) {
      const auto at = std::lower_bound(smallVertex.begin(), smallVertex.end(), m);
      if (at == smallVertex.end() || *at != m) continue;  // not reached: pieces are built of small ones
      const size_t s = static_cast<size_t>(at - smallVertex.begin());
      for (uint32_t k = firstNear[s]; k < firstNear[s + 1]; ++k)
        if (labels[near[k]] != own) return labels[near[k]];
    }
    return INT64_MIN;
  });
}

void FindSurfaceCavitiesLiteral(int layer) {
  if (!IsLoadedLayer(layer)) return;
  LayerRecord& L = gLayer[layer];
  const size_t nv = L.surfaceVertices.size();
  std::vector<int64_t> labels(nv, 0);
  int64_t next = 1;
  auto relabel = [&](int64_t from, int64_t to) {
    for (int64_t& l : labels)
      if (l == from) l = to;
  };
  bool again = true;
  while (again) {
    again = false;
    for (const SurfaceTriangle& t : L.surfaceTriangles) {
      if (!ValidTriangle(t, nv)) continue;
      int64_t& a = labels[static_cast<size_t>(t.vertex[0])];
      int64_t& b = labels[static_cast<size_t>(t.vertex[1])];
      int64_t& c = labels[static_cast<size_t>(t.vertex[2])];
      if (a == b && b == c) {
        if (a == 0) {
          a = b = c = next++;
          again = true;
        }
      } else if (a == b || a == c || b == c) {
        again = true;
        const int64_t p = a == b ? a : c;
        const int64_t o = a == b ? c : (a == c ? b : a);
        if (p == 0) a = b = c = o;
        else if (o == 0) a = b = c = p;
        else {
          a = b = c = p;
          relabel(o, p);
        }
      } else {
        const int64_t la = a, lb = b, lc = c;
        if (la == 0) {
          a = c = lb;
          relabel(lc, lb);
        } else if (lb == 0) {
          b = la;
          relabel(lc, la);
        } else if (lc == 0) {
          c = la;
          relabel(lb, la);
        } else {
          relabel(lb, la);
          relabel(lc, la);
        }
      }
    }
  }
  PieceLists members(static_cast<size_t>(next) + 1, nv);
  for (size_t v = 0; v < nv; ++v)
    if (labels[v] > 0) members.Append(static_cast<size_t>(labels[v]), static_cast<uint32_t>(v));
  NumberPieces(layer, labels, members, [&](const std::vector<uint32_t>& piece, int64_t own) -> int64_t {
    for (uint32_t m : piece)
      for (size_t p = 0; p < nv; ++p)
        if (labels[p] != own && Distance2(L.surfaceVertices[m], L.surfaceVertices[p]) < 0.01) return labels[p];
    return INT64_MIN;
  });
}

void MeasureCavities(int layer) {
  if (!IsLoadedLayer(layer)) return;
  LayerRecord& L = gLayer[layer];
  const size_t pieces = static_cast<size_t>(L.cavityCount) + 1;
  if (L.cavities.size() < pieces) return;
  std::vector<double> area(pieces, 0), volume(pieces, 0);
  const size_t nv = L.surfaceVertices.size();
  uint32_t deadline = TickCount() + 30;
  const long total = static_cast<long>(L.surfaceTriangles.size());
  bool cancelled = false;
  for (size_t i = 0; i < L.surfaceTriangles.size(); ++i) {
    const SurfaceTriangle& t = L.surfaceTriangles[i];
    if (t.patch < pieces && ValidTriangle(t, nv)) {
      const SurfaceVertex* v[3] = {&L.surfaceVertices[static_cast<size_t>(t.vertex[0])],
                                   &L.surfaceVertices[static_cast<size_t>(t.vertex[1])],
                                   &L.surfaceVertices[static_cast<size_t>(t.vertex[2])]};
      double e1[3], e2[3], m[3] = {0, 0, 0};
      for (int k = 0; k < 3; ++k) {
        e1[k] = static_cast<double>(v[1]->position[k]) - v[0]->position[k];
        e2[k] = static_cast<double>(v[2]->position[k]) - v[0]->position[k];
        for (const SurfaceVertex* w : v) m[k] += w->normal[k];
      }
      const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
      const double a2 = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      if (a2 > 0) {
        double d = 0, side = 0;
        for (int k = 0; k < 3; ++k) {
          d += v[0]->position[k] * n[k] / a2;
          side += n[k] * m[k];
        }
        if (side < 0) d = -d;
        area[t.patch] += a2;
        volume[t.patch] += d * a2;
      }
    }
    if (TickCount() > deadline) {
      if (UpdateProgress(23, total, static_cast<long>(i)) == 1) {
        cancelled = true;
        break;
      }
      deadline = TickCount() + 30;
    }
  }
  CloseProgress();
  for (size_t p = 0; p < pieces; ++p) {
    L.cavities[p].area = cancelled ? 0.0f : static_cast<float>(area[p] * 0.5);
    L.cavities[p].volume = cancelled ? 0.0f : static_cast<float>(std::fabs(volume[p] / 6.0));
  }
  if (cancelled) return;
  // Rows by decreasing area; equal areas keep their order.
  std::vector<size_t> byRow(pieces);
  std::iota(byRow.begin(), byRow.end(), 0);
  std::stable_sort(byRow.begin(), byRow.end(),
                   [&](size_t x, size_t y) { return L.cavities[x].row < L.cavities[y].row; });
  std::stable_sort(byRow.begin(), byRow.end(),
                   [&](size_t x, size_t y) { return L.cavities[x].area > L.cavities[y].area; });
  for (size_t r = 0; r < pieces; ++r) L.cavities[byRow[r]].row = static_cast<int32_t>(r);
}

bool BuildCavityRecords(int layer) {
  if (!IsLoadedLayer(layer)) return false;
  LayerRecord& L = gLayer[layer];
  FindSurfaceCavities(layer);
  try {
    L.cavities.assign(static_cast<size_t>(L.cavityCount) + 1, CavityRecord());
  } catch (const std::bad_alloc&) {
    std::vector<CavityRecord>().swap(L.cavities);
    ShowAlert("Not enough memory for Cavity window. Cavities detected: " + std::to_string(L.cavityCount));
    return false;
  }
  for (size_t p = 0; p < L.cavities.size(); ++p) {
    L.cavities[p].row = static_cast<int32_t>(p);
    L.cavities[p].flags = kCavityShown;
  }
  if (gMapsHooks.ColorSurfaceByCavity) gMapsHooks.ColorSurfaceByCavity(layer);
  MeasureCavities(layer);
  return true;
}

namespace {

// A vertex in the space where the layers' atoms are stored (surfaces keep
// the coordinates of the layer before it was moved).
Point3 PlacedVertex(const LayerRecord& L, const SurfaceVertex& v) {
  Point3 p(v.position[0], v.position[1], v.position[2]);
  if (L.flags & kLayerFrameMoved) p = MapPointToFrame(p, L.frame);
  return p;
}

// Groups of `from` with an atom within radius of an atom of `to`.
std::vector<uint8_t> InterfaceGroups(const LayerRecord& from, const LayerRecord& to, double radius) {
  std::vector<double> points;
  for (const auto& g : to.groups)
    if (g) points.insert(points.end(), g->coords.begin(), g->coords.begin() + 3 * static_cast<size_t>(g->atomCount));
  SpatialGrid grid;
  BuildSpatialGrid(grid, std::move(points), radius);
  std::vector<uint8_t> chosen(from.groups.size(), 0);
  for (size_t g = 0; g < from.groups.size(); ++g) {
    const GroupRecord* group = from.groups[g].get();
    for (int a = 0; group && a < group->atomCount && !chosen[g]; ++a)
      VisitPointsWithin(grid, group->atom(a), radius, [&](uint32_t, double) {
        chosen[g] = 1;
        return false;
      });
  }
  return chosen;
}

void ResetContactCavities(int layer) {
  LayerRecord& L = gLayer[layer];
  std::vector<CavityRecord>().swap(L.cavities);
  L.cavityCount = 0;
  try {
    L.cavities.assign(2, CavityRecord());
  } catch (const std::bad_alloc&) {
    return;
  }
  L.cavityCount = 1;
  for (int p = 0; p < 2; ++p) {
    L.cavities[p].row = p;
    L.cavities[p].flags = kCavityShown;
  }
  if (gMapsHooks.ColorSurfaceByCavity) gMapsHooks.ColorSurfaceByCavity(layer);
  MeasureCavities(layer);
  for (int p = 0; p < 2; ++p) {
    L.cavities[p].volume = 0;  // a contact patch encloses nothing
    L.cavities[p].row = p;
  }
}

}  // namespace

void DetectContactSurface(int a, int b) {
  if (!IsLoadedLayer(a) || !IsLoadedLayer(b) || a == b) return;
  LayerRecord& A = gLayer[a];
  LayerRecord& B = gLayer[b];
  const std::vector<uint8_t> nearA = InterfaceGroups(A, B, 5.0), nearB = InterfaceGroups(B, A, 5.0);
  for (SurfaceTriangle& t : A.surfaceTriangles) t.patch = 0;
  for (SurfaceTriangle& t : B.surfaceTriangles) t.patch = 0;
  // B's interface atoms, B's vertices where they are drawn, and the
  // triangles of B at each vertex.
  std::vector<double> atomPoints;
  std::vector<uint32_t> atomGroup;
  for (size_t g = 0; g < B.groups.size(); ++g) {
    const GroupRecord* group = B.groups[g].get();
    if (!group || !nearB[g]) continue;
    for (int k = 0; k < group->atomCount; ++k) {
      atomPoints.insert(atomPoints.end(), group->atom(k), group->atom(k) + 3);
      atomGroup.push_back(static_cast<uint32_t>(g));
    }
  }
  SpatialGrid atoms;
  BuildSpatialGrid(atoms, std::move(atomPoints), 2.5);
  const size_t nvB = B.surfaceVertices.size();
  std::vector<double> vertexPoints(3 * nvB);
  for (size_t v = 0; v < nvB; ++v) StorePoint(&vertexPoints[3 * v], PlacedVertex(B, B.surfaceVertices[v]));
  SpatialGrid vertices;
  BuildSpatialGrid(vertices, std::move(vertexPoints), 0.8);
  std::vector<uint32_t> firstAt(nvB + 1, 0), trianglesAt;
  for (const SurfaceTriangle& t : B.surfaceTriangles)
    if (ValidTriangle(t, nvB))
      for (int32_t v : t.vertex) ++firstAt[static_cast<size_t>(v) + 1];
  for (size_t v = 0; v < nvB; ++v) firstAt[v + 1] += firstAt[v];
  trianglesAt.resize(firstAt[nvB]);
  {
    std::vector<uint32_t> fill(firstAt.begin(), firstAt.end() - 1);
    for (uint32_t t = 0; t < B.surfaceTriangles.size(); ++t)
      if (ValidTriangle(B.surfaceTriangles[t], nvB))
        for (int32_t v : B.surfaceTriangles[t].vertex) trianglesAt[fill[static_cast<size_t>(v)]++] = t;
  }
  std::vector<uint8_t> marked(B.groups.size(), 0);
  std::vector<uint32_t> markedList;
  const size_t nvA = A.surfaceVertices.size();
  uint32_t deadline = TickCount() + 120;
  const long total = static_cast<long>(A.surfaceTriangles.size());
  for (size_t i = 0; i < A.surfaceTriangles.size(); ++i) {
    SurfaceTriangle& T = A.surfaceTriangles[i];
    if (TickCount() > deadline) {
      if (UpdateProgress(32, total, static_cast<long>(i)) == 1) break;
      deadline = TickCount() + 30;
    }
    if (!ValidTriangle(T, nvA)) continue;
    bool interface = false;
    for (int32_t v : T.vertex) {
      const uint32_t g = A.surfaceVertices[static_cast<size_t>(v)].group;
      interface = interface || (g < nearA.size() && nearA[g]);
    }
    if (!interface) continue;
    Point3 corner[3];
    for (int k = 0; k < 3; ++k) corner[k] = PlacedVertex(A, A.surfaceVertices[static_cast<size_t>(T.vertex[k])]);
    const Point3 c = (corner[0] + corner[1] + corner[2]) * 0.333333333;
    const double centre[3] = {c.x, c.y, c.z};
    for (uint32_t g : markedList) marked[g] = 0;
    markedList.clear();
    VisitPointsWithin(atoms, centre, 2.5, [&](uint32_t p, double d2) {
      if (d2 < 6.25 && !marked[atomGroup[p]]) {
        marked[atomGroup[p]] = 1;
        markedList.push_back(atomGroup[p]);
      }
    });
    if (markedList.empty()) continue;
    for (const Point3& q : corner) {
      const double at[3] = {q.x, q.y, q.z};
      VisitPointsWithin(vertices, at, 0.8, [&](uint32_t v, double d2) {
        const uint32_t g = B.surfaceVertices[v].group;
        if (d2 >= 0.64 || g >= marked.size() || !marked[g]) return;
        T.patch = 1;
        for (uint32_t k = firstAt[v]; k < firstAt[v + 1]; ++k) B.surfaceTriangles[trianglesAt[k]].patch = 1;
      });
    }
  }
  CloseProgress();
  ResetContactCavities(a);
  ResetContactCavities(b);
}
