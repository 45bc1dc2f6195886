// The Poisson-Boltzmann solver.
//
// + Dielectrics below 1 (a damaged preferences file) count as 1, so no
//   link divides by zero.
// + A sweep whose change is not a finite number is a divergence: "The
//   Poisson-Boltzmann computation diverged." and failure, the slot
//   released. The progress value 100 - 15 ln(change / 0.0015) is kept
//   within 0..100.
// + Charge corners outside the box are dropped with one note per
//   computation giving their number; the Coulomb start region is clamped
//   to the box.
// + The ionic term stays off: the set-up sets the ionic strength to 0.
// + Six maps loaded: "Maximum numer of Maps exceeded.", nothing computed.
// + Atoms without a position take no part.
// + The sweeps over-relax on the grid itself (points of even x + y + z,
//   then the odd ones) instead of averaging into a second grid: the same
//   equations, solved to the same stopping change in about a quarter of
//   the sweeps and nearer their exact solution.
#include "maps/poisson_boltzmann.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "maps/electrostatics.h"
#include "maps/maps_hooks.h"
#include "maps/molecular_surface.h"
#include "maps/surface_files.h"
#include "model/alerts.h"
#include "model/frames.h"
#include "model/layer_lifecycle.h"
#include "model/settings.h"
#include "model/state.h"
#include "toolbox/events.h"

int gPoissonSweeps = 0;
double gPoissonLastChange = 0;

namespace {

constexpr double kPi = 3.141592653589793;

bool Placed(const double* a) { return std::fabs(a[0]) < 9e80 && std::fabs(a[1]) < 9e80 && std::fabs(a[2]) < 9e80; }

double AtLeastOne(double d) { return d >= 1 ? d : 1.0; }

}  // namespace

