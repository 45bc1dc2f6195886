// Secondary-structure-element matching: windows, CA pairing on the grid,
// the per-segment step with its refinement and RTMAT lines, and the run.
#include "analysis/sse_matching.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "analysis/layer_alignment.h"
#include "analysis/superposition.h"
#include "analysis/three_pair_fit.h"
#include "model/alerts.h"
#include "model/change_mark_watch.h"
#include "model/file_handle.h"
#include "model/frames.h"
#include "model/paths.h"
#include "model/progress_clock.h"
#include "model/secondary_structure.h"
#include "model/selection.h"
#include "model/services.h"
#include "model/spatial_grid.h"
#include "model/state.h"
#include "view/comparison_colors.h"
#include "view/color_schemes.h"

// Superposes a moving layer on a reference layer by fitting short windows of strand or helix
// groups onto each other and counting the CA atoms that then lie close together. An interactive
// run resets gMatchState, starts the match list, calls MatchStep for one reference segment after
// another, then puts the best frame in place, aligns and colours. The same window search serves a
// query that collects placements and afterwards restores the moving layer's position. Trial fits
// move the moving layer itself, and the kGroupSelected flags carry the chosen groups into each
// fit, so earlier selections are overwritten. The cached reference grid holds only while the
// reference stands still.
MatchState gMatchState;

namespace {

constexpr char kHetCode = 127;
constexpr int kProgressMessage = 32;

bool IsHet(const GroupRecord& g) { return g.code == kHetCode; }

// A group whose CA (atom 1) can be paired: not HET, not a pseudo-group,
// placed.
bool PairableCA(const GroupRecord& g) {
  if (IsHet(g) || (g.flags & (kGroupOXT | kGroupHHT)) || g.atomCount < 2 || g.coords.size() < 6) return false;
  const double* a = g.atom(1);
  // A NaN coordinate fails these comparisons too, so it counts as not placed.
  return std::fabs(a[0]) < kNoPositionLimit && std::fabs(a[1]) < kNoPositionLimit &&
         std::fabs(a[2]) < kNoPositionLimit;
}

int NonHetCount(int layer) {
  int n = 0;
  for (const auto& g : gLayer[layer].groups) n += IsHet(*g) ? 0 : 1;
  return n;
}

// The first group of segment number k of kind, -1 when there is none.
int SegmentStart(int layer, uint32_t kind, int k) {
  // A segment starts where a group has the flag and the group before it has not. With flags 0 1 1
  // 0 1, segment 0 starts at group 1 and segment 1 at group 4; two runs that touch count as one.
  const LayerRecord& L = gLayer[layer];
  int seen = -1;
  for (int i = 0; i < L.groupCount(); ++i) {
    if (!(L.groups[i]->flags & kind)) continue;
    if (i == 0 || !(L.groups[i - 1]->flags & kind))
      if (++seen == k) return i;
  }
  return -1;
}

// Replaces the layer's whole selection by the window. The range is not checked here: first and
// count must lie inside the layer, as the windows of MatchWindowStarts do.
void SelectRange(int layer, int first, int count) {
  for (auto& g : gLayer[layer].groups) g->flags &= ~kGroupSelected;
  for (int i = first; i < first + count; ++i) gLayer[layer].groups[i]->flags |= kGroupSelected;
}

// The reference layer's CAs on a grid, built once per run (the reference
// never moves while matching).
struct ReferenceCAs {
  int layer = -1;
  std::vector<int> groupOf;  // grid point -> group
  SpatialGrid grid;
};
ReferenceCAs gReferenceCAs;

void BuildReferenceCAs(int reference, float cutoff, ReferenceCAs& out) {
  out = ReferenceCAs{};
  out.layer = reference;
  std::vector<double> points;
  const LayerRecord& R = gLayer[reference];
  for (int i = 0; i < R.groupCount(); ++i) {
    if (!PairableCA(*R.groups[i])) continue;
    const double* a = R.groups[i]->atom(1);
    // Points and groupOf grow together, so the index the grid returns for a point leads back to
    // its group although unpairable groups were skipped.
    points.insert(points.end(), a, a + 3);
    out.groupOf.push_back(i);
  }
  // The lower bound of 1 keeps a zero or very small cutoff from reaching the grid as its size.
  BuildSpatialGrid(out.grid, std::move(points), std::max(1.0, static_cast<double>(cutoff)));
}

// Pairs greedily: the moving groups are taken in layer order and each claims the nearest reference
// CA that is still free, so an earlier group can take a CA that lies closer to a later one. The
// pairs remain as equal numbers of selected groups in both layers, ready for the next fit.
int PairOnGrid(const ReferenceCAs& cas, int moving, float cutoff) {
  const int reference = cas.layer;
  // Both selections must be empty first, because the flag on a reference group also means that its
  // CA is already taken.
  for (auto& g : gLayer[moving].groups) g->flags &= ~kGroupSelected;
  for (auto& g : gLayer[reference].groups) g->flags &= ~kGroupSelected;
  LayerRecord& M = gLayer[moving];
  LayerRecord& R = gLayer[reference];
  std::vector<uint32_t> near;
  int pairs = 0;
  for (int i = 0; i < M.groupCount(); ++i) {
    GroupRecord& g = *M.groups[i];
    if (!PairableCA(g)) continue;
    const double* a = g.atom(1);
    near.clear();
    FindPointsWithin(cas.grid, a, cutoff, near);
    float dmin = 9999.0f;
    int best = -1;
    for (uint32_t p : near) {
      GroupRecord& r = *R.groups[cas.groupOf[p]];
      if (r.flags & kGroupSelected) continue;
      const double* b = r.atom(1);
      const float d = static_cast<float>(
          std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2])));
      // The comparison is strict: a CA exactly at the cutoff is not paired, and of equally distant
      // ones the first returned by the grid stays.
      if (d < cutoff && d < dmin) {
        dmin = d;
        best = cas.groupOf[p];
      }
    }
    if (best < 0) continue;
    R.groups[best]->flags |= kGroupSelected;
    g.flags |= kGroupSelected;
    ++pairs;
  }
  return pairs;
}

