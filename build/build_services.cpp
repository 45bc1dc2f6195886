// The model-building library's entries in the model's hook table.
#include "build/build_services.h"

#include <vector>

#include "build/force_field.h"
#include "build/hydrogens.h"
#include "build/loop_results.h"
#include "build/loop_search.h"
#include "build/mutation.h"
#include "build/torsion_edit.h"
#include "model/services.h"
#include "model/state.h"

namespace {

// The loop search names its anchors by index: they follow their groups. A
// list whose anchors went, or between which groups came or went, no longer
// describes the layer's loop and is given up as when its layer closes.
void FollowLoopAnchors(int layer, const std::vector<int>& newIndex) {
  FollowLoopOriginGroups(layer, newIndex);
  if (layer != gLoopSearchLayer) return;
  const auto follow = [&](int64_t g) {
    return g >= 0 && static_cast<size_t>(g) < newIndex.size() ? newIndex[static_cast<size_t>(g)] : -1;
  };
  const int start = follow(gLoopStart), end = follow(static_cast<int64_t>(gLoopStart) + gLoopLength);
  if (start >= 0) gLoopStart = start;
  if (gLoopsFound != 0 && (start < 0 || end < 0 || end - start != gLoopLength)) gLoopsFound = 0;
}

}  // namespace

void InstallBuildServices() {
  gServices.FreeTorsionBuffers = FreeTorsionBuffers;
  gServices.InitForceField = InitForceField;
  gServices.FreeForceField = FreeForceField;
  gServices.AddBuiltAtomHydrogens = AddBuiltAtomHydrogens;
  gServices.FollowRenumberedGroups = FollowLoopAnchors;
}
