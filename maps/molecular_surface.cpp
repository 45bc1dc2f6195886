// The molecular surface builder.
//
// + The grid descriptor is a scratch slot of its own, never one of the six
//   map slots (the current map stays current, six loaded maps leave room).
// + Atoms without a position are left out; the point count is formed in 64
//   bits and a grid that cannot be held gives "Not enough Memory for grid.
//   Choose a lower resolution".
// + Owners keep the group in 32 bits and the atom in 16.
// + The probe pass asks, for every point that the fill could change,
//   whether an open point lies within the probe of it (the stamp is
//   symmetric), instead of stamping from every open point: the same points
//   are swept, at a fraction of the work.
// + The bounding box is taken from the atoms that take part.
#include "maps/molecular_surface.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "maps/emit_triangle.h"
#include "maps/surface_store.h"
#include "model/alerts.h"
#include "model/dictionary.h"
#include "model/layer_lifecycle.h"
#include "model/paths.h"
#include "model/selection.h"
#include "model/settings.h"
#include "model/state.h"
#include "toolbox/events.h"

namespace {

constexpr uint8_t kOpen = 1;
constexpr uint8_t kSwept = 2;
constexpr uint64_t kMaxGridPoints = 1ull << 31;

SurfaceStore* gActiveStore = nullptr;
void StoreTriangle(int a, int b, int c) {
  if (gActiveStore) gActiveStore->AddTriangle(a, b, c);
}

// Sets the busy word and takes the slab off for a build; both come back.
struct BuildGuard {
  uint32_t busy = gDrawingBusy;
  uint8_t slab = gSlabOn;
  BuildGuard() {
    gDrawingBusy |= 1;
    gSlabOn = 0;
  }
  ~BuildGuard() {
    gDrawingBusy = busy;
    gSlabOn = slab;
    CloseProgress();
  }
};

// Runs ContourGrid on a slot that is not one of the six: it stands in the
// current slot's place for the run.
void ContourScratch(MapSlot& scratch, float level) {
  MapSlot& current = gMapSlots[gCurrentMap];
  std::swap(current, scratch);
  ContourGrid(level);
  std::swap(current, scratch);
}

bool TakesPart(const GroupRecord& g) {
  if (g.flags & kGroupSolvent) return false;
  if (gSurfaceIgnoreSelected && (g.flags & kGroupSelected)) return false;
  return true;
}

bool Placed(const double* a) { return std::fabs(a[0]) < 9e80 && std::fabs(a[1]) < 9e80 && std::fabs(a[2]) < 9e80; }

struct Progress {
  bool show;
  uint32_t deadline = TickCount() + 30;
  explicit Progress(bool s) : show(s) {}
  // true when the user cancels.
  bool Step(long total, long done) {
    if (!show || TickCount() <= deadline) return false;
    if (UpdateProgress(23, total, done) == 1) return true;
    deadline = TickCount() + 30;
    return false;
  }
};

// Fills the distance grid, the owners and the open flags; false on cancel.
bool PlaceAtoms(int layer, MapSlot& slot, std::vector<SurfaceOwner>& owners, const SurfaceResolution& res,
                Progress& progress) {
  const LayerRecord& L = gLayer[layer];
  const double s = slot.spacing[0];
  const int64_t ex = slot.extent[0], exy = ex * slot.extent[1];
  float* values = slot.data.data();
  const long groups = static_cast<long>(L.groups.size());
  for (size_t g = 0; g < L.groups.size(); ++g) {
    const GroupRecord* group = L.groups[g].get();
    if (!group || !TakesPart(*group)) continue;
    for (int a = 0; a < group->atomCount && 3 * static_cast<size_t>(a) + 2 < group->coords.size(); ++a) {
      const double* p = group->atom(a);
      if (!Placed(p)) continue;
      int element = 0;
      if (g < L.atomInfos.size() && a < static_cast<int>(L.atomInfos[g].size())) element = L.atomInfos[g][a].element;
      const double radius = element > 0 && element < kElementCount ? ElementTable[element].radius : ElementTable[0].radius;
      int64_t lo[3], hi[3];
      bool inside = true;
      for (int k = 0; k < 3; ++k) {
        const int64_t c = static_cast<int64_t>(p[k] / s);  // toward zero
        lo[k] = std::max<int64_t>(c - res.reach, slot.first[k]);
        hi[k] = std::min<int64_t>(c + res.reach, slot.last[k]);
        inside = inside && lo[k] <= hi[k];
      }
      if (!inside) continue;
      for (int64_t z = lo[2]; z <= hi[2]; ++z) {
        const double dz = z * s - p[2];
        for (int64_t y = lo[1]; y <= hi[1]; ++y) {
          const double dy = y * s - p[1];
          const int64_t row = (z - slot.first[2]) * exy + (y - slot.first[1]) * ex - slot.first[0];
          for (int64_t x = lo[0]; x <= hi[0]; ++x) {
            const double dx = x * s - p[0];
            const double d = std::sqrt(dx * dx + dy * dy + dz * dz) - radius;
            const size_t i = static_cast<size_t>(row + x);
            if (d < values[i]) {
              values[i] = static_cast<float>(d);
              owners[i].group = static_cast<uint32_t>(g);
              owners[i].atom = static_cast<uint16_t>(a);
            }
            if (d < 1.4) owners[i].flags &= static_cast<uint8_t>(~kOpen);
          }
        }
      }
    }
    if (progress.Step(2 * groups, static_cast<long>(g))) return false;
  }
  return true;
}

// Marks swept points (inside a probe centred at an open point at least n
// points inside the box) among those the fill could change, then fills:
// level < value < 1.4 and not swept becomes -0.1. False on cancel.
bool RollProbe(MapSlot& slot, std::vector<SurfaceOwner>& owners, const SurfaceResolution& res, Progress& progress,
               long groups) {
  const int n = res.n;
  const int64_t ex = slot.extent[0], ey = slot.extent[1], ez = slot.extent[2], exy = ex * ey;
  std::vector<int64_t> offsets;
  std::vector<int> offsetXyz;
  for (int k = -n; k <= n; ++k)
    for (int j = -n; j <= n; ++j)
      for (int i = -n; i <= n; ++i)
        if (i * i + j * j + k * k <= n * n) {
          offsets.push_back(k * exy + j * ex + i);
          offsetXyz.insert(offsetXyz.end(), {i, j, k});
        }
  float* values = slot.data.data();
  const float level = static_cast<float>(res.level);
  for (int64_t z = 0; z < ez; ++z) {
    for (int64_t y = 0; y < ey; ++y)
      for (int64_t x = 0; x < ex; ++x) {
        const int64_t i = (z * ey + y) * ex + x;
        if (!(values[i] > level && values[i] < 1.4f)) continue;
        bool swept = false;
        for (size_t o = 0; o < offsets.size() && !swept; ++o) {
          const int64_t qx = x + offsetXyz[3 * o], qy = y + offsetXyz[3 * o + 1], qz = z + offsetXyz[3 * o + 2];
          // A probe centre lies at least n points inside every face.
          if (qx < n || qy < n || qz < n || qx >= ex - n || qy >= ey - n || qz >= ez - n) continue;
          swept = owners[static_cast<size_t>(i + offsets[o])].flags & kOpen;
        }
        if (swept) owners[static_cast<size_t>(i)].flags |= kSwept;
        else values[i] = -0.1f;
      }
    if (progress.Step(2 * groups, groups + static_cast<long>(z * groups / std::max<int64_t>(ez, 1)))) return false;
  }
  return true;
}

// The grid box over the atoms that take part, in the slot, with margin
// points (plus extra per axis); false when it cannot be held.
bool SetSurfaceBox(int layer, MapSlot& slot, double s, const int64_t extra[3], int margin) {
  double lo[3] = {99999.99, 99999.99, 99999.99}, hi[3] = {-99999.99, -99999.99, -99999.99};
  for (const auto& g : gLayer[layer].groups) {
    if (!g || !TakesPart(*g)) continue;
    for (int a = 0; a < g->atomCount && 3 * static_cast<size_t>(a) + 2 < g->coords.size(); ++a) {
      const double* p = g->atom(a);
      if (!Placed(p)) continue;
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], p[k]);
        hi[k] = std::max(hi[k], p[k]);
      }
    }
  }
  if (lo[0] > hi[0])
    for (int k = 0; k < 3; ++k) lo[k] = hi[k] = 0;
  uint64_t points = 1;
  for (int k = 0; k < 3; ++k) {
    const double a = lo[k] / s - margin - extra[k], b = hi[k] / s + margin + extra[k];
    if (!(std::fabs(a) < 1e9 && std::fabs(b) < 1e9)) return false;
    slot.first[k] = static_cast<int32_t>(a);
    slot.last[k] = static_cast<int32_t>(b);
    slot.extent[k] = slot.intervals[k] = slot.last[k] - slot.first[k] + 1;
    points *= static_cast<uint64_t>(slot.extent[k]);
    if (points > kMaxGridPoints) return false;
    slot.spacing[k] = s;
    slot.cell[k] = s * slot.intervals[k];
    slot.cell[k + 3] = 90;
    slot.fromSection[k] = slot.first[k];
    slot.toSection[k] = slot.last[k];
    slot.coarse[k] = 0;
  }
  slot.spaceGroup = 0;
  slot.sigma = 1.0f;
  slot.region = 0;
  slot.layer = layer;
  slot.drawCell = 0;
  slot.kind = 0;
  for (double& o : slot.originShift) o = 0;
  return true;
}

