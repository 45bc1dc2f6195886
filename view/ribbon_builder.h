// The secondary-structure cartoon of a layer. The flat ribbon: 1 to 21
// parallel spline lines through guide points between consecutive alpha
// carbons (lifted 1.75 A off the helix axis in helices), in each residue's
// ribbon colour, sent as lines to the output target.
//
// Departures: only amino acids with N, CA, C and O placed (IsAminoAcidGroup)
// join a run; any other group (water, ions, terminal pseudo-groups,
// nucleotides) ends it, so no ribbon passes through atoms that are not a
// peptide backbone. A guide whose points are coincident or collinear keeps
// the previous direction (no NaN reaches a target). More than 21 lines are
// drawn as 21.
#pragma once

void BuildFlatRibbon(int layer);

// Lines of the flat ribbon at most.
constexpr int kMaxRibbonLines = 21;