// The RMS colouring of the colour schemes, when they are built.
void ColorMovedLayerByRms(int layer) {
  ColorByRms(layer);
}

std::string MatchListPath() { return PathFor(kPathTemp, "match.txt"); }

}  // namespace

// Cuts the segment into windows laid end to end, without overlap. For length 4 and a segment of
// groups 10 to 16 the starts are 10 and 14: the second window covers 14 to 17, since its last
// group may lie one past the segment.
bool MatchWindowStarts(int layer, uint32_t kind, int segment, int length, std::vector<int>& starts) {
  starts.clear();
  if (!IsLoadedLayer(layer) || length < 3) return false;
  const int s0 = SegmentStart(layer, kind, segment);
  if (s0 < 0) return false;
  const LayerRecord& L = gLayer[layer];
  const int n = L.groupCount();
  // The strict bound asks for at least one more group after the window.
  for (int s = s0; s + length < n; s += length) {
    bool inside = true;
    // Just the first length - 1 groups need the flag; the last must instead be no HET group and
    // follow a group that is linked to its next.
    for (int i = s; i <= s + length - 2 && inside; ++i) inside = (L.groups[i]->flags & kind) != 0;
    const GroupRecord& last = *L.groups[s + length - 1];
    if (!inside || IsHet(last) || !(L.groups[s + length - 2]->flags & kGroupLinkedNext)) break;
    starts.push_back(s);
  }
  // True even when starts is empty: a segment too short for a window must not look like the end of
  // the segments, because callers count upward until they get false.
  return true;
}

// Builds its own grid instead of using gReferenceCAs, so it is right for the present coordinates
// and cutoff whatever the cache holds.
int SelectCloseCAPairs(int reference, int moving, float cutoff) {
  if (!IsLoadedLayer(reference) || !IsLoadedLayer(moving)) return 0;
  ReferenceCAs cas;
  BuildReferenceCAs(reference, cutoff, cas);
  return PairOnGrid(cas, moving, cutoff);
}

// Callers test count > threshold, so the 1 taken off makes the truncated product itself
// sufficient. A fraction of 0.5 and 101 groups give 50 - 1 = 49, and 50 pairs qualify.
int MatchThreshold(float fraction, int nonHetCount) {
  return static_cast<int>(static_cast<double>(fraction) * nonHetCount) - 1;
}

std::string FormatMatchLine(int count, int reference, int moving) {
  const ReferenceFrame& f = gLayer[moving].frame;
  char head[80];
  // The names come moving layer first, the two numbers reference layer first. Names are cut to 7
  // characters so that a blank remains in their 8-wide columns.
  std::snprintf(head, sizeof head, "RTMAT %5d %-8s %-8s %2d %2d ", count, gLayer[moving].name.substr(0, 7).c_str(),
                gLayer[reference].name.substr(0, 7).c_str(), reference, moving);
  std::string line = head;
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 3; ++c) {
      // The width of 12 is a minimum: -12.5 prints as -12.50000000 and fills it, while a longer
      // number widens the line.
      char v[40];
      std::snprintf(v, sizeof v, "%12.8lf ", f.m[r][c]);
      line += v;
    }
  return line + "\n";
}