// Grid of the layer: box, distance values, owners, probe and fill. 0, 1
// after an alert, 2 on a cancel.
int BuildGrid(int layer, MapSlot& slot, std::vector<SurfaceOwner>& owners, const SurfaceResolution& res,
              const int64_t extra[3], Progress& progress) {
  const double s = 1.4 / res.n;
  if (!SetSurfaceBox(layer, slot, s, extra, res.margin)) {
    ShowAlert("Not enough Memory for grid. Choose a lower resolution");
    return 1;
  }
  const uint64_t points = static_cast<uint64_t>(slot.extent[0]) * slot.extent[1] * slot.extent[2];
  try {
    slot.data.assign(points, 100.0f);
  } catch (const std::bad_alloc&) {
    std::vector<float>().swap(slot.data);
    ShowAlert("Not enough Memory for grid");
    return 1;
  }
  try {
    owners.assign(points, SurfaceOwner{0, 0, kOpen});
  } catch (const std::bad_alloc&) {
    std::vector<float>().swap(slot.data);
    ShowAlert("Not enough Memory for grid. Choose a lower resolution");
    return 1;
  }
  const long groups = static_cast<long>(gLayer[layer].groups.size());
  if (!PlaceAtoms(layer, slot, owners, res, progress) || !RollProbe(slot, owners, res, progress, groups)) return 2;
  return 0;
}

}  // namespace

