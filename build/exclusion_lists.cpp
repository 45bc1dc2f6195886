// Freeing the per-atom exclusion lists of a layer.
#include "build/exclusion_lists.h"

#include "model/state.h"

void FreeAtomExclusionLists(int layer) {
  if (!IsLoadedLayer(layer)) return;
  for (auto& infos : gLayer[layer].atomInfos)
    for (AtomInfo& info : infos) {
      info.exclusions.clear();
      info.exclusions.shrink_to_fit();
    }
}
