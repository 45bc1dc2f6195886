// The alignment model's small operations used by the Align window (see
// alignment.h).
#include "analysis/alignment.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <string_view>
#include <vector>

#include "analysis/substitution_matrix.h"
#include "model/alerts.h"
#include "model/file_handle.h"
#include "model/settings.h"
#include "model/state.h"
#include "analysis/layer_alignment.h"

// Answers questions about the alignment from the column number stored in each group, and edits the
// selection flags of groups. The queries walk the groups on each call, so a change of columns
// shows at the next one. Range selections first turn 1-based amino-acid positions into group
// indices and, for the other layers, into a span of columns. BuildAlignmentRowOrder has to run
// again after layers or their rows change, because it rewrites the row table, the layers' row
// numbers and the reference layer together.
int32_t gAlignRowOrder[kMaxLayers] = {};
uint8_t gAlignSecondaryStructureMode = 0;

namespace {

bool IsStructureLayer(int layer) { return IsLoadedLayer(layer) && !(gLayer[layer].flags & kLayerRawSequence); }

// The amino acids of a layer in list order (1-based position p is entry p-1).
std::vector<int> AminoAcids(const LayerRecord& L) {
  std::vector<int> out;
  for (int g = 0; g < L.groupCount(); ++g)
    if (IsAlignedAminoAcid(*L.groups[g])) out.push_back(g);
  return out;
}

// Groups a..b (1-based amino-acid positions, either order), clamped.
bool AminoAcidSpan(const std::vector<int>& amino, int a, int b, int& first, int& last) {
  // Leaving on an empty list also keeps std::clamp valid below, since its upper bound must not be
  // less than 1.
  if (amino.empty()) return false;
  if (a > b) std::swap(a, b);
  // With 5 amino acids, a = 9 and b = 3 are swapped to 3 and 9, then clamped to 3 and 5, so
  // entries 2 and 4 of the list are taken.
  a = std::clamp(a, 1, static_cast<int>(amino.size()));
  b = std::clamp(b, 1, static_cast<int>(amino.size()));
  first = amino[static_cast<size_t>(a - 1)];
  last = amino[static_cast<size_t>(b - 1)];
  return true;
}

// The columns spanned by the layer's amino acids a..b.
bool ColumnSpan(int layer, int a, int b, uint32_t& low, uint32_t& high) {
  if (!IsLoadedLayer(layer)) return false;
  const LayerRecord& L = gLayer[layer];
  int first = 0, last = 0;
  if (!AminoAcidSpan(AminoAcids(L), a, b, first, last)) return false;
  // Starting low above high makes the final test fail when no group of the range has a column.
  low = UINT32_MAX;
  high = 0;
  for (int g = first; g <= last; ++g) {
    const uint32_t c = L.groups[g]->alignColumn;
    // The end groups themselves may lack a column, so the span is the minimum and maximum over the
    // whole range.
    if (c == kNotAligned) continue;
    low = std::min(low, c);
    high = std::max(high, c);
  }
  return low <= high;
}

// The source layer is left alone, as its own selection is handled by position. exclusive only
// matters when selecting, and a range without columns changes no flags at all.
void MarkColumns(int layer, int a, int b, bool select, bool exclusive) {
  uint32_t low = 0, high = 0;
  if (!ColumnSpan(layer, a, b, low, high)) return;
  for (int l = 0; l <= gLastLayer; ++l) {
    if (l == layer) continue;
    for (auto& g : gLayer[l].groups) {
      const bool inside = g->alignColumn != kNotAligned && g->alignColumn >= low && g->alignColumn <= high;
      if (inside) g->flags = select ? (g->flags | kGroupSelected) : (g->flags & ~kGroupSelected);
      else if (select && exclusive) g->flags &= ~kGroupSelected;
    }
  }
}

}  // namespace

bool IsAlignedAminoAcid(const GroupRecord& group) { return group.code >= 'A' && group.code <= 'Y'; }

