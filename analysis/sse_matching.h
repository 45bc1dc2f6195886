// Superposing one layer on another without a sequence alignment: the
// strands and helices of both are cut into short windows, every reference
// window is fitted on every moving window of the same kind, and each fit is
// scored by the number of CA pairs then closer than a cutoff (paired
// greedily in the moving layer's order). Fits that score well are refined
// on their close pairs; every improvement is listed as an RTMAT line in
// "match.txt" of the temporary directory, and the best placement is put in
// place, aligned structurally and refined (Fit > Explore Alternate Fits…).
//
// + A window starts on a group of the kind and runs over the kind up to its
//   second-to-last group; its last group may be the one after the segment
//   when it is a linked residue. Windows so never run on into coil, HET
//   groups or other chains.
// + CA pairing skips HET groups, pseudo-groups (OXT and HHT) and atoms
//   without a position, and runs on the spatial grid (same pairs as the
//   all-pairs loop).
// + "match.txt" is created anew (an old file or link is removed first) and
//   appended to without following links; when a placement was found but no
//   line could be written, the alert says so.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/reference_frame.h"

struct MatchState {
  int32_t segmentIndex = 0;   // the reference segment the next step processes
  int32_t solutionCount = 0;  // RTMAT lines written in this run
  int32_t bestCount = 0;      // the highest close-pair count of this run
  ReferenceFrame bestFrame{};  // the moving layer's frame at that count
  bool bestFrameSet = false;
  bool writeFailed = false;
};
extern MatchState gMatchState;

// The window starts of segment number `segment` of kind (kGroupStrand or
// kGroupHelix) in the layer; false when the layer has no such segment.
bool MatchWindowStarts(int layer, uint32_t kind, int segment, int length, std::vector<int>& starts);

// Deselects every group of both layers, then pairs each non-HET group of
// the moving layer (in order) with the nearest free reference group whose
// CA lies closer than cutoff, selecting both. Returns the number of pairs.
int SelectCloseCAPairs(int reference, int moving, float cutoff);

// The threshold a window pair's count must exceed: trunc(fraction x H) - 1
// with the fraction in single precision.
int MatchThreshold(float fraction, int nonHetCount);

// One RTMAT line (with its line feed) for the moving layer's frame.
std::string FormatMatchLine(int count, int reference, int moving);

// Processes reference segment gMatchState.segmentIndex of kind; 1 when it
// existed. best gets the highest count it listed.
int MatchStep(uint32_t kind, int length, float fraction, float cutoff, int& best);
void ResetMatchState(int reference, int moving);

// A placement of the moving layer found by the window search: its frame
// and the close-pair count it reached.
struct MatchPlacement {
  int count = 0;
  ReferenceFrame frame{};
};
// The distinct placements the window search of a run reaches (every rise
// of a refinement), most close pairs first, at most `most` of them; of
// equal counts the first found comes first, so the first is the placement
// a run puts in place. The moving layer is left where it was; nothing is
// listed or alerted.
std::vector<MatchPlacement> FindMatchPlacements(int reference, int moving, int length, double fraction, double cutoff,
                                                int most);
// The whole run on gFitReferenceLayer and gFitMovingLayer.
void MatchSecondaryStructures(int length, double fraction, double cutoff);

// After a placement: pairs the CAs within 1.65 A, aligns the moved layer
// structurally on the reference over them, shows the RMS and colours the
// moved layer by it.
void CompareMovedLayer(int reference, int moving);
