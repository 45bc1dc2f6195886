// Coulomb potentials of a layer's charges on a map and on its surface.
//
// + Atoms without a position are left out of the box and the sums; a layer
//   with no placed charged atom gets a note and no map.
// + The grid's box and point count are formed in 64 bits and a grid beyond
//   what can be held is refused with "Not enough Memory to initialize Map."
//   before any room is taken.
// + A solvent dielectric below 1 (a damaged preferences file) counts as 1.
// + A charge above 4 in size is noted once per computation (the first such
//   charge, cut to an integer) and left out.
// + Every exit marks the layer's topologies for rebuilding, so the charge
//   set of this computation does not stay in the atoms for the next energy.
// + The map's points are summed plane by plane on several threads; each
//   point adds its charges in atom order, so the values are those of one
//   thread. Progress and cancel are polled per plane.
#include "maps/electrostatics.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <thread>
#include <vector>

#include "maps/maps_hooks.h"
#include "model/alerts.h"
#include "model/group_kinds.h"
#include "model/frames.h"
#include "model/map_slots.h"
#include "model/settings.h"
#include "model/state.h"
#include "toolbox/events.h"

namespace {

constexpr uint64_t kMaxPotentialPoints = 1ull << 30;

bool Placed(const double* a) { return std::fabs(a[0]) < 9e80 && std::fabs(a[1]) < 9e80 && std::fabs(a[2]) < 9e80; }

// The charge of an atom in the program's own charged-residue set, used
// when no force field gives charges: carboxylates -1 over both oxygens,
// lysine +1 on NZ, arginine +1 over NH1 and NH2, +1 on a chain's first
// nitrogen and -1 over the last residue's O and OXT.
double FormalCharge(const GroupRecord& g, const AtomInfo& a) {
  const std::string name(a.name, 4);
  if (name == " OXT") return -0.5;
  if (!IsAminoAcidGroup(g)) return 0;
  if (name == " N  " && !(g.flags & kGroupLinkedPrev)) return 1.0;
  if (name == " O  " && (!(g.flags & kGroupLinkedNext) || (g.flags & kGroupBeforeOXT))) return -0.5;
  switch (g.code) {
    case 'D':
      return name == " OD1" || name == " OD2" ? -0.5 : 0;
    case 'E':
      return name == " OE1" || name == " OE2" ? -0.5 : 0;
    case 'K':
      return name == " NZ " ? 1.0 : 0;
    case 'R':
      return name == " NH1" || name == " NH2" ? 0.5 : 0;
    default:
      return 0;
  }
}

struct Charge {
  float x, y, z;
  double q;
};

// The charged, placed atoms of the layer in atom order (heavy atoms and
// hydrogen slots), in scene coordinates.
std::vector<Charge> LayerCharges(int layer, long& strange) {
  std::vector<Charge> charges;
  const LayerRecord& L = gLayer[layer];
  const bool moved = L.flags & kLayerFrameMoved;
  strange = 0;
  for (size_t g = 0; g < L.groups.size() && g < L.atomInfos.size(); ++g) {
    const GroupRecord* group = L.groups[g].get();
    if (!group) continue;
    const size_t records = std::min<size_t>(static_cast<size_t>(group->atomCount + group->hydrogenCount),
                                            std::min(L.atomInfos[g].size(), group->coords.size() / 3));
    for (size_t a = 0; a < records; ++a) {
      const double q = PotentialCharge(*group, L.atomInfos[g][a]);
      if (q == 0) continue;
      if (std::fabs(q) > 4) {
        if (strange == 0) strange = static_cast<long>(q);
        continue;
      }
      const double* p = group->atom(static_cast<int>(a));
      if (!Placed(p)) continue;
      Charge c{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]), q};
      if (moved) {
        const auto s = MapFloatPointFromFrame(c.x, c.y, c.z, L.frame);
        c.x = s[0];
        c.y = s[1];
        c.z = s[2];
      }
      charges.push_back(c);
    }
  }
  return charges;
}

double Dielectric() { return gSolventDielectric >= 1 ? gSolventDielectric : 1.0; }

float SumAt(const std::vector<Charge>& charges, double x, double y, double z, double eps) {
  float v = 0;
  for (const Charge& c : charges) {
    const double dx = x - c.x, dy = y - c.y, dz = z - c.z;
    v += static_cast<float>(CoulombTerm(c.q, std::sqrt(dx * dx + dy * dy + dz * dz), eps));
  }
  return v;
}

}  // namespace