// The present frame serves as the best one until a fit qualifies. writeFailed and solutionCount
// are not touched; the run sets them itself.
void ResetMatchState(int, int moving) {
  gMatchState.segmentIndex = 0;
  gMatchState.bestCount = 0;
  gMatchState.bestFrame = gLayer[moving].frame;
  gMatchState.bestFrameSet = false;
}

namespace {

// The window search of reference segment `segment` of kind: every
// reference window fitted on every moving window of the kind, each
// qualifying fit refined on its close pairs while the count rises.
// rise(D) is called before each refit with the placement in place.
template <typename Rise>
bool SearchSegment(int R, int M, uint32_t kind, int segment, int length, int threshold, float cutoff, Rise rise) {
  std::vector<int> refStarts;
  if (!MatchWindowStarts(R, kind, segment, length, refStarts)) return false;
  // The cache is keyed by layer number alone, so a run has to clear it before starting and when it
  // ends, or a later search could use old positions or another cutoff's grid.
  if (gReferenceCAs.layer != R) BuildReferenceCAs(R, cutoff, gReferenceCAs);
  std::vector<int> movingStarts;
  for (int s : refStarts) {
    SelectRange(R, s, length);
    for (int k = 0; MatchWindowStarts(M, kind, k, length, movingStarts); ++k) {
      for (int t : movingStarts) {
        SelectRange(M, t, length);
        // PairOnGrid overwrites the selection in both layers. The reference window is saved here
        // and restored after the trial, while the moving window is selected anew for each t.
        SaveSelection(R);
        FitSelectedGroups(R, M);
        int D = PairOnGrid(gReferenceCAs, M, cutoff);
        // At least 3 pairs are required however low the threshold is, since fewer points do not
        // fix a rotation.
        if (D > 2 && D > threshold) {
          int last;
          do {
            last = D;
            // Reported before the refit, because the refit moves the layer and may lose pairs.
            // Counts of 12, 15, 15 report 12 and 15 and then stop; the layer is left where the
            // last refit put it.
            rise(D);
            FitSelectedGroups(R, M);
            D = PairOnGrid(gReferenceCAs, M, cutoff);
          } while (D > last);
        }
        RestoreSelection(R);
      }
    }
  }
  return true;
}

// Marks the secondary structure of a layer read without HELIX/SHEET
// records and never assigned, so that windows can be cut from it.
void AssignWhenUnmarked(int layer) {
  // One marked group is enough to keep the existing assignment.
  for (const auto& g : gLayer[layer].groups)
    if (g->flags & kGroupSecondaryMask) return;
  AssignSecondaryStructure(layer);
}

}  // namespace

// Searches one reference segment and moves on to the next index; returns 1 when there was a
// segment and 0 when none is left or the layers cannot be used. best is the highest count of this
// segment alone, while gMatchState keeps the highest of the run.
int MatchStep(uint32_t kind, int length, float fraction, float cutoff, int& best) {
  best = 0;
  const int R = gFitReferenceLayer, M = gFitMovingLayer;
  if (!IsLoadedLayer(R) || !IsLoadedLayer(M) || R == M) return 0;
  // Pairs are one to one, so the smaller layer limits how many there can be and the fraction is
  // taken of its size.
  const int H = std::min(NonHetCount(R), NonHetCount(M));
  std::vector<int> probe;
  // Probed before the list is opened, so the call that finds no further segment leaves the file
  // alone.
  if (!MatchWindowStarts(R, kind, gMatchState.segmentIndex, length, probe)) return 0;
  FileHandle list = AppendToOwnFile(MatchListPath());
  if (!list) gMatchState.writeFailed = true;
  const int threshold = MatchThreshold(fraction, H);
  SearchSegment(R, M, kind, gMatchState.segmentIndex, length, threshold, cutoff, [&](int D) {
    // Within a segment just the rises are listed: counts of 20, 18 and 23 give two lines, for 20
    // and 23.
    if (D <= best) return;
    best = D;
    if (list) {
      const std::string line = FormatMatchLine(D, R, M);
      if (std::fputs(line.c_str(), list.get()) < 0 || std::fflush(list.get()) != 0)
        gMatchState.writeFailed = true;
      else
        ++gMatchState.solutionCount;
    }
    // Kept apart from the file writing, so the best placement survives even when the list cannot
    // be written. On equal counts the earlier frame stays.
    if (D > gMatchState.bestCount) {
      gMatchState.bestFrame = gLayer[M].frame;
      gMatchState.bestFrameSet = true;
      gMatchState.bestCount = D;
    }
  });
  ++gMatchState.segmentIndex;
  return 1;
}

