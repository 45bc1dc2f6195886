// The surface store of output target 4.
//
// + Vertex merging looks points up in a hash of their positions (cells of
//   about 0.001 A, with the neighbouring cell looked at too when a point
//   lies within the tolerance of a cell face): the vertex found is the
//   newest of the group within 1e-9 A^2, as a backward search of the
//   group's store finds it, with the same fallback to the second owner.
//   Only the vertices of the current and the previous plane of cells are
//   in the hash (no older one can be met again), so it stays small and in
//   cache on big layers.
// + Groups and atoms are kept in 32 and 16 bits (the owner grid too), so
//   big layers keep their owners.
// + A facet normal of zero length (distinct but collinear points) is added
//   to no vertex.
// + A triangle record that cannot be written fails the build like a
//   refused allocation; the triangle file is read back with every record
//   and index checked.
#include "maps/surface_store.h"

#include <cmath>
#include <cstring>
#include <new>

#include "maps/contour.h"
#include "maps/polygonise.h"
#include "model/alerts.h"
#include "model/layer_lifecycle.h"
#include "model/state.h"

namespace {

// Gathers contour triangles into merged vertices in memory and triangle records on disk, then
// turns both into a layer's surface. AddTriangle chooses an owner group for each corner, FindOrAdd
// returns an existing or new vertex, and the record stores that vertex by its index within the
// group. Group offsets are known only once all vertices exist, so Distribute computes them and
// ReadSurfaceTriangles adds them to the stored indices. The calls must run in the order Begin,
// AddTriangle for each triangle, Finish, Distribute, ReadSurfaceTriangles. A failure while adding
// is remembered in failed_ and reported by Finish.
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr double kCell = 1.0 / 1024.0;
// sqrt(1e-9) and room for the rounding of coordinates to single precision.
constexpr double kReach = 3.2e-5 + 2e-5;
constexpr size_t kFlushRecords = 4096;

// Spreads the key over all 64 bits. The tables select a bucket by the low bits alone, so
// neighbouring cells would otherwise crowd together.
uint64_t Mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

// Different groups or cells may still land in one bucket, so a lookup must check the group and the
// distance itself.
uint64_t KeyOf(uint32_t group, int64_t cx, int64_t cy, int64_t cz) {
  return Mix(group * 0x9E3779B97F4A7C15ULL ^ Mix(static_cast<uint64_t>(cx) * 73856093ULL ^
                                                   static_cast<uint64_t>(cy) * 19349663ULL ^
                                                   static_cast<uint64_t>(cz) * 83492791ULL));
}

// floor, not truncation, keeps cells equally wide across zero: -0.0005 lies in cell -1, not in
// cell 0.
int64_t CellOf(float x) { return static_cast<int64_t>(std::floor(static_cast<double>(x) / kCell)); }

bool SamePoint(const float v[3], const double p[3]) {
  double d2 = 0;
  for (int k = 0; k < 3; ++k) {
    const float d = static_cast<float>(p[k] - v[k]);
    d2 += static_cast<double>(d) * d;
  }
  return d2 < 1e-9;
}

// The unit facet normal of (a, b, c) by the orientation flag; false when it
// has no length.
bool FacetNormal(const double a[3], const double b[3], const double c[3], float out[3]) {
  float e1[3], e2[3];
  for (int k = 0; k < 3; ++k) {
    e1[k] = static_cast<float>(b[k] - a[k]);
    e2[k] = static_cast<float>(c[k] - a[k]);
  }
  // Swapping the two edges reverses the cross product, and so the side the normal points to.
  const float* u = gCellOrientationFlag ? e1 : e2;
  const float* v = gCellOrientationFlag ? e2 : e1;
  double n[3] = {static_cast<double>(u[1]) * v[2] - static_cast<double>(u[2]) * v[1],
                 static_cast<double>(u[2]) * v[0] - static_cast<double>(u[0]) * v[2],
                 static_cast<double>(u[0]) * v[1] - static_cast<double>(u[1]) * v[0]};
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // Written as a negated comparison so that a NaN length is refused too.
  if (!(length > 0)) {
    out[0] = out[1] = out[2] = 0;
    return false;
  }
  for (int k = 0; k < 3; ++k) out[k] = static_cast<float>(n[k] / length);
  return true;
}

}  // namespace

