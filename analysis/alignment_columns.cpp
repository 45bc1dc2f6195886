// Shifting alignment columns (see alignment_columns.h).
#include "analysis/alignment_columns.h"

#include "model/records.h"
#include "model/state.h"

// Moves amino-acid columns in place, computing in signed 64 bits so that a negative n stops at 0
// instead of wrapping: column 5 with n = -7 becomes 0. The length changes by n even in a layer
// where no column moved.
void ShiftColumns(int n, uint32_t from, int kind) {
  for (int l = 0; l <= gLastLayer && l < kMaxLayers; ++l) {
    LayerRecord& L = gLayer[l];
    const bool raw = L.flags & kLayerRawSequence;
    if ((kind == kRawSequenceLayers && !raw) || (kind == kStructureLayers && raw)) continue;
    for (auto& g : L.groups) {
      if (g->alignColumn == kNotAligned || g->alignColumn < from) continue;
      if (!(g->code >= 'A' && g->code <= 'Y')) continue;
      const int64_t column = static_cast<int64_t>(g->alignColumn) + n;
      g->alignColumn = column < 0 ? 0 : static_cast<uint32_t>(column);
    }
    const int64_t length = static_cast<int64_t>(L.alignLength) + n;
    L.alignLength = length < 0 ? 0 : static_cast<uint32_t>(length);
  }
}
