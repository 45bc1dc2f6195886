// Sequence and structural alignment of layers, gap filling and the
// selections along the alignment (see layer_alignment.h).
#include "analysis/layer_alignment.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/alignment.h"
#include "analysis/alignment_columns.h"
#include "analysis/pick_state.h"
#include "analysis/sim_align.h"
#include "analysis/substitution_matrix.h"
#include "analysis/superposition.h"
#include "model/alerts.h"
#include "model/group_table_edits.h"
#include "model/hydrogen_edits.h"
#include "model/layer_geometry.h"
#include "model/layer_lifecycle.h"
#include "model/records.h"
#include "model/services.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/undo_records.h"

namespace {

// Seed pairs: both CA distances within 8 A^2; extension while below 9 A^2.
constexpr double kSeedDistance2 = 8.0;
constexpr double kExtendDistance2 = 9.0;

struct SavedLayer {
  std::vector<uint32_t> columns;
  uint32_t length = 0;
};
std::vector<SavedLayer> gSavedAlignment;

bool HasColumn(const GroupRecord& g) { return g.alignColumn != kNotAligned; }

// The CA of an amino acid (its second atom) when it has one placed.
const double* CaOf(const GroupRecord& g) {
  if (!IsAlignable(g) || g.atomCount < 2) return nullptr;
  const double* p = g.atom(1);
  return std::fabs(p[0]) < 9e80 && std::fabs(p[1]) < 9e80 && std::fabs(p[2]) < 9e80 ? p : nullptr;
}

double Distance2(const double* a, const double* b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

// Squared CA distance of two residues; above every limit when either lacks one.
double CaDistance2(const GroupRecord& a, const GroupRecord& b) {
  const double *p = CaOf(a), *q = CaOf(b);
  return p && q ? Distance2(p, q) : 1e30;
}

// Groups [first, end) of the layer as one stretch for SIM: its amino
// acids' indices and letters.
void SegmentLetters(const LayerRecord& L, int first, int end, std::vector<int>& groups, std::string& letters) {
  groups.clear();
  letters.clear();
  for (int g = first; g < end; ++g)
    if (IsAlignable(*L.groups[g])) {
      groups.push_back(g);
      letters += L.groups[g]->code;
    }
}

// The chain run c of a layer less a leading HHT and a trailing OXT.
void ChainSegment(const LayerRecord& L, int c, int& first, int& end) {
  first = L.chains[static_cast<size_t>(c)].firstGroup;
  end = L.chains[static_cast<size_t>(c) + 1].firstGroup;
  if (first < end && (L.groups[first]->flags & kGroupHHT)) ++first;
  if (end > first && (L.groups[end - 1]->flags & kGroupOXT)) --end;
}

void ClearSelection(LayerRecord& L) {
  for (auto& g : L.groups) g->flags &= ~kGroupSelected;
}

// The nearest amino acid with a column before (step -1) or after (+1)
// group g; -1 when none.
int NearestAligned(const LayerRecord& L, int g, int step) {
  for (int i = g + step; i >= 0 && i < L.groupCount(); i += step)
    if (IsAlignable(*L.groups[i]) && HasColumn(*L.groups[i])) return i;
  return -1;
}

// The reference group holding the column of layer group g, -1 when g has
// none or no reference group holds it.
int ReferenceGroupAt(int reference, const LayerRecord& L, int g) {
  if (g < 0) return -1;
  const uint32_t found = FindGroupByColumn(reference, L.groups[g]->alignColumn);
  return found == kNotAligned ? -1 : static_cast<int>(found);
}

// Walks R's groups from a start hint to the one with the column; -1 when
// none. hint keeps the position of the last hit for the next search.
int FindFrom(const LayerRecord& R, uint32_t column, int& hint) {
  const int n = R.groupCount();
  for (int k = 0; k < n; ++k) {
    const int i = (hint + k) % n;
    if (R.groups[i]->alignColumn == column) {
      hint = i;
      return i;
    }
  }
  return -1;
}

bool Similar(char reference, char letter) {
  if (letter == ' ') return false;
  if (reference == letter) return true;
  const char* r = std::strchr(kMatrixAlphabet, reference);
  const char* l = std::strchr(kMatrixAlphabet, letter);
  return r && l && *r && *l && gSubstitutionMatrix[r - kMatrixAlphabet][l - kMatrixAlphabet] >= gSimilarityThreshold;
}

}  // namespace

bool IsAlignable(const GroupRecord& group) {
  return group.code >= 'A' && group.code <= 'Y' && !(group.flags & (kGroupHHT | kGroupOXT));
}

int ResetLayerAlignment(int layer) {
  if (!IsLoadedLayer(layer)) return 0;
  LayerRecord& L = gLayer[layer];
  uint32_t column = 0;
  for (auto& g : L.groups) g->alignColumn = IsAlignable(*g) ? column++ : kNotAligned;
  L.alignLength = static_cast<uint32_t>(L.groupCount());
  return L.groupCount();
}

void SaveAlignment() {
  gSavedAlignment.assign(static_cast<size_t>(kMaxLayers), {});
  for (int l = 0; l <= gLastLayer && l < kMaxLayers; ++l) {
    SavedLayer& saved = gSavedAlignment[static_cast<size_t>(l)];
    for (const auto& g : gLayer[l].groups) saved.columns.push_back(g->alignColumn);
    saved.length = gLayer[l].alignLength;
  }
}

void RestoreAlignment() {
  for (int l = 0; l <= gLastLayer && l < static_cast<int>(gSavedAlignment.size()); ++l) {
    const SavedLayer& saved = gSavedAlignment[static_cast<size_t>(l)];
    LayerRecord& L = gLayer[l];
    // A layer changed since the save (groups added or removed) is numbered
    // afresh rather than given columns of other groups.
    if (saved.columns.size() != L.groups.size()) {
      ResetLayerAlignment(l);
      continue;
    }
    for (size_t g = 0; g < L.groups.size(); ++g) L.groups[g]->alignColumn = saved.columns[g];
    L.alignLength = saved.length;
  }
}

namespace {

// Selects in both layers the stretches of the alignment's blocks (all of
// them for block -1, else block b); the first call of a fit deselects every
// other group of both layers.
void SelectBlocks(LayerRecord& R, LayerRecord& L, const std::vector<int>& groupsR, const std::vector<int>& groupsL,
                  const std::vector<AlignmentBlock>& blocks, int block, bool& firstBlock) {
  for (int b = 0; b < static_cast<int>(blocks.size()); ++b) {
    if (block >= 0 && b != block) continue;
    if (firstBlock) {
      ClearSelection(R);
      ClearSelection(L);
      firstBlock = false;
    }
    const AlignmentBlock& k = blocks[static_cast<size_t>(b)];
    for (int p = k.start1; p <= k.end1; ++p) R.groups[groupsR[static_cast<size_t>(p - 1)]]->flags |= kGroupSelected;
    for (int p = k.start2; p <= k.end2; ++p) L.groups[groupsL[static_cast<size_t>(p - 1)]]->flags |= kGroupSelected;
  }
}

// A chain's name for the status text: its letter, or its number from 1
// when the letter is blank.
std::string ChainName(const LayerRecord& L, int c) {
  const char letter = L.groups[L.chains[static_cast<size_t>(c)].firstGroup]->chain;
  return letter != ' ' && letter != '\0' ? std::string(1, letter) : std::to_string(c + 1);
}

// One raw-sequence chain aligned on one template chain.
struct ChainMatch {
  bool usable = false;  // both long enough and SIM found an alignment
  bool matches = false;  // the alignment pairs enough of the chains to thread one on the other
  int32_t score = 0;
  std::vector<int> groupsR, groupsL;
  AlignmentResults results;
};

// An alignment pairs enough residues to thread a chain on another when it
// covers half the shorter of the two (and at least four residues): a
// local alignment of a few residues between unrelated chains scores too,
// and a chain threaded on it would be a chain on a stranger's backbone.
bool PairsEnough(const ChainMatch& m) {
  int pairs = 0;
  for (const AlignmentBlock& k : m.results[0].blocks) pairs += k.end2 - k.start2 + 1;
  const size_t shorter = std::min(m.groupsL.size(), m.groupsR.size());
  return pairs >= 4 && 2 * static_cast<size_t>(pairs) >= shorter;
}

// The assignment of rows to columns (each at most once) with the largest
// total weight, by the Hungarian method; weight[r][c] < 0 forbids a pair.
// result[r] is the column of row r, -1 when it has none.
std::vector<int> BestAssignment(const std::vector<std::vector<int64_t>>& weight, int columns) {
  const int rows = static_cast<int>(weight.size());
  std::vector<int> result(static_cast<size_t>(rows), -1);
  if (rows == 0 || columns == 0) return result;
  // Square costs: a forbidden pair and a padding cell cost as much as
  // leaving the row unassigned.
  const int n = std::max(rows, columns);
  int64_t top = 0;
  for (const auto& row : weight)
    for (int64_t w : row) top = std::max(top, w);
  auto cost = [&](int r, int c) -> int64_t {
    if (r >= rows || c >= columns) return top + 1;
    const int64_t w = weight[static_cast<size_t>(r)][static_cast<size_t>(c)];
    return w < 0 ? top + 1 : top - w;
  };
  constexpr int64_t kInfinite = INT64_MAX / 4;
  std::vector<int64_t> u(static_cast<size_t>(n) + 1, 0), v(static_cast<size_t>(n) + 1, 0);
  std::vector<int> p(static_cast<size_t>(n) + 1, 0), way(static_cast<size_t>(n) + 1, 0);
  for (int i = 1; i <= n; ++i) {
    p[0] = i;
    int j0 = 0;
    std::vector<int64_t> minv(static_cast<size_t>(n) + 1, kInfinite);
    std::vector<bool> used(static_cast<size_t>(n) + 1, false);
    do {
      used[static_cast<size_t>(j0)] = true;
      const int i0 = p[static_cast<size_t>(j0)];
      int64_t delta = kInfinite;
      int j1 = 0;
      for (int j = 1; j <= n; ++j) {
        if (used[static_cast<size_t>(j)]) continue;
        const int64_t current = cost(i0 - 1, j - 1) - u[static_cast<size_t>(i0)] - v[static_cast<size_t>(j)];
        if (current < minv[static_cast<size_t>(j)]) {
          minv[static_cast<size_t>(j)] = current;
          way[static_cast<size_t>(j)] = j0;
        }
        if (minv[static_cast<size_t>(j)] < delta) {
          delta = minv[static_cast<size_t>(j)];
          j1 = j;
        }
      }
      for (int j = 0; j <= n; ++j) {
        if (used[static_cast<size_t>(j)]) {
          u[static_cast<size_t>(p[static_cast<size_t>(j)])] += delta;
          v[static_cast<size_t>(j)] -= delta;
        } else {
          minv[static_cast<size_t>(j)] -= delta;
        }
      }
      j0 = j1;
    } while (p[static_cast<size_t>(j0)] != 0);
    do {
      const int j1 = way[static_cast<size_t>(j0)];
      p[static_cast<size_t>(j0)] = p[static_cast<size_t>(j1)];
      j0 = j1;
    } while (j0 != 0);
  }
  for (int j = 1; j <= n; ++j) {
    const int r = p[static_cast<size_t>(j)] - 1, c = j - 1;
    if (r >= 0 && r < rows && c < columns && weight[static_cast<size_t>(r)][static_cast<size_t>(c)] >= 0)
      result[static_cast<size_t>(r)] = c;
  }
  return result;
}

// Puts the chains of a layer in the order given (chain indices of its
// chain table), keeping every reference to its groups true. The raw
// sequence's chains follow the template chains they thread on, as the
// alignment's columns rise along both layers.
void PutChainsInOrder(int layer, const std::vector<int>& order) {
  LayerRecord& L = gLayer[layer];
  const int n = L.groupCount();
  std::vector<int> oldOf;  // old index of each new position
  oldOf.reserve(static_cast<size_t>(n));
  for (int c : order)
    for (int g = L.chains[static_cast<size_t>(c)].firstGroup; g < L.chains[static_cast<size_t>(c) + 1].firstGroup; ++g)
      oldOf.push_back(g);
  if (static_cast<int>(oldOf.size()) != n) return;
  std::vector<int> newIndex(static_cast<size_t>(n), -1);
  for (int k = 0; k < n; ++k) newIndex[static_cast<size_t>(oldOf[static_cast<size_t>(k)])] = k;
  bool moved = false;
  for (int k = 0; k < n; ++k) moved = moved || newIndex[static_cast<size_t>(k)] != k;
  if (!moved) return;
  ReorderLayerGroups(layer, newIndex);
  ClearUndo();
  MarkLayerChanged(layer);
  gRedrawFlags |= kRedrawPanelRows | kRedrawAlign | kRedrawDisplay;
}

// The amino acids of the raw layer's chain c (less its pseudo-groups).
std::vector<int> ChainResidues(const LayerRecord& L, int c) {
  int first = 0, end = 0;
  ChainSegment(L, c, first, end);
  std::vector<int> groups;
  std::string letters;
  SegmentLetters(L, first, end, groups, letters);
  return groups;
}

// Opens `count` empty columns in every layer at column `at` and gives them,
// in order, to the raw residues listed.
void FreshColumns(LayerRecord& M, const std::vector<int>& residues, uint32_t at) {
  if (residues.empty()) return;
  ShiftColumns(static_cast<int>(residues.size()), at, kAllLayers);
  for (size_t k = 0; k < residues.size(); ++k) M.groups[static_cast<size_t>(residues[k])]->alignColumn = at + static_cast<uint32_t>(k);
}

// The raw sequence's chains go onto the template chains they match best,
// in any order: every raw chain is aligned by SIM on every template chain,
// and of the pairs that pair enough residues (PairsEnough) the one-to-one
// choice of the highest total score is kept (of equal totals, chains in
// the same order). The raw layer's chains then follow the template's order.
// The status text names each raw chain, its template chain and the score
// ("SIM: A on H 604, B on L 625"), and how many residues were left
// unthreaded.
// A raw residue outside its chain's alignment takes a column of its own
// template chain where that chain has residues beyond the aligned ones,
// else a column of its own: a tag is never threaded on another chain, and
// a raw chain that matches no template chain stays unthreaded.
void FitRawSequenceByChains(int reference, int layer, int block, int& count) {
  LayerRecord &R = gLayer[reference], &L = gLayer[layer];
  BuildChainTable(reference);
  BuildChainTable(layer);
  ClearSelection(R);
  ClearSelection(L);
  const int nl = L.chainCount, nr = R.chainCount;
  std::vector<std::vector<ChainMatch>> match(static_cast<size_t>(std::max(nl, 0)),
                                             std::vector<ChainMatch>(static_cast<size_t>(std::max(nr, 0))));
  bool longRaw = false, longTemplate = false, noMemory = false, anySimilarity = false;
  std::string lettersR, lettersL;
  for (int c = 0; c < nl; ++c) {
    int firstL = 0, endL = 0;
    ChainSegment(L, c, firstL, endL);
    std::vector<int> groupsL;
    SegmentLetters(L, firstL, endL, groupsL, lettersL);
    if (groupsL.size() <= 3) continue;
    longRaw = true;
    for (int j = 0; j < nr; ++j) {
      ChainMatch& m = match[static_cast<size_t>(c)][static_cast<size_t>(j)];
      int firstR = 0, endR = 0;
      ChainSegment(R, j, firstR, endR);
      SegmentLetters(R, firstR, endR, m.groupsR, lettersR);
      if (m.groupsR.size() <= 3) continue;
      longTemplate = true;
      m.groupsL = groupsL;
      if (SimAlign(lettersR, lettersL, m.results) == kSimNoMemory) noMemory = true;
      m.usable = !m.results[0].blocks.empty();
      m.score = m.results[0].score;
      m.matches = m.usable && PairsEnough(m);
      anySimilarity = anySimilarity || m.usable;
    }
  }
  if (!longRaw || !longTemplate) {
    ShowAlert("Cannot align non peptidic sequences (or peptides with less than 4 residues)");
    return;
  }
  // Of equal scores, the pairing closest to the chains' own order.
  std::vector<std::vector<int64_t>> weight(static_cast<size_t>(nl), std::vector<int64_t>(static_cast<size_t>(nr), -1));
  for (int c = 0; c < nl; ++c)
    for (int j = 0; j < nr; ++j) {
      const ChainMatch& m = match[static_cast<size_t>(c)][static_cast<size_t>(j)];
      if (m.matches) weight[static_cast<size_t>(c)][static_cast<size_t>(j)] = int64_t(m.score) * 4096 + 4095 - std::min(4095, std::abs(c - j));
    }
  const std::vector<int> onto = BestAssignment(weight, nr);
  std::vector<std::pair<int, int>> chosen;  // (raw chain, template chain) in raw order
  for (int c = 0; c < nl; ++c)
    if (onto[static_cast<size_t>(c)] >= 0) chosen.emplace_back(c, onto[static_cast<size_t>(c)]);
  if (chosen.empty()) {
    ShowAlert(noMemory ? "Not enough mem to align with SIM200"
                       : anySimilarity ? "No chain of the sequence is similar enough to a chain of the template to be threaded on it."
                                       : "No similarity was found between the sequences of the two layers.");
    return;
  }
  for (const auto& [c, j] : chosen)
    if (block >= static_cast<int>(match[static_cast<size_t>(c)][static_cast<size_t>(j)].results[0].blocks.size())) {
      count = static_cast<int>(match[static_cast<size_t>(c)][static_cast<size_t>(j)].results[0].blocks.size());
      ShowAlertWithNumber("There is no such block in the best alignment; its blocks: ", count);
      return;
    }

  // The names and residues the status text reports, before the chains move.
  std::vector<std::string> rawNames(static_cast<size_t>(nl));
  for (int c = 0; c < nl; ++c) rawNames[static_cast<size_t>(c)] = ChainName(L, c);

  // The raw chains in the template's order; one that threads on nothing
  // stays behind the chain it followed.
  std::vector<int> order;
  {
    std::vector<std::pair<int, int>> matched = chosen;  // (template chain, raw chain)
    for (auto& [c, j] : matched) std::swap(c, j);
    std::sort(matched.begin(), matched.end());
    std::vector<std::vector<int>> after(static_cast<size_t>(nl) + 1);  // unmatched chains by the matched one before them
    int previous = -1;
    for (int c = 0; c < nl; ++c) {
      if (onto[static_cast<size_t>(c)] >= 0) previous = c;
      else after[static_cast<size_t>(previous + 1)].push_back(c);
    }
    order = after[0];
    for (const auto& [j, c] : matched) {
      order.push_back(c);
      order.insert(order.end(), after[static_cast<size_t>(c) + 1].begin(), after[static_cast<size_t>(c) + 1].end());
    }
  }
  const bool reordered = !std::is_sorted(order.begin(), order.end());
  // Group indices before the move, and after it.
  std::vector<int> newIndexOf(static_cast<size_t>(L.groupCount()));
  {
    int k = 0;
    for (int c : order)
      for (int g = L.chains[static_cast<size_t>(c)].firstGroup; g < L.chains[static_cast<size_t>(c) + 1].firstGroup; ++g)
        newIndexOf[static_cast<size_t>(g)] = k++;
  }
  for (auto& row : match)
    for (ChainMatch& m : row)
      for (int& g : m.groupsL) g = newIndexOf[static_cast<size_t>(g)];
  std::vector<std::vector<int>> residuesOf(static_cast<size_t>(nl));
  for (int c = 0; c < nl; ++c) {
    residuesOf[static_cast<size_t>(c)] = ChainResidues(L, c);
    for (int& g : residuesOf[static_cast<size_t>(c)]) g = newIndexOf[static_cast<size_t>(g)];
  }
  PutChainsInOrder(layer, order);

  // Columns: the aligned pairs first, then each chain's residues outside
  // its alignment, chain after chain in the new order.
  for (auto& g : L.groups) g->alignColumn = kNotAligned;
  bool firstBlock = true;
  for (const auto& [c, j] : chosen) {
    const ChainMatch& m = match[static_cast<size_t>(c)][static_cast<size_t>(j)];
    const std::vector<AlignmentBlock>& blocks = m.results[0].blocks;
    SelectBlocks(R, L, m.groupsR, m.groupsL, blocks, block, firstBlock);
    for (int b = 0; b < static_cast<int>(blocks.size()); ++b) {
      if (block >= 0 && b != block) continue;
      const AlignmentBlock& k = blocks[static_cast<size_t>(b)];
      for (int p = k.start1, q = k.start2; p <= k.end1 && q <= k.end2; ++p, ++q)
        L.groups[static_cast<size_t>(m.groupsL[static_cast<size_t>(q - 1)])]->alignColumn =
            R.groups[static_cast<size_t>(m.groupsR[static_cast<size_t>(p - 1)])]->alignColumn;
    }
  }
  int unthreaded = 0;
  for (int c : order) {
    const std::vector<int>& residues = residuesOf[static_cast<size_t>(c)];
    const int j = onto[static_cast<size_t>(c)];
    int firstAligned = -1, lastAligned = -1;
    for (int k = 0; k < static_cast<int>(residues.size()); ++k)
      if (HasColumn(*L.groups[static_cast<size_t>(residues[static_cast<size_t>(k)])])) {
        if (firstAligned < 0) firstAligned = k;
        lastAligned = k;
      }
    if (firstAligned < 0) {
      // A chain that threads on nothing: columns of its own after the raw
      // residues before it.
      uint32_t at = 0;
      for (int g = 0; g < L.groupCount(); ++g)
        if (HasColumn(*L.groups[g]) && (residues.empty() || g < residues.front())) at = std::max(at, L.groups[g]->alignColumn + 1);
      FreshColumns(L, residues, at);
      unthreaded += static_cast<int>(residues.size());
      continue;
    }
    const std::vector<int>& templateResidues = match[static_cast<size_t>(c)][static_cast<size_t>(j)].groupsR;
    auto templateIndex = [&](uint32_t column) {
      for (int t = 0; t < static_cast<int>(templateResidues.size()); ++t)
        if (R.groups[static_cast<size_t>(templateResidues[static_cast<size_t>(t)])]->alignColumn == column) return t;
      return -1;
    };
    // Leading residues: the template chain's residues before the aligned
    // ones, nearest first, then columns of their own.
    {
      const int t0 = templateIndex(L.groups[static_cast<size_t>(residues[static_cast<size_t>(firstAligned)])]->alignColumn);
      int k = firstAligned - 1, t = t0 - 1;
      for (; k >= 0 && t >= 0; --k, --t)
        L.groups[static_cast<size_t>(residues[static_cast<size_t>(k)])]->alignColumn =
            R.groups[static_cast<size_t>(templateResidues[static_cast<size_t>(t)])]->alignColumn;
      if (k >= 0) {
        const uint32_t at = L.groups[static_cast<size_t>(residues[static_cast<size_t>(k + 1)])]->alignColumn;
        FreshColumns(L, std::vector<int>(residues.begin(), residues.begin() + k + 1), at);
        unthreaded += k + 1;
      }
    }
    // Trailing residues likewise after the aligned ones.
    {
      const int t0 = templateIndex(L.groups[static_cast<size_t>(residues[static_cast<size_t>(lastAligned)])]->alignColumn);
      int k = lastAligned + 1, t = t0 + 1;
      for (; k < static_cast<int>(residues.size()) && t < static_cast<int>(templateResidues.size()); ++k, ++t)
        L.groups[static_cast<size_t>(residues[static_cast<size_t>(k)])]->alignColumn =
            R.groups[static_cast<size_t>(templateResidues[static_cast<size_t>(t)])]->alignColumn;
      if (k < static_cast<int>(residues.size())) {
        const uint32_t at = L.groups[static_cast<size_t>(residues[static_cast<size_t>(k - 1)])]->alignColumn + 1;
        FreshColumns(L, std::vector<int>(residues.begin() + k, residues.end()), at);
        unthreaded += static_cast<int>(residues.size()) - k;
      }
    }
  }
  // The residues between aligned ones of a chain.
  FillAlignmentGaps(layer);
  count = static_cast<int>(match[static_cast<size_t>(chosen.front().first)][static_cast<size_t>(chosen.front().second)].results[0].blocks.size());
  if (R.flags & kLayerRawSequence) ShowAlert("Warning: Your're about to match a structure onto the model.");
  gRedrawFlags |= kRedrawAlign;

  // SIM scores are in tenths of the matrix's units. The status text holds
  // 64 characters: several chains are named in short.
  std::string text;
  if (nl == 1) {
    text = "On template chain " + ChainName(R, chosen.front().second) + ", SIM score " +
           std::to_string(match[0][static_cast<size_t>(chosen.front().second)].score / 10);
  } else {
    text = "SIM:";
    for (int c = 0; c < nl; ++c) {
      const int j = onto[static_cast<size_t>(c)];
      text += (c == 0 ? " " : ", ") + rawNames[static_cast<size_t>(c)] + " on ";
      text += j < 0 ? "none"
                    : ChainName(R, j) + " " + std::to_string(match[static_cast<size_t>(c)][static_cast<size_t>(j)].score / 10);
    }
  }
  if (unthreaded > 0) text += "; " + std::to_string(unthreaded) + " unthreaded";
  if (reordered && text.size() + 11 <= 64) text += "; reordered";
  SetResultText(text);
}

}  // namespace

void FitBySequenceAlignment(int reference, int layer, int block, int& count) {
  count = 0;
  if (!IsLoadedLayer(reference) || !IsLoadedLayer(layer)) return;
  if (gLayer[layer].flags & kLayerRawSequence) {
    FitRawSequenceByChains(reference, layer, block, count);
    return;
  }
  LayerRecord &R = gLayer[reference], &L = gLayer[layer];
  bool firstBlock = true;
  std::vector<int> groupsR, groupsL;
  std::string lettersR, lettersL;
  AlignmentResults results;
  SegmentLetters(R, 0, R.groupCount(), groupsR, lettersR);
  SegmentLetters(L, 0, L.groupCount(), groupsL, lettersL);
  if (groupsR.size() <= 3 || groupsL.size() <= 3) {
    ShowAlert("Cannot align non peptidic sequences (or peptides with less than 4 residues)");
    return;
  }
  const int status = SimAlign(lettersR, lettersL, results);
  const std::vector<AlignmentBlock>& blocks = results[0].blocks;
  if (blocks.empty()) {
    ShowAlert(status == kSimNoMemory ? "Not enough mem to align with SIM200"
                                     : "No similarity was found between the sequences of the two layers.");
    return;
  }
  count = static_cast<int>(blocks.size());
  if (block >= count) {
    ShowAlertWithNumber("There is no such block in the best alignment; its blocks: ", count);
    return;
  }
  SelectBlocks(R, L, groupsR, groupsL, blocks, block, firstBlock);
  if (R.flags & kLayerRawSequence) ShowAlert("Warning: Your're about to match a structure onto the model.");
  const int32_t atomSet = gRmsAtomSet;
  gRmsAtomSet = 1;
  FitSelectedGroups(reference, layer);
  gRmsAtomSet = atomSet;
}

void TransferColumnsToRawSequence(int start) {
  const int m = RawSequenceLayer();
  if (m < 0 || !IsLoadedLayer(gReferenceLayer) || m == gReferenceLayer) return;
  LayerRecord &M = gLayer[m], &R = gLayer[gReferenceLayer];
  start = std::max(start, 0);
  for (int g = start; g < M.groupCount(); ++g) M.groups[g]->alignColumn = kNotAligned;
  int r = 0;
  for (int g = start; g < M.groupCount(); ++g) {
    if (!(M.groups[g]->flags & kGroupSelected) || !IsAlignable(*M.groups[g])) continue;
    while (r < R.groupCount() && !((R.groups[r]->flags & kGroupSelected) && IsAlignable(*R.groups[r]))) ++r;
    if (r >= R.groupCount()) break;
    M.groups[g]->alignColumn = R.groups[r++]->alignColumn;
  }
  FillAlignmentGaps(m);
  gRedrawFlags |= kRedrawAlign;
}

int FindClosestUnalignedPair(int reference, int layer, int& referenceGroup, int& layerGroup) {
  if (!IsLoadedLayer(reference) || !IsLoadedLayer(layer)) return 1;
  const LayerRecord &R = gLayer[reference], &L = gLayer[layer];
  double best = kSeedDistance2;
  bool found = false;
  for (int k = 0; k + 1 < L.groupCount(); ++k) {
    const GroupRecord &a = *L.groups[k], &b = *L.groups[k + 1];
    if (!IsAlignable(a) || !IsAlignable(b) || HasColumn(a) || HasColumn(b) || !CaOf(a) || !CaOf(b)) continue;
    // Between the reference residues facing the nearest aligned residues.
    const int before = ReferenceGroupAt(reference, L, NearestAligned(L, k, -1));
    const int after = ReferenceGroupAt(reference, L, NearestAligned(L, k + 1, +1));
    const int start = before < 0 ? 0 : before + 1;
    const int end = after < 0 ? R.groupCount() : after;
    for (int j = start; j + 1 < end; ++j) {
      const GroupRecord &r0 = *R.groups[j], &r1 = *R.groups[j + 1];
      if (!IsAlignable(r0) || !IsAlignable(r1) || !HasColumn(r0) || !HasColumn(r1)) continue;
      const double d1 = CaDistance2(r0, a);
      if (d1 >= best || CaDistance2(r1, b) > kSeedDistance2) continue;
      best = d1;
      referenceGroup = j;
      layerGroup = k;
      found = true;
    }
  }
  return found ? 0 : 1;
}

int GenerateStructuralAlignment(int reference, int layer) {
  if (!IsLoadedLayer(reference) || !IsLoadedLayer(layer) || reference == layer) return 1;
  LayerRecord &R = gLayer[reference], &L = gLayer[layer];
  for (auto& g : L.groups) g->alignColumn = kNotAligned;
  bool anySeed = false;
  const int nR = R.groupCount(), nL = L.groupCount();
  for (;;) {
    int j = 0, k = 0;
    if (FindClosestUnalignedPair(reference, layer, j, k) != 0) {
      if (!anySeed) {
        ResetLayerAlignment(layer);
        return 1;
      }
      FillAlignmentGaps(layer);
      return 0;
    }
    anySeed = true;
    L.groups[k]->alignColumn = R.groups[j]->alignColumn;
    L.groups[k + 1]->alignColumn = R.groups[j + 1]->alignColumn;
    // Forward from the seed while the CAs stay within 3 A.
    for (int i = j + 2, p = k + 2; i < nR && p < nL; ++i, ++p) {
      GroupRecord& g = *L.groups[p];
      if (HasColumn(g) || !IsAlignable(g)) break;
      const GroupRecord& r = *R.groups[i];
      if (!IsAlignable(r) || !HasColumn(r)) continue;
      if (!(CaDistance2(r, g) < kExtendDistance2)) break;
      const int next = NearestAligned(L, p, +1);
      if (next < 0 || r.alignColumn < L.groups[next]->alignColumn) g.alignColumn = r.alignColumn;
    }
    // Backward likewise.
    for (int i = j - 1, p = k - 1; i >= 0 && p >= 0; --i, --p) {
      GroupRecord& g = *L.groups[p];
      if (HasColumn(g) || !IsAlignable(g)) break;
      const GroupRecord& r = *R.groups[i];
      if (!IsAlignable(r) || !HasColumn(r)) continue;
      if (!(CaDistance2(r, g) < kExtendDistance2)) break;
      const int previous = NearestAligned(L, p, -1);
      if (previous < 0 || L.groups[previous]->alignColumn < r.alignColumn) g.alignColumn = r.alignColumn;
    }
    if (CheckAlignmentOrder(layer) != 0) return 0;
  }
}

void FillAlignmentGaps(int layer) {
  if (!IsLoadedLayer(layer)) return;
  LayerRecord& L = gLayer[layer];
  const int n = L.groupCount();
  for (auto& g : L.groups)
    if (!IsAlignable(*g)) g->alignColumn = kNotAligned;
  int first = -1, leading = 0;
  for (int g = 0; g < n && first < 0; ++g) {
    if (!IsAlignable(*L.groups[g])) continue;
    if (HasColumn(*L.groups[g])) first = g;
    else ++leading;
  }
  if (first < 0) return;
  // Room before the first aligned residue for the residues leading it.
  if (L.groups[first]->alignColumn < static_cast<uint32_t>(leading))
    ShiftColumns(leading - static_cast<int>(L.groups[first]->alignColumn), 0, kAllLayers);
  // Room between aligned residues for the runs between them, opened in
  // the middle of the free columns.
  int previous = first, run = 0;
  for (int g = first + 1; g < n; ++g) {
    const GroupRecord& group = *L.groups[g];
    if (!IsAlignable(group)) continue;
    if (!HasColumn(group)) {
      ++run;
      continue;
    }
    const int64_t cp = L.groups[previous]->alignColumn, cn = group.alignColumn;
    const int64_t free = cn - (cp + 1);
    if (free < run) ShiftColumns(static_cast<int>(run - free), static_cast<uint32_t>(cn - free / 2), kAllLayers);
    previous = g;
    run = 0;
  }
  uint32_t column = L.groups[first]->alignColumn;
  for (int g = first - 1; g >= 0; --g)
    if (IsAlignable(*L.groups[g])) L.groups[g]->alignColumn = --column;
  for (int start = 0; FillNextAlignmentGap(layer, start) == 0;) {
  }
  uint32_t last = 0;
  for (const auto& g : L.groups)
    if (HasColumn(*g)) last = std::max(last, g->alignColumn);
  L.alignLength = last + 1;
}

int FillNextAlignmentGap(int layer, int start) {
  if (!IsLoadedLayer(layer)) return 1;
  LayerRecord& L = gLayer[layer];
  const int n = L.groupCount();
  int a = std::max(start, 0);
  while (a < n && !(IsAlignable(*L.groups[a]) && !HasColumn(*L.groups[a]))) ++a;
  if (a >= n) return 1;
  const int before = NearestAligned(L, a, -1);
  uint32_t v = before < 0 ? 0 : L.groups[before]->alignColumn + 1;
  int next = a;
  while (next < n && !(IsAlignable(*L.groups[next]) && HasColumn(*L.groups[next]))) ++next;
  std::vector<int> run;
  for (int g = a; g < next; ++g)
    if (IsAlignable(*L.groups[g])) run.push_back(g);
  if (next >= n) {
    for (int g : run) L.groups[g]->alignColumn = std::min<uint32_t>(v++, kNotAligned - 1);
    return 1;
  }
  // From both ends: residues stay next to their aligned neighbours and
  // the empty columns collect in the middle.
  int64_t right = static_cast<int64_t>(L.groups[next]->alignColumn) - 1;
  size_t left = 0, rightIndex = run.size();
  while (left < rightIndex) {
    L.groups[run[left++]]->alignColumn = v++;
    if (left < rightIndex && v <= right) L.groups[run[--rightIndex]]->alignColumn = static_cast<uint32_t>(right--);
  }
  return 0;
}

void ShiftIsolatedGaps(int reference, int layer) {
  if (!IsLoadedLayer(reference) || !IsLoadedLayer(layer)) return;
  const LayerRecord& R = gLayer[reference];
  if (R.groupCount() <= 8) return;
  int previousGroup = 2;
  for (int p = 3; p < R.groupCount() - 4; ++p) {
    const GroupRecord &before = *R.groups[previousGroup], &current = *R.groups[p];
    if (!HasColumn(current) || !IsAlignable(current)) continue;
    if (!HasColumn(before)) {
      previousGroup = p;
      continue;
    }
    const uint32_t prev = before.alignColumn, cur = current.alignColumn;
    previousGroup = p;
    if (cur != prev + 2 || before.chain != current.chain) continue;
    const uint32_t hole = prev + 1;
    bool filled = false;
    for (int l = 0; l <= gLastLayer && !filled; ++l)
      if (l != layer && IsLoadedLayer(l) && FindGroupByColumn(l, hole) != kNotAligned) filled = true;
    if (filled) continue;
    int d = 0;
    for (int t : {3, 4, 5, -1, -2, -3}) {
      const int64_t at = static_cast<int64_t>(prev) + t;
      if (at < 0) continue;
      if (FindGroupByColumn(layer, static_cast<uint32_t>(at)) == kNotAligned) {
        d = t;
        break;
      }
    }
    if (d == 0) continue;
    ShiftColumns(-1, static_cast<uint32_t>(static_cast<int64_t>(prev) + d), kRawSequenceLayers);
    ShiftColumns(-1, hole, kStructureLayers);
  }
}

int HideUnmatchedModelResidues() {
  const int m = RawSequenceLayer();
  if (gLastLayer < 1 || m < 0 || !IsLoadedLayer(gReferenceLayer) || m == gReferenceLayer) return 0;
  int changed = 0;
  for (auto& g : gLayer[m].groups) {
    if (!HasColumn(*g) || FindGroupByColumn(gReferenceLayer, g->alignColumn) != kNotAligned) continue;
    if (g->flags & (kGroupShown | kGroupSelected)) changed = 1;
    g->flags &= ~(kGroupShown | kGroupSelected);
  }
  return changed;
}

void ExtendSelectionToOtherLayers(int layer) {
  if (!IsLoadedLayer(layer)) return;
  const LayerRecord& L = gLayer[layer];
  for (int m = 0; m <= gLastLayer; ++m) {
    if (m == layer || !IsLoadedLayer(m)) continue;
    int hint = 0;
    for (auto& g : gLayer[m].groups) {
      g->flags &= ~kGroupSelected;
      if (!HasColumn(*g)) continue;
      const int hit = FindFrom(L, g->alignColumn, hint);
      if (hit >= 0 && (L.groups[hit]->flags & kGroupSelected)) g->flags |= kGroupSelected;
    }
  }
  gRedrawFlags |= kRedrawAlign;
}

void SelectResiduesMatchingReference(int reference, int layer, int mode) {
  if (reference == layer || !IsLoadedLayer(reference) || !IsLoadedLayer(layer)) return;
  LayerRecord &R = gLayer[reference], &L = gLayer[layer];
  ClearSelection(L);
  ClearSelection(R);
  int hint = 0;
  for (auto& g : L.groups) {
    if (!HasColumn(*g)) continue;
    const int hit = FindFrom(R, g->alignColumn, hint);
    if (hit < 0) continue;
    GroupRecord& r = *R.groups[hit];
    const bool match = mode == 14 ? r.code == g->code : Similar(r.code, g->code);
    if (!match) continue;
    g->flags |= kGroupSelected;
    r.flags |= kGroupSelected;
  }
  gRedrawFlags |= kRedrawAlign;
}

void CountReferenceIdentities(int reference, int layer, int& identical, int& similar, int& pairs) {
  identical = similar = pairs = 0;
  if (!IsLoadedLayer(reference) || !IsLoadedLayer(layer)) return;
  const LayerRecord &R = gLayer[reference], &L = gLayer[layer];
  int hint = 0;
  for (const auto& g : L.groups) {
    if (!HasColumn(*g) || !(g->flags & kGroupSelected)) continue;
    const int hit = FindFrom(R, g->alignColumn, hint);
    if (hit < 0) continue;
    ++pairs;
    const char r = R.groups[hit]->code;
    identical += r == g->code ? 1 : 0;
    similar += Similar(r, g->code) ? 1 : 0;
  }
}

int SelectPairsWithinRmsd(int reference, int layer) {
  if (reference == layer || !IsLoadedLayer(reference) || !IsLoadedLayer(layer)) return 0;
  LayerRecord &R = gLayer[reference], &L = gLayer[layer];
  // Both selections start empty: a group left selected without a column
  // (the OXT of a selected last residue) would face nothing, and the fit
  // on the pairs would refuse the unequal selections.
  ClearSelection(R);
  ClearSelection(L);
  int pairs = 0, hint = 0;
  for (int g = 0; g < L.groupCount(); ++g) {
    GroupRecord& group = *L.groups[g];
    if (!HasColumn(group)) continue;
    const int hit = FindFrom(R, group.alignColumn, hint);
    if (hit < 0) continue;
    const float rms = static_cast<float>(ComputeBackboneRmsd(reference, hit, layer, g));
    if (rms > gRmsCutoff) continue;
    group.flags |= kGroupSelected;
    R.groups[hit]->flags |= kGroupSelected;
    ++pairs;
  }
  return pairs;
}

void MarkSelectionIgnored(int layer, bool on) {
  if (!gDrawIgnoredAsStar || !IsLoadedLayer(layer) || (gLayer[layer].flags & kLayerRawSequence)) return;
  for (auto& g : gLayer[layer].groups)
    if (g->flags & kGroupSelected) g->flags = on ? (g->flags | kGroupIgnored) : (g->flags & ~kGroupIgnored);
  gRedrawFlags |= kRedrawAlign;
}