bool SurfaceStore::Begin(int layer, const std::string& tempPath) {
  layer_ = layer;
  file_ = std::fopen(tempPath.c_str(), "wb");
  if (!file_) {
    ShowAlert("Cannot write temp. surf file");
    return false;
  }
  const size_t groups = IsLoadedLayer(layer) ? gLayer[layer].groups.size() : 0;
  // At least one entry, because group 0 is the fallback owner even when the layer has no groups.
  groupCount_.assign(groups > 0 ? groups : 1, 0);
  // The bucket count must stay a power of two, since size - 1 serves as the mask; Rehash grows it
  // by a factor of 4 for the same reason.
  buckets_.assign(1 << 12, kNone);
  // No 32-bit plane number equals this value, so the first triangle always opens a new window.
  plane_ = INT64_MIN;
  windowStart_ = planeStart_ = 0;
  return true;
}

void SurfaceStore::Rehash(size_t buckets) {
  buckets_.assign(buckets, kNone);
  const size_t m = buckets_.size() - 1;
  for (uint32_t i = windowStart_; i < vertices_.size(); ++i) {
    const SurfaceVertex& w = vertices_[i];
    // Uses the stored single-precision position, as FindOrAdd does when it links a new vertex;
    // both must give the same cell or the vertex would not be found.
    const size_t b = KeyOf(w.group, CellOf(w.position[0]), CellOf(w.position[1]), CellOf(w.position[2])) & m;
    next_[i] = buckets_[b];
    buckets_[b] = i;
  }
}

// Example: plane 7 began at vertex 500 and plane 8 begins at 900. The window then starts at 500,
// and vertices before it leave the hash but stay in vertices_.
void SurfaceStore::EnterPlane(int32_t plane) {
  if (plane == plane_) return;
  const uint32_t made = static_cast<uint32_t>(vertices_.size());
  // Forward: the plane just finished stays in the window. Backward (the
  // next level of the same build): the window starts empty.
  windowStart_ = plane_ != INT64_MIN && plane > plane_ ? planeStart_ : made;
  planeStart_ = made;
  plane_ = plane;
  Rehash(buckets_.size());
}

// Returns the index in vertices_ and sets ownerGroup to the group whose store holds the vertex,
// which may be otherGroup. The caller must keep both groups below groupCount_.size().
int32_t SurfaceStore::FindOrAdd(uint32_t group, uint32_t otherGroup, const double point[3], const float normal[3],
                                bool hasNormal, uint32_t atom, uint32_t otherAtom, uint32_t& ownerGroup) {
  const float fp[3] = {static_cast<float>(point[0]), static_cast<float>(point[1]), static_cast<float>(point[2])};
  int64_t cells[3][2];
  int counts[3];
  for (int k = 0; k < 3; ++k) {
    const int64_t c = CellOf(fp[k]);
    cells[k][0] = c;
    counts[k] = 1;
    const double low = c * kCell, high = (c + 1) * kCell;
    // A cell is far wider than twice kReach, so a point is near one face per axis at most, giving
    // up to 8 cells. Example: 0.00100 lies in cell 1, about 0.000023 above its lower face, so cell
    // 0 is searched too.
    if (point[k] - low < kReach) cells[k][counts[k]++] = c - 1;
    else if (high - point[k] < kReach) cells[k][counts[k]++] = c + 1;
  }
  const size_t mask = buckets_.size() - 1;
  auto newest = [&](uint32_t g) {
    uint32_t best = kNone;
    for (int x = 0; x < counts[0]; ++x)
      for (int y = 0; y < counts[1]; ++y)
        for (int z = 0; z < counts[2]; ++z)
          for (uint32_t v = buckets_[KeyOf(g, cells[0][x], cells[1][y], cells[2][z]) & mask]; v != kNone; v = next_[v]) {
            // Chains run newest first, but up to 8 of them are compared, so the highest index is
            // tracked across all of them.
            if (vertices_[v].group != g || (best != kNone && v <= best)) continue;
            if (SamePoint(vertices_[v].position, point)) best = v;
          }
    return best;
  };
  uint32_t found = newest(group);
  ownerGroup = group;
  if (found == kNone && otherGroup != group) {
    found = newest(otherGroup);
    if (found != kNone) ownerGroup = otherGroup;
  }
  (void)otherAtom;
  if (found == kNone) {
    SurfaceVertex v;
    for (int k = 0; k < 3; ++k) v.position[k] = fp[k];
    v.atom = atom;
    v.group = group;
    v.colorIndex = colorIndex_;
    found = static_cast<uint32_t>(vertices_.size());
    vertices_.push_back(v);
    // Takes the count before it is raised, so a group's third vertex gets index 2. vertices_,
    // local_ and next_ grow together and share one index.
    local_.push_back(groupCount_[group]++);
    next_.push_back(kNone);
    // With 4096 buckets, the table grows to 16384 once the window holds more than 8192 vertices.
    // Rehash links the new vertex as well, so only the other branch links it by hand.
    if (vertices_.size() - windowStart_ > 2 * buckets_.size()) {
      // Grow the table; chains stay newest first.
      Rehash(buckets_.size() * 4);
    } else {
      const size_t b = KeyOf(group, CellOf(fp[0]), CellOf(fp[1]), CellOf(fp[2])) & mask;
      next_[found] = buckets_[b];
      buckets_[b] = found;
    }
  }
  // Only a sum is kept here, each facet counting equally; Distribute scales it to unit length.
  if (hasNormal)
    for (int k = 0; k < 3; ++k) vertices_[found].normal[k] += normal[k];
  return static_cast<int32_t>(found);
}