int64_t SpreadChargeOnGrid(double q, double x, double y, double z, const MapSlot& slot, std::vector<float>& values,
                           long& dropped) {
  constexpr int kOffsets[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
  const double p[3] = {x, y, z};
  double base[3];
  for (int k = 0; k < 3; ++k) base[k] = std::floor(p[k]);
  int64_t best = -1;
  double bestWeight = -1;
  for (const auto& o : kOffsets) {
    double c[3], w = 1;
    bool inside = true;
    for (int k = 0; k < 3; ++k) {
      c[k] = base[k] + o[k];
      w *= 1 - std::fabs(p[k] - c[k]);
      inside = inside && c[k] > slot.first[k] && c[k] < slot.last[k];
    }
    if (!inside) {
      ++dropped;
      continue;
    }
    const int64_t index = ((static_cast<int64_t>(c[2]) - slot.first[2]) * slot.extent[1] +
                           (static_cast<int64_t>(c[1]) - slot.first[1])) * slot.extent[0] +
                          (static_cast<int64_t>(c[0]) - slot.first[0]);
    values[static_cast<size_t>(index)] += static_cast<float>(w * q);
    if (w > bestWeight) {
      bestWeight = w;
      best = index;
    }
  }
  return best;
}

int SolvePoissonBoltzmann(int layer, int slot) {
  if (!IsLoadedLayer(layer) || slot < 0 || slot >= kMapSlotCount) return 1;
  MapSlot& m = gMapSlots[slot];
  const int64_t ex = m.extent[0], ey = m.extent[1], ez = m.extent[2];
  const size_t n = static_cast<size_t>(ex * ey * ez);
  if (n == 0 || m.data.size() != n || ex < 3 || ey < 3 || ez < 3) return 1;
  struct Ending {
    ~Ending() {
      CloseProgress();
      gResultText.clear();
      gRedrawFlags |= kRedrawPromptLine;
    }
  } ending;
  gResultText = "Setup PB-computation.";
  gRedrawFlags |= kRedrawPromptLine;
  const LayerRecord& L = gLayer[layer];
  const long total = static_cast<long>(L.groups.size()) + 10;
  uint32_t deadline = TickCount() + 30;
  auto due = [&](long done) {
    if (TickCount() <= deadline) return false;
    deadline = TickCount() + 30;
    return UpdateProgress(38, total, done) == 1;
  };
  const double ep = AtLeastOne(gProteinDielectric) / 561.0, es = AtLeastOne(gSolventDielectric) / 561.0;
  const double scale = m.gridScale > 0 ? m.gridScale : 1.0 / m.spacing[0];
  const double h = 1.0 / scale;
  const float level = m.level1;
  int64_t w = static_cast<int64_t>(std::fabs(500.0 / AtLeastOne(gSolventDielectric) * scale));
  if (w >= 1 && w < 20) w = 20;
  std::vector<float> other;
  std::vector<uint8_t> flags;
  double inv[7];
  try {
    other.assign(n, 0.0f);
    flags.assign(n, 0);
  } catch (const std::bad_alloc&) {
    ShowAlert("Not enough Memory for PB-Calculation (DelPhi).");
    return 1;
  }
  for (int k = 0; k <= 6; ++k) inv[k] = 1.0 / (es * (6 - k) + ep * k);
  if (due(5)) return 1;
  float* d = m.data.data();
  const int64_t step[6] = {1, -1, ex, -ex, ex * ey, -ex * ey};
  for (int64_t z = 0; z < ez; ++z)
    for (int64_t y = 0; y < ey; ++y)
      for (int64_t x = 0; x < ex; ++x) {
        const int64_t i = (z * ey + y) * ex + x;
        if (x == 0 || y == 0 || z == 0 || x == ex - 1 || y == ey - 1 || z == ez - 1) {
          flags[i] = 0x40;
          continue;
        }
        uint8_t f = 0;
        for (int k = 0; k < 6; ++k)
          if (d[i] + d[i + step[k]] < 2 * level) f |= static_cast<uint8_t>(1 << k);
        if (d[i] > level + 0.1f) f |= 0x80;
        flags[i] = f;
      }
  if (due(6)) return 1;
  std::fill(m.data.begin(), m.data.end(), 0.0f);
  // Charges: spread on the grid, the Coulomb value on the box faces and,
  // near each charge, as a start value.
  const bool moved = L.flags & kLayerFrameMoved;
  long dropped = 0, strange = 0;
  double strangeCharge = 0;
  const double faceFactor = 561.0 / AtLeastOne(gSolventDielectric);
  for (size_t g = 0; g < L.groups.size() && g < L.atomInfos.size(); ++g) {
    const GroupRecord* group = L.groups[g].get();
    if (!group) continue;
    const size_t records = std::min<size_t>(static_cast<size_t>(group->atomCount + group->hydrogenCount),
                                            std::min(L.atomInfos[g].size(), group->coords.size() / 3));
    for (size_t a = 0; a < records; ++a) {
      const double q = PotentialCharge(*group, L.atomInfos[g][a]);
      if (q == 0) continue;
      if (std::fabs(q) > 4) {
        if (strange++ == 0) strangeCharge = q;
        continue;
      }
      const double* c = group->atom(static_cast<int>(a));
      if (!Placed(c)) continue;
      float P[3] = {static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2])};
      if (moved) {
        const auto s = MapFloatPointFromFrame(P[0], P[1], P[2], L.frame);
        P[0] = s[0];
        P[1] = s[1];
        P[2] = s[2];
      }
      const int64_t centre = SpreadChargeOnGrid(q, P[0] * scale, P[1] * scale, P[2] * scale, m, other, dropped);
      auto add = [&](int64_t x, int64_t y, int64_t z, double floor) {
        const double dx = (m.first[0] + x) * h - P[0], dy = (m.first[1] + y) * h - P[1], dz = (m.first[2] + z) * h - P[2];
        const double r = std::max(std::sqrt(dx * dx + dy * dy + dz * dz), floor);
        d[(z * ey + y) * ex + x] += static_cast<float>(q * faceFactor / r);
      };
      for (int64_t z = 0; z < ez; ++z)
        for (int64_t y = 0; y < ey; ++y) {
          const bool faceRow = z == 0 || z == ez - 1 || y == 0 || y == ey - 1;
          for (int64_t x = 0; x < ex; x += faceRow ? 1 : ex - 1) add(x, y, z, 0.01);
        }
      if (w != 0 && centre >= 0) {
        const int64_t cx = centre % ex, cy = centre / ex % ey, cz = centre / (ex * ey);
        for (int64_t z = std::max<int64_t>(1, cz - w); z <= std::min(ez - 2, cz + w); ++z)
          for (int64_t y = std::max<int64_t>(1, cy - w); y <= std::min(ey - 2, cy + w); ++y)
            for (int64_t x = std::max<int64_t>(1, cx - w); x <= std::min(ex - 2, cx + w); ++x) add(x, y, z, 0.5);
      }
    }
    if (due(static_cast<long>(g) + 8)) return 1;
  }
  if (strange) {
    char text[120];
    std::snprintf(text, sizeof text, "Strange atom charge found - ignored: %.3f", strangeCharge);
    ShowAlert(text);
  }
  if (dropped) ShowAlertWithNumber("Charge position outside grid - ignored.", dropped);
  CloseProgress();
  // Sources: scale * inv[k] * 4 pi * charge at the charged points, in the
  // spread charges' buffer.
  for (size_t i = 0; i < n; ++i)
    if (other[i] != 0) {
      int k = 0;
      for (int b = 0; b < 6; ++b) k += (flags[i] >> b) & 1;
      other[i] = static_cast<float>(scale * inv[k] * 4 * kPi * other[i]);
    }
  // A point's new value is the sum over its six links of the neighbour's
  // value times the link's weight (its dielectric over the point's sum of
  // dielectrics), plus its source: the weights of each pattern of inside
  // links, once.
  float weight[64][6];
  for (int f = 0; f < 64; ++f) {
    int k = 0;
    for (int b = 0; b < 6; ++b) k += (f >> b) & 1;
    for (int b = 0; b < 6; ++b) weight[f][b] = static_cast<float>(((f >> b) & 1 ? ep : es) * inv[k]);
  }
  const float* source = other.data();
  const uint8_t* pattern = flags.data();
  m.level1 = 1.6f;
  m.level2 = -1.6f;
  m.level1On = m.level2On = 1;
  SetRGBColor(m.level1Color, 0, 0, 1);
  SetRGBColor(m.level2Color, 1, 0, 0);
  m.sigma = 1.0f;
  m.region = 0;
  for (int k = 0; k < 3; ++k) {
    m.fromSection[k] = m.first[k];
    m.toSection[k] = m.last[k];
  }
  // Successive over-relaxation in place, the points of even x + y + z
  // first, then the odd ones (each half reads only the other half), with
  // the factor that suits the plain Laplace equation on this box. The box
  // faces keep their values.
  const double rho = (std::cos(kPi / static_cast<double>(ex - 1)) + std::cos(kPi / static_cast<double>(ey - 1)) +
                      std::cos(kPi / static_cast<double>(ez - 1))) / 3;
  const float omega = static_cast<float>(2 / (1 + std::sqrt(std::max(0.0, 1 - rho * rho))));
  deadline = TickCount() + 30;
  double change = 999;
  int sweeps = 0;
  bool keptEarly = false;
  while (change > 0.0015 && sweeps < 2000) {
    float largest = 0;
    for (int colour = 0; colour < 2; ++colour)
      for (int64_t z = 1; z < ez - 1; ++z)
        for (int64_t y = 1; y < ey - 1; ++y) {
          const int64_t row = (z * ey + y) * ex;
          for (int64_t x = 1 + ((1 + y + z + colour) & 1); x < ex - 1; x += 2) {
            const int64_t i = row + x;
            const float* w = weight[pattern[i] & 63];
            const float value = w[0] * d[i + 1] + w[1] * d[i - 1] + w[2] * d[i + step[2]] + w[3] * d[i + step[3]] +
                                w[4] * d[i + step[4]] + w[5] * d[i + step[5]] + source[i];
            const float shift = omega * (value - d[i]);
            const float delta = std::fabs(shift);
            if (!(delta <= largest)) largest = delta;  // a NaN change stays NaN
            d[i] += shift;
          }
        }
    change = largest;
    ++sweeps;
    if (!std::isfinite(change)) break;
    char text[80];
    std::snprintf(text, sizeof text, "Cycle : %d  Max. Shift: %.3f", sweeps, change);
    gResultText = text;
    gRedrawFlags |= kRedrawPromptLine;
    if (gPotentialUpdateDisplay && gPotentialUpdateCycles > 0 && sweeps >= 10 && sweeps % gPotentialUpdateCycles == 0 &&
        gMapsHooks.RedrawDisplayWindow)
      gMapsHooks.RedrawDisplayWindow();
    if (TickCount() > deadline) {
      const double progress = 100 - 15 * std::log(change / 0.0015);
      const long done = static_cast<long>(std::clamp(std::isfinite(progress) ? progress : 100.0, 0.0, 100.0));
      if (UpdateProgress(33, 100, done) == 1) {
        if (change > 0.02) return 1;
        keptEarly = true;
        break;
      }
      deadline = TickCount() + 60;
    }
  }
  gPoissonSweeps = sweeps;
  gPoissonLastChange = change;
  CloseProgress();
  if (!std::isfinite(change)) {
    ShowAlert("The Poisson-Boltzmann computation diverged.");
    return 1;
  }
  if (keptEarly) return 0;
  if (change <= 0.0015) {
    ShowAlertWithNumber("Converged. Iterations needed :", sweeps);
    return 0;
  }
  char question[160];
  std::snprintf(question, sizeof question,
                "Not converged. Max shift of %.3f after Cycle: %d. Keep this Potential Map?", change, sweeps);
  return ConfirmAlert(question) == 1 ? 0 : 1;
}

