// Smoothing of a layer's per-group energies and the scale of their curve.
#include "model/group_energies.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"

// Each group owns two consecutive floats, the raw energy at 2i and the smoothed one at 2i + 1.
// Only the second is written, so a repeated call starts again from the raw values.
void SmoothGroupEnergies(int layer, int h) {
  if (!IsLoadedLayer(layer)) return;
  LayerRecord& L = gLayer[layer];
  const int k = gEnergyKind;
  if (!L.energies || k < 0 || k > 3) return;
  std::vector<float>& e = L.energies->groupEnergies[k];
  const int n = static_cast<int>(e.size() / 2);
  if (n == 0) return;
  h = std::max(h, 0);
  for (int i = 0; i < n; ++i) e[2 * static_cast<size_t>(i) + 1] = e[2 * static_cast<size_t>(i)];
  // Needs a full window of 2h + 1 groups: n = 5, h = 1 averages groups 1 to 3, and n <= 2h
  // averages none.
  for (int i = h; i < n - h; ++i) {
    double sum = 0;
    for (int j = i - h; j <= i + h; ++j) sum += e[2 * static_cast<size_t>(j)];
    e[2 * static_cast<size_t>(i) + 1] = static_cast<float>(sum / (2 * h + 1));
  }
  double low = 9999.99, high = -9999.99;
  for (int i = 0; i < n; ++i) {
    low = std::min(low, static_cast<double>(e[2 * static_cast<size_t>(i) + 1]));
    high = std::max(high, static_cast<double>(e[2 * static_cast<size_t>(i) + 1]));
  }
  const double m = std::max(std::fabs(low), std::fabs(high));
  // The largest smoothed magnitude scales to 70: m = 3.5 gives 20. An all-zero curve gets 0,
  // avoiding the division.
  L.energies->plotScales[k] = m > 0 ? static_cast<float>(140 / (2 * m)) : 0.0f;
}