void SurfaceStore::AddTriangle(int a, int b, int c) {
  // After a failure the remaining triangles are skipped, as Finish will report false anyway.
  if (failed_ || !file_) return;
  const double* p[3] = {gCellVertexList[a], gCellVertexList[b], gCellVertexList[c]};
  auto equal = [](const double* u, const double* v) { return u[0] == v[0] && u[1] == v[1] && u[2] == v[2]; };
  if (equal(p[0], p[1]) || equal(p[0], p[2]) || equal(p[1], p[2])) return;
  try {
    // Must come before the lookups, which see only vertices in the current window.
    EnterPlane(gCellPlane);
    const uint32_t groups = static_cast<uint32_t>(groupCount_.size());
    uint32_t bestGroup[3], secondGroup[3], bestAtom[3], secondAtom[3];
    for (int v = 0; v < 3; ++v) {
      // These are squared distances, so a corner about 31.6 or more away is never chosen; with no
      // corner chosen, group and atom stay 0.
      double best = 1000.0, second = 1000.0;
      bestGroup[v] = secondGroup[v] = bestAtom[v] = secondAtom[v] = 0;
      for (int n = 0; n < 8; ++n) {
        const SurfaceOwner& owner = gCellCornerOwner[n];
        if (owner.group == kNoSurfaceOwner) continue;
        double d = 0;
        for (int k = 0; k < 3; ++k) d += (p[v][k] - gCellCornerPoint[n][k]) * (p[v][k] - gCellCornerPoint[n][k]);
        // The old best moves down to second place. Distances 0.9, 0.4, 0.6 end with best 0.4 and
        // second 0.6; on a tie the earlier corner stays best.
        if (d < best) {
          second = best;
          secondGroup[v] = bestGroup[v];
          secondAtom[v] = bestAtom[v];
          best = d;
          bestGroup[v] = owner.group;
          bestAtom[v] = owner.atom;
        } else if (d < second) {
          second = d;
          secondGroup[v] = owner.group;
          secondAtom[v] = owner.atom;
        }
      }
      // The group indexes groupCount_, so one outside the layer is replaced by group 0.
      if (bestGroup[v] >= groups) bestGroup[v] = 0;
      if (secondGroup[v] >= groups) secondGroup[v] = 0;
    }
    float normal[3];
    const bool hasNormal = FacetNormal(p[0], p[1], p[2], normal);
    if (flip_)
      for (float& n : normal) n = -n;
    // Zeroing covers the spare field too, which is written to the file with the rest.
    TempTriangleRecord record{};
    int32_t ids[3];
    for (int v = 0; v < 3; ++v) {
      uint32_t owner = bestGroup[v];
      ids[v] = FindOrAdd(bestGroup[v], secondGroup[v], p[v], normal, hasNormal, bestAtom[v], secondAtom[v], owner);
      // Paired with the owner that FindOrAdd reports, not with bestGroup, since the index counts
      // within that owner's store.
      record.vertex[v] = static_cast<int32_t>(local_[static_cast<size_t>(ids[v])]);
      record.group[v] = owner;
    }
    double q[3][3];
    for (int v = 0; v < 3; ++v)
      for (int k = 0; k < 3; ++k) q[v][k] = vertices_[static_cast<size_t>(ids[v])].position[k];
    // Computed again from the merged positions the surface will really use. When merging has made
    // corners coincide, the normal is zero and the triangle is still stored.
    FacetNormal(q[0], q[1], q[2], record.normal);
    if (flip_)
      for (float& n : record.normal) n = -n;
    record.caseIndex = static_cast<uint16_t>(gCellCaseIndex);
    pending_.push_back(record);
    if (pending_.size() >= kFlushRecords) {
      if (std::fwrite(pending_.data(), sizeof(TempTriangleRecord), pending_.size(), file_) != pending_.size())
        failed_ = true;
      pending_.clear();
    }
    ++triangles_;
  } catch (const std::bad_alloc&) {
    // The exception ends here and becomes a flag, so it does not pass through the contouring code
    // that calls this.
    failed_ = true;
  } catch (const std::length_error&) {
    failed_ = true;
  }
}

