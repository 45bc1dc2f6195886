// Shared by the map reader fuzz targets: a quiet start, and the checks
// every read map must pass before it is contoured once.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "maps/contour.h"
#include "model/alerts.h"
#include "model/map_slots.h"
#include "model/settings.h"
#include "model/state.h"

inline void StartMapFuzzing() {
  static bool ready = [] {
    AlertPresenter silent;
    silent.note = [](const std::string&, bool) {};
    SetAlertPresenter(silent);
    if (InitApplicationState(1024, 768) != 1) std::abort();
    return true;
  }();
  (void)ready;
  gCurrentMap = 0;
  ResetMapSlotDefaults(gMapSlots[0]);
}

// A map read with result 0 holds a grid of its extents, its bounds agree,
// and it contours without fault; a refused one holds no grid.
inline void CheckReadMap(int result) {
  MapSlot& slot = gMapSlots[0];
  if (result != 0) {
    if (!slot.data.empty()) std::abort();
    return;
  }
  uint64_t n = 1;
  for (int k = 0; k < 3; ++k) {
    if (slot.extent[k] <= 0 || static_cast<int64_t>(slot.last[k]) - slot.first[k] + 1 != slot.extent[k]) std::abort();
    n *= static_cast<uint64_t>(slot.extent[k]);
  }
  if (n != slot.data.size()) std::abort();
  slot.region = 0;
  gOutputTarget = kTargetSurface;
  ContourGrid(slot.sigma > 0 ? slot.sigma : 0.5f);
  gOutputTarget = kTargetOpenGL;
}