void BuildAlignmentRowOrder() {
  // The structure layers in the order of their rows; rows left free by a
  // closed layer, or given twice, close up, so every row shows a layer.
  std::vector<int> order;
  for (int l = 0; l <= gLastLayer && l < kMaxLayers; ++l)
    if (IsStructureLayer(l)) order.push_back(l);
  // Layers sharing a row keep their index order. If layers 0, 1 and 2 hold rows 3, 1 and 1, the
  // order becomes 1, 2, 0, their rows become 2, 0 and 1, and layer 1 is the reference.
  std::stable_sort(order.begin(), order.end(), [](int a, int b) { return gLayer[a].alignRow < gLayer[b].alignRow; });
  for (size_t row = 0; row < order.size(); ++row) {
    gAlignRowOrder[row] = order[row];
    gLayer[order[row]].alignRow = static_cast<int32_t>(row);
  }
  if (!order.empty()) gReferenceLayer = order[0];
}

int CountStructureLayers() {
  int n = 0;
  for (int l = 0; l <= gLastLayer; ++l) n += IsStructureLayer(l) ? 1 : 0;
  return n;
}

int RawSequenceLayer() {
  for (int l = 0; l <= gLastLayer; ++l)
    if (gLayer[l].flags & kLayerRawSequence) return l;
  return -1;
}

int CheckAlignmentOrder(int layer) {
  if (!IsLoadedLayer(layer)) return 0;
  LayerRecord& L = gLayer[layer];
  // Signed and 64 bits wide, so that -1 lies below column 0 and any 32-bit column still fits.
  int64_t last = -1;
  for (const auto& g : L.groups) {
    if (g->alignColumn == kNotAligned) continue;
    // A group that is not an amino acid is not tested, but its column still becomes the value the
    // next amino acid must exceed. Equal columns fail too: 4, 5, 5 stops at the third residue.
    if (!IsAlignedAminoAcid(*g) || g->alignColumn > last) {
      last = g->alignColumn;
      continue;
    }
    ShowAlertWithNumber(
        "Impossible to generate the alignment, please report which files you were trying to align. "
        "DebugInfo: CHECK lastindex = ",
        static_cast<long>(last));
    ResetLayerAlignment(layer);
    return 1;
  }
  return 0;
}

uint32_t FindGroupByColumn(int layer, uint32_t column, uint32_t start) {
  // Groups without a column store kNotAligned itself, so searching for it would match them.
  if (!IsLoadedLayer(layer) || column == kNotAligned) return kNotAligned;
  const LayerRecord& L = gLayer[layer];
  for (uint32_t g = start; g < L.groups.size(); ++g)
    if (L.groups[g]->alignColumn == column) return g;
  return kNotAligned;
}

char AlignmentCharAt(int layer, uint32_t column, uint32_t& cursor) {
  if (!IsLoadedLayer(layer)) return ' ';
  const LayerRecord& L = gLayer[layer];
  if (column >= L.alignLength || L.groups.empty()) return ' ';
  // Once a letter has been returned the cursor is at least 1 and this test is skipped, so a caller
  // must begin each row with 0 and ask for rising columns.
  if (cursor == 0) {
    // Left of the layer's first column (a first group without a column,
    // such as a HET group, is passed over).
    for (const auto& g : L.groups)
      if (g->alignColumn != kNotAligned) {
        if (column < g->alignColumn) return ' ';
        break;
      }
  }
  for (uint32_t g = cursor; g < L.groups.size(); ++g) {
    const GroupRecord& group = *L.groups[g];
    if (group.alignColumn == kNotAligned) continue;
    // Amino-acid columns rise along the layer, so a larger one proves a gap. Other groups may lie
    // out of order and do not end the search.
    if (group.alignColumn > column && IsAlignedAminoAcid(group)) break;
    if (group.alignColumn != column) continue;
    if (group.flags & kGroupHHT) return '<';
    if (group.flags & kGroupOXT) return '>';
    if (gAlignSecondaryStructureMode)
      return (group.flags & kGroupHelix) ? 'h' : (group.flags & kGroupStrand) ? 's' : ' ';
    // Only a returned letter moves the cursor; a gap leaves it. With residues at columns 0, 1 and
    // 4, the cursor is 2 after column 1, columns 2 and 3 give '-', and column 4 finds group 2.
    cursor = g + 1;
    return group.code;
  }
  return gAlignSecondaryStructureMode ? ' ' : '-';
}

