// Automatic choice among loop candidates for one gap, for unattended model
// building: each candidate (one phi/psi library index per loop position,
// as the phi/psi search finds them) is built into the layer in turn, the
// side chains of the segment are refitted by rotamers, candidates whose side
// chains fit without clashes get their force-field energy, and the layer
// ends with the candidate of lowest energy. The run is reported on standard
// output in lines beginning "ZerabelII:" or "TALMA:".
//
// The loop state (gLoopSearchLayer, gLoopStart, gLoopLength) and the phi/psi
// library in memory must be those of the search that made the candidates.
//
// + A candidate holds an index for every position a search can rebuild
//   (kMaxLoopPositions), in its own field: the scores never share bytes with
//   the indices, whatever the loop's length.
// + A candidate whose indices do not fit the library (a pair the letter does
//   not have) or a loop state that does not fit the layer is never applied;
//   such a candidate counts as one whose side chains do not fit.
// + The side-chain refit keeps its saved side chain in a buffer of its own:
//   a pending mutation's saved residue is left alone, and so is its rotamer
//   range.
// + The energy of a candidate covers the whole segment, its last group
//   included.
#pragma once

#include <cstdint>
#include <vector>

#include "build/loop_search.h"

struct LigationCandidate {
  LoopCandidate indices{};       // pair index of loop position i (group gLoopStart + i)
  int16_t backboneClashes = 0;   // from the producer; only printed
  float sideChainScore = 0;      // sum of the refit scores of the segment
  float energy = 0;              // force-field energy (9999998976 when not fitted)
  uint8_t accepted = 0;
};

// The energy a candidate whose side chains do not fit is given.
constexpr float kUnfittedLigationEnergy = 9999998976.0f;

// The candidates of a phi/psi search's array (BuildLoopsByPhiPsi with a
// candidate vector), scores cleared.
std::vector<LigationCandidate> LigationCandidatesFromSearch(const std::vector<LoopCandidate>& found);

// Sets the backbone of the gap from the candidate's indices (phi and psi of
// each loop position, the carbonyl oxygens after), then the secondary
// structure when the rotamer library has classes. False, nothing changed,
// when the loop state or an index does not fit the layer and the library.
// The hydrogens of the table are the caller's (FollowCarriers).
bool ApplyLigationCandidate(const LigationCandidate& candidate);

// Puts the group's side chain on its best rotamer: the one of lowest
// contact score (2 x clashes - H-bonds; the last of equal scores), or with
// preferPresent the one closest to the present side chain (its
// reconstructed mark cleared). The best score, 0 when no rotamer was taken.
// The hydrogens of the table are the caller's (FollowCarriers).
int RefitSideChainRotamer(int layer, int group, bool preferPresent);

// Evaluates the candidates (every second one when there are more than 100)
// for the segment of count groups from first and leaves the layer with the
// accepted candidate of lowest energy, its segment without B-factors.
// Fills each evaluated candidate's scores. 0 when one was chosen; 1 when all
// were bad (gLoopsFound is then 0, the layer keeps the last one evaluated).
// The hydrogens of the moved groups follow their carriers to each candidate.
int SelectLigatedLoop(int layer, int first, int count, std::vector<LigationCandidate>& candidates);