double PotentialCharge(const GroupRecord& g, const AtomInfo& a) {
  return gMapsHooks.PrepareCharges ? a.charge : FormalCharge(g, a);
}

int AllocatePotentialMap(int slot, int layer) {
  if (slot < 0 || slot >= kMapSlotCount) {
    ShowAlert("Maximum numer of Maps exceeded.");
    return 1;
  }
  MapSlot& m = gMapSlots[slot];
  std::vector<float>().swap(m.data);
  const LayerRecord& L = gLayer[layer];
  const bool moved = L.flags & kLayerFrameMoved;
  float lo[3] = {99999.99f, 99999.99f, 99999.99f}, hi[3] = {-99999.99f, -99999.99f, -99999.99f};
  for (const auto& g : L.groups) {
    if (!g) continue;
    for (int a = 0; a < g->atomCount && 3 * static_cast<size_t>(a) + 2 < g->coords.size(); ++a) {
      const double* p = g->atom(a);
      if (!Placed(p)) continue;
      Point3 q(p[0], p[1], p[2]);
      if (moved) q = MapPointFromFrame(q, L.frame);
      const float f[3] = {static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z)};
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], f[k]);
        hi[k] = std::max(hi[k], f[k]);
      }
    }
  }
  if (lo[0] > hi[0]) {
    ShowAlert("This layer has no atom with a position: no potential map was made.");
    return 1;
  }
  const std::string name = L.name.substr(0, 8) + ".pot";
  auto fail = [&] {
    std::vector<float>().swap(m.data);
    m.kind = 0;
    ShowAlert("Not enough Memory to initialize Map.");
    return 1;
  };
  // Reuse the current potential map's grid when it holds the layer.
  const MapSlot& current = gMapSlots[gCurrentMap >= 0 && gCurrentMap < kMapSlotCount ? gCurrentMap : 0];
  if (gMapCount > 0 && gCurrentMap != slot && current.kind != 0 && current.spacing[0] > 0 &&
      current.spacing[0] == current.spacing[1] && current.spacing[1] == current.spacing[2]) {
    bool inside = true;
    for (int k = 0; k < 3; ++k)
      inside = inside && lo[k] / current.spacing[k] >= current.first[k] && hi[k] / current.spacing[k] <= current.last[k];
    if (inside && ConfirmAlert("Should we use the same Grid as the current Potential Map?.") == 1) {
      const uint64_t points = current.data.size();
      MapSlot copy;
      copy.name = current.name;  // replaced below
      copy = current;
      std::vector<float>().swap(copy.data);
      m = std::move(copy);
      try {
        m.data.assign(points, 0.0f);
      } catch (const std::bad_alloc&) {
        return fail();
      }
      m.kind = 3;
      m.layer = layer;
      m.name = name;
      m.gridScale = static_cast<float>(1.0 / m.spacing[0]);
      return 0;
    }
  }
  const double volume = std::trunc(static_cast<double>(hi[0] - lo[0]) * (hi[1] - lo[1]) * (hi[2] - lo[2]));
  const double scale = volume > 50000 ? 0.5 : volume > 10000 ? 1.0 : 2.0;
  const double spacing = 1.0 / scale;
  uint64_t points = 1;
  for (int k = 0; k < 3; ++k) {
    const double a = std::trunc(lo[k] / spacing - 15), b = std::trunc(hi[k] / spacing + 15);
    if (!(std::fabs(a) < 1e9 && std::fabs(b) < 1e9)) return fail();
    m.first[k] = static_cast<int32_t>(a);
    m.last[k] = static_cast<int32_t>(b);
    m.intervals[k] = m.last[k] - m.first[k];
    m.extent[k] = m.intervals[k] + 1;
    points *= static_cast<uint64_t>(m.extent[k]);
    if (points > kMaxPotentialPoints) return fail();
    m.spacing[k] = spacing;
    m.cell[k] = spacing * m.intervals[k];
    m.cell[k + 3] = 90;
    m.gridCentre[k] = (lo[k] + hi[k]) * 0.5f;
    m.fromSection[k] = m.first[k];
    m.toSection[k] = m.last[k];
    m.originShift[k] = 0;
    m.coarse[k] = 0;
  }
  try {
    m.data.assign(points, 0.0f);
  } catch (const std::bad_alloc&) {
    return fail();
  }
  m.kind = 3;
  m.name = name;
  m.layer = layer;
  m.gridScale = static_cast<float>(scale);
  m.spaceGroup = 0;
  m.level1 = 1.8f;
  m.level2 = -1.8f;
  m.level1On = m.level2On = 1;
  SetRGBColor(m.level1Color, 0, 0, 1);
  SetRGBColor(m.level2Color, 1, 0, 0);
  m.sigma = 1.0f;
  m.region = 0;
  return 0;
}

