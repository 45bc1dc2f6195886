// The best fit over several starting placements (see best_fit.h).
#include "analysis/best_fit.h"

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "analysis/alignment.h"
#include "analysis/layer_alignment.h"
#include "analysis/sse_matching.h"
#include "analysis/superposition.h"
#include "analysis/three_pair_fit.h"
#include "model/change_mark_watch.h"
#include "model/frames.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"

namespace {

// The window search of Explore Alternate Fits: window 6, fraction 0.3, CA
// cutoff 1.65 A. The placements refined beside the sequence fit's are the
// best few it reaches.
constexpr int kSearchWindow = 6;
constexpr double kSearchFraction = 0.3;
constexpr double kSearchCutoff = 1.65;
constexpr int kSearchStarts = 8;
constexpr double kClosePairDistance = 3.0;

const double* BestFitCa(const GroupRecord& g) {
  if (!IsAlignable(g) || g.atomCount < 2 || g.coords.size() < 6) return nullptr;
  const double* p = g.atom(1);
  return std::fabs(p[0]) < 9e80 && std::fabs(p[1]) < 9e80 && std::fabs(p[2]) < 9e80 ? p : nullptr;
}

// Everything a refinement changes: the moving layer's coordinates, polar
// hydrogens, axis points and frame, every layer's columns (gap filling
// widens them all) and the selection of both layers.
struct BestFitState {
  std::vector<std::vector<double>> coords;
  std::vector<PolarHydrogen> polarHydrogens;
  double axisPoints[7][3] = {};
  ReferenceFrame frame{};
  uint32_t frameFlag = 0;
  std::vector<std::vector<uint32_t>> columns;
  std::vector<uint32_t> lengths;
  std::vector<uint32_t> selectedR, selectedM;
};

std::vector<uint32_t> SelectedBits(const LayerRecord& L) {
  std::vector<uint32_t> out;
  for (const auto& g : L.groups) out.push_back(g->flags & kGroupSelected);
  return out;
}

void PutSelectedBits(LayerRecord& L, const std::vector<uint32_t>& bits) {
  for (size_t g = 0; g < L.groups.size() && g < bits.size(); ++g)
    L.groups[g]->flags = (L.groups[g]->flags & ~kGroupSelected) | bits[g];
}

BestFitState TakeBestFitState(int reference, int moving) {
  BestFitState s;
  const LayerRecord& M = gLayer[moving];
  for (const auto& g : M.groups) s.coords.push_back(g->coords);
  s.polarHydrogens = M.polarHydrogens;
  std::memcpy(s.axisPoints, M.axisPoints, sizeof s.axisPoints);
  s.frame = M.frame;
  s.frameFlag = M.flags & kLayerFrameMoved;
  for (int l = 0; l <= gLastLayer && l < kMaxLayers; ++l) {
    std::vector<uint32_t> c;
    for (const auto& g : gLayer[l].groups) c.push_back(g->alignColumn);
    s.columns.push_back(std::move(c));
    s.lengths.push_back(gLayer[l].alignLength);
  }
  s.selectedR = SelectedBits(gLayer[reference]);
  s.selectedM = SelectedBits(M);
  return s;
}

void PutBestFitState(const BestFitState& s, int reference, int moving) {
  LayerRecord& M = gLayer[moving];
  for (size_t g = 0; g < M.groups.size() && g < s.coords.size(); ++g) M.groups[g]->coords = s.coords[g];
  if (s.polarHydrogens.size() == M.polarHydrogens.size()) M.polarHydrogens = s.polarHydrogens;
  std::memcpy(M.axisPoints, s.axisPoints, sizeof M.axisPoints);
  M.frame = s.frame;
  M.flags = (M.flags & ~kLayerFrameMoved) | s.frameFlag;
  for (int l = 0; l <= gLastLayer && l < static_cast<int>(s.columns.size()); ++l) {
    LayerRecord& L = gLayer[l];
    if (s.columns[static_cast<size_t>(l)].size() != L.groups.size()) continue;
    for (size_t g = 0; g < L.groups.size(); ++g) L.groups[g]->alignColumn = s.columns[static_cast<size_t>(l)][g];
    L.alignLength = s.lengths[static_cast<size_t>(l)];
  }
  PutSelectedBits(gLayer[reference], s.selectedR);
  PutSelectedBits(M, s.selectedM);
  MarkLayerChanged(moving);
}

// Puts the moving layer at a placement of the window search, as Explore
// Alternate Fits puts its best one: from its file coordinates through the
// frame.
void PlaceAtMatchFrame(int moving, const ReferenceFrame& frame) {
  if (UndoLayerFrame(moving) == 0) MoveWholeLayer(moving, frame);
}

}  // namespace