bool SurfaceStore::Finish() {
  if (!file_) return false;
  if (!failed_ && !pending_.empty() &&
      std::fwrite(pending_.data(), sizeof(TempTriangleRecord), pending_.size(), file_) != pending_.size())
    failed_ = true;
  pending_.clear();
  // Buffered data may reach the disk only on closing, so a failed close counts as a failed write.
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  // Swapping with an empty vector releases the memory, which clear() need not do. vertices_ and
  // local_ are kept for Distribute.
  std::vector<uint32_t>().swap(buckets_);
  std::vector<uint32_t>().swap(next_);
  return !failed_;
}

bool SurfaceStore::Distribute(int layer, std::vector<uint64_t>& groupStart) {
  if (!IsLoadedLayer(layer)) return false;
  LayerRecord& L = gLayer[layer];
  try {
    groupStart.assign(groupCount_.size(), 0);
    uint64_t running = 0;
    for (size_t g = 0; g < groupCount_.size(); ++g) {
      // Running sum: counts 3, 0, 2 give starts 0, 3, 3 and 5 vertices in total, so index 1 of
      // group 2 becomes vertex 4.
      groupStart[g] = running;
      running += groupCount_[g];
      if (g < L.groups.size() && L.groups[g]) {
        if (groupCount_[g]) L.groups[g]->flags |= kGroupSurfaceDots;
        else L.groups[g]->flags &= ~kGroupSurfaceDots;
      }
    }
    L.surfaceVertices.assign(running, SurfaceVertex());
  } catch (const std::bad_alloc&) {
    std::vector<SurfaceVertex>().swap(L.surfaceVertices);
    return false;
  }
  for (size_t i = 0; i < vertices_.size(); ++i) {
    SurfaceVertex v = vertices_[i];
    const double length = std::sqrt(static_cast<double>(v.normal[0]) * v.normal[0] +
                                     static_cast<double>(v.normal[1]) * v.normal[1] +
                                     static_cast<double>(v.normal[2]) * v.normal[2]);
    // Normals that cancel out, or were never added, have zero length and are left as they are
    // instead of being divided by zero.
    if (length > 0)
      for (float& n : v.normal) n = static_cast<float>(n / length);
    L.surfaceVertices[groupStart[v.group] + local_[i]] = v;
  }
  // VertexCount() returns 0 from here on, while TriangleCount() keeps its value for the read that
  // follows.
  std::vector<SurfaceVertex>().swap(vertices_);
  std::vector<uint32_t>().swap(local_);
  return true;
}

// Needs a loaded layer whose vertices Distribute has just placed, with the groupStart from that
// same call.
bool ReadSurfaceTriangles(int layer, const std::string& tempPath, uint64_t count,
                          const std::vector<uint64_t>& groupStart) {
  LayerRecord& L = gLayer[layer];
  // Does not close the file, so each caller that has opened it closes it first.
  auto fail = [&](const char* alert) {
    FreeLayerSurface(layer);
    std::remove(tempPath.c_str());
    ShowAlert(alert);
    return false;
  };
  std::FILE* file = std::fopen(tempPath.c_str(), "rb");
  if (!file) return fail("Cannot read temporary file");
  try {
    L.surfaceTriangles.assign(count, SurfaceTriangle());
  } catch (const std::bad_alloc&) {
    std::fclose(file);
    return fail("not enough memory for triangle list");
  } catch (const std::length_error&) {
    std::fclose(file);
    return fail("not enough memory for triangle list");
  }
  const uint64_t vertices = L.surfaceVertices.size();
  std::vector<TempTriangleRecord> block(kFlushRecords);
  uint64_t done = 0;
  bool ok = true;
  while (ok && done < count) {
    // The last block may be short: 10000 triangles are read as 4096, 4096 and 1808.
    const size_t want = static_cast<size_t>(std::min<uint64_t>(block.size(), count - done));
    if (std::fread(block.data(), sizeof(TempTriangleRecord), want, file) != want) {
      ok = false;
      break;
    }
    for (size_t r = 0; r < want && ok; ++r) {
      SurfaceTriangle& t = L.surfaceTriangles[done + r];
      for (int v = 0; v < 3; ++v) {
        const TempTriangleRecord& rec = block[r];
        // A bad group or negative index is mapped to the vertex count, which the range test below
        // then rejects.
        const uint64_t index = rec.group[v] < groupStart.size() && rec.vertex[v] >= 0
                                   ? groupStart[rec.group[v]] + static_cast<uint64_t>(rec.vertex[v])
                                   : vertices;
        if (index >= vertices) ok = false;
        else t.vertex[v] = static_cast<int32_t>(index);
      }
    }
    done += want;
  }
  std::fclose(file);
  if (!ok) return fail("Cannot read temporary file");
  std::remove(tempPath.c_str());
  return true;
}