// Returns at most `most` distinct placements, highest count first. The search really moves the
// layer, so coordinates, polar hydrogens, axes, frame and the moved flag are saved before it and
// put back after it.
std::vector<MatchPlacement> FindMatchPlacements(int reference, int moving, int length, double fraction, double cutoff,
                                                int most) {
  std::vector<MatchPlacement> found;
  if (!IsLoadedLayer(reference) || !IsLoadedLayer(moving) || reference == moving || most <= 0) return found;
  AssignWhenUnmarked(reference);
  AssignWhenUnmarked(moving);
  const float x = static_cast<float>(fraction), c = static_cast<float>(cutoff);
  const int threshold = MatchThreshold(x, std::min(NonHetCount(reference), NonHetCount(moving)));
  LayerRecord& M = gLayer[moving];
  std::vector<std::vector<double>> start;
  for (const auto& g : M.groups) start.push_back(g->coords);
  const std::vector<PolarHydrogen> startHydrogens = M.polarHydrogens;
  double startAxes[7][3];
  std::memcpy(startAxes, M.axisPoints, sizeof startAxes);
  const ReferenceFrame startFrame = M.frame;
  const uint32_t startFlags = M.flags & kLayerFrameMoved;
  // Set aside so that a grid cached by another run is still there afterwards; this search needs
  // one built for its own reference and cutoff.
  const ReferenceCAs saved = gReferenceCAs;
  gReferenceCAs = ReferenceCAs{};
  BuildReferenceCAs(reference, c, gReferenceCAs);
  for (uint32_t kind : {kGroupStrand, kGroupHelix})
    for (int segment = 0;; ++segment) {
      const bool more = SearchSegment(reference, moving, kind, segment, length, threshold, c,
                                      [&](int D) { found.push_back({D, M.frame}); });
      if (!more) break;
    }
  gReferenceCAs = saved;
  // Best first; of equal counts the first found first. One placement per
  // frame: the refinements of neighbouring windows often end on the same
  // pairs and so on the same frame.
  std::stable_sort(found.begin(), found.end(),
                   [](const MatchPlacement& a, const MatchPlacement& b) { return a.count > b.count; });
  std::vector<MatchPlacement> kept;
  for (const MatchPlacement& p : found) {
    bool same = false;
    for (const MatchPlacement& k : kept) {
      // The largest difference over the 15 frame numbers decides: below 1e-6 the frame is a
      // repeat. As the list is sorted, the copy that was kept has the higher or an equal count.
      double d = 0;
      for (int r = 0; r < 5; ++r)
        for (int i = 0; i < 3; ++i) d = std::max(d, std::fabs(p.frame.m[r][i] - k.frame.m[r][i]));
      same = same || d < 1e-6;
    }
    if (!same) kept.push_back(p);
    if (static_cast<int>(kept.size()) == most) break;
  }
  for (size_t g = 0; g < M.groups.size() && g < start.size(); ++g) M.groups[g]->coords = start[g];
  // Restored as a whole, and only if the number of hydrogens is still the same.
  if (startHydrogens.size() == M.polarHydrogens.size()) M.polarHydrogens = startHydrogens;
  std::memcpy(M.axisPoints, startAxes, sizeof startAxes);
  M.frame = startFrame;
  M.flags = (M.flags & ~kLayerFrameMoved) | startFlags;
  MarkLayerChanged(moving);
  return kept;
}