int CountAlignedPairsWithin(int reference, int layer, double distance) {
  if (!IsLoadedLayer(reference) || !IsLoadedLayer(layer) || reference == layer) return 0;
  std::unordered_map<uint32_t, const double*> atColumn;
  for (const auto& g : gLayer[reference].groups)
    if (g->alignColumn != kNotAligned)
      if (const double* p = BestFitCa(*g)) atColumn.emplace(g->alignColumn, p);
  const double limit = distance * distance;
  int pairs = 0;
  for (const auto& g : gLayer[layer].groups) {
    if (g->alignColumn == kNotAligned) continue;
    const double* q = BestFitCa(*g);
    const auto it = atColumn.find(g->alignColumn);
    if (!q || it == atColumn.end()) continue;
    const double* p = it->second;
    const double d2 = (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]);
    pairs += d2 < limit ? 1 : 0;
  }
  return pairs;
}

namespace {

int FindBestStructuralFit() {
  const int reference = gFitReferenceLayer, moving = gFitMovingLayer;
  if (!IsLoadedLayer(reference) || !IsLoadedLayer(moving) || reference == moving) return 1;
  const int32_t atomSet = gRmsAtomSet;
  // The sequence fit, refined; the whole alignment first, then one block of
  // it at a time while the refinement fails.
  bool have = false;
  for (int block = -1;; ++block) {
    int count = 0;
    FitBySequenceAlignment(reference, moving, block, count);
    if (ImproveLayerFit() == 0) {
      have = true;
      break;
    }
    if (!(count > 1 && block + 1 < count)) break;
  }
  const BestFitState sequenceFit = TakeBestFitState(reference, moving);
  BestFitState best = sequenceFit;
  int bestPairs = have ? CountAlignedPairsWithin(reference, moving, kClosePairDistance) : -1;

  // The placements of the window search, each aligned and refined as
  // Explore Alternate Fits does with its best one.
  gRmsAtomSet = 1;
  const std::vector<MatchPlacement> placements =
      FindMatchPlacements(reference, moving, kSearchWindow, kSearchFraction, kSearchCutoff, kSearchStarts);
  // The refinement lowers the RMS and may pair a residue or two fewer
  // within 3 A than the placement it starts from: the aligned placement
  // counts too, the refined one when it pairs as many.
  for (const MatchPlacement& p : placements) {
    PlaceAtMatchFrame(moving, p.frame);
    ResetLayerAlignment(reference);
    ResetLayerAlignment(moving);
    gFitReferenceLayer = reference;
    gFitMovingLayer = moving;
    int pairs = -1;
    BestFitState placed;
    if (SelectCloseCAPairs(reference, moving, static_cast<float>(kSearchCutoff)) >= 3 &&
        GenerateStructuralAlignment(reference, moving) == 0) {
      pairs = CountAlignedPairsWithin(reference, moving, kClosePairDistance);
      placed = TakeBestFitState(reference, moving);
      ImproveLayerFit();
    }
    const int refined = CountAlignedPairsWithin(reference, moving, kClosePairDistance);
    if (refined >= pairs) {
      pairs = refined;
      placed = TakeBestFitState(reference, moving);
    }
    if (pairs > bestPairs) {
      bestPairs = pairs;
      best = std::move(placed);
      have = true;
    }
  }
  gFitReferenceLayer = reference;
  gFitMovingLayer = moving;
  PutBestFitState(have ? best : sequenceFit, reference, moving);
  if (have) {
    gReferenceLayer = reference;
    ComputeLayerRms(reference, moving);
  }
  gRmsAtomSet = atomSet;
  return have ? 0 : 1;
}

}  // namespace

int BestStructuralFit() {
  // Fit again where it stands, the layer takes none of the marks of the
  // trials on the way.
  const ChangeMarkWatch watch(gFitMovingLayer);
  const int result = FindBestStructuralFit();
  watch.GiveBackMarkUnlessChanged();
  return result;
}
