// Loading arbitrary text through the layer loader for the fuzz targets:
// every layer and model of the text in turn, and the checks every loaded
// layer must pass (coordinates and atom records as its counts say, bonds and
// polar hydrogens naming atoms that exist).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/alerts.h"
#include "model/pdb_reader.h"
#include "model/settings.h"
#include "model/state.h"

inline void CheckLayer(int layer) {
  const LayerRecord& L = gLayer[layer];
  if (L.atomInfos.size() != L.groups.size()) std::abort();
  for (int g = 0; g < L.groupCount(); ++g) {
    const GroupRecord& group = *L.groups[g];
    size_t slots = static_cast<size_t>(group.atomCount + group.hydrogenCount);
    if (group.coords.size() != 3 * slots || L.atomInfos[g].size() != slots) std::abort();
    for (const GroupBond& b : group.bonds) {
      if (b.partnerGroup >= static_cast<uint32_t>(L.groupCount())) std::abort();
      if (b.atom >= static_cast<uint32_t>(group.atomCount)) std::abort();
      if (b.partnerAtom >= static_cast<uint32_t>(L.groups[b.partnerGroup]->atomCount)) std::abort();
    }
  }
  for (const PolarHydrogen& h : L.polarHydrogens) {
    if (h.group >= static_cast<uint32_t>(L.groupCount())) std::abort();
    if (L.groups[h.group]->atomCount > 0 && h.atom >= static_cast<uint32_t>(L.groups[h.group]->atomCount)) std::abort();
  }
}

inline void LoadAll(std::string_view text, bool rawSequence) {
  for (int i = 0; i < kMaxLayers; ++i) ResetLayerRecord(i);
  gLastLayer = -1;
  gModelsLoaded = 0;
  gLoadAsRawSequence = rawSequence ? 1 : 0;
  long resume = 0;
  for (int layer = 0; layer < 8; ++layer) {
    gLastLayer = layer;
    gLayer[layer].name = "fuzz";
    if (LoadLayerText(layer, nullptr, text, "fuzz", &resume, 1, 1) == kLoadDone) CheckLayer(layer);
    if (resume == 0) break;
  }
  gLoadAsRawSequence = 0;
  ClearAlertLog();
}