int ComputePoissonBoltzmannPotential(int layer, int slot) {
  if (!IsLoadedLayer(layer)) return 1;
  if (slot < 0 || slot >= kMapSlotCount) {
    ShowAlert("Maximum numer of Maps exceeded.");
    return 1;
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
  if (gIonicStrength != 0) {
    gIonicStrength = 0;
    ShowAlert("Ionic strength effects are not yet implemented and have been set to zero.");
  }
  gCurrentMap = slot;
  MapSlot& m = gMapSlots[slot];
  if (ComputeSurfaceGrid(layer, m, 1) != 0) {
    std::vector<float>().swap(m.data);
    gCurrentMap = 0;
    ShowAlert("Can not allocate new potential map for PB solution.");
    return 1;
  }
  ++gMapCount;
  if (SolvePoissonBoltzmann(layer, slot) != 0) {
    std::vector<float>().swap(m.data);
    m.kind = 0;
    --gMapCount;
    gCurrentMap = 0;
    return 1;
  }
  m.kind = 5;
  m.name = gLayer[layer].name.substr(0, 8) + ".phi";
  m.layer = layer;
  if (gMapPotentialToSurface && !gLayer[layer].surfaceVertices.empty()) {
    ProjectMapOnSurface(slot, layer);
    if (gMapsHooks.ColorSurfaceByPotential) gMapsHooks.ColorSurfaceByPotential(layer);
  }
  if (!gKeepPotentialMap) CloseMapSlot(slot);
  return 0;
}