SurfaceResolution SurfaceResolutionFor(int quality) {
  switch (quality) {
    case 3:
    case 4:
      return {2, 6, 9, 0.075};
    case 5:
    case 6:
      return {3, 8, 11, 0.01};
    default:
      return {1, 4, 7, 0.15};
  }
}

int ComputeMolecularSurface(int layer, int showProgress) {
  if (!IsLoadedLayer(layer)) return 1;
  BuildGuard guard;
  LayerRecord& L = gLayer[layer];
  if (gSurfaceIgnoreSelected && L.groupCount() > 0 && CountSelectedGroups(layer) == L.groupCount()) {
    ShowAlert("All residues marked to be ignored. Please check surface preferences.");
    return 1;
  }
  const SurfaceResolution res = SurfaceResolutionFor(gSurfaceQuality);
  FreeLayerSurface(layer);
  MapSlot scratch;
  ResetMapSlotDefaults(scratch);
  std::vector<SurfaceOwner> owners;
  Progress progress(showProgress != 0);
  const int64_t noExtra[3] = {0, 0, 0};
  const int built = BuildGrid(layer, scratch, owners, res, noExtra, progress);
  if (built != 0) return 1;
  if (gSurfaceQuality == 0) {
    const int32_t* e = scratch.extent;
    const int axis = e[2] > e[0] && e[2] > e[1] ? 2 : e[1] > e[2] && e[1] > e[0] ? 1 : 0;
    scratch.coarse[axis] = 1;
  }
  scratch.level1 = static_cast<float>(res.level);

  const std::string temp = PathFor(kPathTemp, "tmpsrf.bin");
  SurfaceStore store;
  if (temp.empty() || !store.Begin(layer, temp)) {
    if (temp.empty()) ShowAlert("Cannot write temp. surf file");
    return 1;
  }
  gSurfaceOwnerGrid.swap(owners);
  gActiveStore = &store;
  auto savedSink = gSurfaceTriangleSink;
  gSurfaceTriangleSink = StoreTriangle;
  const int32_t savedTarget = gOutputTarget;
  gOutputTarget = kTargetSurface;
  ContourScratch(scratch, scratch.level1);
  gOutputTarget = savedTarget;
  gSurfaceTriangleSink = savedSink;
  gActiveStore = nullptr;
  std::vector<SurfaceOwner>().swap(gSurfaceOwnerGrid);
  std::vector<SurfaceOwner>().swap(owners);
  std::vector<float>().swap(scratch.data);
  const bool written = store.Finish();
  std::vector<uint64_t> groupStart;
  if (!written || !store.Distribute(layer, groupStart)) {
    FreeLayerSurface(layer);
    std::remove(temp.c_str());
    ShowAlert("not enough memory for vertices");
    return 1;
  }
  if (!ReadSurfaceTriangles(layer, temp, store.TriangleCount(), groupStart)) return 1;
  return 0;
}