int CoulombPotential(int slot, int layer) {
  if (!IsLoadedLayer(layer)) return 1;
  LayerRecord& L = gLayer[layer];
  MapSlot* map = gKeepPotentialMap && slot >= 0 && slot < kMapSlotCount && !gMapSlots[slot].data.empty()
                     ? &gMapSlots[slot]
                     : nullptr;
  const bool surface = gMapPotentialToSurface && !L.surfaceVertices.empty();
  if (gMapPotentialToSurface && L.surfaceVertices.empty() && !map) {
    ShowAlert("Error: No surface for potential calculation loaded.");
    return 1;
  }
  long strange = 0;
  const std::vector<Charge> charges = LayerCharges(layer, strange);
  if (strange != 0) ShowAlertWithNumber("Strange atom charge found - ignored. ", strange);
  if (charges.empty()) {
    ShowAlert("This layer has no charged atom with a position: no potential was computed.");
    return 1;
  }
  const double eps = Dielectric();
  const long planes = map ? map->extent[2] : 0;
  if (UpdateProgress(33, planes + 1, 0) == 1) {
    CloseProgress();
    return 1;
  }
  if (surface)
    for (SurfaceVertex& v : L.surfaceVertices) v.value = SumAt(charges, v.position[0], v.position[1], v.position[2], eps);
  if (map) {
    const int64_t ex = map->extent[0], ey = map->extent[1], ez = map->extent[2];
    const double s[3] = {map->spacing[0], map->spacing[1], map->spacing[2]};
    float* values = map->data.data();
    const unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    uint32_t deadline = TickCount() + 30;
    std::atomic<bool> cancel{false};
    // Planes in bands of `threads`, the progress between bands.
    for (int64_t z0 = 0; z0 < ez && !cancel; z0 += threads) {
      std::vector<std::thread> workers;
      for (unsigned t = 0; t < threads && z0 + t < ez; ++t)
        workers.emplace_back([&, z = z0 + t] {
          const double pz = (map->first[2] + z) * s[2];
          for (int64_t y = 0; y < ey; ++y) {
            const double py = (map->first[1] + y) * s[1];
            float* row = values + (z * ey + y) * ex;
            for (int64_t x = 0; x < ex; ++x) row[x] += SumAt(charges, (map->first[0] + x) * s[0], py, pz, eps);
          }
        });
      for (std::thread& w : workers) w.join();
      if (TickCount() > deadline) {
        if (UpdateProgress(33, planes + 1, static_cast<long>(std::min(ez, z0 + threads))) == 1) cancel = true;
        deadline = TickCount() + 30;
      }
    }
    if (cancel) {
      CloseProgress();
      return 1;
    }
  }
  CloseProgress();
  return 0;
}

int ComputeElectrostaticPotential(int layer, int slot) {
  if (!IsLoadedLayer(layer)) return 1;
  gSlabOn = 0;
  gResultText.clear();
  if (gPotentialMethod != 0) {
    ShowAlert("Poisson-Boltzman not yet available. You have been switched to Coulomb");
    gPotentialMethod = 0;
  }
  struct ChargeSetGuard {
    int layer;
    ~ChargeSetGuard() {
      gChargeSet = 0;
      gLayer[layer].flags |= kLayerRebuildTopologies;
    }
  } guard{layer};
  gChargeSet = gPotentialCharges == 1 ? 1 : 2;
  if (gMapsHooks.PrepareCharges) gMapsHooks.PrepareCharges(layer);
  bool prepared = false;
  if (gKeepPotentialMap) {
    if (AllocatePotentialMap(slot, layer) != 0) return 1;
    prepared = true;
    gCurrentMap = slot;
    ++gMapCount;
  }
  if (CoulombPotential(slot, layer) != 0) {
    if (prepared) {
      std::vector<float>().swap(gMapSlots[slot].data);
      gMapSlots[slot].kind = 0;
      --gMapCount;
      gCurrentMap = 0;
    }
    return 1;
  }
  if (gMapPotentialToSurface && !gLayer[layer].surfaceVertices.empty() && gMapsHooks.ColorSurfaceByPotential)
    gMapsHooks.ColorSurfaceByPotential(layer);
  return 0;
}
