// Side-chain fixing: library rotamers put on existing residues without a
// pending mutation. Quick fixing gives each side chain in turn its rotamer
// of lowest contact score; the exhaustive search tries every combination of
// the low-contact rotamers of up to 10 selected side chains and keeps the
// one of lowest force-field energy (contact score without a force field).
//
// + The allowed rotamers of a side chain are a set as long as its range
//   (ranges exceed 32 rotamers), and combinations are counted in 64 bits.
// + Residues the library has no rotamers for ('X') are left unchanged.
// + With Shift, the neighbourhood marks, OXT and hydrogens of each searched
//   layer are its own, not the current layer's.
#pragma once

#include <cstdint>
#include <vector>

// Sum of the best scores of the last range run of FixSideChainsQuick
// (signed 16-bit, wrapping).
extern int16_t gLoopClashScore;
// The side-chain limit of the exhaustive search.
constexpr int kMaxExhaustiveSideChains = 10;
// Combinations of the last exhaustive search and how many were evaluated.
extern uint64_t gExhaustiveCombinations;
extern uint64_t gExhaustiveEvaluated;
// The lowest total energy the last exhaustive search found.
extern double gExhaustiveLowest;

// Groups [first, end) of the layer: the selected amino acids when the range
// is the whole layer, every amino acid of the range otherwise (the sum of
// the scores then goes to gLoopClashScore). Treated from both ends inward:
// first, last, first + 1, last - 1, ... Progress and cancel with progress.
// Counts an edit of the model; the command marks the layer changed when
// that changed what a save writes.
void FixSideChainsQuick(int layer, int first, int end, bool progress);

// Keeps the selection in the scratch bit, selects the groups within the
// non-bonded cutoff of it (the groups whose energy a side-chain search
// scores) and keeps that wider selection in the saved-selection bit.
void SelectEnergyNeighbours(int layer);

// The exhaustive search over the selected side chains of the layer (at most
// kMaxExhaustiveSideChains; more: alert, nothing changed). A cancel keeps
// the best combination found so far. The selection is restored at the end;
// the neighbourhood settings keep the cutoff, the select action and the
// current layer only.
void FixSideChainsExhaustive(int layer);
// The same search recomputing every side chain's energy for every
// combination (the reference the sums are checked and timed against).
void FixSideChainsExhaustiveByRecompute(int layer);

// The rotamers of group g's range the exhaustive search tries: those with
// at most one contact (CountSideChainClashes over the layer), or all of
// them when none qualifies. The side chain is left as it was.
std::vector<bool> AllowedRotamers(int layer, int g);

// Contacts of group g's side-chain atoms with N, CA, C, O, CB of the groups
// first to last - 1 closer than the H-bond minimum distance.
int CountSideChainClashes(int layer, int g, int first, int last);

// Tools > Fix Selected Sidechains: 1 Quick and Dirty, 2 Exhaustive Search,
// 3 Simulated Annealing; the current layer, every layer with allLayers.
void DoFixSidechainsCommand(int item, bool allLayers);