namespace {

void SearchAlternateFits(int length, double fraction, double cutoff) {
  const int R = gFitReferenceLayer, M = gFitMovingLayer;
  if (!IsLoadedLayer(R) || !IsLoadedLayer(M)) return;
  if (R == M) {
    ShowAlert("Cannot fit a seq onto itself");
    return;
  }
  std::printf("ZAZ matching %s onto %s\n", gLayer[M].name.c_str(), gLayer[R].name.c_str());
  // Layers read without HELIX/SHEET records and never assigned carry no
  // marks to cut windows from: assign them first.
  AssignWhenUnmarked(R);
  AssignWhenUnmarked(M);
  const float x = static_cast<float>(fraction), c = static_cast<float>(cutoff);
  // Progress total: the secondary-structure runs of the moving layer + 1.
  long total = 1;
  const LayerRecord& ML = gLayer[M];
  for (int i = 0; i < ML.groupCount();) {
    const uint32_t f = ML.groups[i]->flags;
    if (!(f & kGroupSecondaryMask)) {
      ++i;
      continue;
    }
    // A group with both flags counts as helix. For helix, helix, none, strand, strand the total is
    // 1 + 2 = 3.
    const uint32_t run = (f & kGroupHelix) ? kGroupHelix : kGroupStrand;
    ++total;
    ++i;
    while (i < ML.groupCount() && (ML.groups[i]->flags & run)) ++i;
  }
  // Read before the search, because the trial fits can change this flag.
  const bool startMoved = (gLayer[M].flags & kLayerFrameMoved) != 0;
  ResetMatchState(R, M);
  gMatchState.writeFailed = false;
  {
    // Created before any trial fit, so a failure here returns with the layer still in its place.
    const std::string path = MatchListPath();
    FileHandle list = path.empty() ? FileHandle() : CreateFreshFile(path);
    if (!list || std::fputs("#MATCH\n", list.get()) < 0 || std::fflush(list.get()) != 0) {
      ShowAlert("Error: Cannot write temporary file.");
      return;
    }
    gMatchState.solutionCount = 0;
  }
  gReferenceCAs = ReferenceCAs{};
  BuildReferenceCAs(R, c, gReferenceCAs);
  ProgressClock clock;
  int overallMax = 0;
  bool cancelled = false;
  for (uint32_t kind : {kGroupStrand, kGroupHelix}) {
    gMatchState.segmentIndex = 0;
    int best = 0;
    while (!cancelled && MatchStep(kind, length, x, c, best) == 1) {
      overallMax = std::max(overallMax, best);
      // Cancelling ends the search but not the function: the best placement found so far is still
      // put in place below.
      cancelled = clock.Report(kProgressMessage, total, gMatchState.segmentIndex);
    }
    if (cancelled) break;
  }
  gReferenceCAs = ReferenceCAs{};
  // The best placement, or the starting one when nothing qualified.
  if (UndoLayerFrame(M) == 0 && (gMatchState.bestFrameSet || startMoved)) MoveWholeLayer(M, gMatchState.bestFrame);
  gRedrawFlags |= 0x2000;
  ResetLayerAlignment(R);
  ResetLayerAlignment(M);
  // The selection left by the last trial belongs to another placement, so the pairs are found
  // again for the final one. The RMS values are computed again if the improvement step succeeds,
  // as they would otherwise describe the fit before it.
  if (SelectCloseCAPairs(R, M, c) >= 3) {
    if (GenerateStructuralAlignment(R, M) == 0) {
      ComputeLayerRms(R, M);
      if (ImproveLayerFit() == 0) ComputeLayerRms(R, M);
    }
  }
  clock.Close();
  if (overallMax > 0) {
    gPendingCurrentLayer = R;
    gColorTarget = 1;
    ColorBySelection(R, R);
    ColorMovedLayerByRms(M);
    gRedrawFlags |= 0x2F;
  }
  // solutionCount counts lines written, not placements found, so it can be zero although a frame
  // was put in place; the next branch tells that case from a search without result.
  if (gMatchState.solutionCount > 0) {
    gServices.OpenTextWindow(MatchListPath());
  } else if (gMatchState.bestFrameSet && gMatchState.writeFailed) {
    ShowAlert("A matching placement was found and put in place, but the list \"match.txt\" could not be written "
              "in '" + gTempDir + "'.");
  } else {
    ShowAlert("Sorry, no matching solution.");
  }
}

}  // namespace

void MatchSecondaryStructures(int length, double fraction, double cutoff) {
  // The trial placements mark the moving layer; when the search ends where
  // it began (nothing matched, or the best placement is the one it stood
  // on) the layer takes none of those marks.
  const ChangeMarkWatch watch(gFitMovingLayer);
  SearchAlternateFits(length, fraction, cutoff);
  watch.GiveBackMarkUnlessChanged();
}

// Brings alignment, RMS and colours up to date for a layer as it now stands, without moving it.
void CompareMovedLayer(int reference, int moving) {
  if (!IsLoadedLayer(reference) || !IsLoadedLayer(moving) || reference == moving) return;
  if (SelectCloseCAPairs(reference, moving, 1.65f) >= 3 && GenerateStructuralAlignment(reference, moving) == 0)
    ComputeLayerRms(reference, moving);
  // Runs even when fewer than 3 pairs were found or the alignment failed; the RMS values are then
  // not recomputed here.
  ColorMovedLayerByRms(moving);
  gRedrawFlags |= 0x2F;
}
