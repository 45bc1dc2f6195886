// Shared by the surface reader fuzz targets: a quiet start with a small
// layer, and the checks every surface read must pass.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "maps/cavities.h"
#include "model/alerts.h"
#include "model/layer_lifecycle.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"

inline void StartSurfaceFuzzing() {
  static bool ready = [] {
    AlertPresenter silent;
    silent.note = [](const std::string&, bool) {};
    silent.question = [](const std::string&, bool) { return 1; };
    SetAlertPresenter(silent);
    if (InitApplicationState(1024, 768) != 1) std::abort();
    ResetLayerRecord(0);
    gLastLayer = 0;
    GroupRecord& g = AppendGroup(gLayer[0]);
    ResizeGroupAtoms(g, gLayer[0].atomInfos.back(), 1, 0);
    return true;
  }();
  (void)ready;
}

// A surface read with result 0 names only its own vertices; cavities can
// be searched and measured on it. A refused one leaves no surface.
inline void CheckReadSurface(int result) {
  LayerRecord& L = gLayer[0];
  if (result != 0) {
    if (!L.surfaceVertices.empty() || !L.surfaceTriangles.empty()) std::abort();
    return;
  }
  for (const SurfaceTriangle& t : L.surfaceTriangles)
    for (int32_t v : t.vertex)
      if (v < 0 || static_cast<size_t>(v) >= L.surfaceVertices.size()) std::abort();
  if (L.surfaceVertices.size() < 5000) {
    BuildCavityRecords(0);
    for (const SurfaceTriangle& t : L.surfaceTriangles)
      if (t.patch > static_cast<uint32_t>(L.cavityCount)) std::abort();
  }
  FreeLayerSurface(0);
}
