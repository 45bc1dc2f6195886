// Sequence and structural alignment of layers, gap filling and the
// selections along the alignment (see layer_alignment.h).
#include "analysis/layer_alignment.h"

#include <algorithm>
#include <cmath>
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
#include "model/layer_geometry.h"
#include "model/records.h"
#include "model/services.h"
#include "model/settings.h"
#include "model/state.h"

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
  int32_t score = 0;
  std::vector<int> groupsR, groupsL;
  AlignmentResults results;
};

// The raw sequence's chains go onto the template chains they match best:
// every raw chain is aligned by SIM on every template chain, and the
// pairing in chain order (columns must rise along both layers) with the
// highest total score is kept; of equal totals the earlier chains win.
void FitRawSequenceByChains(int reference, int layer, int block, int& count) {
  LayerRecord &R = gLayer[reference], &L = gLayer[layer];
  BuildChainTable(reference);
  BuildChainTable(layer);
  ClearSelection(R);
  ClearSelection(L);
  const int nl = L.chainCount, nr = R.chainCount;
  std::vector<std::vector<ChainMatch>> match(static_cast<size_t>(std::max(nl, 0)),
                                             std::vector<ChainMatch>(static_cast<size_t>(std::max(nr, 0))));
  bool longRaw = false, longTemplate = false, noMemory = false;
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
    }
  }
  if (!longRaw || !longTemplate) {
    ShowAlert("Cannot align non peptidic sequences (or peptides with less than 4 residues)");
    return;
  }
  // total[c][j]: the best total of raw chains < c on template chains < j.
  std::vector<std::vector<int64_t>> total(static_cast<size_t>(nl) + 1, std::vector<int64_t>(static_cast<size_t>(nr) + 1, 0));
  for (int c = 1; c <= nl; ++c)
    for (int j = 1; j <= nr; ++j) {
      int64_t best = std::max(total[c - 1][j], total[c][j - 1]);
      const ChainMatch& m = match[static_cast<size_t>(c - 1)][static_cast<size_t>(j - 1)];
      if (m.usable) best = std::max(best, total[c - 1][j - 1] + m.score);
      total[c][j] = best;
    }
  std::vector<std::pair<int, int>> chosen;  // (raw chain, template chain), last first
  for (int c = nl, j = nr; c > 0 && j > 0;) {
    const ChainMatch& m = match[static_cast<size_t>(c - 1)][static_cast<size_t>(j - 1)];
    if (total[c][j] == total[c][j - 1]) --j;
    else if (total[c][j] == total[c - 1][j]) --c;
    else if (m.usable) {
      chosen.emplace_back(c - 1, j - 1);
      --c;
      --j;
    } else break;
  }
  std::reverse(chosen.begin(), chosen.end());
  if (chosen.empty()) {
    ShowAlert(noMemory ? "Not enough mem to align with SIM200"
                       : "No similarity was found between the sequences of the two layers.");
    return;
  }
  bool firstBlock = true;
  std::string used, scores;
  for (const auto& [c, j] : chosen) {
    const ChainMatch& m = match[static_cast<size_t>(c)][static_cast<size_t>(j)];
    const std::vector<AlignmentBlock>& blocks = m.results[0].blocks;
    count = static_cast<int>(blocks.size());
    if (block >= count) {
      ShowAlertWithNumber("There is no such block in the best alignment; its blocks: ", count);
      return;
    }
    SelectBlocks(R, L, m.groupsR, m.groupsL, blocks, block, firstBlock);
    used += (used.empty() ? "" : " ") + ChainName(R, j);
    // SIM scores are in tenths of the matrix's units.
    scores += (scores.empty() ? "" : " ") + std::to_string(m.score / 10);
  }
  if (R.flags & kLayerRawSequence) ShowAlert("Warning: Your're about to match a structure onto the model.");
  TransferColumnsToRawSequence(0);
  SetResultText(chosen.size() == 1 ? "On template chain " + used + ", SIM score " + scores
                                   : "On template chains " + used + ", SIM scores " + scores);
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