int SelectAminoAcidRange(int layer, int a, int b, bool toggle, bool exclusive) {
  if (!IsLoadedLayer(layer)) return 1;
  LayerRecord& L = gLayer[layer];
  int first = 0, last = 0;
  if (!AminoAcidSpan(AminoAcids(L), a, b, first, last)) return 1;
  // This runs before the exclusive clearing, so toggling a range off leaves the selection outside
  // it untouched.
  if (toggle) {
    for (int g = first; g <= last; ++g)
      if (IsAlignedAminoAcid(*L.groups[g]) && (L.groups[g]->flags & kGroupSelected)) {
        DeselectAminoAcidRange(layer, a, b);
        return 0;
      }
  }
  if (exclusive)
    for (auto& g : L.groups) g->flags &= ~kGroupSelected;
  for (int g = first; g <= last; ++g)
    if (IsAlignedAminoAcid(*L.groups[g])) L.groups[g]->flags |= kGroupSelected;
  return 1;
}

void DeselectAminoAcidRange(int layer, int a, int b) {
  if (!IsLoadedLayer(layer)) return;
  LayerRecord& L = gLayer[layer];
  int first = 0, last = 0;
  if (!AminoAcidSpan(AminoAcids(L), a, b, first, last)) return;
  for (int g = first; g <= last; ++g)
    if (IsAlignedAminoAcid(*L.groups[g])) L.groups[g]->flags &= ~kGroupSelected;
}

void SelectColumnRangeInOtherLayers(int layer, int a, int b, bool exclusive) { MarkColumns(layer, a, b, true, exclusive); }
void DeselectColumnRangeInOtherLayers(int layer, int a, int b) { MarkColumns(layer, a, b, false, false); }

bool SubstitutionScore(char a, char b, int* score) {
  const std::string_view alphabet = kMatrixAlphabet;
  if (alphabet.find(a) == std::string_view::npos || alphabet.find(b) == std::string_view::npos) return false;
  // A null score turns the call into a plain test of the two letters.
  if (score) *score = MatrixScore(a, b);
  return true;
}

double ComputeBackboneRmsd(int layer1, int group1, int layer2, int group2) {
  if (!IsLoadedLayer(layer1) || !IsLoadedLayer(layer2)) return 9999;
  const LayerRecord &A = gLayer[layer1], &B = gLayer[layer2];
  if (group1 < 0 || group1 >= A.groupCount() || group2 < 0 || group2 >= B.groupCount()) return 9999;
  const GroupRecord &g = *A.groups[group1], &h = *B.groups[group2];
  if (!IsAlignedAminoAcid(g) || !IsAlignedAminoAcid(h) || g.atomCount < 4 || h.atomCount < 4) return 9999;
  double sum = 0;
  for (int a = 0; a < 4; ++a)
    for (int k = 0; k < 3; ++k) {
      const double p = g.atom(a)[k], q = h.atom(a)[k];
      // Written as a negated comparison so that a NaN coordinate is refused along with a huge one.
      if (!(std::fabs(p) < 9e80 && std::fabs(q) < 9e80)) return 9999;
      sum += (p - q) * (p - q);
    }
  // The divisor is the 4 atoms, not the 12 coordinates: if each atom is off by 3 in x and 4 in y,
  // the sum is 100 and the result 5.
  return std::sqrt(sum / 4);
}