int ComputeSurfaceGrid(int layer, MapSlot& slot, int showProgress) {
  if (!IsLoadedLayer(layer)) return 1;
  BuildGuard guard;
  // The resolution follows the box: the volume in units of 1.4^3 A^3.
  double lo[3] = {1e30, 1e30, 1e30}, hi[3] = {-1e30, -1e30, -1e30};
  for (const auto& g : gLayer[layer].groups) {
    if (!g || !TakesPart(*g)) continue;
    for (int a = 0; a < g->atomCount && 3 * static_cast<size_t>(a) + 2 < g->coords.size(); ++a)
      if (Placed(g->atom(a)))
        for (int k = 0; k < 3; ++k) {
          lo[k] = std::min(lo[k], g->atom(a)[k]);
          hi[k] = std::max(hi[k], g->atom(a)[k]);
        }
  }
  if (lo[0] > hi[0])
    for (int k = 0; k < 3; ++k) lo[k] = hi[k] = 0;
  const double volume = (hi[0] - lo[0]) * (hi[1] - lo[1]) * (hi[2] - lo[2]) / 2.744;
  const SurfaceResolution res = volume > 50000 ? SurfaceResolutionFor(0)
                                : volume > 10000 ? SurfaceResolutionFor(3)
                                                 : SurfaceResolutionFor(5);
  int64_t extra[3];
  for (int k = 0; k < 3; ++k) {
    const double e = 0.1 * (hi[k] - lo[k]) * res.n / 1.4;
    extra[k] = e > 15 ? static_cast<int64_t>(e) : 15;
  }
  std::vector<SurfaceOwner> owners;
  Progress progress(showProgress != 0);
  const int built = BuildGrid(layer, slot, owners, res, extra, progress);
  if (built != 0) {
    std::vector<float>().swap(slot.data);
    return 1;
  }
  slot.level1 = static_cast<float>(res.level);
  slot.gridScale = static_cast<float>(res.n / 1.4);
  return 0;
}
