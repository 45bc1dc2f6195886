// Side-chain packing by simulated annealing over library rotamers. The
// selected side chains start on random allowed rotamers; each step moves one
// of them to another random allowed rotamer and keeps the move by the
// Metropolis rule on the layer's contact score S = (2 x clash score +
// H-bond count) summed over every group and divided by the group count. A
// schedule of three phases (heating, annealing, equilibration: gAnnealParams)
// runs once per experiment; the assignment of lowest score, and among equal
// scores of lowest force-field energy, is the experiment's result. Each
// experiment writes "ANNEAL<k>.log" (temperature, accepted score, best
// energy per step) and "ANNEAL<k>.pdb" (the layer on its best rotamers) to
// the temporary folder.
//
// Random numbers come from the program's generator (model/random_generator.h)
// restarted at its fixed seeds; the random seed setting is the number of
// draws skipped first (rounded up), so equal settings give equal runs.
//
// + Nothing selected (or only residues without rotamers) is said in a
//   message; nothing runs.
// + The limit message names the real limit, 500 side chains.
// + The allowed rotamers of a side chain are a set as long as its range
//   (no 32-rotamer mask that would mix rotamer j with j + 32).
// + An energy that is not a finite number counts as the worst one and is
//   logged as 999999872.
// + The score after a move is recomputed only for the groups the moved side
//   chain can reach; the sum is the one a pass over every group gives.
// + A run that does no experiment (none wanted, or no log could be made)
//   leaves the side chains as they were.
// + The log is written under a temporary name and renamed into place when
//   the experiment ends (or stops).
#pragma once

constexpr int kMaxAnnealedSideChains = 500;

// Anneals the selected side chains of the layer after the settings dialog
// (Cancel: nothing runs). The layer ends on the best rotamers of the last
// experiment run; the selection is restored. 0 when every experiment ran,
// 1 when refused, cancelled or a file could not be made.
int AnnealSideChains(int layer);
